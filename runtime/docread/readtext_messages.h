// Texts of READTEXT and of the office readers (READWORD, READPOWERPOINT, READODT, READODP),
// one place each. The office readers fail at the same steps with texts that differ only in
// the command: one row of texts per reader.
#pragma once

inline constexpr const char* kReadTextMsgNul = "READTEXT input contains NUL / 入力にNULバイトが含まれています。";
inline constexpr const char* kReadTextMsgReadFailed = "Could not read input text";

// What the office readers' text extraction stops with when it is not reading a file (the
// extractors on their own).
inline constexpr const char* kReadTextMsgExtractOom = "Out of memory while extracting document text";

// The texts of one office reader, one per step that can fail.
struct OfficeReaderMessages {
  const char* empty_path;
  const char* not_found;
  const char* bad_package;
  const char* index_zero;
  const char* bad_index;
  const char* out_of_memory;
};

inline constexpr OfficeReaderMessages kReadTextMsgWord = {
    "READWORD failed: empty path / 【Word読込】ファイルパスが空です。",
    "READWORD failed: file not found / 【Word読込】ファイルが見つかりません。",
    "READWORD failed: invalid docx / 【Word読込】docx ファイルとして読み込めません。",
    "READWORD failed: #0 is not supported / 【Word読込】#0 は使えません。",
    "READWORD failed: invalid file index / 【Word読込】ファイル番号の指定が不正です。",
    "READWORD failed: out of memory / 【Word読込】メモリ不足です。",
};

inline constexpr OfficeReaderMessages kReadTextMsgPowerPoint = {
    "READPOWERPOINT failed: empty path / 【PowerPoint読込】ファイルパスが空です。",
    "READPOWERPOINT failed: file not found / 【PowerPoint読込】ファイルが見つかりません。",
    "READPOWERPOINT failed: invalid pptx / 【PowerPoint読込】pptx ファイルとして読み込めません。",
    "READPOWERPOINT failed: #0 is not supported / 【PowerPoint読込】#0 は使えません。",
    "READPOWERPOINT failed: invalid file index / 【PowerPoint読込】ファイル番号の指定が不正です。",
    "READPOWERPOINT failed: out of memory / 【PowerPoint読込】メモリ不足です。",
};

inline constexpr OfficeReaderMessages kReadTextMsgOdt = {
    "READODT failed: empty path / 【ODT読込】ファイルパスが空です。",
    "READODT failed: file not found / 【ODT読込】ファイルが見つかりません。",
    "READODT failed: content.xml not found or invalid ODT / 【ODT読込】content.xml を読み込めません。ODT ではないか、ファイルが壊れています。",
    "READODT failed: #0 is not supported / 【ODT読込】#0 は使えません。",
    "READODT failed: invalid file index / 【ODT読込】ファイル番号の指定が不正です。",
    "READODT failed: out of memory / 【ODT読込】メモリ不足です。",
};

inline constexpr OfficeReaderMessages kReadTextMsgOdp = {
    "READODP failed: empty path / 【ODP読込】ファイルパスが空です。",
    "READODP failed: file not found / 【ODP読込】ファイルが見つかりません。",
    "READODP failed: content.xml not found or invalid ODP / 【ODP読込】content.xml を読み込めません。ODP ではないか、ファイルが壊れています。",
    "READODP failed: #0 is not supported / 【ODP読込】#0 は使えません。",
    "READODP failed: invalid file index / 【ODP読込】ファイル番号の指定が不正です。",
    "READODP failed: out of memory / 【ODP読込】メモリ不足です。",
};
