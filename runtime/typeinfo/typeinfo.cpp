// The type-information query and name_kind.
#include "runtime/typeinfo/typeinfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/media/sound_files.h"
#include "runtime/numeric/arrayops.h"
#include "runtime/shapes/font_align.h"

// typeinfo_clear_image_keys sets each of these to NULL, so a script can read them whatever kind
// was described. A key that dump_image writes but that is not listed, such as format or penBaseX,
// is not set by that step. The declared count and the entries must be changed together, because a
// missing entry would be a null key.
const char* const kTypeInfoPixelKeys[kTypeInfoPixelKeyCount] = {
    "width",        "height",         "channels",         "mode",        "valueMax",    "originX",
    "originY",      "drawMode",       "scaleX",           "scaleY",      "rotate",      "shearX",
    "shearY",       "translateX",     "translateY",       "penKind",     "penR",        "penG",
    "penB",         "penA",           "penImage",         "penWidth",    "dashKind",    "dashPattern",
    "dashCap",      "penCap",         "penJoin",          "penMiterLimit", "fillRule",  "outputMode",
    "antialias",    "opacity",        "blendMode",        "textAlignH",  "textAlignV",  "strokeR",
    "strokeG",      "strokeB",        "strokeA",          "strokeKind",  "strokeImage", "strokeTileMode",
    "strokeFollowsPen", "fillR",      "fillG",            "fillB",       "fillA",       "fillKind",
    "fillImage",    "fillTileMode",   "fillFollowsPen",
};

namespace {

// The numeric names the compiled program supplies: classified as numbers.
const char* const kTypeConstants[] = {"__T_NULL",  "__T_NUMBER", "__T_BINARY",       "__T_STRING",    "__T_IMAGE",
                                      "__T_ARRAY", "__T_HASH",   "__T_STRING_ARRAY", "__T_PIXELARRAY"};
// The writable array-search results: numbers while they hold one.
const char* const kArraySearchNames[] = {"__ARRAY_INDEX", "__ARRAY_PATTERN_INDEX", "__ARRAY_PATTERN_LEN",
                                         "__ARRAY_X", "__ARRAY_Y"};

// Stores the NULL value under the key, so the key exists and reads as NULL instead of being
// absent.
void put_null(const char* info, const char* key) { hash_set_number(info, key, rt_null_value()); }
void put_number(const char* info, const char* key, double v) { hash_set_number(info, key, v); }
// A null text becomes a NULL entry. The name tables and put_paint rely on this to report "no
// value" by passing nullptr.
void put_text(const char* info, const char* key, const char* text) {
  if (text) hash_set_string(info, key, text);
  else put_null(info, key);
}

bool in_list(const char* name, const char* const* list, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::strcmp(list[i], name) == 0) return true;
  return false;
}

// A name with a leading '@' is looked up in the global frame alone; other names go through the
// chain that starts at the current frame. Without the frame in question the result is nullptr, not
// an error.
StringScalar* find_string_scalar(const char* name) {
  if (name[0] == '@') return frame_global() ? frame_find_string(frame_global(), name) : nullptr;
  return frame_current() ? frame_chain_find_string(frame_current(), name) : nullptr;
}

// Follows the same frame rule as find_string_scalar. The scalar returned may still hold NULL, so
// name_kind tests its flag and value.
NumericScalar* find_number_scalar(const char* name) {
  if (name[0] == '@') return frame_global() ? frame_find_number(frame_global(), name) : nullptr;
  return frame_current() ? frame_chain_find_number(frame_current(), name) : nullptr;
}

// Returns the kind codes of name_kind: 2 text, 1 number, 0 NULL. The array-search names are tested
// before the general numeric constants because they count as numbers only while they hold a value;
// tested later, an empty one could be reported as 1.
int32_t system_name_kind(const char* name) {
  if (sysconst_has_string(name)) return 2;
  if (in_list(name, kArraySearchNames, std::size(kArraySearchNames)))
    return rt_is_null(sysconst_get_number(name)) ? 0 : 1;
  if (sysconst_has_number(name) || in_list(name, kTypeConstants, std::size(kTypeConstants))) return 1;
  return 0;
}

