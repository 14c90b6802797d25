// READJSON: a JSON text, file or input source read into a hash in the structured layout
// (flat path keys with "#type", "#count" and "#value", member names escaped as
// runtime/docwrite/struct_keys.h says), by a recursive-descent parser that writes into the
// target's staging hash of a read transaction, so the target changes only when the whole
// document has been read. Also the entry points READXML and READHTMLDATA share.
#pragma once

#include <cstdint>

struct HashVar;

// Open arrays and objects the parser accepts at once; one more stops the read.
constexpr int32_t kJsonMaxNesting = 512;
// Keys are shorter than this.
constexpr uint64_t kStructuredPathMax = 4096;

// Parses text into hash (which the caller has emptied), under the key layout with the first
// index base. Texts are well-formed UTF-8: an ill-formed byte sequence of a string and a
// \u escape of a surrogate without its partner become U+FFFD. A repeated member name
// keeps its first place and only the last value (the earlier value's keys are removed);
// a NaN form ("nan") is an invalid value and an overflowing number its signed infinity.
// Returns none on success, else the fatal message the statement raises; the hash then
// holds what was stored before the failure.
const char* json_parse_into(HashVar* hash, const char* text, int32_t base);
// Parses text into the staging hash of the target in a read transaction of its own and
// commits it: the target (in the frame the hash rule selects) then holds the document
// alone. Every failure is fatal with the READJSON messages and leaves the target as it was.
void json_read_into_hash(const char* target, const char* text);
// The document text of the text-or-path form: the file's text in mode "path" (empty when it
// cannot be opened), the argument itself when it looks like a JSON value (or, without a
// format word, markup), else the file it names when that opens, else the argument. New
// tracked text.
char* json_select_input(const char* input, const char* mode, bool has_format_word);

// READJSON / READXML / READHTMLDATA of a text or the file it names ("path" mode: always a
// file). format: "JSON" (or none), "XML", "HTML"; anything else is fatal "Unsupported
// structured format".
void cmd_read_structured(const char* target, const char* format, const char* input, const char* mode);
// The same for input source n (standard input for 0).
void cmd_read_structured_by_index(const char* target, const char* format, int32_t n);
