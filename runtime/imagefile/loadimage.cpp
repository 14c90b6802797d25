// LOADIMAGE: resolve the path, read the whole file, pick the decoder by extension and
// magic, convert the samples into the pixel mode's range and install them as the array's
// new element storage with its ImageMeta. Failures of the file are recoverable (2001).
#include "runtime/imagefile/loadimage.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/temps.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/imagefile/imagefile_services.h"
#include "runtime/imagefile/loadimage_messages.h"
#include "runtime/imagefile/mag_format.h"
#include "runtime/imagefile/jpeg_decoder.h"
#include "runtime/imagefile/png_decoder.h"
#include "runtime/imagefile/stb_blocks.h"
#include "runtime/io/file_bytes.h"
#include "runtime/io/safe_output.h"
#include "runtime/io/safe_output_services.h"
#include "runtime/platform/files.h"
#include "runtime/platform/system.h"
#include "runtime/core/wide_text.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace {

constexpr size_t kMessageBytes = 1024;
constexpr size_t kStdinBlock = 4096;
constexpr size_t kStdinInitial = 8192;
constexpr unsigned char kPngSig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr const char* kWatchOperation = "LOADIMAGE";
constexpr int kJpegHuffmanValues = 256;

char g_decode_message[kDecodeMessageBytes];
// The library's (or the reader's) reason for the last failure; separate from the message
// buffer so that only MAG messages force a log line.
const char* g_library_reason = nullptr;

const char* kLoadableExtensions[] = {"png", "jpg", "jpeg", "bmp", "tga",  "gif",  "psd", "ppm",
                                     "pgm", "pnm", "webp", "avif", "heic", "heif", "mag"};

// Text after the last '.' of the whole path (null when there is none).
const char* extension_of(const char* path) {
  if (!path) return nullptr;
  const char* dot = std::strrchr(path, '.');
  return dot ? dot + 1 : nullptr;
}

bool has_extension(const char* path, const char* ext) {
  const char* e = extension_of(path);
  return e && text_ascii_equal_nocase(e, ext);
}

// Sample tables for the 8-bit row of the conversion, built once per pixel mode.
const double* u8_table(int32_t pixel_mode) {
  static double tables[3][256];
  static bool built = false;
  if (!built) {
    for (unsigned v = 0; v < 256; ++v) {
      tables[kPixelUnit][v] = v / 255.0;
      tables[kPixel8][v] = v;
      tables[kPixel16][v] = v * 257.0;
    }
    built = true;
  }
  return tables[pixel_mode < kPixelUnit || pixel_mode > kPixel16 ? kPixel8 : pixel_mode];
}

void record_failure(const char* message, int32_t basic_line) {
  rt_record_recoverable_error(kLoadImageErrorCode, message, "LOADIMAGE", rt_source_path, basic_line,
                              "IMAGE");
}

// Checks one DHT segment starting at its FF C4 marker: every table's 16 code counts must
// sum to at most 256 (the decoder's value table), else it would write past that table.
bool jpeg_dht_fits(const unsigned char* b, size_t n, size_t at) {
  if (n - at < 4) return true;
  int64_t left = static_cast<int64_t>((b[at + 2] << 8) | b[at + 3]) - 2;
  size_t p = at + 4;
  while (left > 0) {
    int sum = 0;
    for (size_t i = 0; i < 16; ++i) sum += p + 1 + i < n ? b[p + 1 + i] : 0;
    if (sum > kJpegHuffmanValues) return false;
    p += 17 + static_cast<size_t>(sum);
    left -= 17 + sum;
    if (p >= n) break;
  }
  return true;
}

// stb_image's JPEG reader trusts the code counts of a Huffman table (DHT), so a crafted
// table overruns its 256 values. Before the first scan the segments are walked by their
// lengths; after it every FF C4 pair counts, since the reader may resume its marker search
// anywhere in the entropy-coded data.
bool jpeg_huffman_tables_fit(const unsigned char* b, size_t n) {
  // The reader takes any run of FF fill bytes before a marker, the first one included.
  if (n < 4 || b[0] != 0xFF) return true;
  size_t p = 1;
  while (p < n && b[p] == 0xFF) ++p;
  if (p >= n || b[p] != 0xD8) return true;
  ++p;
  while (p + 4 <= n) {
    if (b[p] != 0xFF) break;
    unsigned m = b[p + 1];
    if (m == 0xFF) {
      ++p;
      continue;
    }
    if (m == 0xD9) return true;
    if (m == 0xDA) break;
    if (m == 0xC4 && !jpeg_dht_fits(b, n, p)) return false;
    if ((m >= 0xD0 && m <= 0xD7) || m == 0x01) {
      p += 2;
      continue;
    }
    p += 2 + ((static_cast<size_t>(b[p + 2]) << 8) | b[p + 3]);
  }
  for (size_t q = p; q + 1 < n; ++q)
    if (b[q] == 0xFF && b[q + 1] == 0xC4 && !jpeg_dht_fits(b, n, q)) return false;
  return true;
}

