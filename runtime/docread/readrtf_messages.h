// Texts of READRTF, one place each.
#pragma once

// Holds the stops raised by readrtf.cpp, where bad data surface as a none result that cmd_readrtf
// turns into kReadRtfMsgInvalid, while kReadRtfMsgOutOfMemory is raised during the scan when a
// mark would pass the output limit.
inline constexpr const char* kReadRtfMsgEmptyPath = "READRTF failed: empty path / 【RTF読込】ファイルパスが空です。";
inline constexpr const char* kReadRtfMsgNotFound = "READRTF failed: file not found / 【RTF読込】ファイルが見つかりません。";
inline constexpr const char* kReadRtfMsgInvalid =
    "READRTF failed: invalid or unsupported RTF / 【RTF読込】RTFの形式、文字コード、またはグループ構造が不正です。";
inline constexpr const char* kReadRtfMsgIndexZero = "READRTF failed: #0 is not supported / 【RTF読込】#0 は使えません。";
inline constexpr const char* kReadRtfMsgBadIndex = "READRTF failed: invalid file index / 【RTF読込】ファイル番号の指定が不正です。";
inline constexpr const char* kReadRtfMsgOutOfMemory = "READRTF failed: out of memory / 【RTF読込】メモリ不足です。";
