// READBARCODE and READQRCODE over zbarimg. One scan routine serves both: it runs zbarimg
// in binary mode with its XML output and error output in listed temporary files, walks the
// symbols of the XML and hands each, with its exact payload bytes, to a keeper that filters
// by type; the forms shape the results.
//
// zbarimg's XML writes a payload holding control bytes, bytes 0x7F..0x9F or "]]>" as
// BASE64, and its encoder turns every byte above 0x7F into a wrong group there. Such a
// payload is taken from a second run with raw binary output, which writes the payloads of
// all symbols one after the other in the XML's order; the XML's lengths cut them apart.
#include "runtime/media/zbar_reader.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/position.h"
#include "runtime/core/startup.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/sample_scale.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/io/file_bytes.h"
#include "runtime/media/media_messages.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/tool_runner.h"
#include "runtime/numeric/base64.h"
#include "runtime/text/utf8_clean.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

// Turns a picture file or a pixel array into decoded texts, result arrays or result hashes. Each
// command builds a Source and passes it to a form routine, which scans it, calls finish to remove
// the temporary PNG, and then shapes the output from its own result records. Those records are
// filled by the keepers inside scan, which must copy what they need because the symbols point into
// an XML buffer freed at the end of the scan. The QR forms add apply_mode, which derives text from
// rawText and can raise an error, so it runs after finish. A missing or failing zbarimg is
// recorded as a recoverable error and the command goes on with an empty result.
constexpr char kDetectMethod[] = "ZBAR";
// zbarimg's exit status when it read the picture and found no symbol in it.
constexpr int kZbarNoSymbolStatus = 4;

// What one command needs of the scan: its error code, command name, temporary suffixes.
struct ZbarKind {
  int32_t code;
  const char* command;
  // The text recorded when the availability check fails; an error that zbarimg itself reports is
  // recorded with its own words instead.
  const char* message;
  const char* png_suffix;
  const char* xml_suffix;
  const char* err_suffix;
  const char* raw_suffix;
};
constexpr ZbarKind kBarcode = {kReadBarcodeErrorCode, "READBARCODE", kReadBarcodeMsgNoZbar, ".barcode.png",
                               ".zbar_barcode.xml", ".zbar_barcode.err", ".zbar_barcode.raw"};
constexpr ZbarKind kQr = {kReadQrErrorCode, "READQRCODE", kReadQrMsgNoZbar, ".qrcode.png",
                          ".zbar.xml",       ".zbar.err",  ".zbar.raw"};
// zbarimg's options: every symbology gives its payload bytes as the symbol holds them (no
// guess at a character set); the XML output, or the payloads alone one after the other.
constexpr char kZbarBinaryEach[] = "-S*.binary";
constexpr char kZbarBinaryRaw[] = "-Sbinary";

// Starts zbarimg's version probe on each call, so callers make their cheap tests first. A false
// answer means that the reason stands in the recoverable error.
bool require(const ZbarKind& kind) {
  if (zbar_available()) return true;
  const RecoverableError* last = rt_recoverable_error();
  // A record with the same code and the same BASIC line is left as it is, so two failing checks in
  // a row, such as zbar_require_for_barcode followed by a scan, do not write it twice.
  if (last && last->code == kind.code && last->line == rt_basic_line) return false;
  rt_record_recoverable_error(kind.code, kind.message, kind.command, rt_source_path, rt_basic_line, "BARCODE");
  return false;
}

// On success the caller owns both the file and the path text and gives them up through drop_temp;
// on failure *out_path is null and no file is left to remove.
bool write_png(const ArrayDesc* array, const ZbarKind& kind, char** out_path) {
  *out_path = nullptr;
  if (!array || array->width <= 0 || array->height <= 0) return false;
  // The factors are widened before they are multiplied: 50000 by 50000 pixels make 2500000000,
  // which does not fit in 32 bits.
  const int64_t w = array->width, h = array->height, pixels = w * h;
  const int32_t mode = array->image.pixelMode;
  const double max = imgfile_value_max(array, mode, false);
  const int64_t usable = pix_usable_element_count(array);
  const int64_t slots = array_slot_count(array);
  // Mode 0 pictures made by SCREEN or LOADIMAGE still hold four samples per pixel; one
  // sample per pixel only when the array holds no more than that.
  const bool four = mode != 0 || usable >= 4 * pixels;
  // Samples are counted from 0 but slots from OPTION BASE, so sample i lies in slot base + i.
  const int64_t base = array_option_base();
  auto* rgba = static_cast<unsigned char*>(mem_alloc(static_cast<size_t>(pixels) * 4));
  std::memset(rgba, 0, static_cast<size_t>(pixels) * 4);
  array_visit_slots(array, [&](auto span) {
    auto sample = [&](int64_t i) -> double {
      const int64_t slot = base + i;
      // Both limits are needed, one on the usable elements and one on the slots with the base
      // added. A sample beyond either counts as 0 instead of being read past the end.
      return (i < usable && slot < slots) ? slot_number(span.slots[slot]) : 0.0;
    };
    for (int64_t p = 0; p < pixels; ++p) {
      unsigned char* px = rgba + p * 4;
      // In mode 0 a 10 by 10 picture with 400 usable elements is read as four samples per pixel;
      // with 399 it is read as one grey sample per pixel.
      if (four) {
        for (int c = 0; c < 4; ++c) px[c] = imgfile_scale_to_u8(sample(p * 4 + c), max);
      } else {
        // One sample feeds all three colours, and the pixel is made opaque because no alpha sample
        // exists.
        px[0] = px[1] = px[2] = imgfile_scale_to_u8(sample(p), max);
        px[3] = 255;
      }
    }
  });
  char* path = media_make_temp_path(kind.png_suffix);
  const bool ok = png_write_rgba(path, rgba, array->width, array->height, 1, 0, 0, 0);
  mem_free(rgba);
  if (!ok) {
    // The writer may have left part of a file under this path, so it is removed before the path is
    // released.
    media_temp_remove(path);
    mem_free(path);
    return false;
  }
  *out_path = path;
  return true;
}

// Removes the file first and then frees the path that names it. Null is accepted, so finish can
// call this for a source that never had a temporary PNG.
void drop_temp(char* path) {
  if (!path) return;
  media_temp_remove(path);
  mem_free(path);
}