// stb_image grows its IDAT buffer to the length a chunk header claims before it reads the
// chunk, so a few bytes claiming a 2 GB chunk cost a 2 GB allocation (fatal under a memory
// limit). A PNG whose IDAT runs past the end of the data fails in the library anyway;
// refuse it before any allocation.
bool png_idat_lengths_fit(const unsigned char* b, size_t n) {
  if (n < 8 || std::memcmp(b, kPngSig, 8) != 0) return true;
  size_t off = 8;
  while (n - off >= 8) {
    uint32_t len = imgfile_read_u32_be(b + off);
    const unsigned char* type = b + off + 4;
    if (std::memcmp(type, "IEND", 4) == 0) return true;
    if (static_cast<uint64_t>(len) > static_cast<uint64_t>(n - off - 8)) return std::memcmp(type, "IDAT", 4) != 0;
    if (static_cast<uint64_t>(len) + 4 > static_cast<uint64_t>(n - off - 8)) return true;
    off += 12 + static_cast<size_t>(len);
  }
  return true;
}

// The three header numbers of a binary PNM (P5/P6) as stb_image reads them (width, height,
// maxval), each capped at INT32_MAX + 1. False when the data is not P5/P6.
bool pnm_header_numbers(const unsigned char* b, size_t n, int64_t numbers[3]) {
  if (n < 2 || b[0] != 'P' || (b[1] != '5' && b[1] != '6')) return false;
  auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  size_t p = 2;
  for (int number = 0; number < 3; ++number) {
    for (;;) {
      while (p < n && is_space(b[p])) ++p;
      if (p >= n || b[p] != '#') break;
      while (p < n && b[p] != '\n' && b[p] != '\r') ++p;
    }
    int64_t value = 0;
    for (; p < n && b[p] >= '0' && b[p] <= '9'; ++p)
      if (value <= INT32_MAX) value = value * 10 + (b[p] - '0');
    numbers[number] = value > INT32_MAX ? int64_t{INT32_MAX} + 1 : value;
  }
  return true;
}

// stb_image reads the header numbers into an int without a bound, so a long digit run
// overflows it; and it would take a maxval of 0 as 8-bit samples that no scale can map.
bool pnm_header_numbers_fit(const unsigned char* b, size_t n) {
  int64_t numbers[3];
  if (!pnm_header_numbers(b, n, numbers)) return true;
  for (int64_t v : numbers)
    if (v > INT32_MAX) return false;
  return numbers[2] != 0;
}

// Decoded pixels before conversion: 8-bit RGBA (kind 8), 16-bit samples in their native
// channel count (kind 16), both stb blocks, or samples already in the pixel mode's range
// (kind 64, the MAG and HEIF decoders, a plain tracked buffer).
struct RawPixels {
  int32_t width = 0;
  int32_t height = 0;
  int channels = 4;
  int kind = 64;
  void* data = nullptr;
};

void free_raw(RawPixels* raw) {
  if (raw->kind == 64) {
    mem_free(raw->data);
  } else {
    stbi_image_free(raw->data);
  }
  raw->data = nullptr;
}

// True when the pixel mode keeps the decoder's samples as they are, so its buffer can be
// the array's storage: 8-bit RGBA in the 0..255 range, 16-bit RGBA in 0..65535.
bool raw_is_adoptable(int kind, int channels, int32_t pixel_mode) {
  return (kind == 8 && pixel_mode == kPixel8) || (kind == 16 && channels == 4 && pixel_mode == kPixel16);
}

// The element kind that holds every sample of a pixel mode.
ElemKind kind_for_pixel_mode(int32_t pixel_mode) {
  return pixel_mode == kPixel8 ? ElemKind::kU8 : pixel_mode == kPixel16 ? ElemKind::kU16 : ElemKind::kF64;
}

// Converts raw pixels into R, G, B, A samples of pixel_mode's range, handing sample i
// (0 .. 4*w*h-1) to put(i, value); put is a small inlined store into the destination.
template <class Put>
void convert_raw(const RawPixels& raw, int32_t pixel_mode, Put&& put) {
  size_t pixels = static_cast<size_t>(raw.width) * static_cast<size_t>(raw.height);
  if (raw.kind == 64) {
    const auto* src = static_cast<const double*>(raw.data);
    for (size_t i = 0; i < pixels * 4; ++i) put(i, src[i]);
  } else if (raw.kind == 8) {
    const auto* src = static_cast<const unsigned char*>(raw.data);
    const double* table = u8_table(pixel_mode);
    for (size_t i = 0; i < pixels * 4; ++i) put(i, table[src[i]]);
  } else {
    const auto* src = static_cast<const uint16_t*>(raw.data);
    const int c = raw.channels;
    auto conv = [pixel_mode](unsigned v) { return imgfile_sample_from_u16(v, pixel_mode); };
    const double opaque = conv(0xFFFF);
    for (size_t i = 0; i < pixels; ++i, src += c) {
      double r = conv(src[0]);
      double g = c >= 3 ? conv(src[1]) : r;
      double b = c >= 3 ? conv(src[2]) : r;
      double a = c == 2 ? conv(src[1]) : c == 4 ? conv(src[3]) : opaque;
      put(4 * i, r);
      put(4 * i + 1, g);
      put(4 * i + 2, b);
      put(4 * i + 3, a);
    }
  }
}