void put_paint(const char* info, const char* prefix, const Paint& paint, bool with_tile, int32_t tile_mode,
               int32_t follows_pen) {
  char key[64];
  // Every call writes into the same buffer, so a key is good only until the next call. Each put
  // below therefore uses one key at a time. The prefix "stroke" with "FollowsPen" gives
  // "strokeFollowsPen".
  auto k = [&](const char* suffix) {
    std::snprintf(key, sizeof key, "%s%s", prefix, suffix);
    return key;
  };
  bool image = paint.kind == kPaintImage;
  put_text(info, k("Kind"), image ? "image" : "solid");
  const uint8_t bytes[4] = {paint.r, paint.g, paint.b, paint.a};
  const char* channels[4] = {"R", "G", "B", "A"};
  // An image paint has no single colour, so its four channels are NULL, while a solid paint has
  // NULL for its base point and image name. Both forms thus write the same set of keys.
  for (int i = 0; i < 4; ++i) {
    if (image) put_null(info, k(channels[i]));
    else put_number(info, k(channels[i]), bytes[i]);
  }
  if (image) {
    put_number(info, k("BaseX"), paint.baseX);
    put_number(info, k("BaseY"), paint.baseY);
  } else {
    put_null(info, k("BaseX"));
    put_null(info, k("BaseY"));
  }
  // An image paint with an empty name also reports NULL here, though its kind remains "image".
  put_text(info, k("Image"), image && paint.imageName[0] ? paint.imageName : nullptr);
  if (with_tile) {
    put_text(info, k("TileMode"), image ? (tile_mode == kTileLocal ? "LOCAL" : "GLOBAL") : nullptr);
    // Truth values in the info hash are -1 for true and 0 for false.
    put_number(info, k("FollowsPen"), follows_pen ? -1 : 0);
  }
}

void put_qr(const char* info, const QrMetadata& qr) {
  static const char* const kQrKeys[] = {
      "qrVersion",     "qrRequestedVersion", "qrLevel",       "qrEncoding",       "qrRequestedEncoding",
      "qrPayloadKind", "qrMode",             "qrAutoKanji",   "qrFixedVersionFlag", "qrRequestedMask",
      "qrMask",        "qrMargin",           "qrLogoMargin",  "qrModuleScale",    "qrScale",
      "qrCanvasScale", "qrDataBytes",        "qrText",        "qrTextLength",     "qrTextByteLength"};
  // A version below 1 means the image carries no QR data. Every key is still written, as NULL, so
  // the set of keys does not depend on the image.
  if (qr.qrVersion < 1) {
    for (const char* key : kQrKeys) put_null(info, key);
    return;
  }
  put_number(info, "qrVersion", qr.qrVersion);
  // A requested version below 1 stands for no fixed request: it reads as NULL, and
  // qrFixedVersionFlag below is 0 in the same case.
  if (qr.qrRequestedVersion < 1) put_null(info, "qrRequestedVersion");
  else put_number(info, "qrRequestedVersion", qr.qrRequestedVersion);
  put_text(info, "qrLevel", typeinfo_qr_level_name(qr.qrLevel));
  put_text(info, "qrEncoding", typeinfo_qr_encoding_name(qr.qrEncoding));
  put_text(info, "qrRequestedEncoding", typeinfo_qr_encoding_name(qr.qrEncoding));
  put_text(info, "qrPayloadKind", typeinfo_qr_payload_name(qr.qrPayloadKind));
  put_text(info, "qrMode", typeinfo_qr_mode_name(qr.qrMode));
  // True only for the pair that the name tables report as SHIFTJIS and KANJI; kanji mode with
  // another encoding gives 0.
  put_number(info, "qrAutoKanji", (qr.qrEncoding == 1 && qr.qrMode == 1) ? -1 : 0);
  put_number(info, "qrFixedVersionFlag", qr.qrRequestedVersion >= 1 ? -1 : 0);
  // Mask 0 is a real choice, so only negative values count as no request.
  if (qr.qrRequestedMask < 0) put_null(info, "qrRequestedMask");
  else put_number(info, "qrRequestedMask", qr.qrRequestedMask);
  put_number(info, "qrMask", qr.qrMask);
  put_number(info, "qrMargin", qr.qrMargin);
  put_number(info, "qrLogoMargin", qr.qrLogoMargin);
  put_number(info, "qrModuleScale", qr.qrModuleScale);
  put_number(info, "qrScale", qr.qrModuleScale);
  put_number(info, "qrCanvasScale", qr.qrModuleScale);
  put_number(info, "qrDataBytes", qr.qrDataBytes);
  if (qr.qrText) {
    put_text(info, "qrText", qr.qrText);
    // The two lengths differ for text beyond ASCII: three hiragana letters are 3 graphemes but 9
    // bytes in UTF-8.
    put_number(info, "qrTextLength", text_grapheme_count(qr.qrText));
    put_number(info, "qrTextByteLength", static_cast<double>(std::strlen(qr.qrText)));
  } else {
    put_null(info, "qrText");
    put_null(info, "qrTextLength");
    put_null(info, "qrTextByteLength");
  }
}

