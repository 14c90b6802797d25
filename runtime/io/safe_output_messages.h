// Every user-visible text of safe output, one place each: the fatal refusals, the reasons and
// the notice the safe-output driver hands to the writers' reporters
// (runtime/io/safe_output_driver.h), and the reasons of the fallback and argument paths.
#pragma once

// The fatal texts. The read-lock refusal is English only: the io record's row gives its
// Japanese half, the same as for the English-only refusals of other writers.
inline constexpr const char* kSafeMsgReadLocked = "Writing to a file already used as input is prohibited";
inline constexpr const char* kSafeMsgReadLockedJa = "【上書き禁止】読み込み元ファイルへは書き込めません。";
inline constexpr const char* kSafeMsgMkdirFatal =
    "SAVEIMAGE failed: mkdir error / 【画像保存】ディレクトリを作成できません。";
inline constexpr const char* kSafeMsgTempCreate =
    "Image temp file create failed / 【画像I/O】一時ファイルを作成できません。";
inline constexpr const char* kSafeMsgTempOutOfMemory =
    "Out of memory while creating image temp path / 【画像I/O】メモリ不足です。";

// The driver's reasons; one with %s takes the system's text for the error.
inline constexpr const char* kSafeMsgLibDenied = "write to lib directory denied";
inline constexpr const char* kSafeMsgReadLockedSource = "read-locked source file";
// The one refusal some document savers give for a lib or read-locked target.
inline constexpr const char* kSafeMsgUnsafeTarget = "unsafe write target";
inline constexpr const char* kSafeMsgEmptyPath = "empty path";
inline constexpr const char* kSafeMsgParentPath = "parent path not allowed";
inline constexpr const char* kSafeMsgInvalidName = "invalid file name";
inline constexpr const char* kSafeMsgOpenError = "open error: %s";
inline constexpr const char* kSafeMsgWriteError = "write error: %s";
inline constexpr const char* kSafeMsgFlushError = "flush error: %s";
inline constexpr const char* kSafeMsgCloseError = "close error: %s";
inline constexpr const char* kSafeMsgReplaceError = "atomic replace error";
// The notice of a read-locked target written to its fallback path instead. Arguments: that
// path.
inline constexpr const char* kSafeNoteFallback = "read-locked source file; saved to %s";

// The fallback paths of a read-locked target, the temporary files and the argument paths.
// Arguments: the sibling's reason, the temporary folder's reason.
inline constexpr const char* kSafeMsgFallbackFailed =
    "read-locked source file; sibling fallback failed (%s); tempdir fallback failed (%s)";
inline constexpr const char* kSafeMsgUnknownError = "unknown error";
inline constexpr const char* kSafeMsgFallbackBaseMissing = "fallback base directory missing";
inline constexpr const char* kSafeMsgFallbackNameMissing = "fallback file name missing";
inline constexpr const char* kSafeMsgFallbackDirNameTooLong = "fallback directory name too long";
inline constexpr const char* kSafeMsgFallbackDirPathTooLong = "fallback directory path too long";
inline constexpr const char* kSafeMsgFallbackFilePathTooLong = "fallback file path too long";
inline constexpr const char* kSafeMsgFallbackCollision = "fallback directory collision";
inline constexpr const char* kSafeMsgLockedPathMissing = "locked path missing";
inline constexpr const char* kSafeMsgParentTooLong = "parent directory path too long";
// Arguments: system reason.
inline constexpr const char* kSafeMsgMkdirError = "mkdir error: %s";
// Arguments: system reason.
inline constexpr const char* kSafeMsgTempReopen = "temp file reopen error: %s";
inline constexpr const char* kSafeMsgStdoutWrite = "stdout write error";
// Arguments: the argument number as given.
inline constexpr const char* kSafeMsgArgumentMissing = "引数 #%d が指定されていません";