// Where the pixels go once converted, for the memory check made before decoding.
struct LoadTarget {
  bool array_storage = false;  // a pixel array's storage, else a buffer of doubles
  int32_t pixel_mode = kPixel8;
  uint64_t released = 0;       // bytes freed after the decode, before the storage is taken
};

// A load that cannot fit under the memory limit is stopped from the header, before the
// decoder spends time and memory on it, with the fatal error the allocation that would
// fail raises (the same request). raw_bytes is the decoder's output: adopted as the array's
// storage when the pixel mode keeps its samples, else still held while the storage (packed
// by the pixel mode) is taken.
void check_load_memory(int64_t width, int64_t height, uint64_t raw_bytes, bool adoptable, const LoadTarget& target) {
  if (mem_in_error() || !mem_limit_is_active()) return;
  const uint64_t used = mem_used_bytes();
  const uint64_t limit = mem_limit_bytes();
  if (target.array_storage && adoptable && !array_value_storage_only()) {
    const uint64_t block = raw_bytes + kStbBlockLead;
    if (limit >= block && limit - block >= used) return;
    rt_fatal_memory_error(1, block);
  }
  const uint64_t samples = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4;
  const size_t size = array_value_storage_only() ? sizeof(Value) : elem_kind_bytes(kind_for_pixel_mode(target.pixel_mode));
  const uint64_t storage = target.array_storage ? (static_cast<uint64_t>(array_option_base()) + samples) * size
                                                : samples * sizeof(double);
  const uint64_t held = used - (target.released < used ? target.released : used) + raw_bytes;
  if (limit >= storage && limit - storage >= held) return;
  rt_fatal_memory_error(1, storage);
}

// stb_image hands back a binary PNM's samples as they lie in the file, in host order for
// 16-bit data and never scaled by maxval. Turns them into the full range of their width
// (65535 or 255, rounded), as PNG's samples are: big-endian order, samples above maxval
// taken as maxval. 8-bit data is RGBA, whose alpha (added by the library) stays.
void pnm_to_full_range(RawPixels* raw, int64_t maxval) {
  const size_t pixels = static_cast<size_t>(raw->width) * static_cast<size_t>(raw->height);
  if (raw->kind == 16) {
    auto* p = static_cast<unsigned char*>(raw->data);
    const size_t count = pixels * static_cast<size_t>(raw->channels);
    rt::vector<uint16_t> scale(static_cast<size_t>(maxval) + 1);
    for (size_t v = 0; v < scale.size(); ++v)
      scale[v] = static_cast<uint16_t>((v * 65535 + static_cast<size_t>(maxval) / 2) / static_cast<size_t>(maxval));
    for (size_t i = 0; i < count; ++i, p += 2) {
      unsigned v = (static_cast<unsigned>(p[0]) << 8) | p[1];
      uint16_t out = scale[v < scale.size() ? v : scale.size() - 1];
      std::memcpy(p, &out, 2);
    }
  } else if (maxval != 255) {
    unsigned char scale[256];
    for (unsigned v = 0; v < 256; ++v) {
      unsigned clamped = v < maxval ? v : static_cast<unsigned>(maxval);
      scale[v] = static_cast<unsigned char>((clamped * 255 + static_cast<unsigned>(maxval) / 2) / maxval);
    }
    auto* p = static_cast<unsigned char*>(raw->data);
    for (size_t i = 0; i < pixels; ++i, p += 4) {
      p[0] = scale[p[0]];
      p[1] = scale[p[1]];
      p[2] = scale[p[2]];
    }
  }
}