void dump_image(const char* info, const ArrayDesc* a, double usable) {
  typeinfo_set_kind(info, "image", 3, -1, usable);
  typeinfo_set_byte_length(info, 0, 0);
  const DrawState& d = a->draw;
  const ImageMeta& m = a->image;
  put_number(info, "width", a->width);
  put_number(info, "height", a->height);
  put_number(info, "channels", 4);
  put_text(info, "mode", "RGBA");
  put_number(info, "valueMax", m.valueMax);
  put_number(info, "imageValueMax", m.valueMax);
  put_text(info, "format", typeinfo_image_format_name(m.format));
  const std::pair<const char*, int32_t> flags[] = {
      {"hasAlpha", m.hasAlpha},       {"isAnimated", m.isAnimated}, {"frameCount", m.frameCount},
      {"loopCount", m.loopCount},     {"sourceFrame", m.sourceFrame}, {"hasICCP", m.hasICCP},
      {"hasEXIF", m.hasEXIF},         {"hasXMP", m.hasXMP}};
  for (const auto& [key, value] : flags) {
    // Without a known source format these fields say nothing about the image, so they are NULL and
    // cannot be mistaken for a real 0.
    if (m.format == kImageFormatNone) put_null(info, key);
    else put_number(info, key, value);
  }
  put_number(info, "originX", d.originX);
  put_number(info, "originY", d.originY);
  put_text(info, "drawMode", d.coordMode != kCoordScreen ? "MATH" : "SCREEN");
  put_number(info, "scaleX", d.scaleX);
  put_number(info, "scaleY", d.scaleY);
  put_number(info, "rotate", d.rotate);
  put_number(info, "shearX", d.shearX);
  put_number(info, "shearY", d.shearY);
  put_number(info, "translateX", d.translateX);
  put_number(info, "translateY", d.translateY);
  put_paint(info, "pen", d.pen, false, 0, 0);
  // Widths below 1 are reported as 1, so a stored 0 reads as 1.
  put_number(info, "penWidth", d.penWidth < 1 ? 1 : d.penWidth);
  // A dash pattern needs at least two entries; a pattern of one is reported as solid.
  bool dashed = d.dashPattern && d.dashCount > 1;
  put_text(info, "dashKind", dashed ? "dash" : "solid");
  // The text "array" is only a marker. The values follow under keys of their own.
  put_text(info, "dashPattern", dashed ? "array" : nullptr);
  if (dashed) {
    int32_t base = array_option_base();
    char key[64];
    for (int32_t i = 0; i < d.dashCount; ++i) {
      // Numbering follows OPTION BASE: three entries give dashPattern{1} to dashPattern{3} with
      // base 1, and dashPattern{0} to dashPattern{2} with base 0.
      std::snprintf(key, sizeof key, "dashPattern{%d}", base + i);
      put_number(info, key, d.dashPattern[i]);
    }
  }
  put_text(info, "dashCap", d.dashCap == 1 ? "ROUND" : "BUTT");
  put_text(info, "penCap", typeinfo_line_cap_name(d.penCap));
  put_text(info, "penJoin", typeinfo_line_join_name(d.penJoin));
  // NULL or a limit below 1 is reported as 10; a stored 4 stays 4.
  put_number(info, "penMiterLimit", (rt_is_null(d.penMiterLimit) || d.penMiterLimit < 1) ? 10.0 : d.penMiterLimit);
  put_text(info, "fillRule", svg_fill_rule_name(d.fillRule));
  put_text(info, "outputMode", typeinfo_output_mode_name(d.outputMode));
  put_number(info, "antialias", d.antialias);
  put_number(info, "opacity", d.opacity);
  put_text(info, "blendMode", typeinfo_blend_mode_name(d.blendMode));
  put_text(info, "textAlignH", font_align_h_name(d.textAlignH));
  put_text(info, "textAlignV", font_align_v_name(d.textAlignV));
  put_paint(info, "stroke", d.stroke, true, d.strokeTileMode, d.strokeFollowsPen);
  put_paint(info, "fill", d.fill, true, d.fillTileMode, d.fillFollowsPen);
  put_qr(info, a->qr);
}

}  // namespace

