// READJSON: a JSON text, file or input source read into a hash in the structured layout
// (flat path keys with "#type", "#count" and "#value", member names escaped as
// runtime/docwrite/struct_keys.h says), by a recursive-descent parser that writes straight
// into the target. Also the entry points READXML and READHTMLDATA share.
#pragma once

#include <cstdint>

struct HashVar;

// Open arrays and objects the parser accepts at once; one more stops the read.
constexpr int32_t kJsonMaxNesting = 512;
// Keys are shorter than this.
constexpr uint64_t kStructuredPathMax = 4096;

// Parses text into hash (which the caller has emptied), under the key layout with the first
// index base. Returns none on success, else the fatal message the statement raises; the
// hash then holds what was stored before the failure.
const char* json_parse_into(HashVar* hash, const char* text, int32_t base);
// Finds or makes the target hash in the frame the hash rule selects, empties it and parses
// text into it; every failure is fatal with the READJSON messages.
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
