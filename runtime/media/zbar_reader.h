// READBARCODE and READQRCODE: pictures (files or pixel arrays) scanned by zbarimg, its XML
// answer read back into symbol records, and the text, array and hash forms built on them.
// zbarimg is started as an argument vector; its output and error go to listed temporary files.
// Each symbol's text is its payload exactly as the symbol holds it (UTF-8; U+FFFD for bytes
// that are not), whatever form zbarimg's XML gave it in.
#pragma once

#include <cstdint>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"

constexpr int32_t kReadQrErrorCode = 7001;
constexpr int32_t kReadBarcodeErrorCode = 7002;
// Symbols kept by the text forms, and by the array and hash forms of each command.
constexpr int32_t kZbarTextSymbols = 16;
constexpr int32_t kBarcodeListSymbols = 64;
constexpr int32_t kQrListSymbols = 32;
// Buffers of the attribute reads: a type keeps at most 127 bytes, a data format 63.
constexpr size_t kZbarTypeBytes = 128;
constexpr size_t kZbarFormatBytes = 64;

// One one-dimensional symbol: type ("UNKNOWN" when empty), text, bounding box in pixels.
struct BarcodeResult {
  rt::string type;
  rt::string text;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// One QR or Micro QR symbol. A cleared record holds 0 in every number and no texts,
// except mask -1 and the two scores NULL.
struct QrResult {
  int32_t found = 0;
  int32_t count = 0;
  int32_t isMicro = 0;
  int32_t version = 0;
  int32_t mask = -1;
  int32_t rotation = 0;
  int32_t inverted = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
  int32_t moduleScale = 0;
  int32_t symbolSize = 0;
  int32_t finderCount = 0;
  double quadScore = rt_null_value();
  double quietZoneScore = rt_null_value();
  bool has_text = false;
  rt::string text;
  bool has_raw_text = false;
  rt::string rawText;
  bool has_data_format = false;
  rt::string dataFormat;
};

// The text modes of READQRCODE.
enum class QrTextMode : uint8_t { kAuto, kText, kBase64, kRaw };

// ---- READBARCODE ----
// First decoded text as a new tracked text, or null (nothing found, zbarimg missing).
char* cmd_readbarcode_image(const char* array_name);
char* cmd_readbarcode(const char* path);
char* cmd_readbarcode_by_index(int32_t n);
// Every decoded text into the string array target (empty when nothing was found).
void cmd_readbarcode_image_to_array(const char* target, const char* array_name);
void cmd_readbarcode_to_array(const char* target, const char* path);
void cmd_readbarcode_to_array_by_index(const char* target, int32_t n);
// The "BARCODELIST" hash.
void cmd_readbarcode_image_to_hash(const char* hash_name, const char* array_name);
void cmd_readbarcode_to_hash(const char* hash_name, const char* path);
void cmd_readbarcode_to_hash_by_index(const char* hash_name, int32_t n);

// ---- READQRCODE ---- (mode: AUTO, TEXT, BASE64, RAW, UTF8, SHIFTJIS; null or empty AUTO)
char* cmd_readqrcode_image(const char* array_name, const char* mode);
char* cmd_readqrcode(const char* path, const char* mode);
char* cmd_readqrcode_by_index(int32_t n, const char* mode);
void cmd_readqrcode_image_to_array(const char* target, const char* array_name, const char* mode);
void cmd_readqrcode_to_array(const char* target, const char* path, const char* mode);
void cmd_readqrcode_to_array_by_index(const char* target, int32_t n, const char* mode);
// Summary keys of the first symbol, then per-symbol keys.
void cmd_readqrcode_image_to_hash(const char* hash_name, const char* array_name, const char* mode);
void cmd_readqrcode_to_hash(const char* hash_name, const char* path, const char* mode);
void cmd_readqrcode_to_hash_by_index(const char* hash_name, int32_t n, const char* mode);
// The "QRCODELIST" hash of a pixel array (texts by the AUTO mode).
void cmd_readqrcode_image_to_list(const char* hash_name, const char* array_name);

// ---- Shared pieces ----
// True when zbarimg is available; else records 7002 (7001) once per BASIC line and false.
bool zbar_require_for_barcode();
bool zbar_require_for_qrcode();
// Writes the pixel array as an 8-bit RGBA PNG to a new listed temporary path (suffix
// ".barcode.png" or ".qrcode.png"), given back in *out_path (tracked; the caller removes it
// with media_temp_remove and frees it). False (no file left) for an array without a
// positive width and height or a failed write.
bool zbar_write_barcode_png(const ArrayDesc* array, char** out_path);
bool zbar_write_qr_png(const ArrayDesc* array, char** out_path);
// Scans with zbarimg and keeps at most max_count symbols of each kind; a symbol without
// points gets the box (0, 0, default width, default height). True when one was kept. A
// barcode's text is its payload; a QR record's rawText is its payload as text, or as BASE64
// when the XML gave it so (dataFormat "base64").
bool zbar_scan_barcodes(const char* image_path, int32_t default_width, int32_t default_height,
                        BarcodeResult* results, int32_t* out_count, int32_t max_count);
bool zbar_scan_qrcodes(const char* image_path, int32_t default_width, int32_t default_height,
                       QrResult* results, int32_t* out_count, int32_t max_count);
void qr_result_init(QrResult* record);

// The whole file as a new tracked text; "" when missing or unreadable.
char* zbar_read_text_file(const char* path);
// The first attribute name=value or name='value' found from start (not limited to one
// element), cut to size - 1 bytes; false (buffer emptied) when there is none.
bool zbar_xml_attribute(const char* start, const char* name, char* buffer, size_t size);
// The data of the symbol element [start, end): CDATA or plain, trimmed of spaces, tabs, CR
// and LF, entities not decoded; false when there is none.
bool zbar_symbol_data(const char* start, const char* end, rt::string* out);
// Bounding box of the element's points; false when no point has both coordinates.
bool zbar_symbol_bounds(const char* start, const char* end, int32_t* x, int32_t* y, int32_t* width,
                        int32_t* height);
// The "format" attribute of the element's first data start tag; "text" when absent or empty.
void zbar_data_format(const char* start, const char* end, char* buffer, size_t size);
bool zbar_is_barcode_type(const char* type);
bool zbar_is_qr_type(const char* type);
// "ISBN", "ITF-14" or null.
const char* zbar_barcode_subtype(const char* type, const char* text);
// The mode word (ASCII case ignored); a bad word is fatal.
QrTextMode zbar_parse_qr_mode(const char* mode);
// The text given to the program for one symbol's data (new tracked text); decoded BASE64
// ends at a NUL byte and has U+FFFD for bytes that are not UTF-8. Fatal for a bad mode word
// or undecodable BASE64 data.
char* zbar_qr_text_by_mode(const char* raw_text, const char* data_format, const char* mode);
