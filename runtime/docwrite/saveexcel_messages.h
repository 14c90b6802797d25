// Texts of SAVEEXCEL, one place each: its fatal errors, the reason it logs for a failed
// flush or close (a refused cell text logs the office writers' kOfficeMsgInvalidControl),
// and the Japanese half of a failure that has none of its own.
#pragma once

inline constexpr const char* kSaveExcelMsgEmptyPath = "SAVEEXCEL failed: empty path / 【Excel保存】ファイルパスが空です。";
inline constexpr const char* kSaveExcelMsgLibDenied =
    "SAVEEXCEL failed: write to lib directory denied / 【Excel保存】lib ディレクトリへは保存できません。";
inline constexpr const char* kSaveExcelMsgReadLocked =
    "SAVEEXCEL failed: read-locked source file / 【Excel保存】読み込み元として使用中のファイルには保存できません。";
inline constexpr const char* kSaveExcelMsgInvalidGrid =
    "SAVEEXCEL failed: invalid grid size / 【Excel保存】列数と行数は 1 以上を指定してください。";
inline constexpr const char* kSaveExcelMsgTooManyCells = "SAVEEXCEL failed: too many cells / 【Excel保存】セル数が大きすぎます。";
// A cell text holds a character no office document may hold (the writers' control rule).
inline constexpr const char* kSaveExcelMsgInvalidControl =
    "SAVEEXCEL failed: invalid control character / 【Excel保存】セルに保存できない制御文字があります。";
// %s: the reason the parent folders could not be made.
inline constexpr const char* kSaveExcelMsgFolders = "SAVEEXCEL failed: %s";
inline constexpr const char* kSaveExcelMsgOpenError = "SAVEEXCEL failed: open error / 【Excel保存】出力ファイルを開けません。";
inline constexpr const char* kSaveExcelMsgWriteError =
    "SAVEEXCEL failed: write error / 【Excel保存】xlsx の書き込みに失敗しました。";
inline constexpr const char* kSaveExcelMsgCloseError =
    "SAVEEXCEL failed: close error / 【Excel保存】出力ファイルの確定に失敗しました。";
// %s: the system's text for the error.
inline constexpr const char* kSaveExcelMsgReplaceError =
    "SAVEEXCEL failed: atomic replace error: %s / 【Excel保存】一時ファイルから保存先への置換に失敗しました。";
inline constexpr const char* kSaveExcelMsgBadIndex =
    "SAVEEXCEL failed: file index must be 1 or greater / 【Excel保存】ファイル番号は 1 以上を指定してください。";

// The reason logged when the flush or the close of the workbook failed.
inline constexpr const char* kSaveExcelMsgFlushClose = "flush/close error";

// The words every SAVEEXCEL failure starts with, and the Japanese half the fatal report gives
// such a message when it holds none.
inline constexpr const char* kSaveExcelMsgFailed = "SAVEEXCEL failed";
inline constexpr const char* kSaveExcelMsgJapanese = "【Excel保存エラー】Excel ファイルの保存に失敗しました。";
