// The type-information query: a value, scalar, array or hash described in a hash of the
// program's choosing (kind, type code, lengths; for pixel arrays the drawing state, image
// facts and QR parameters; for sound arrays the sound parameters; for hashes their
// "__sqlmeta." entries), and name_kind, the classification of a name.
#pragma once

#include <cstdint>

struct ArrayDesc;

// The 51 keys every kind carries (NULL unless the kind is "image"), in the order written.
constexpr int32_t kTypeInfoPixelKeyCount = 51;
extern const char* const kTypeInfoPixelKeys[kTypeInfoPixelKeyCount];

// Entries of the query; each first empties the info hash.
void cmd_typeinfo_number(const char* info, double number);
void cmd_typeinfo_string(const char* info, const char* text);
void cmd_typeinfo_variable(const char* info, const char* name);
void cmd_typeinfo_array(const char* info, const char* array_name, int32_t as_text);
void cmd_typeinfo_hash(const char* info, const char* hash_name);

// 0 nothing (or NULL), 1 number, 2 text, 3 pixel array, 4 other array, 5 hash. A name that
// is no valid scalar name is fatal "Invalid scalar name".
double name_kind(const char* name);
// The text of a string scalar or string system constant of that name, or none.
const char* var_string_value_by_name(const char* name);

void dump_pixel_array_metadata(const char* info, const ArrayDesc* array);
void value_info_hash_of_hash(const char* info, const char* hash_name);

// Header writers.
void typeinfo_set_kind(const char* info, const char* kind, int32_t type, int32_t flag, double data_length);
void typeinfo_set_byte_length(const char* info, int32_t applicable, double count);
void typeinfo_clear_image_keys(const char* info);
void typeinfo_fill_null(const char* info);
void typeinfo_fill_number(const char* info);
void typeinfo_fill_string(const char* info, const char* text);
void typeinfo_clear_hash(const char* info);

// Word tables.
const char* typeinfo_output_mode_name(int32_t code);
const char* typeinfo_blend_mode_name(int32_t code);
const char* typeinfo_qr_level_name(int32_t code);
const char* typeinfo_qr_encoding_name(int32_t code);
const char* typeinfo_qr_payload_name(int32_t code);
const char* typeinfo_qr_mode_name(int32_t code);
// None for codes other than 1..4.
const char* typeinfo_image_format_name(int32_t code);
const char* typeinfo_line_cap_name(int32_t code);
const char* typeinfo_line_join_name(int32_t code);