// A path zbarimg would read as an option gets "./" before it.
rt::string image_argument(const char* path) {
  rt::string arg;
  // "-a.png" becomes "./-a.png", which names the same file; a path with another first character is
  // passed unchanged.
  if (path[0] == '-') arg = "./";
  arg += path;
  return arg;
}

void trim_end(rt::string& text) {
  while (!text.empty() && ascii_is_xml_space(text.back())) text.pop_back();
}

// One symbol element of zbarimg's XML and its data.
struct XmlSymbol {
  // Both pointers lead into the XML text that scan holds, close to the start of "</symbol>". They
  // are valid only until scan frees that text, so a keeper must not store them.
  const char* open;
  const char* close;
  rt::string data;       // the data as the XML holds it (CDATA exactly, else trimmed)
  bool base64 = false;   // format='base64'
  int64_t length = -1;   // the length attribute, -1 when absent
  bool present = false;  // the element has data
  // Set without exact when BASE64 data decoded but holds a byte above 0x7F: there are bytes to
  // fall back on, yet the second run should replace them.
  bool has_bytes = false;
  bool exact = false;    // bytes are the payload as the symbol holds it
  rt::string bytes;
};

// The data of [start, end) as symbol_data reads it; a CDATA section is kept exactly when
// keep_cdata is set (zbarimg writes text payloads into it byte for byte).
bool symbol_data(const char* start, const char* end, bool keep_cdata, rt::string* out) {
  out->clear();
  const char* open = std::strstr(start, "<data");
  // strstr searches to the end of the whole text, so a symbol without data would find the element
  // of the next symbol; the comparison with end rules that out.
  if (!open || open >= end) return false;
  const char* gt = std::strchr(open, '>');
  if (!gt || gt >= end) return false;
  const char* from = gt + 1;
  const char* to = nullptr;
  constexpr char kCdata[] = "<![CDATA[";
  const bool cdata = std::strncmp(from, kCdata, sizeof kCdata - 1) == 0;
  if (cdata) {
    from += sizeof kCdata - 1;
    // Inside CDATA the end mark is "]]>" and not the closing tag, so a payload that contains
    // "</data>" is not cut short.
    to = std::strstr(from, "]]>");
  } else {
    to = std::strstr(from, "</data>");
  }
  if (!to || to > end) return false;
  // White space around plain or BASE64 data is layout and goes; in a kept CDATA section a leading
  // or trailing space is part of the payload.
  if (!(cdata && keep_cdata)) {
    while (from < to && ascii_is_xml_space(*from)) ++from;
    while (to > from && ascii_is_xml_space(to[-1])) --to;
  }
  out->assign(from, to);
  return true;
}

// The symbol's data from the XML, and its bytes where the XML holds them exactly: text data
// always, BASE64 data when no byte decodes above 0x7F (zbarimg's encoder keeps those right).
XmlSymbol read_symbol(const char* open, const char* close) {
  // The initialisers go by position, so a field added or moved in XmlSymbol has to be matched
  // here.
  XmlSymbol s{open, close, {}, false, -1, false, false, false, {}};
  char format[kZbarFormatBytes];
  zbar_data_format(open, close, format, sizeof format);
  s.base64 = text_ascii_iequal(format, "base64");
  // Only text data keeps its CDATA section untouched; around BASE64 white space has no meaning and
  // is trimmed.
  s.present = symbol_data(open, close, !s.base64, &s.data);
  if (!s.present) return s;
  const char* data_tag = std::strstr(open, "<data");
  const char* tag_end = data_tag ? std::strchr(data_tag, '>') : nullptr;
  if (tag_end && tag_end < close) {
    // The attribute search takes the first place where the name occurs, so it gets a copy of the
    // data tag alone; otherwise the word "length" in a payload or a later symbol could match.
    rt::string tag(data_tag, tag_end + 1);
    char length[32];
    // The digit test turns away an empty value and a sign, so length is either a number from 0 up
    // or stays -1.
    if (zbar_xml_attribute(tag.c_str(), "length", length, sizeof length) && ascii_is_digit(length[0]))
      s.length = std::strtoll(length, nullptr, 10);
  }
  if (!s.base64) {
    s.bytes = s.data;
    s.has_bytes = s.exact = true;
    return s;
  }
  uint64_t count = 0;
  int32_t valid = 0;
  char* bytes = base64_decode(s.data.c_str(), &count, &valid);
  // Data that does not decode leaves has_bytes false, and the keepers then fall back on the text
  // in data.
  if (bytes && valid) {
    s.bytes.assign(bytes, static_cast<size_t>(count));
    s.has_bytes = true;
    s.exact = true;
    // A high byte after decoding is the mark of a damaged group. The bytes 01 41 stay exact, while
    // 01 E4 do not and make scan ask for the raw run.
    for (uint64_t i = 0; i < count; ++i)
      if (static_cast<unsigned char>(bytes[i]) > 0x7F) s.exact = false;
  }
  mem_free(bytes);
  return s;
}

// Cuts zbarimg's raw binary output into the symbols' payloads, in the XML's order: each
// BASE64 symbol takes its length attribute, each other its text's length. Used only when
// the lengths add up to the whole output and every text payload matches its piece.
void take_raw_payloads(rt::vector<XmlSymbol>& symbols, const unsigned char* raw, size_t raw_length) {
  // The start of the next payload, never beyond raw_length, because each step is checked against
  // what remains. That also keeps raw_length - at from wrapping below zero.
  size_t at = 0;
  rt::vector<size_t> starts;
  for (const XmlSymbol& s : symbols) {
    const int64_t n = s.base64 ? s.length : static_cast<int64_t>(s.bytes.size());
    if (n < 0 || (!s.base64 && !s.has_bytes) || static_cast<uint64_t>(n) > raw_length - at) return;
    // A text payload is known from the XML, so it serves as a check that the cuts are still in
    // step with the output.
    if (!s.base64 && std::memcmp(raw + at, s.bytes.data(), s.bytes.size()) != 0) return;
    // The first pass only collects starts and the symbols are changed in the second, so any
    // mismatch leaves all of them as the XML gave them.
    starts.push_back(at);
    at += static_cast<size_t>(n);
  }
  // With a text of 3 bytes and a BASE64 length of 5, the starts are 0 and 3 and the output must be
  // 8 bytes long; with 9 bytes nothing is taken.
  if (at != raw_length) return;
  for (size_t i = 0; i < symbols.size(); ++i) {
    XmlSymbol& s = symbols[i];
    if (!s.base64) continue;
    s.bytes.assign(reinterpret_cast<const char*>(raw) + starts[i], static_cast<size_t>(s.length));
    s.has_bytes = s.exact = true;
  }
}

