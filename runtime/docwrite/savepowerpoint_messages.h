// Texts of SAVEPOWERPOINT, one place each: the fatal refusal of an array element, the reason
// logged for #0, and the Japanese half of a failure that has none of its own.
#pragma once

inline constexpr const char* kSavePowerPointMsgBadElement =
    "SAVEPOWERPOINT failed: invalid string array element / "
    "【PowerPoint保存】文字列配列内に保存できないデータがあります。";
inline constexpr const char* kSavePowerPointMsgStdout = "stdout not supported for pptx";

// The words every SAVEPOWERPOINT failure starts with, and the Japanese half the fatal report
// gives such a message when it holds none.
inline constexpr const char* kSavePowerPointMsgFailed = "SAVEPOWERPOINT failed";
inline constexpr const char* kSavePowerPointMsgJapanese = "【PowerPoint保存エラー】PowerPoint ファイルの保存に失敗しました。";