// General decoder through stb_image, from memory.
bool decode_general(const unsigned char* bytes, size_t length, const LoadTarget& target, RawPixels* raw) {
  if (length > static_cast<size_t>(kMaxLoadFileBytes)) {
    g_library_reason = kLoadImageMsgFileTooLarge;
    return false;
  }
  // Checked before the library sees the bytes: its header scan already builds the tables.
  if (const char* refusal = imgfile_precheck_reason(bytes, length)) {
    g_library_reason = refusal;
    return false;
  }
  int len = static_cast<int>(length);
  int w = 0, h = 0, comp = 0;
  if (!stbi_info_from_memory(bytes, len, &w, &h, &comp)) {
    g_library_reason = stbi_failure_reason();
    return false;
  }
  if (w <= 0 || h <= 0 || !image_size_fits(w, h)) rt_raise_error(kLoadImageMsgSizeOverflow);
  bool sixteen = stbi_is_16_bit_from_memory(bytes, len) != 0;
  const uint64_t pixel_count = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  const uint64_t raw_bytes = sixteen ? pixel_count * static_cast<uint64_t>(comp < 1 ? 4 : comp) * 2 : pixel_count * 4;
  check_load_memory(w, h, raw_bytes, raw_is_adoptable(sixteen ? 16 : 8, sixteen ? comp : 4, target.pixel_mode),
                    target);
  // 8-bit truecolour PNG, the usual photograph, through libpng, and baseline JPEG through
  // the streaming decoder; anything they leave (or any fault they meet) takes the general
  // decoder below, which gives the same pixels or the same failure.
  if (!sixteen) {
    void* fast = nullptr;
    int32_t fw = 0, fh = 0;
    if (png_fast_path_applies(bytes, length)) {
      if (!png_decode_rgba8(bytes, length, &fast, &fw, &fh)) fast = nullptr;
    } else {
      fast = jpeg_decode_rgba8(bytes, length, &fw, &fh);
    }
    if (fast && fw == w && fh == h) {
      raw->width = fw;
      raw->height = fh;
      raw->channels = 4;
      raw->kind = 8;
      raw->data = fast;
      return true;
    }
    if (fast) stbi_image_free(fast);
  }
  int dw = 0, dh = 0, dc = 0;
  // 16-bit data is asked for in its own channel count: the library's 16-bit PNM path
  // converts channels with its 8-bit routine and would hand back a buffer half the size.
  void* pixels = sixteen ? static_cast<void*>(stbi_load_16_from_memory(bytes, len, &dw, &dh, &dc, 0))
                         : static_cast<void*>(stbi_load_from_memory(bytes, len, &dw, &dh, &dc, 4));
  if (!pixels) {
    g_library_reason = stbi_failure_reason();
    return false;
  }
  if (dw <= 0 || dh <= 0 || !image_size_fits(dw, dh)) {
    stbi_image_free(pixels);
    rt_raise_error(kLoadImageMsgInvalidSize);
  }
  if (sixteen && (dc < 1 || dc > 4)) {
    stbi_image_free(pixels);
    g_library_reason = kLoadImageMsgChannelCount;
    return false;
  }
  raw->width = dw;
  raw->height = dh;
  raw->channels = sixteen ? dc : 4;
  raw->kind = sixteen ? 16 : 8;
  raw->data = pixels;
  int64_t pnm[3];
  if (pnm_header_numbers(bytes, length, pnm)) pnm_to_full_range(raw, pnm[2]);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- small helpers

const char* imgfile_precheck_reason(const unsigned char* bytes, size_t length) {
  if (!jpeg_huffman_tables_fit(bytes, length)) return kLoadImageMsgJpegHuffman;
  if (!png_idat_lengths_fit(bytes, length)) return kLoadImageMsgPngData;
  if (!pnm_header_numbers_fit(bytes, length)) return kLoadImageMsgPnmHeader;
  return nullptr;
}

double imgfile_sample_from_u8(unsigned v, int32_t pixel_mode) { return u8_table(pixel_mode)[v & 0xFF]; }

double imgfile_sample_from_u16(unsigned v, int32_t pixel_mode) {
  switch (pixel_mode) {
    case kPixelUnit:
      return v / 65535.0;
    case kPixel16:
      return v;
    default:
      return static_cast<double>((v + 128u) / 257u);
  }
}

uint32_t imgfile_read_u32_be(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

uint32_t imgfile_read_u16_le(const unsigned char* p) { return p[0] | (static_cast<uint32_t>(p[1]) << 8); }

uint32_t imgfile_read_u32_le(const unsigned char* p) {
  return imgfile_read_u16_le(p) | (imgfile_read_u16_le(p + 2) << 16);
}

unsigned char imgfile_expand_bits_to_u8(unsigned char byte, int bits) {
  if (bits >= 8) return byte;
  if (bits <= 0) return 0;
  unsigned v = static_cast<unsigned>(byte) >> (8 - bits);
  unsigned m = (1u << bits) - 1u;
  return static_cast<unsigned char>((v * 255u + m / 2u) / m);
}

bool image_size_fits(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return false;
  if (width > kMaxLoadPixels || height > kMaxLoadPixels) return false;
  if (width * height > kMaxLoadPixels) return false;
  return array_option_base() >= 0;
}

bool path_exists(const char* path) { return text_given(path) && file_access(path, 0) == 0; }

bool has_mag_extension(const char* path) { return has_extension(path, "mag"); }
bool has_heif_extension(const char* path) { return has_extension(path, "heic") || has_extension(path, "heif"); }
bool path_is_avif(const char* path) { return has_extension(path, "avif"); }

bool is_mag_signature(const unsigned char* bytes, size_t n) {
  return bytes && n >= kMagSignatureBytes && std::memcmp(bytes, kMagSignature, kMagSignatureBytes) == 0;
}

bool is_avif(const unsigned char* bytes, size_t n) {
  if (!bytes || n < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
  size_t limit = n;
  uint32_t box = imgfile_read_u32_be(bytes);
  if (box > 15 && box <= n) limit = box;
  for (size_t off = 8; off + 4 <= limit; off += 4) {
    if (std::memcmp(bytes + off, "avif", 4) == 0 || std::memcmp(bytes + off, "avis", 4) == 0) return true;
  }
  return false;
}

bool is_heif(const unsigned char* bytes, size_t n) {
  if (!bytes || n < 12 || std::memcmp(bytes + 4, "ftyp", 4) != 0) return false;
  static const char* brands[] = {"heic", "heix", "hevc", "hevx", "mif1", "msf1"};
  for (const char* b : brands)
    if (std::memcmp(bytes + 8, b, 4) == 0) return true;
  return false;
}

bool is_webp(const unsigned char* bytes, size_t n) {
  return bytes && n >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0;
}

const char* image_ext_from_magic(const unsigned char* bytes, size_t n) {
  if (!bytes || n == 0) return ".png";
  if (n >= 8 && std::memcmp(bytes, kPngSig, 8) == 0) return ".png";
  if (n >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return ".jpg";
  if (n >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return ".bmp";
  if (is_mag_signature(bytes, n)) return ".mag";
  return ".png";
}

void png_read_phys(const unsigned char* bytes, size_t length, int32_t* res_x, int32_t* res_y,
                   int32_t* unit) {
  int32_t rx = 0, ry = 0, u = 0;
  if (bytes && length >= 8 && std::memcmp(bytes, kPngSig, 8) == 0) {
    size_t off = 8;
    // Every bound is checked by subtraction so a huge chunk length cannot wrap the sum.
    while (length - off >= 8) {
      uint32_t chunk_len = imgfile_read_u32_be(bytes + off);
      const unsigned char* type = bytes + off + 4;
      if (static_cast<uint64_t>(chunk_len) + 4 > static_cast<uint64_t>(length - off - 8)) break;
      if (std::memcmp(type, "pHYs", 4) == 0 && chunk_len == 9) {
        const unsigned char* d = bytes + off + 8;
        rx = static_cast<int32_t>(imgfile_read_u32_be(d));
        ry = static_cast<int32_t>(imgfile_read_u32_be(d + 4));
        u = d[8];
        break;
      }
      if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
      off += 12 + static_cast<size_t>(chunk_len);
    }
  }
  if (res_x) *res_x = rx;
  if (res_y) *res_y = ry;
  if (unit) *unit = u;
}

void imgfile_set_decode_message(const char* text) {
  std::snprintf(g_decode_message, sizeof g_decode_message, "%s", text ? text : kLoadImageMsgMagDecode);
}

const char* imgfile_decode_message() { return g_decode_message; }

const char* imgfile_decode_reason() {
  if (g_decode_message[0]) return g_decode_message;
  if (text_given(g_library_reason)) return g_library_reason;
  return kLoadImageMsgDecodeError;
}

bool is_loadable_image_path(const char* path) {
  const char* e = extension_of(path);
  if (!e) return false;
  for (const char* ext : kLoadableExtensions)
    if (text_ascii_equal_nocase(e, ext)) return true;
  return false;
}

char* imgfile_resolve_path_alternatives(const char* path) {
  if (!text_given(path)) return nullptr;
  const char* open = std::strrchr(path, '[');
  const char* close = std::strrchr(path, ']');
  if (!open || !close || close < open) return path_exists(path) ? mem_strdup(path) : nullptr;
  size_t prefix_len = static_cast<size_t>(open - path);
  const char* suffix = close + 1;
  size_t suffix_len = std::strlen(suffix);
  const char* alt = open + 1;
  for (;;) {
    const char* bar = alt;
    while (bar < close && *bar != '|') ++bar;
    size_t alt_len = static_cast<size_t>(bar - alt);
    char* candidate = static_cast<char*>(mem_alloc(prefix_len + alt_len + suffix_len + 1));
    std::memcpy(candidate, path, prefix_len);
    std::memcpy(candidate + prefix_len, alt, alt_len);
    std::memcpy(candidate + prefix_len + alt_len, suffix, suffix_len + 1);
    if (path_exists(candidate)) return candidate;
    mem_free(candidate);
    if (bar >= close) break;
    alt = bar + 1;
  }
  return nullptr;
}

// ---------------------------------------------------------------- whole-file read

unsigned char* imgfile_read_file_capped(const char* path, int64_t cap, size_t* length) {
  bool too_large = false;
  unsigned char* bytes = file_read_capped(path, cap, kWatchOperation, length, &too_large);
  // Outside input: a file too large to read is a recoverable decode failure.
  if (too_large) g_library_reason = kLoadImageMsgFileTooLarge;
  return bytes;
}

// ---------------------------------------------------------------- decoding

int32_t imgfile_decode_avif(const unsigned char*, size_t, int32_t, int32_t* width, int32_t* height,
                            double** samples) {
  if (width) *width = 0;
  if (height) *height = 0;
  if (samples) *samples = nullptr;
  return -1;
}

namespace {

// The decoder choice of decode_image_bytes, leaving the pixels unconverted.
bool decode_raw(const unsigned char* bytes, size_t length, const char* path, int32_t pixel_mode,
                const LoadTarget& target, RawPixels* raw, ImageMeta* meta) {
  ImageMeta m{};
  png_read_phys(bytes, length, &m.resolutionX, &m.resolutionY, &m.resolutionUnit);
  bool ok = false;
  double* samples = nullptr;
  if (has_mag_extension(path) || is_mag_signature(bytes, length)) {
    ok = decode_mag(bytes, length, pixel_mode, &raw->width, &raw->height, &samples);
    if (!ok && !g_decode_message[0]) imgfile_set_decode_message(nullptr);
    m.resolutionX = m.resolutionY = m.resolutionUnit = 0;
    m.format = kImageFormatMag;
    m.frameCount = 1;
    m.sourceFrame = 1;
  } else if (path_is_avif(path) || is_avif(bytes, length)) {
    int32_t rc = imgfile_decode_avif(bytes, length, pixel_mode, &raw->width, &raw->height, &samples);
    if (rc != 1) {
      rt_raise_error(rc == -3   ? kLoadImageMsgOutOfMemory
                     : rc == -2 ? kLoadImageMsgAvifNoCodec
                     : rc == -1 ? kLoadImageMsgAvifMacOnly
                                : kLoadImageMsgAvifDecode);
    }
    ok = true;
    m.resolutionX = m.resolutionY = m.resolutionUnit = 0;
    m.format = kImageFormatAvif;
  } else if (has_heif_extension(path) || is_heif(bytes, length)) {
    int32_t has_alpha = 0, frames = 0, source = 0;
    int32_t rc = decode_with_wic(bytes, length, pixel_mode, &raw->width, &raw->height, &samples, &has_alpha, &frames,
                                 &source);
    if (rc != 1) {
      rt_raise_error(rc == -3   ? kLoadImageMsgOutOfMemory
                     : rc == -2 ? kLoadImageMsgHeifNoCodec
                     : rc == -1 ? kLoadImageMsgHeifNoOs
                                : kLoadImageMsgHeifDecode);
    }
    ok = true;
    m.resolutionX = m.resolutionY = m.resolutionUnit = 0;
    m.format = kImageFormatHeif;
    m.hasAlpha = has_alpha;
    m.frameCount = frames;
    m.isAnimated = frames > 1 ? 1 : 0;
    m.sourceFrame = source;
  } else if (is_webp(bytes, length)) {
    rt_raise_error(kLoadImageMsgWebp);
  } else {
    ok = decode_general(bytes, length, target, raw);
  }
  if (samples) {
    raw->kind = 64;
    raw->channels = 4;
    raw->data = samples;
  }
  if (!ok) {
    free_raw(raw);
    *raw = RawPixels{};
  }
  if (meta) {
    m.pixelMode = meta->pixelMode;
    m.valueMax = meta->valueMax;
    *meta = m;
  }
  return ok;
}

void reset_decode_state(ImageMeta* meta) {
  g_decode_message[0] = 0;
  g_library_reason = nullptr;
  if (meta) {
    meta->format = meta->hasAlpha = meta->isAnimated = meta->frameCount = 0;
    meta->loopCount = meta->sourceFrame = meta->hasICCP = meta->hasEXIF = meta->hasXMP = 0;
  }
}

// Reads the file and decodes it without converting the samples; the file's bytes are
// released before the caller takes the storage (array_storage says which kind).
bool decode_file_raw(const char* path, int32_t pixel_mode, bool array_storage, RawPixels* raw, ImageMeta* meta) {
  reset_decode_state(meta);
  if (!path) return false;
  size_t length = 0;
  unsigned char* bytes = imgfile_read_file_capped(path, kMaxLoadFileBytes, &length);
  if (!bytes) return false;
  LoadTarget target;
  target.array_storage = array_storage;
  target.pixel_mode = pixel_mode;
  target.released = length;
  bool ok = decode_raw(bytes, length, path, pixel_mode, target, raw, meta);
  mem_free(bytes);
  return ok;
}

// New tracked buffer of 4*w*h doubles from raw pixels (raw's own buffer when it already
// holds converted samples); raw is emptied.
double* samples_from_raw(RawPixels* raw, int32_t pixel_mode) {
  if (raw->kind == 64) {
    auto* out = static_cast<double*>(raw->data);
    raw->data = nullptr;
    return out;
  }
  size_t n = static_cast<size_t>(raw->width) * static_cast<size_t>(raw->height) * 4;
  auto* out = static_cast<double*>(mem_alloc(n * sizeof(double)));
  convert_raw(*raw, pixel_mode, [out](size_t i, double v) { out[i] = v; });
  free_raw(raw);
  return out;
}

}  // namespace

bool decode_image_bytes(const unsigned char* bytes, size_t length, const char* path,
                        int32_t pixel_mode, int32_t* width, int32_t* height, double** samples,
                        ImageMeta* meta) {
  if (!width || !height || !samples) return false;
  RawPixels raw;
  if (!decode_raw(bytes, length, path, pixel_mode, LoadTarget{}, &raw, meta)) return false;
  *width = raw.width;
  *height = raw.height;
  *samples = samples_from_raw(&raw, pixel_mode);
  return true;
}

bool decode_image_file(const char* path, int32_t pixel_mode, int32_t* width, int32_t* height,
                       double** samples, ImageMeta* meta) {
  reset_decode_state(meta);
  if (!width || !height || !samples || !path) return false;
  *width = *height = 0;
  *samples = nullptr;
  RawPixels raw;
  if (!decode_file_raw(path, pixel_mode, false, &raw, meta)) return false;
  *width = raw.width;
  *height = raw.height;
  *samples = samples_from_raw(&raw, pixel_mode);
  return true;
}

// ---------------------------------------------------------------- the command

void imgfile_clear_image_array(ArrayDesc* array, const char* width_var, const char* height_var) {
  if (array) {
    // The release empties the array and clears every metadata block; the drawing state
    // then loses its geometry too.
    array_release(array);
    draw_state_set_defaults(&array->draw, kDrawAllParts);
  }
  if (text_given(width_var)) var_set_number(width_var, 0);
  if (text_given(height_var)) var_set_number(height_var, 0);
}

void imgfile_log_load_failure(const char* path, int32_t basic_line) {
  const char* p = path ? path : "";
  log_printf(kLoadImageLog, kLoadImageLogFailed, basic_line, p);
  log_printf(kLoadImageLog, kLoadImageLogFailedJa, basic_line, p);
}

void log_loadimage_decode_failure(const char* path, int32_t basic_line, const char* reason) {
  const char* p = path ? path : "";
  bool empty = !text_given(reason);
  log_printf(kLoadImageLog, kLoadImageLogDecodeFailed, basic_line, p, empty ? kLoadImageMsgDecodeError : reason);
  log_printf(kLoadImageLog, kLoadImageLogDecodeFailedJa, basic_line, p, empty ? kLoadImageLogDecodeReasonJa : reason);
}

const char* cmd_loadimage(const char* path, const char* array_name, const char* width_var,
                          const char* height_var, int32_t pixel_mode, int32_t log_failures,
                          int32_t basic_line) {
  var_check_array_name(array_name);
  if (pixel_mode < kPixelUnit || pixel_mode > kPixel16) rt_raise_error(kLoadImageMsgInvalidMode);
  ArrayDesc* array = array_find_or_create(array_name);

  auto fail_plain = [&](const char* logged_path, const char* message) -> const char* {
    imgfile_clear_image_array(array, width_var, height_var);
    if (log_failures) imgfile_log_load_failure(logged_path, basic_line);
    record_failure(message, basic_line);
    return temp_copy_short_string("");
  };

  if (!text_given(path)) return fail_plain(path, kLoadImageMsgEmptyPath);
  char* resolved = imgfile_resolve_path_alternatives(path);
  if (!resolved) return fail_plain(path, kLoadImageMsgUnresolved);
  if (!is_loadable_image_path(resolved)) {
    mem_free(resolved);
    return fail_plain(path, kLoadImageMsgBadExtension);
  }

  ImageMeta meta{};
  RawPixels raw;
  if (!decode_file_raw(resolved, pixel_mode, true, &raw, &meta)) {
    const char* reason = imgfile_decode_reason();
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, kLoadImageMsgDecode, reason);
    imgfile_clear_image_array(array, width_var, height_var);
    if (log_failures || g_decode_message[0]) log_loadimage_decode_failure(resolved, basic_line, reason);
    record_failure(message, basic_line);
    mem_free(resolved);
    return temp_copy_short_string("");
  }

  const int32_t w = raw.width, h = raw.height;
  int64_t n = static_cast<int64_t>(w) * 4 * static_cast<int64_t>(h);
  if (w <= 0 || h <= 0 || !image_size_fits(w, h) || n < 1 || n > kMaxLoadElements) {
    free_raw(&raw);
    rt_raise_error(kLoadImageMsgSizeOverflow);
  }
  int64_t base = array_option_base();
  int64_t upper = base + n - 1;
  if (upper > kMaxDimUpperIndex) {
    free_raw(&raw);
    rt_raise_error(kLoadImageMsgSizeOverflow);
  }
  if (raw_is_adoptable(raw.kind, raw.channels, pixel_mode) &&
      array_adopt_storage(array, raw.kind == 8 ? ElemKind::kU8 : ElemKind::kU16, stb_tracked_block(raw.data), raw.data,
                          static_cast<int32_t>(upper))) {
    // The decoder's buffer is the storage now: the picture is never held twice.
    raw.data = nullptr;
  } else if (raw.kind == 64) {
    // Samples a reader already converted: stored in the narrowest kind that holds them.
    array_install_new_storage(array, static_cast<int32_t>(upper), kind_for_pixel_mode(pixel_mode));
    if (array_slot_count(array) <= upper) rt_raise_error(kLoadImageMsgOutOfMemory);
    array_write_numbers(array, base, n, static_cast<const double*>(raw.data));
    free_raw(&raw);
  } else {
    // Converted straight from the decoder's pixels into fresh storage of the mode's kind.
    const ElemKind kind = kind_for_pixel_mode(pixel_mode);
    array_install_new_storage(array, static_cast<int32_t>(upper), kind);
    if (array_slot_count(array) <= upper) rt_raise_error(kLoadImageMsgOutOfMemory);
    array_visit_slots_mut(array, kind, [&](auto span) {
      auto* cells = span.slots + base;
      convert_raw(raw, pixel_mode, [cells](size_t i, double v) { slot_init_number(cells[i], v); });
    });
    free_raw(&raw);
  }
  array->used_count = static_cast<int32_t>(n);
  array->width = w;
  array->height = h;
  pix_normalize_draw_state(array);
  meta.pixelMode = pixel_mode;
  meta.valueMax = pixel_mode == kPixelUnit ? 1.0 : pixel_mode == kPixel8 ? 255.0 : 65535.0;
  array->image = meta;
  std::memset(&array->fft, 0, sizeof array->fft);
  if (text_given(width_var)) var_set_number(width_var, w);
  if (text_given(height_var)) var_set_number(height_var, h);
  file_register_read_path(resolved);
  const char* result = temp_copy_short_string(resolved);
  mem_free(resolved);
  return result;
}

const char* loadimage_logged(const char* path, const char* array_name, const char* width_var,
                             const char* height_var, int32_t pixel_mode) {
  return cmd_loadimage(path, array_name, width_var, height_var, pixel_mode, 1, rt_basic_line);
}

char* stdin_to_temp_file() {
  size_t capacity = kStdinInitial;
  size_t used = 0;
  auto* data = static_cast<unsigned char*>(mem_alloc(capacity));
  for (;;) {
    if (capacity - used < kStdinBlock) {
      capacity *= 2;
      data = static_cast<unsigned char*>(mem_realloc(data, capacity));
      if (!data) rt_raise_error(kLoadImageMsgOutOfMemory);
    }
    size_t got = std::fread(data + used, 1, kStdinBlock, stdin);
    used += got;
    if (got < kStdinBlock) break;
  }
  if (std::ferror(stdin)) {
    mem_free(data);
    rt_raise_error(kLoadImageMsgStdinRead);
  }
  if (used == 0) {
    mem_free(data);
    rt_raise_error(kLoadImageMsgStdinEmpty);
  }
  char* temp = file_make_temp_path(image_ext_from_magic(data, used));
  FILE* f = file_open_utf8(temp, "wb");
  if (!f) {
    file_remove_temp(temp);
    mem_free(data);
    mem_free(temp);
    rt_raise_error(kLoadImageMsgTempOpen);
  }
  bool ok = std::fwrite(data, 1, used, f) == used;
  if (std::fclose(f) != 0) ok = false;
  mem_free(data);
  if (!ok) {
    file_remove_temp(temp);
    mem_free(temp);
    rt_raise_error(kLoadImageMsgTempWrite);
  }
  return temp;
}

const char* loadimage_by_index_ex(int32_t index, const char* array_name, const char* width_var,
                                  const char* height_var, int32_t pixel_mode, int32_t log_failures,
                                  int32_t basic_line) {
  if (index != 0) {
    const char* path = rt_argument_path(index);
    return cmd_loadimage(path, array_name, width_var, height_var, pixel_mode, log_failures, basic_line);
  }
  // The pixel mode and array name are checked before stdin is consumed.
  var_check_array_name(array_name);
  if (pixel_mode < kPixelUnit || pixel_mode > kPixel16) rt_raise_error(kLoadImageMsgInvalidMode);
  char* temp = stdin_to_temp_file();
  const char* result = cmd_loadimage(temp, array_name, width_var, height_var, pixel_mode, log_failures, basic_line);
  file_remove_temp(temp);
  mem_free(temp);
  return result;
}

const char* loadimage_by_index_logged(int32_t index, const char* array_name, const char* width_var,
                                      const char* height_var, int32_t pixel_mode) {
  return loadimage_by_index_ex(index, array_name, width_var, height_var, pixel_mode, 1, rt_basic_line);
}
