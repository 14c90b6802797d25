// Texts of READCSV and READTSV, one place each: the read, the field grammar and the storing.
#pragma once

// Collects the fatal message texts as compile-time string constants. Except for the two
// out-of-memory texts, each pairs an English half with a Japanese half after a slash. The limits
// are written out by hand: 64MiB stands for the 67108864 bytes of kCsvMaxInputBytes and
// kCsvMaxTextBytes, and 1000000 for kCsvMaxCells, all in readcsv.h. Nothing ties text to constant,
// so a changed limit needs its message changed as well.
inline constexpr const char* kReadCsvMsgOpen = "READCSV/READTSV could not open input / 入力ファイルを開けません。";
inline constexpr const char* kReadCsvMsgInputTooLarge = "READCSV/READTSV input exceeds 64MiB / 入力が64MiBを超えています。";
inline constexpr const char* kReadCsvMsgReadMemory = "Out of memory reading READCSV/READTSV";
inline constexpr const char* kReadCsvMsgTimeout = "READCSV/READTSV I/O timeout / 入力がタイムアウトしました。";
inline constexpr const char* kReadCsvMsgInput = "READCSV/READTSV input error / 入力エラーです。";
inline constexpr const char* kReadCsvMsgClose = "READCSV/READTSV close error / 入力を閉じられません。";
inline constexpr const char* kReadCsvMsgNoProgress = "READCSV/READTSV input made no progress / 入力処理が進みません。";
inline constexpr const char* kReadCsvMsgTextTooLarge =
    "READCSV/READTSV converted text exceeds 64MiB / 変換後テキストが64MiBを超えています。";
inline constexpr const char* kReadCsvMsgUnmatchedQuote = "READCSV/READTSV unmatched quote / 引用符が閉じていません。";
inline constexpr const char* kReadCsvMsgAfterQuote =
    "READCSV/READTSV invalid character after closing quote / 閉じ引用符の後に不正な文字があります。";
inline constexpr const char* kReadCsvMsgQuoteInField = "READCSV/READTSV quote must begin a field / 引用符はセル先頭に必要です。";
inline constexpr const char* kReadCsvMsgColumnCounts =
    "READCSV/READTSV rows have different column counts / 行ごとの列数が一致しません。";
inline constexpr const char* kReadCsvMsgCellLimit = "READCSV/READTSV cell limit exceeded / セル数が1000000を超えています。";
inline constexpr const char* kReadCsvMsgArrayMemory = "Out of memory preparing READCSV/READTSV array";