// Runs zbarimg quietly with its output form and binary option on the picture, standard
// output into out_path and error into err_path (null: discarded); its exit status.
int run_zbar(const char* form, const char* binary, const rt::string& image, const char* out_path,
             const char* err_path) {
  ToolCommand command;
  // scan has passed require before it comes here, so the command setting is present and not empty.
  tool_arg(command, zbar_command());
  tool_arg(command, form);
  tool_arg(command, "--quiet");
  tool_arg(command, binary);
  tool_arg(command, image.c_str());
  tool_stdout_to_file(command, out_path);
  tool_stderr_to_file(command, err_path);
  return tool_run_command(command);
}

// Runs zbarimg on the picture and calls keep(symbol, type) for each symbol until it has
// answered true max_count times. Nothing without a scan when zbarimg is missing; a failing
// zbarimg with error text records it.
template <typename Keep>
void scan(const ZbarKind& kind, const char* image_path, int32_t max_count, Keep keep) {
  // The order matters: require starts a program and may record an error, so a call with no path or
  // no room for results returns before it.
  if (!image_path || !*image_path || max_count <= 0 || !require(kind)) return;
  char* xml_path = media_make_temp_path(kind.xml_suffix);
  char* err_path = media_make_temp_path(kind.err_suffix);
  const rt::string image = image_argument(image_path);
  const int status = run_zbar("--xml", kZbarBinaryEach, image, xml_path, err_path);
  // Read whatever the status is; the reader gives an empty text for a missing file, so the first
  // character can be tested without a null check.
  char* err_text = zbar_read_text_file(err_path);
  // Status 4 is zbarimg's "no symbol found": nothing failed, whatever the error stream
  // carries (a zbar built with D-Bus writes its connection errors there on every run).
  if (status != 0 && status != kZbarNoSymbolStatus && err_text[0]) {
    rt::string message = err_text;
    trim_end(message);
    rt_record_recoverable_error(kind.code, message.c_str(), kind.command, rt_source_path, rt_basic_line, "BARCODE");
  } else {
    // Also reached when zbarimg failed without a word on its error stream. An empty or unreadable
    // XML file then gives an empty text, and the loop below ends at once.
    char* xml = zbar_read_text_file(xml_path);
    rt::vector<XmlSymbol> symbols;
    bool raw_needed = false;
    for (const char* at = xml;;) {
      const char* open = std::strstr(at, "<symbol");
      if (!open) break;
      const char* close = std::strstr(open, "</symbol>");
      // A symbol without its closing tag means that the XML was cut off; the symbols read before
      // it are still used.
      if (!close) break;
      symbols.push_back(read_symbol(open, close));
      const XmlSymbol& last = symbols.back();
      // Without a length attribute a damaged payload cannot be cut out of the raw output, so such
      // a symbol does not by itself cause a second run.
      raw_needed = raw_needed || (last.base64 && !last.exact && last.length >= 0);
      at = close + std::strlen("</symbol>");
    }
    if (raw_needed) {
      char* raw_path = media_make_temp_path(kind.raw_suffix);
      // The second run improves the result but is not required: if it fails, the bytes decoded
      // from the XML stay in use and no error is recorded.
      if (run_zbar("--raw", kZbarBinaryRaw, image, raw_path, nullptr) == 0) {
        size_t raw_length = 0;
        unsigned char* bytes = file_read_all(raw_path, &raw_length);
        if (bytes) take_raw_payloads(symbols, bytes, raw_length);
        mem_free(bytes);
      }
      drop_temp(raw_path);
    }
    // Counts accepted symbols only, so those of another type do not use up max_count. The keepers
    // write to results[count++] without a test of their own and rely on this bound to stay inside
    // the caller's array.
    int32_t kept = 0;
    for (const XmlSymbol& s : symbols) {
      if (kept >= max_count) break;
      char type[kZbarTypeBytes];
      zbar_xml_attribute(s.open, "type", type, sizeof type);
      if (keep(s, type)) ++kept;
    }
    // Freed only after the keeper loop, since each symbol's open and close point into this text.
    mem_free(xml);
  }
  mem_free(err_text);
  drop_temp(xml_path);
  drop_temp(err_path);
}

// Payload bytes as a text: well-formed UTF-8 as it is, U+FFFD for each ill-formed run; a
// NUL byte ends the text.
rt::string payload_text(const char* bytes, size_t n) {
  // The bytes 41 00 42 give "A". Cutting here keeps the size of the text equal to what a reader of
  // its C string sees.
  const void* nul = std::memchr(bytes, 0, n);
  if (nul) n = static_cast<size_t>(static_cast<const char*>(nul) - bytes);
  rt::string text;
  for (size_t i = 0; i < n;) {
    size_t used = 1;
    bool bad = false;
    utf8_clean_next(bytes + i, n - i, &used, &bad);
    if (bad) {
      text += "\xEF\xBF\xBD";
    } else {
      text.append(bytes + i, used);
    }
    i += used;
  }
  return text;
}

// The fallback box is the whole picture from 0, 0; it applies when the symbol has no readable
// point. A picture of unknown size gives a box of 0 by 0.
void box_or_default(const char* start, const char* end, int32_t dw, int32_t dh, int32_t* x, int32_t* y,
                    int32_t* w, int32_t* h) {
  if (!zbar_symbol_bounds(start, end, x, y, w, h)) {
    *x = 0;
    *y = 0;
    *w = dw < 0 ? 0 : dw;
    *h = dh < 0 ? 0 : dh;
  }
}

