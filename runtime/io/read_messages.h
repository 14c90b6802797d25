// Every user-visible text of READ and DATA, one place each: READ, RESTORE and DATATEXT,
// READDATA, READLINE, READBIN and READBLOCK.
#pragma once

// READ, RESTORE, DATA and DATATEXT.
inline constexpr const char* kReadMsgPastEnd = "READ past end of DATA";
inline constexpr const char* kReadMsgRestoreNoData = "RESTORE target has no DATA block";
inline constexpr const char* kReadMsgHashPairs = "READ hash requires key/value pairs";
inline constexpr const char* kReadMsgHashAllocation = "READ hash allocation failed";
inline constexpr const char* kReadMsgDataOutOfMemory = "Out of memory while expanding DATA buffer";
inline constexpr const char* kReadMsgDataStringOutOfMemory = "Out of memory while copying DATA string";
inline constexpr const char* kReadMsgDatatextOutOfMemory = "Out of memory while copying DATATEXT string";
inline constexpr const char* kReadMsgDatatextTarget =
    "DATATEXT blocks can only be READ into a string scalar variable";
inline constexpr const char* kReadMsgDatatextTooLarge = "DATATEXT expanded size exceeds limit";
inline constexpr const char* kReadMsgDatatextControl = "DATATEXT invalid control character";
inline constexpr const char* kReadMsgDatatextUtf8 = "DATATEXT invalid UTF-8";

// READDATA and READLINE.
inline constexpr const char* kReadMsgDataEof = "READDATA attempted at EOF";
inline constexpr const char* kReadMsgDataFailed = "READDATA failed";
inline constexpr const char* kReadMsgDataNul =
    "READDATA input contains NUL / 入力にNULバイトが含まれています。";
inline constexpr const char* kReadMsgDataRange = "READDATA numeric value out of range / 数値が範囲外です。";
inline constexpr const char* kReadMsgDataFewer = "READDATA line has fewer values than expected";
inline constexpr const char* kReadMsgDataVariableCount = "READDATA variable count out of range";
inline constexpr const char* kReadMsgDataTargetCount = "READDATA target count out of range";
inline constexpr const char* kReadMsgDataArrayOutOfMemory = "Out of memory while preparing READDATA array";
inline constexpr const char* kReadMsgDataArrayOverflow = "READDATA array size overflow";
inline constexpr const char* kReadMsgDataSkipFinite = "READDATA SKIP count must be finite";
inline constexpr const char* kReadMsgDataSkipRange = "READDATA SKIP count out of range";
inline constexpr const char* kReadMsgLineEof = "READLINE attempted at EOF";
inline constexpr const char* kReadMsgLineFailed = "READLINE failed";
inline constexpr const char* kReadMsgLineNul =
    "READLINE input contains NUL / 入力にNULバイトが含まれています。";

// READBIN and READBLOCK. The READBLOCK lines are warnings; the command returns -1.
inline constexpr const char* kReadMsgBinFailed = "READBIN failed";
// The io record's row recognises this text, though no code of this runtime raises it.
inline constexpr const char* kReadMsgBinSizeLimit = "READBIN size limit exceeded";
inline constexpr const char* kReadMsgBlockSizeFinite = "READBLOCK size must be a finite number";
inline constexpr const char* kReadMsgBlockSizePositive = "READBLOCK size must be positive";
// Arguments: BASIC line, system reason.
inline constexpr const char* kReadLogBlockFailed = "[Line %d] READBLOCK failed: %s";
// Arguments: BASIC line, source index.
inline constexpr const char* kReadLogBlockIndex = "[Line %d] READBLOCK failed: invalid input source index %d";
// Arguments: BASIC line, source index.
inline constexpr const char* kReadLogBlockNotOpen =
    "[Line %d] READBLOCK failed: input source #%d is not open";
// Arguments: BASIC line.
inline constexpr const char* kReadLogBlockEmptyPath = "[Line %d] READBLOCK failed: empty path";
// Arguments: BASIC line, path, system reason.
inline constexpr const char* kReadLogBlockOpen = "[Line %d] READBLOCK failed: %s (%s)";
