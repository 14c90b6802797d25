// Input decoding of the document readers: the raw bytes of an XML, HTML, CSV or TSV input
// become one NUL-terminated UTF-8 text. A byte-order mark, a name the caller gives, a
// declaration inside the document or detection picks the encoding (UTF-8, UTF-16, UTF-32,
// Shift_JIS, CP932, EUC-JP); anything that does not decode with certainty is refused.
// Also the raw reads of READXML and READHTMLDATA input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Encoding codes.
enum InputEncoding : int32_t {
  kEncodingAuto = -1,
  kEncodingNone = 0,
  kEncodingUtf8 = 1,
  kEncodingUtf16Le = 2,
  kEncodingUtf16Be = 3,
  kEncodingUtf32Le = 4,
  kEncodingUtf32Be = 5,
  kEncodingShiftJis = 6,
  kEncodingCp932 = 7,
  kEncodingEucJp = 8,
  kEncodingUtf16Bom = 9,
  kEncodingUtf32Bom = 10,
};

// Scan modes of the declaration scan.
enum : int32_t { kScanNone = -1, kScanXml = 0, kScanHtml = 1 };

// Limits: raw and converted input, the declaration window, the characters a normalised
// encoding name may keep, attribute values of a declaration.
constexpr uint64_t kDecodeMaxBytes = 67108864;
constexpr size_t kDeclarationWindow = 1024;
constexpr size_t kEncodingNameMax = 31;
constexpr size_t kDeclValueMax = 64;
constexpr size_t kDeclContentMax = 1025;
constexpr size_t kStreamFirstBlock = 4096;

// The code of an encoding name ("-" and "_" dropped, ASCII case ignored); 0 for an empty or
// null name. Fatal kDecodeMsgNameTooLong past 31 characters, kDecodeMsgNameUnknown for a
// name not in the table (input_decoding_messages.h).
int32_t parse_encoding_name(const char* name);
// Equal, or 9 against 2 or 3, or 10 against 4 or 5.
bool encoding_compatible(int32_t a, int32_t b);
// The encoding declared in the first 1024 bytes (mode kScanXml or kScanHtml), 0 when none.
// Malformed or conflicting declarations are fatal.
int32_t scan_encoding_declaration(const uint8_t* bytes, size_t count, int32_t mode);
// Decodes one code point of encoding code (1-8) at bytes; false for a sequence that is no
// character (0, surrogates and values past U+10FFFF included) or is cut short.
bool decode_code_point(const uint8_t* bytes, size_t left, int32_t code, uint32_t* code_point,
                       size_t* used);
// True when the whole input decodes in encoding code (1-8).
bool try_decode_as(const uint8_t* bytes, size_t count, int32_t code);
// The text after "<": the first '>' outside single or double quotes before end, or none.
const char* find_tag_end_quoted(const char* text, const char* end);

// The decoder's result without stopping the program: the new text (tracked by the innermost
// transaction) and its length, the encoding used; or the message of the fatal error.
struct DecodedText {
  char* text;
  uint64_t length;
  int32_t encoding;
  const char* error;  // none on success
};
// Converts count bytes to UTF-8 with encoding name (null or "" for none) and scan mode.
// True with out filled; false with out->error set and nothing allocated.
bool input_decode_bytes(const uint8_t* bytes, size_t count, const char* name, int32_t scan_mode,
                        DecodedText* out);
// The same, every failure fatal with its message. Returns the tracked text.
char* xml_decode_input_to_utf8(const uint8_t* bytes, size_t count, const char* name, int32_t scan_mode);

// Reads the rest of a stream whole (at most 64 MiB), closing it when close is set. Returns a
// tracked buffer (NUL after the last byte) and its count. Fatal kDecodeMsgTooLarge or
// kDecodeMsgRead.
uint8_t* read_stream_64m(FILE* stream, bool close, size_t* count);
// The stream of input source n for READXML #n and READHTMLDATA #n (standard input for 0),
// opened on first use without restoring a saved position. Fatal kDecodeMsgIndexRange,
// kDecodeMsgOpen.
FILE* open_structured_input(int32_t n);
// Registers a copy of path as read input; null is fatal kDecodeMsgResolve.
void resolve_input_path(const char* path);