// ------------------------------------------------------------------------ word tables

const char* typeinfo_output_mode_name(int32_t code) { return code == 1 ? "RASTER" : code == 2 ? "VECTOR" : "BOTH"; }

// Code 0 and codes outside the table both give REPLACE, so the range test may start at 1 without
// losing the first word.
const char* typeinfo_blend_mode_name(int32_t code) {
  static const char* const kWords[] = {"REPLACE", "ADD", "SUB", "MULTI", "SCREEN", "AND", "OR", "XOR"};
  return (code >= 1 && code <= 7) ? kWords[code] : "REPLACE";
}

// M is the fallback: code 1 and unknown codes all give it.
const char* typeinfo_qr_level_name(int32_t code) { return code == 0 ? "L" : code == 2 ? "Q" : code == 3 ? "H" : "M"; }
const char* typeinfo_qr_encoding_name(int32_t code) {
  return code == 1 ? "SHIFTJIS" : code == 2 ? "BINARY" : "UTF8";
}
const char* typeinfo_qr_payload_name(int32_t code) { return code == 1 ? "BINARY" : code == 2 ? "GS1" : "TEXT"; }
const char* typeinfo_qr_mode_name(int32_t code) {
  return code == 1 ? "KANJI" : code == 2 ? "NUMERIC" : code == 3 ? "ALNUM" : "BYTE";
}
// Code 0 and unknown codes give nullptr, which put_text turns into a NULL format.
const char* typeinfo_image_format_name(int32_t code) {
  static const char* const kWords[] = {nullptr, "WEBP", "HEIF", "AVIF", "MAG"};
  return (code >= 1 && code <= 4) ? kWords[code] : nullptr;
}
const char* typeinfo_line_cap_name(int32_t code) { return code == 1 ? "ROUND" : code == 2 ? "SQUARE" : "BUTT"; }
const char* typeinfo_line_join_name(int32_t code) { return code == 1 ? "ROUND" : code == 2 ? "BEVEL" : "MITER"; }

// ------------------------------------------------------------------------ header writers

void typeinfo_set_kind(const char* info, const char* kind, int32_t type, int32_t flag, double data_length) {
  hash_set_string(info, "kind", kind ? kind : "null");
  put_number(info, "type", type);
  put_number(info, "flag", flag);
  put_number(info, "dataLength", data_length);
}

// When a byte length does not apply the key is NULL, not 0, which keeps such values apart from an
// empty string, whose length is a real 0.
void typeinfo_set_byte_length(const char* info, int32_t applicable, double count) {
  if (applicable) put_number(info, "byteLength", count);
  else put_null(info, "byteLength");
}

// Must run before the writes of a particular kind. "channels" is in the list, so clearing after
// the sound fields would wipe the channel count.
void typeinfo_clear_image_keys(const char* info) {
  for (const char* key : kTypeInfoPixelKeys) put_null(info, key);
}

void typeinfo_fill_null(const char* info) {
  typeinfo_set_kind(info, "null", 0, 0, 0);
  typeinfo_set_byte_length(info, 0, 0);
  typeinfo_clear_image_keys(info);
}

