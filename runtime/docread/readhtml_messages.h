// Texts of READHTML and READHTMLTEXT, one place each (READTEXT's HTML mode gives the NUL
// error too).
#pragma once

inline constexpr const char* kReadHtmlMsgNul = "READHTML/READHTMLTEXT input contains NUL / 入力にNULバイトが含まれています。";
inline constexpr const char* kReadHtmlMsgRead = "Could not read HTML input";
