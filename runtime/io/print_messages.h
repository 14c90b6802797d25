// Every user-visible text of PRINT, PRINT# and PRINTBIN, one place each: the reasons a PRINT
// target refuses or fails (the system's errors take safe output's texts), the fatal texts of
// PRINT# and of PRINTBIN and BYTE.
#pragma once

// PRINT targets: the reasons of the write-error report.
inline constexpr const char* kPrintMsgLibDenied = "lib 以下への書き込みは禁止されています。";
inline constexpr const char* kPrintMsgReadLocked =
    "読み込みに使用したファイルへの書き込み・上書きは禁止されています。";
inline constexpr const char* kPrintMsgBackupTooLong = "backup path too long";
inline constexpr const char* kPrintMsgBackupExhausted = "backup slot exhausted (001-999)";
// Arguments: system reason.
inline constexpr const char* kPrintMsgBackupRename = "backup rename error: %s";
inline constexpr const char* kPrintMsgEmptySpecial = "empty special target";
inline constexpr const char* kPrintMsgUnsupportedSpecial = "unsupported special print target";

// PRINT#.
inline constexpr const char* kPrintMsgDirectOpen =
    "PRINT file open failed / 【PRINT#】出力ファイルを開けません。";
inline constexpr const char* kPrintMsgDirectWrite =
    "PRINT file write failed / 【PRINT#】出力ファイルへ書き込めません。";

// PRINTBIN and BYTE.
inline constexpr const char* kPrintMsgBinInfinite =
    "PRINTBIN requires a finite integer / PRINTBIN: INF is not allowed";
inline constexpr const char* kPrintMsgBinRange = "PRINTBIN integer is outside signed 64-bit range";
inline constexpr const char* kPrintMsgBinFloatRange = "PRINTBIN FLOAT is outside float range";
inline constexpr const char* kPrintMsgBinLength = "PRINTBIN range length must be an integer in 0..INT_MAX";
inline constexpr const char* kPrintMsgBinReversedRange = "Illegal function call";
inline constexpr const char* kPrintMsgBinWrite = "PRINTBIN output write failed";
inline constexpr const char* kPrintMsgBinFlush = "PRINTBIN output flush failed";
inline constexpr const char* kPrintMsgByteRange = "BYTE numeric value is outside signed 64-bit range";

// Keys of the Japanese rows that pick out a longer text by its start.
// The start of kPrintMsgReadLocked.
inline constexpr const char* kPrintKeyReadLocked =
    "読み込みに使用したファイルへの書き込み・上書きは禁止されています";
