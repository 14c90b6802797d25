// Texts of READODS, one place each.
#pragma once

// Holds the fatal texts of the sheet reader, each an English half and a Japanese half split by a
// slash, as inline constants so several sources can include them and share one definition.
inline constexpr const char* kReadOdsMsgEmptyPath = "READODS failed: empty path / 【ODS読込】ファイルパスが空です。";
inline constexpr const char* kReadOdsMsgNotFound = "READODS failed: file not found / 【ODS読込】ファイルが見つかりません。";
inline constexpr const char* kReadOdsMsgNoContent =
    "READODS failed: content.xml not found or invalid ODS / 【ODS読込】content.xml を読み込めません。ODS ではないか、ファイルが壊れています。";
// Sheet numbers count from 1, so this is for 0 and below; kReadOdsMsgIndexNotFound is for a number
// no sheet has.
inline constexpr const char* kReadOdsMsgBadIndex = "READODS failed: invalid sheet index / 【ODS読込】シート番号は1以上で指定してください。";
inline constexpr const char* kReadOdsMsgNameNotFound =
    "READODS failed: sheet name not found / 【ODS読込】指定したシート名が見つかりません。";
inline constexpr const char* kReadOdsMsgIndexNotFound =
    "READODS failed: sheet index not found / 【ODS読込】指定したシート番号が見つかりません。";
inline constexpr const char* kReadOdsMsgTooManyCells = "READODS failed: too many cells / 【ODS読込】セル数が多すぎます。";
inline constexpr const char* kReadOdsMsgOutOfMemory = "READODS failed: out of memory / 【ODS読込】メモリ不足です。";