// Size of an image file for the default box; 0, 0 when it cannot be read.
void image_file_size(const char* path, int32_t* w, int32_t* h) {
  *w = 0;
  *h = 0;
  size_t length = 0;
  unsigned char* bytes = file_read_all(path, &length);
  if (!bytes) return;
  int iw = 0, ih = 0, comp = 0;
  // stb_image takes the length as an int, hence the limit before the cast. It only reads the
  // header here, so the pixels are not decoded for the sake of the size.
  if (length <= INT32_MAX && stbi_info_from_memory(bytes, static_cast<int>(length), &iw, &ih, &comp)) {
    *w = iw;
    *h = ih;
  }
  mem_free(bytes);
}

// The length is compared first, which makes the loop over n characters stay inside the text.
bool all_digits(const char* text, size_t n) {
  if (std::strlen(text) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (!ascii_is_digit(text[i])) return false;
  return true;
}

// The source of one call: a picture file, or a pixel array written as a temporary PNG.
struct Source {
  char* png = nullptr;  // our temporary PNG, removed by finish
  const char* path = nullptr;
  int32_t width = 0, height = 0;
  // False only for an array without a picture area. True with a null path means that the array was
  // fine but zbarimg is missing or the PNG could not be written; both cases end in zero results.
  bool usable = false;
};

Source source_of_array(const char* array_name, const ZbarKind& kind) {
  Source s;
  const ArrayDesc* array = array_find_or_error(array_name);
  if (array->width <= 0 || array->height <= 0) return s;
  s.usable = true;
  // Checked before the PNG is made, so a missing zbarimg does not cost the conversion of the whole
  // picture.
  if (!require(kind)) return s;
  if (write_png(array, kind, &s.png)) {
    s.path = s.png;
    s.width = array->width;
    s.height = array->height;
  }
  return s;
}

// The path is borrowed and has to outlive the scan. A file whose size cannot be read is still
// scanned; only the default box is then 0 by 0.
Source source_of_path(const char* path) {
  Source s;
  s.usable = true;
  s.path = path;
  if (path && *path) image_file_size(path, &s.width, &s.height);
  return s;
}

Source source_of_index(int32_t n) {
  const int32_t index = rt_resolve_argv_index(n);
  const char* text = rt_argument_text(index);
  // A missing argument becomes an empty path, which scan turns away before it probes for zbarimg.
  return source_of_path(text ? text : "");
}

// For an array source path is the same pointer as png, so no scan may follow this call.
void finish(Source& s) {
  drop_temp(s.png);
  s.png = nullptr;
}

void store_texts(const char* target, const rt::string* texts, int32_t count) {
  const int32_t base = array_option_base();
  // The upper index is inclusive: 3 texts need index 2 with base 0 and index 3 with base 1. No
  // texts ask for one below the base.
  ArrayDesc* array = cmd_dim(target, static_cast<double>(base) + count - 1);
  array_make_unique(array);
  for (int32_t i = 0; i < count; ++i) array_slot_set_text(array, base + i, texts[i].c_str());
  array->used_count = count;
  array_reset_metadata(array);
}

// ---- READBARCODE forms ----

int32_t scan_barcodes(const Source& s, BarcodeResult* results, int32_t max_count) {
  int32_t count = 0;
  if (s.path) zbar_scan_barcodes(s.path, s.width, s.height, results, &count, max_count);
  return count;
}

// Takes the source by value, so the copy here is the one that finish clears. The result is a new
// text for the caller to free, or null both for no symbol and for an empty first text; later
// symbols are ignored.
char* barcode_text(Source s) {
  BarcodeResult results[kZbarTextSymbols];
  const int32_t count = s.usable ? scan_barcodes(s, results, kZbarTextSymbols) : 0;
  finish(s);
  return (count > 0 && !results[0].text.empty()) ? mem_strdup(results[0].text.c_str()) : nullptr;
}

void barcode_array(const char* target, Source s) {
  rt::vector<BarcodeResult> store(kBarcodeListSymbols);
  BarcodeResult* results = store.data();
  const int32_t count = s.usable ? scan_barcodes(s, results, kBarcodeListSymbols) : 0;
  finish(s);
  rt::vector<rt::string> texts;
  for (int32_t i = 0; i < count; ++i) texts.push_back(results[i].text);
  store_texts(target, texts.data(), count);
}

// A missing text is stored as the null number and not as an empty string, so a program can tell
// the two apart.
void set_text_or_null(const char* hash, const char* key, const char* text) {
  if (text) {
    hash_set_string(hash, key, text);
  } else {
    hash_set_number(hash, key, rt_null_value());
  }
}

void fill_barcodelist_hash(const char* hash, const BarcodeResult* r, int32_t count) {
  HashVar* h = hash_find_or_create(hash);
  if (!h) return;
  // Without this, a shorter list would leave keys of an earlier call behind, such as "text4" after
  // a scan that found two symbols.
  hash_clear(h);
  char key[64];
  hash_set_string(hash, "kind", "BARCODELIST");
  hash_set_number(hash, "flag", count > 0 ? -1 : 0);
  hash_set_number(hash, "count", count);
  set_text_or_null(hash, "text", count > 0 ? r[0].text.c_str() : nullptr);
  set_text_or_null(hash, "type", count > 0 ? r[0].type.c_str() : nullptr);
  set_text_or_null(hash, "subtype", count > 0 ? zbar_barcode_subtype(r[0].type.c_str(), r[0].text.c_str()) : nullptr);
  // With no symbol the box keys are left out altogether, while text, type and subtype above are
  // present as null.
  if (count > 0) {
    hash_set_number(hash, "x", r[0].x);
    hash_set_number(hash, "y", r[0].y);
    hash_set_number(hash, "width", r[0].width);
    hash_set_number(hash, "height", r[0].height);
  }
  for (int32_t i = 0; i < count; ++i) {
    const int n = i + 1;
    const char* subtype = zbar_barcode_subtype(r[i].type.c_str(), r[i].text.c_str());
    // Every key is built in the one shared buffer, so a key is good only until the next call of k.
    // Numbers start at 1: the first result gives "text1" and "1.text".
    auto k = [&](const char* format) {
      std::snprintf(key, sizeof key, format, n);
      return key;
    };
    hash_set_string(hash, k("text%d"), r[i].text.c_str());
    hash_set_string(hash, k("type%d"), r[i].type.c_str());
    set_text_or_null(hash, k("subtype%d"), subtype);
    set_text_or_null(hash, k("%d.subtype"), subtype);
    hash_set_number(hash, k("x%d"), r[i].x);
    hash_set_number(hash, k("y%d"), r[i].y);
    hash_set_number(hash, k("width%d"), r[i].width);
    hash_set_number(hash, k("height%d"), r[i].height);
    hash_set_string(hash, k("%d.text"), r[i].text.c_str());
    hash_set_string(hash, k("%d.type"), r[i].type.c_str());
  }
}

void barcode_hash(const char* hash, Source s) {
  rt::vector<BarcodeResult> store(kBarcodeListSymbols);
  BarcodeResult* results = store.data();
  const int32_t count = s.usable ? scan_barcodes(s, results, kBarcodeListSymbols) : 0;
  finish(s);
  fill_barcodelist_hash(hash, results, count);
}

// ---- READQRCODE forms ----

int32_t scan_qr(const Source& s, QrResult* results, int32_t max_count) {
  int32_t count = 0;
  if (s.path) zbar_scan_qrcodes(s.path, s.width, s.height, results, &count, max_count);
  return count;
}

// The mode is parsed once for each result inside zbar_qr_text_by_mode, so with no results the mode
// word is not looked at.
void apply_mode(QrResult* results, int32_t count, const char* mode) {
  for (int32_t i = 0; i < count; ++i) {
    char* text = zbar_qr_text_by_mode(results[i].rawText.c_str(), results[i].dataFormat.c_str(), mode);
    results[i].text = text;
    results[i].has_text = true;
    mem_free(text);
  }
}

char* qr_text(Source s, const char* mode) {
  QrResult results[kZbarTextSymbols];
  const int32_t count = s.usable ? scan_qr(s, results, kZbarTextSymbols) : 0;
  // The temporary PNG goes before the mode is applied: a wrong mode word or bad BASE64 raises an
  // error there, and control does not come back to remove it.
  finish(s);
  apply_mode(results, count, mode);
  return (count > 0 && !results[0].text.empty()) ? mem_strdup(results[0].text.c_str()) : nullptr;
}

void qr_array(const char* target, Source s, const char* mode) {
  rt::vector<QrResult> store(kQrListSymbols);
  QrResult* results = store.data();
  const int32_t count = s.usable ? scan_qr(s, results, kQrListSymbols) : 0;
  finish(s);
  apply_mode(results, count, mode);
  rt::vector<rt::string> texts;
  for (int32_t i = 0; i < count; ++i) texts.push_back(results[i].text);
  store_texts(target, texts.data(), count);
}

const char* qr_kind(const QrResult& r) { return r.isMicro ? "MICROQRCODE" : "QRCODE"; }

// The value is evaluated even when it is not stored, so a caller with a null record has to guard
// the access itself.
void set_number_or_null(const char* hash, const char* key, double value, bool present) {
  hash_set_number(hash, key, present ? value : rt_null_value());
}

// A null record means that nothing was found; each access to r is therefore guarded by any. Nearly
// the same keys are written either way, with null or 0 in place of the missing values.
void zbar_qr_summary_to_hash(const char* hash, const QrResult* r, int32_t count) {
  const bool any = r != nullptr;
  hash_set_number(hash, "flag", any ? -1 : 0);
  hash_set_number(hash, "count", any ? count : 0);
  hash_set_string(hash, "kind", any ? qr_kind(*r) : "null");
  // Three cases are kept apart: null without a result, an empty string for a result whose text was
  // not set, and otherwise the text.
  set_text_or_null(hash, "text", any ? (r->has_text ? r->text.c_str() : "") : nullptr);
  set_text_or_null(hash, "rawText", any ? (r->has_raw_text ? r->rawText.c_str() : "") : nullptr);
  set_text_or_null(hash, "dataFormat", any ? (r->has_data_format ? r->dataFormat.c_str() : "text") : nullptr);
  set_number_or_null(hash, "version", any ? r->version : 0, any && r->version >= 0);
  set_number_or_null(hash, "rotation", any ? r->rotation : 0, any);
  set_number_or_null(hash, "inverted", any ? r->inverted : 0, any);
  set_number_or_null(hash, "x", any ? r->x : 0, any);
  set_number_or_null(hash, "y", any ? r->y : 0, any);
  set_number_or_null(hash, "width", any ? r->width : 0, any);
  set_number_or_null(hash, "height", any ? r->height : 0, any);
  set_number_or_null(hash, "mask", any ? r->mask : 0, any && r->mask >= 0);
  // These properties have no source in the scan, so they are written as null to keep the keys
  // present.
  for (const char* key : {"ecc", "mode", "encoding", "eci", "fnc1", "fnc1AppId"}) hash_set_number(hash, key, rt_null_value());
  hash_set_number(hash, "gs1", 0);
  for (const char* key : {"segmentCount", "moduleScale", "symbolSize"}) hash_set_number(hash, key, rt_null_value());
  hash_set_number(hash, "isMicro", any && r->isMicro ? -1 : 0);
  if (any) hash_set_string(hash, "detectMethod", kDetectMethod);
  const bool has_text = any && r->has_text;
  // The two lengths differ beyond ASCII: a precomposed "é" counts 1 in textLength and 2 in
  // textByteLength.
  set_number_or_null(hash, "textLength", has_text ? text_grapheme_count(r->text.c_str()) : 0, has_text);
  set_number_or_null(hash, "textByteLength", has_text ? static_cast<double>(r->text.size()) : 0, has_text);
  if (!any) hash_set_number(hash, "detectMethod", rt_null_value());
}

void zbar_qr_entries_to_hash(const char* hash, const QrResult* results, int32_t count) {
  char key[64];
  for (int32_t i = 0; i < count; ++i) {
    const QrResult& r = results[i];
    const int n = i + 1;
    auto k = [&](const char* format) {
      std::snprintf(key, sizeof key, format, n);
      return key;
    };
    hash_set_number(hash, k("x%d"), r.x);
    hash_set_number(hash, k("y%d"), r.y);
    hash_set_number(hash, k("width%d"), r.width);
    hash_set_number(hash, k("height%d"), r.height);
    // Whole-number division rounds the half down: x 10 with width 5 gives a centre of 12.
    hash_set_number(hash, k("cx%d"), r.x + r.width / 2);
    hash_set_number(hash, k("cy%d"), r.y + r.height / 2);
    hash_set_number(hash, k("rotation%d"), r.rotation);
    set_number_or_null(hash, k("version%d"), r.version, r.version >= 0);
    set_number_or_null(hash, k("mask%d"), r.mask, r.mask >= 0);
    set_number_or_null(hash, k("moduleScale%d"), r.moduleScale, r.moduleScale > 0);
    set_number_or_null(hash, k("symbolSize%d"), r.symbolSize, r.symbolSize > 0);
    hash_set_string(hash, k("detectMethod%d"), kDetectMethod);
    hash_set_number(hash, k("finderCount%d"), r.finderCount);
    hash_set_number(hash, k("quadScore%d"), r.quadScore);
    hash_set_number(hash, k("quietZoneScore%d"), r.quietZoneScore);
    hash_set_number(hash, k("inverted%d"), r.inverted);
    // The area of the box, multiplied as doubles so that large boxes cannot overflow an int.
    hash_set_number(hash, k("score%d"), static_cast<double>(r.width) * r.height);
    hash_set_string(hash, k("type%d"), qr_kind(r));
    hash_set_string(hash, k("kind%d"), qr_kind(r));
    hash_set_string(hash, k("text%d"), r.has_text ? r.text.c_str() : "");
    hash_set_string(hash, k("rawText%d"), r.has_raw_text ? r.rawText.c_str() : "");
    hash_set_string(hash, k("dataFormat%d"), r.has_data_format ? r.dataFormat.c_str() : "text");
    set_number_or_null(hash, k("textLength%d"), r.has_text ? text_grapheme_count(r.text.c_str()) : 0, r.has_text);
    set_number_or_null(hash, k("textByteLength%d"), static_cast<double>(r.text.size()), r.has_text);
    hash_set_number(hash, k("isMicro%d"), r.isMicro ? -1 : 0);
  }
}

void qr_hash(const char* hash, Source s, const char* mode) {
  rt::vector<QrResult> store(kQrListSymbols);
  QrResult* results = store.data();
  const int32_t count = s.usable ? scan_qr(s, results, kQrListSymbols) : 0;
  finish(s);
  // Runs before the hash is touched, so an error raised for the mode or the data leaves the old
  // content of the hash in place.
  apply_mode(results, count, mode);
  HashVar* h = hash_find_or_create(hash);
  if (h) {
    hash_clear(h);
    if (count > 0) {
      zbar_qr_summary_to_hash(hash, &results[0], count);
      hash_set_number(hash, "count", count);
      zbar_qr_entries_to_hash(hash, results, count);
    } else {
      zbar_qr_summary_to_hash(hash, nullptr, 0);
      hash_set_number(hash, "count", 0);
    }
  }
}

}  // namespace

