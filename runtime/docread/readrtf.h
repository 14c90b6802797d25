// READRTF: the plain text of an RTF file. The groups are walked with a small state per
// group, header destinations are dropped, paragraph, line, row, tab and cell marks become
// line ends and tabs, and 8-bit text in Windows-1252, CP932 or UTF-8 and \u escapes become
// UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

// Groups open at once at most.
constexpr int32_t kRtfMaxGroups = 32;
// Letters of one control word at most.
constexpr int32_t kRtfMaxWordLetters = 63;

// The text of RTF data as a new tracked text, or none when the data are invalid or use an
// unsupported code page.
char* rtf_extract_text(const unsigned char* bytes, size_t length);
// The code point of CP932 double-byte code (lead * 256 + trail); false when it names none.
bool cp932_pair_lookup(int32_t code, uint32_t* code_point);
// The code point of a Windows-1252 byte (U+FFFD for its five undefined positions).
uint32_t cp1252_to_unicode(unsigned char byte);
// The UTF-8 form of the dash or quotation mark a control word names (\emdash, \endash,
// \lquote, \rquote, \ldblquote, \rdblquote), else none.
const char* rtf_typographic_word(const char* word);
// True for the 19 destinations whose groups are dropped.
bool rtf_is_skipped_destination(const char* word);

// The statements: fatal with their messages for an empty path, a file that cannot be read,
// invalid RTF, #0 and an index that was not given.
char* cmd_readrtf(const char* path);
char* cmd_readrtf_by_index(int32_t n);