void typeinfo_fill_number(const char* info) {
  typeinfo_set_kind(info, "number", 1, 0, 1);
  typeinfo_set_byte_length(info, 0, 0);
  typeinfo_clear_image_keys(info);
}

void typeinfo_fill_string(const char* info, const char* text) {
  if (!text) text = "";
  // dataLength counts grapheme clusters while byteLength counts UTF-8 bytes, so the two agree for
  // plain ASCII letters only by chance of the encoding.
  typeinfo_set_kind(info, "string", 2, 0, text_grapheme_count(text));
  typeinfo_set_byte_length(info, 1, static_cast<double>(std::strlen(text)));
  typeinfo_clear_image_keys(info);
}

void typeinfo_clear_hash(const char* info) {
  if (!info) return;
  hash_clear_by_name(info);
}

// ------------------------------------------------------------------------ names

double name_kind(const char* name) {
  // The name is checked before any lookup, so the branches below work on a name that has passed
  // this check.
  var_check_scalar_name(name);
  if (var_is_system_name(name)) return system_name_kind(name);
  if (var_is_return_register(name)) {
    VarFrame* frame = frame_current();
    if (!frame) return 0;
    if (frame->return_reg.type == kValueText) return 2;
    // A return register holding a NULL number is reported as 0, like an ordinary variable without
    // a value.
    return rt_is_null(frame->return_reg.number) ? 0 : 1;
  }
  StringScalar* text = find_string_scalar(name);
  // Text is looked for first, so a string scalar wins over an array, hash or number of the same
  // name.
  if (text && text->text) return 2;
  // Names with '@' skip the array and hash lookups and can only be text, number or NULL here. For
  // the rest, an array with both sides at least 1 is an image, kind 3, and any other array is kind
  // 4.
  if (name[0] != '@') {
    if (const ArrayDesc* array = frame_current() ? array_find(name) : nullptr)
      return (array->width >= 1 && array->height >= 1) ? 3 : 4;
    if (hash_find(name)) return 5;
  }
  NumericScalar* number = find_number_scalar(name);
  // Both the flag and the value can mark NULL, so both must be clear before the scalar counts as a
  // number.
  if (number && !number->null_flag && !rt_is_null(number->value)) return 1;
  return 0;
}

const char* var_string_value_by_name(const char* name) {
  if (!text_given(name)) return nullptr;
  var_check_scalar_name(name);
  // Of the system names only those classed as text have a string to return; numeric ones give
  // nullptr.
  if (var_is_system_name(name)) return system_name_kind(name) == 2 ? var_get_string_constant(name) : nullptr;
  if (var_is_return_register(name)) return nullptr;
  StringScalar* text = find_string_scalar(name);
  return text ? text->text : nullptr;
}

// ------------------------------------------------------------------------ dumps

void dump_pixel_array_metadata(const char* info, const ArrayDesc* array) {
  double usable = pix_usable_element_count(array);
  // Images are tested first, so an array with both dimensions set is described as an image even if
  // it also has a sample rate.
  if (array->width >= 1 && array->height >= 1) {
    dump_image(info, array, usable);
    return;
  }
  if (array->sound.sampleRate >= 1) {
    typeinfo_set_kind(info, "sound", 6, 0, usable);
    typeinfo_set_byte_length(info, 0, 0);
    typeinfo_clear_image_keys(info);
    double samples = static_cast<double>(sound_sample_count(array));
    put_number(info, "sampleRate", array->sound.sampleRate);
    // Written after typeinfo_clear_image_keys, which has just set the same key to NULL. A channel
    // count below 1 is reported as 1.
    put_number(info, "channels", array->sound.channels < 1 ? 1 : array->sound.channels);
    put_number(info, "lengthSamples", samples);
    // The branch is entered only with a rate of at least 1, so the division never meets zero:
    // 88200 samples at 44100 give 2 seconds.
    put_number(info, "lengthSeconds", samples / array->sound.sampleRate);
    return;
  }
  typeinfo_set_kind(info, "array", 4, 0, usable);
  typeinfo_set_byte_length(info, 0, 0);
  typeinfo_clear_image_keys(info);
}