// ---- Shared pieces ----

bool zbar_require_for_barcode() { return require(kBarcode); }
bool zbar_require_for_qrcode() { return require(kQr); }
bool zbar_write_barcode_png(const ArrayDesc* array, char** out_path) { return write_png(array, kBarcode, out_path); }
bool zbar_write_qr_png(const ArrayDesc* array, char** out_path) { return write_png(array, kQr, out_path); }

void qr_result_init(QrResult* record) { *record = QrResult{}; }

// The result is never null and belongs to the caller. It is searched as a C string, so a NUL byte
// in the file hides whatever follows it.
char* zbar_read_text_file(const char* path) {
  size_t length = 0;
  unsigned char* bytes = (path && *path) ? file_read_all(path, &length) : nullptr;
  char* text = static_cast<char*>(mem_alloc(length + 1));
  if (bytes) std::memcpy(text, bytes, length);
  text[length] = '\0';
  mem_free(bytes);
  return text;
}

bool zbar_xml_attribute(const char* start, const char* name, char* buffer, size_t size) {
  if (!buffer || size == 0) return false;
  // Emptied before anything can fail, which lets scan ignore the answer and treat a missing type
  // as an empty one.
  buffer[0] = '\0';
  if (!start || !name || !*name) return false;
  // Looks at the first occurrence of the name only, wherever it stands, and gives up if no "="
  // follows. In <data format='base64' length='5'> the name "length" gives "5".
  const char* p = std::strstr(start, name);
  if (!p) return false;
  p += std::strlen(name);
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '=') return false;
  ++p;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p != '"' && *p != '\'') return false;
  const char quote = *p++;
  size_t n = 0;
  while (p[n] && p[n] != quote) ++n;
  // A value too long for the buffer is cut to size - 1 characters and still counts as found.
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, p, n);
  buffer[n] = '\0';
  return true;
}

