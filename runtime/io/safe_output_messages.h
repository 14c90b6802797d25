// Texts of safe output, one place each: the fatal read-lock refusal, and the reasons and the
// notice the safe-output driver hands to the writers' reporters (runtime/io/safe_output_driver.h).
// A reason with %s takes the system's text for the error.
#pragma once

inline constexpr const char* kSafeMsgReadLocked =
    "Writing to a file already used as input is prohibited / "
    "【上書き禁止】読み込み元ファイルへは書き込めません。";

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

// The notice of a read-locked target written to its fallback path instead.
inline constexpr const char* kSafeNoteFallback = "read-locked source file; saved to %s";
