// Texts the office savers share, one place each: the reasons of the document text check
// (SAVEWORD, SAVEODT, SAVEPOWERPOINT and the text SAVEPDF give them in their logs).
#pragma once

inline constexpr const char* kOfficeMsgTextTooLarge = "text too large";
inline constexpr const char* kOfficeMsgInvalidControl = "invalid control character";
inline constexpr const char* kOfficeMsgInvalidUtf8 = "invalid UTF-8";