// Trims the data in a CDATA section too, unlike read_symbol, which keeps text payloads byte for
// byte.
bool zbar_symbol_data(const char* start, const char* end, rt::string* out) {
  return symbol_data(start, end, false, out);
}

bool zbar_symbol_bounds(const char* start, const char* end, int32_t* x, int32_t* y, int32_t* width,
                        int32_t* height) {
  int64_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool any = false;
  for (const char* p = std::strstr(start, "<point"); p && p < end; p = std::strstr(p + 1, "<point")) {
    // The attributes of this point only: up to its closing '>'.
    const char* gt = std::strchr(p, '>');
    rt::string tag(p, gt ? gt + 1 : p + std::strlen(p));
    char xs[32], ys[32];
    // The search starts after the six characters of "<point"; a point that lacks either coordinate
    // is skipped.
    if (!zbar_xml_attribute(tag.c_str() + 6, "x", xs, sizeof xs) || !zbar_xml_attribute(tag.c_str() + 6, "y", ys, sizeof ys))
      continue;
    const int64_t px = std::strtoll(xs, nullptr, 10), py = std::strtoll(ys, nullptr, 10);
    // The first point sets both ends of each range; starting from the zeros above would stretch
    // each box to the picture's corner.
    if (!any) {
      min_x = max_x = px;
      min_y = max_y = py;
      any = true;
    } else {
      min_x = px < min_x ? px : min_x;
      max_x = px > max_x ? px : max_x;
      min_y = py < min_y ? py : min_y;
      max_y = py > max_y ? py : max_y;
    }
  }
  // The outputs are not written in this case, so box_or_default can fill them.
  if (!any) return false;
  // Coordinates come as 64-bit numbers and are limited to the 32-bit range. Both ends belong to
  // the box, hence the + 1: x from 10 to 19 gives width 10, and a single point gives 1 by 1.
  auto clamp = [](int64_t v) { return static_cast<int32_t>(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v); };
  *x = clamp(min_x);
  *y = clamp(min_y);
  *width = clamp(max_x - min_x + 1);
  *height = clamp(max_y - min_y + 1);
  return true;
}

