// LOADIMAGE: an image file (or standard input) into a pixel array. Path alternatives, the
// whole-file read, the decoder chosen by extension and magic bytes (stb_image, the MAG
// reader, libheif for HEIF; WebP and AVIF refused), samples converted to the requested
// PixelMode, ImageMeta, read-lock registration, recoverable error 2001 and its log.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/imagefile/image_meta.h"

struct ArrayDesc;

// Largest pixel count a loaded image may have, and the element limit (below 2^30).
constexpr int64_t kMaxLoadPixels = 268435455;
constexpr int64_t kMaxLoadElements = 1073741823;
// The largest file LOADIMAGE reads (size taken as a signed 32-bit value).
constexpr int64_t kMaxLoadFileBytes = 2147483647;
constexpr size_t kDecodeMessageBytes = 256;
constexpr int32_t kLoadImageErrorCode = 2001;
constexpr const char* kLoadImageLog = "__LOADIMAGE_ERROR.log";

// The result is a statement-temporary copy of the loaded path, or "" after a recoverable
// failure (array emptied, RecoverableError 2001, log lines when log_failures). An invalid
// array name or pixel mode, a size overflow and out of memory are fatal.
const char* cmd_loadimage(const char* path, const char* array_name, const char* width_var,
                          const char* height_var, int32_t pixel_mode, int32_t log_failures,
                          int32_t basic_line);
const char* loadimage_logged(const char* path, const char* array_name, const char* width_var,
                             const char* height_var, int32_t pixel_mode);
// #n: argument n (fatal when missing); #0 reads stdin through a temporary file that is
// deleted afterwards (the result is then the temporary path).
const char* loadimage_by_index_ex(int32_t index, const char* array_name, const char* width_var,
                                  const char* height_var, int32_t pixel_mode, int32_t log_failures,
                                  int32_t basic_line);
const char* loadimage_by_index_logged(int32_t index, const char* array_name, const char* width_var,
                                      const char* height_var, int32_t pixel_mode);

// "a[x|y]b" tries axb then ayb; the first existing candidate as a new tracked text, or null.
char* imgfile_resolve_path_alternatives(const char* path);
bool is_loadable_image_path(const char* path);

// Reads and decodes the file into a new tracked buffer of 4*w*h doubles in pixel_mode's
// range and fills meta (all but pixelMode and valueMax). False: a recoverable failure whose
// reason is imgfile_decode_reason(). Fatal for WebP/AVIF/HEIF refusals and sizes.
bool decode_image_file(const char* path, int32_t pixel_mode, int32_t* width, int32_t* height,
                       double** samples, ImageMeta* meta);
// The same over bytes already in memory (path only steers the extension tests).
bool decode_image_bytes(const unsigned char* bytes, size_t length, const char* path,
                        int32_t pixel_mode, int32_t* width, int32_t* height, double** samples,
                        ImageMeta* meta);
// The checks run before stb_image sees outside bytes: null when the data may be handed to
// it, else the refusal reason ("bad DHT header": a JPEG Huffman table with more than 256
// codes; "outofdata": a PNG IDAT running past the data; "Corrupt PPM": a binary PNM
// header number above INT32_MAX).
const char* imgfile_precheck_reason(const unsigned char* bytes, size_t length);
// Reason of the last failed decode: the message buffer, else the library's reason, else
// "decode error".
const char* imgfile_decode_reason();
// Stores text (or "MAG decode error" for none) in the LOADIMAGE message buffer, cut to 255.
void imgfile_set_decode_message(const char* text);
const char* imgfile_decode_message();

void imgfile_clear_image_array(ArrayDesc* array, const char* width_var, const char* height_var);
void imgfile_log_load_failure(const char* path, int32_t basic_line);
void log_loadimage_decode_failure(const char* path, int32_t basic_line, const char* reason);

bool image_size_fits(int64_t width, int64_t height);
// The same with a size cap (0: none). A file above the cap is refused (null) with the
// reason "file too large" in imgfile_decode_reason().
unsigned char* imgfile_read_file_capped(const char* path, int64_t cap, size_t* length);
void png_read_phys(const unsigned char* bytes, size_t length, int32_t* res_x, int32_t* res_y,
                   int32_t* unit);
bool path_exists(const char* path);

bool has_mag_extension(const char* path);
bool has_heif_extension(const char* path);
bool path_is_avif(const char* path);
bool is_avif(const unsigned char* bytes, size_t n);
bool is_heif(const unsigned char* bytes, size_t n);
bool is_webp(const unsigned char* bytes, size_t n);
bool is_mag_signature(const unsigned char* bytes, size_t n);
// ".png", ".jpg", ".bmp" or ".mag" by the first bytes (".png" when unknown).
const char* image_ext_from_magic(const unsigned char* bytes, size_t n);

uint32_t imgfile_read_u32_be(const unsigned char* p);
uint32_t imgfile_read_u16_le(const unsigned char* p);
uint32_t imgfile_read_u32_le(const unsigned char* p);
unsigned char imgfile_expand_bits_to_u8(unsigned char byte, int bits);

// HEIF through libheif: 1 success, 0 failure, -2 no decoder, -3 out of memory.
int32_t decode_with_wic(const unsigned char* bytes, size_t length, int32_t pixel_mode,
                        int32_t* width, int32_t* height, double** samples, int32_t* has_alpha,
                        int32_t* frame_count, int32_t* source_frame);
// The AVIF decoder hook: -1 on this platform.
int32_t imgfile_decode_avif(const unsigned char* bytes, size_t length, int32_t pixel_mode,
                            int32_t* width, int32_t* height, double** samples);

// Standard input into a new temporary file (suffix from the data); its tracked path.
char* stdin_to_temp_file();

// 8-bit and 16-bit sample conversion into pixel_mode's range.
double imgfile_sample_from_u8(unsigned v, int32_t pixel_mode);
double imgfile_sample_from_u16(unsigned v, int32_t pixel_mode);
