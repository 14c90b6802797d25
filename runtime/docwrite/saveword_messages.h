// Texts of SAVEWORD and SAVEODT, one place each: the fatal refusal of an array element that
// is no document text, and the reason logged for #0.
#pragma once

inline constexpr const char* kSaveWordMsgBadElement =
    "SAVEWORD failed: invalid string array element / 【Word保存】文字列配列内に保存できないデータがあります。";
inline constexpr const char* kSaveWordMsgStdout = "stdout not supported for docx";

inline constexpr const char* kSaveWordMsgOdtBadElement =
    "SAVEODT failed: invalid string array element / 【ODT保存】文字列配列内に保存できないデータがあります。";
inline constexpr const char* kSaveWordMsgOdtStdout = "stdout not supported for odt";