void zbar_data_format(const char* start, const char* end, char* buffer, size_t size) {
  buffer[0] = '\0';
  const char* open = std::strstr(start, "<data");
  const char* gt = open ? std::strchr(open, '>') : nullptr;
  // Both ends of the tag must lie before end, otherwise the format of a later symbol would be
  // reported for this one.
  if (open && open < end && gt && gt < end) {
    rt::string tag(open, gt + 1);
    zbar_xml_attribute(tag.c_str(), "format", buffer, size);
  }
  // A missing format attribute counts as "text", so callers do not have to handle an empty format.
  if (!buffer[0]) std::snprintf(buffer, size, "%s", "text");
}

// Matches parts of the name, so a type that contains "QR" anywhere is refused. An empty type is
// refused here but accepted by zbar_is_qr_type.
bool zbar_is_barcode_type(const char* type) {
  if (!type || !*type) return false;
  for (const char* bad : {"QR", "qr", "SQ", "sq"})
    if (std::strstr(type, bad)) return false;
  return true;
}

bool zbar_is_qr_type(const char* type) {
  if (!type || !*type) return true;
  return std::strstr(type, "QR") || std::strstr(type, "qr") || std::strstr(type, "SQ");
}

// Gives a string constant that is not to be freed, or null when neither rule fits. The check digit
// is computed as well, so a prefix and a length alone are not enough.
const char* zbar_barcode_subtype(const char* type, const char* text) {
  if (!type || !text) return nullptr;
  if ((std::strcmp(type, "EAN-13") == 0 || std::strcmp(type, "EAN13") == 0) &&
      (std::strncmp(text, "978", 3) == 0 || std::strncmp(text, "979", 3) == 0) && all_digits(text, 13)) {
    int sum = 0;
    // Weights alternate 1, 3 from the left. 9780306406157 gives 93, so the check digit is 10 - 3 =
    // 7, the last digit. The outer % 10 turns 10 into 0 when the sum ends in 0.
    for (int i = 0; i < 12; ++i) sum += (text[i] - '0') * (i % 2 == 0 ? 1 : 3);
    if ((10 - sum % 10) % 10 == text[12] - '0') return "ISBN";
  }
  if ((std::strcmp(type, "I2/5") == 0 || std::strcmp(type, "ITF") == 0 || std::strstr(type, "INTERLEAVED")) &&
      all_digits(text, 14)) {
    int sum = 0;
    // Weights run 3, 1 from the right, with 4 - weight switching between them. 10012345678902
    // gives 88, so the check digit is 2, as the last digit says.
    for (int i = 12, weight = 3; i >= 0; --i, weight = 4 - weight) sum += (text[i] - '0') * weight;
    if ((10 - sum % 10) % 10 == text[13] - '0') return "ITF-14";
  }
  return nullptr;
}

bool zbar_scan_barcodes(const char* image_path, int32_t default_width, int32_t default_height,
                        BarcodeResult* results, int32_t* out_count, int32_t max_count) {
  int32_t count = 0;
  // Without a result array nothing is scanned, and the count is reported as 0.
  if (results) {
    scan(kBarcode, image_path, max_count, [&](const XmlSymbol& s, const char* type) {
      if (!zbar_is_barcode_type(type) || !s.present) return false;
      BarcodeResult r;
      // Data whose BASE64 could not be decoded is given as the XML text itself rather than
      // dropped.
      r.text = s.has_bytes ? payload_text(s.bytes.data(), s.bytes.size()) : s.data;
      r.type = *type ? type : "UNKNOWN";
      box_or_default(s.open, s.close, default_width, default_height, &r.x, &r.y, &r.width, &r.height);
      results[count++] = std::move(r);
      return true;
    });
  }
  if (out_count) *out_count = count;
  return count > 0;
}

bool zbar_scan_qrcodes(const char* image_path, int32_t default_width, int32_t default_height, QrResult* results,
                       int32_t* out_count, int32_t max_count) {
  int32_t count = 0;
  if (results) {
    scan(kQr, image_path, max_count, [&](const XmlSymbol& s, const char* type) {
      if (!zbar_is_qr_type(type)) return false;
      if (!s.present) return false;
      QrResult r;
      r.rawText = s.data;
      // BASE64 data is given as the encoding of the exact payload, text data as its text.
      if (s.has_bytes) {
        if (!s.base64) {
          r.rawText = payload_text(s.bytes.data(), s.bytes.size());
        } else {
          // Encoded anew because the bytes may come from the raw run, in which case the BASE64
          // text of the XML no longer matches them.
          char* encoded = base64_encode(s.bytes.data(), s.bytes.size());
          r.rawText = encoded;
          mem_free(encoded);
        }
      }
      // A symbol with an empty payload is refused, so it takes no place in the results and does
      // not count towards max_count.
      if (r.rawText.empty()) return false;
      r.found = 1;
      r.count = 1;
      r.isMicro = (std::strstr(type, "Micro") || std::strstr(type, "MICRO") || std::strcmp(type, "SQ-Code") == 0) ? 1 : 0;
      box_or_default(s.open, s.close, default_width, default_height, &r.x, &r.y, &r.width, &r.height);
      r.has_raw_text = true;
      char format[kZbarFormatBytes];
      zbar_data_format(s.open, s.close, format, sizeof format);
      // Has to describe the form of rawText: zbar_qr_text_by_mode decodes rawText exactly when
      // this says "base64".
      r.dataFormat = format;
      r.has_data_format = true;
      results[count++] = std::move(r);
      return true;
    });
  }
  if (out_count) *out_count = count;
  return count > 0;
}