void value_info_hash_of_hash(const char* info, const char* hash_name) {
  typeinfo_set_kind(info, "hash", 5, 0, hash_count(hash_name));
  typeinfo_set_byte_length(info, 0, 0);
  typeinfo_clear_image_keys(info);
  HashVar* hash = hash_find(hash_name);
  // The header and the NULL image keys are already written, so a name without a hash still leaves
  // a complete basic description.
  if (!hash) return;
  // Entries are listed newest first: collect the "__sqlmeta." ones, write oldest first.
  int32_t n = 0;
  for (HashEntry* e = hash->entries; e; e = e->next)
    if (std::strncmp(e->key, "__sqlmeta.", 10) == 0) ++n;
  // Most of the work below is needed only with metadata present, and returning here also avoids an
  // allocation of zero bytes.
  if (n == 0) return;
  HashEntry** list = static_cast<HashEntry**>(mem_alloc(sizeof(HashEntry*) * static_cast<size_t>(n)));
  int32_t i = n;
  // Uses the same prefix test as the counting pass, so exactly n slots are filled. Filling from
  // the end reverses the order: with three entries the newest lands in list[2] and the oldest in
  // list[0].
  for (HashEntry* e = hash->entries; e; e = e->next)
    if (std::strncmp(e->key, "__sqlmeta.", 10) == 0) list[--i] = e;
  // The described hash is never the info hash here (that one was emptied first), but its
  // entries could move as the info hash grows only if they were the same hash.
  for (i = 0; i < n; ++i) {
    const HashEntry* e = list[i];
    // Adding 10 skips the prefix, so "__sqlmeta.rows" is written as "rows". Numbers keep their
    // type; other values are stored as text.
    if (e->value.type == kHashNumber) put_number(info, e->key + 10, e->value.number);
    else hash_set_string(info, e->key + 10, hash_value_to_text(&e->value));
  }
  // Frees the list of pointers only; the entries still belong to the described hash.
  mem_free(list);
}

// ------------------------------------------------------------------------ entries

void cmd_typeinfo_number(const char* info, double number) {
  // Clearing first removes keys left from an earlier query, such as the QR or sound fields of
  // another value, which the fill step would not overwrite.
  typeinfo_clear_hash(info);
  if (rt_is_null(number)) typeinfo_fill_null(info);
  else typeinfo_fill_number(info);
}

void cmd_typeinfo_string(const char* info, const char* text) {
  typeinfo_clear_hash(info);
  typeinfo_fill_string(info, text);
}

void cmd_typeinfo_variable(const char* info, const char* name) {
  typeinfo_clear_hash(info);
  double kind = name_kind(name);
  // Only text and numbers are described here. Kinds 3, 4 and 5 fall to the last branch and are
  // reported as NULL; cmd_typeinfo_array and cmd_typeinfo_hash describe those.
  if (kind == 2) {
    const char* text = var_string_value_by_name(name);
    // Copied first: the info hash may be written before the text is read.
    char* copy = mem_strdup(text ? text : "");
    typeinfo_fill_string(info, copy);
    mem_free(copy);
  } else if (kind == 1) {
    typeinfo_fill_number(info);
  } else {
    typeinfo_fill_null(info);
  }
}

void cmd_typeinfo_array(const char* info, const char* array_name, int32_t as_text) {
  typeinfo_clear_hash(info);
  // With as_text set the elements are joined and described as one string, so the result has kind
  // "string" and a byte length instead of array, image or sound fields.
  if (as_text) {
    typeinfo_fill_string(info, arrayop_concat_elements(array_name));
    return;
  }
  const ArrayDesc* array = array_find(array_name);
  // A name without an array is no error and gives the description of NULL.
  if (!array) typeinfo_fill_null(info);
  else dump_pixel_array_metadata(info, array);
}

void cmd_typeinfo_hash(const char* info, const char* hash_name) {
  typeinfo_clear_hash(info);
  // The lookup comes after the info hash is emptied, and an unknown name is described as NULL,
  // while an existing hash without entries is still reported as a hash of length 0.
  if (!hash_find(hash_name)) typeinfo_fill_null(info);
  else value_info_hash_of_hash(info, hash_name);
}