QrTextMode zbar_parse_qr_mode(const char* mode) {
  // Words are compared without regard to ASCII case, and null or empty means AUTO.
  if (!mode || !*mode || text_ascii_iequal(mode, "AUTO")) return QrTextMode::kAuto;
  for (const char* word : {"TEXT", "UTF8", "SHIFTJIS"})
    if (text_ascii_iequal(mode, word)) return QrTextMode::kText;
  if (text_ascii_iequal(mode, "BASE64")) return QrTextMode::kBase64;
  if (text_ascii_iequal(mode, "RAW")) return QrTextMode::kRaw;
  // Control does not return from the raise, so no value is given for an unknown word.
  rt_raise_error(kReadQrMsgMode);
}

char* zbar_qr_text_by_mode(const char* raw_text, const char* data_format, const char* mode) {
  // Parsed before the data is looked at, so a wrong mode word raises an error even when the
  // payload needs no conversion.
  const QrTextMode m = zbar_parse_qr_mode(mode);
  if (!raw_text) raw_text = "";
  const bool base64_data = text_ascii_iequal(data_format, "base64");
  switch (m) {
    case QrTextMode::kRaw:
      // RAW gives rawText as stored, which for a binary payload is its BASE64 form and not the
      // bytes.
      return mem_strdup(raw_text);
    case QrTextMode::kBase64:
      // Data already in BASE64 is passed on and not encoded a second time; the text "A" becomes
      // "QQ==".
      return mem_strdup(base64_data ? raw_text : base64_encode_text(raw_text));
    case QrTextMode::kAuto:
    case QrTextMode::kText:
      break;
  }
  // AUTO and TEXT share the path from here on: text is returned as it is, and only BASE64 data is
  // decoded.
  if (!base64_data) return mem_strdup(raw_text);
  uint64_t count = 0;
  int32_t valid = 0;
  char* bytes = base64_decode(raw_text, &count, &valid);
  if (!bytes || !valid) {
    // Freed before the raise, since nothing after it runs.
    mem_free(bytes);
    rt_raise_error(kReadQrMsgBase64);
  }
  // A NUL byte inside ends the text; bytes that are not UTF-8 become U+FFFD.
  const rt::string text = payload_text(bytes, static_cast<size_t>(count));
  mem_free(bytes);
  return mem_strdup(text.c_str());
}

// ---- READBARCODE ----

char* cmd_readbarcode_image(const char* array_name) { return barcode_text(source_of_array(array_name, kBarcode)); }
char* cmd_readbarcode(const char* path) { return barcode_text(source_of_path(path)); }
char* cmd_readbarcode_by_index(int32_t n) { return barcode_text(source_of_index(n)); }
void cmd_readbarcode_image_to_array(const char* target, const char* array_name) {
  barcode_array(target, source_of_array(array_name, kBarcode));
}
void cmd_readbarcode_to_array(const char* target, const char* path) { barcode_array(target, source_of_path(path)); }
void cmd_readbarcode_to_array_by_index(const char* target, int32_t n) { barcode_array(target, source_of_index(n)); }
void cmd_readbarcode_image_to_hash(const char* hash_name, const char* array_name) {
  barcode_hash(hash_name, source_of_array(array_name, kBarcode));
}
void cmd_readbarcode_to_hash(const char* hash_name, const char* path) { barcode_hash(hash_name, source_of_path(path)); }
void cmd_readbarcode_to_hash_by_index(const char* hash_name, int32_t n) {
  barcode_hash(hash_name, source_of_index(n));
}

// ---- READQRCODE ----

char* cmd_readqrcode_image(const char* array_name, const char* mode) {
  return qr_text(source_of_array(array_name, kQr), mode);
}
char* cmd_readqrcode(const char* path, const char* mode) { return qr_text(source_of_path(path), mode); }
char* cmd_readqrcode_by_index(int32_t n, const char* mode) { return qr_text(source_of_index(n), mode); }
void cmd_readqrcode_image_to_array(const char* target, const char* array_name, const char* mode) {
  qr_array(target, source_of_array(array_name, kQr), mode);
}
void cmd_readqrcode_to_array(const char* target, const char* path, const char* mode) {
  qr_array(target, source_of_path(path), mode);
}
void cmd_readqrcode_to_array_by_index(const char* target, int32_t n, const char* mode) {
  qr_array(target, source_of_index(n), mode);
}
void cmd_readqrcode_image_to_hash(const char* hash_name, const char* array_name, const char* mode) {
  qr_hash(hash_name, source_of_array(array_name, kQr), mode);
}
void cmd_readqrcode_to_hash(const char* hash_name, const char* path, const char* mode) {
  qr_hash(hash_name, source_of_path(path), mode);
}
void cmd_readqrcode_to_hash_by_index(const char* hash_name, int32_t n, const char* mode) {
  qr_hash(hash_name, source_of_index(n), mode);
}

void cmd_readqrcode_image_to_list(const char* hash_name, const char* array_name) {
  HashVar* h = hash_find_or_create(hash_name);
  if (!h) return;
  hash_clear(h);
  // The result for "nothing found" is written first, so each early return below leaves a complete
  // hash.
  hash_set_string(hash_name, "kind", "QRCODELIST");
  hash_set_number(hash_name, "flag", 0);
  hash_set_number(hash_name, "count", 0);
  // Looked up without raising, so an unknown array gives an empty list here; source_of_array is
  // called only once the array and its picture area are known to exist.
  const ArrayDesc* array = array_find(array_name);
  if (!array || array->width <= 0 || array->height <= 0) return;
  Source s = source_of_array(array_name, kQr);
  rt::vector<QrResult> store(kQrListSymbols);
  QrResult* results = store.data();
  // No test of usable is needed, as the size was checked above, and scan_qr does nothing when the
  // path is null.
  const int32_t count = scan_qr(s, results, kQrListSymbols);
  finish(s);
  apply_mode(results, count, "AUTO");
  if (count > 0) {
    hash_set_number(hash_name, "flag", -1);
    hash_set_number(hash_name, "count", count);
    // Only the numbered keys are added; the unnumbered summary that qr_hash writes has no place in
    // this form.
    zbar_qr_entries_to_hash(hash_name, results, count);
  }
}
