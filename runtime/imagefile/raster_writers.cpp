// 32-bit BMP and TGA, RGB TIFF (raw or LZW) and JPEG writers over 8-bit RGBA bytes.
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/io/safe_output.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

// Turns 8-bit RGBA bytes, top row first, into complete image files. The BMP and TGA writers send
// each pixel straight to the file as blue, green, red, alpha. TIFF and JPEG first build a
// temporary RGB buffer, which they own and free on each way out. For LZW, write_tiff passes that
// buffer to lzw_encode_tiff, which finds repeated strings in a hash table of slots and packs the
// codes through BitSink. Success is reported only after both the stream's error flag and the
// result of fclose have been checked, since buffered data may fail as late as the close.
constexpr uint32_t kBmpHeaderBytes = 54;
constexpr uint32_t kBmpPixelsPerMetre = 2835;
// Both offsets follow from the directory size: 8 header bytes, 2 for the entry count, 10 entries
// of 12 and 4 for the next-directory link make 134, and three 16-bit depths bring it to 140.
// Adding an entry moves both by 12.
constexpr uint32_t kTiffStripOffset = 140;
constexpr uint32_t kTiffBitsOffset = 134;

// Growable MSB-first bit writer of the LZW encoder; new space is zero-filled.
struct BitSink {
  unsigned char* data = nullptr;
  size_t capacity = 0;
  uint64_t bits = 0;

  void put(uint32_t code, int width) {
    // Rounds up to whole bytes: 9 bits from an empty sink need (0 + 9 + 7) / 8 = 2.
    size_t need = static_cast<size_t>((bits + static_cast<uint64_t>(width) + 7) / 8);
    if (need > capacity) {
      size_t grown = capacity ? capacity : 256;
      while (grown < need) grown *= 2;
      data = static_cast<unsigned char*>(mem_realloc(data, grown));
      // The loop below only sets one bits and skips zeros, so fresh space must already be zero.
      std::memset(data + capacity, 0, grown - capacity);
      capacity = grown;
    }
    for (int b = width - 1; b >= 0; --b) {
      if ((code >> b) & 1u) data[bits >> 3] |= static_cast<unsigned char>(0x80u >> (bits & 7));
      ++bits;
    }
  }
};

// A string is stored as the code of its beginning plus one last byte, so a slot has a fixed size
// however long the string is.
struct LzwSlot {
  int32_t prefix;
  int32_t code;  // -1: empty
  unsigned char suffix;
};

uint32_t lzw_hash(int32_t prefix, unsigned char b) {
  return (static_cast<uint32_t>(prefix) * 257u + b) % static_cast<uint32_t>(kLzwTableSlots);
}

int32_t lzw_find(const LzwSlot* table, int32_t prefix, unsigned char b) {
  uint32_t h = lzw_hash(prefix, b);
  for (uint32_t i = 0; i < static_cast<uint32_t>(kLzwTableSlots); ++i) {
    const LzwSlot& s = table[(h + i) % kLzwTableSlots];
    // An empty slot proves the pair absent, because slots are never freed singly; only lzw_reset
    // empties them, all at once.
    if (s.code < 0) return -1;
    if (s.prefix == prefix && s.suffix == b) return s.code;
  }
  return -1;
}

// Takes the first free slot from the hash position on and does not look for duplicates, so the
// caller must have had a miss from lzw_find. False means the table is full.
bool lzw_insert(LzwSlot* table, int32_t prefix, unsigned char b, int32_t code) {
  uint32_t h = lzw_hash(prefix, b);
  for (uint32_t i = 0; i < static_cast<uint32_t>(kLzwTableSlots); ++i) {
    LzwSlot& s = table[(h + i) % kLzwTableSlots];
    if (s.code < 0) {
      s.prefix = prefix;
      s.suffix = b;
      s.code = code;
      return true;
    }
  }
  return false;
}

void lzw_reset(LzwSlot* table) {
  for (int i = 0; i < kLzwTableSlots; ++i) table[i] = LzwSlot{0, -1, 0};
}

bool write_tiff(const char* path, const unsigned char* pixels, int32_t width, int32_t height, bool lzw) {
  unsigned char* rgb = rgba_to_rgb(pixels, width, height);
  if (!rgb) return false;
  uint32_t raw_len = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3u;
  unsigned char* strip = rgb;
  size_t strip_len = raw_len;
  if (lzw) {
    strip = lzw_encode_tiff(rgb, raw_len, &strip_len);
    // The encoded strip replaces the RGB buffer here, so from now on strip is the one buffer to
    // free in both the raw and the LZW case.
    mem_free(rgb);
    rgb = nullptr;
    if (!strip) return false;
  }
  FILE* f = file_open_output(path);
  if (!f) {
    mem_free(strip);
    return false;
  }
  std::fwrite("II", 1, 2, f);
  fwrite_u16_le(f, 42);
  fwrite_u32_le(f, 8);
  fwrite_u16_le(f, 10);
  auto entry = [f](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    fwrite_u16_le(f, tag);
    fwrite_u16_le(f, type);
    fwrite_u32_le(f, count);
    // A single 16-bit value sits in the first two bytes of the four-byte field, followed by
    // padding; other entries fill the field with a 32-bit value or an offset.
    if (type == 3 && count == 1) {
      fwrite_u16_le(f, value);
      fwrite_u16_le(f, 0);
    } else {
      fwrite_u32_le(f, value);
    }
  };
  constexpr uint32_t kShort = 3, kLong = 4;
  // Tags must stay in ascending order, as TIFF requires, and their number must match the count of
  // 10 written above.
  entry(256, kLong, 1, static_cast<uint32_t>(width));
  entry(257, kLong, 1, static_cast<uint32_t>(height));
  // Three 16-bit depths take 6 bytes and do not fit the four-byte field, so the entry holds their
  // offset.
  entry(258, kShort, 3, kTiffBitsOffset);
  entry(259, kShort, 1, lzw ? 5 : 1);
  entry(262, kShort, 1, 2);
  entry(273, kLong, 1, kTiffStripOffset);
  entry(277, kShort, 1, 3);
  entry(278, kLong, 1, static_cast<uint32_t>(height));
  entry(279, kLong, 1, static_cast<uint32_t>(strip_len));
  entry(284, kShort, 1, 1);
  fwrite_u32_le(f, 0);
  fwrite_u16_le(f, 8);
  fwrite_u16_le(f, 8);
  fwrite_u16_le(f, 8);
  bool ok = fwrite_all(f, strip, strip_len);
  if (std::ferror(f)) ok = false;
  if (std::fclose(f) != 0) ok = false;
  mem_free(strip);
  return ok;
}

}  // namespace

// The caller owns the returned buffer. Empty or null input still gives a valid stream of a clear
// and an end code: 18 bits, so 3 bytes.
unsigned char* lzw_encode_tiff(const unsigned char* bytes, size_t length, size_t* out_length) {
  if (out_length) *out_length = 0;
  auto* table = static_cast<LzwSlot*>(mem_alloc(sizeof(LzwSlot) * kLzwTableSlots));
  lzw_reset(table);
  constexpr uint32_t kClear = 256, kEnd = 257;
  BitSink out;
  int width = 9;
  int32_t next = kLzwFirstCode;
  out.put(kClear, width);
  if (length == 0 || !bytes) {
    out.put(kEnd, width);
  } else {
    int32_t prefix = bytes[0];
    for (size_t i = 1; i < length; ++i) {
      unsigned char b = bytes[i];
      int32_t found = lzw_find(table, prefix, b);
      if (found >= 0) {
        prefix = found;
        continue;
      }
      out.put(static_cast<uint32_t>(prefix), width);
      // With no code left, the clear code goes out at the old width, and only then do the table
      // and width start again; the decoder follows the same order.
      if (next > kLzwMaxCode) {
        out.put(kClear, width);
        lzw_reset(table);
        next = kLzwFirstCode;
        width = 9;
      } else {
        if (!lzw_insert(table, prefix, b, next)) {
          mem_free(table);
          mem_free(out.data);
          return nullptr;
        }
        ++next;
        // Widens as soon as the last code of the current width is stored: after entry 511, next is
        // 512 and the following code takes 10 bits.
        if (next == (1 << width) && width < 12) ++width;
      }
      // The byte that broke the match begins the next string, so it is not lost.
      prefix = b;
    }
    out.put(static_cast<uint32_t>(prefix), width);
    out.put(kEnd, width);
  }
  mem_free(table);
  if (out_length) *out_length = static_cast<size_t>((out.bits + 7) / 8);
  return out.data;
}

bool write_bmp32(const char* path, const unsigned char* pixels, int32_t width, int32_t height) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  FILE* f = file_open_output(path);
  if (!f) return false;
  uint32_t image_bytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 4u;
  std::fwrite("BM", 1, 2, f);
  fwrite_u32_le(f, kBmpHeaderBytes + image_bytes);
  fwrite_u16_le(f, 0);
  fwrite_u16_le(f, 0);
  fwrite_u32_le(f, kBmpHeaderBytes);
  fwrite_u32_le(f, 40);
  fwrite_u32_le(f, static_cast<uint32_t>(width));
  fwrite_u32_le(f, static_cast<uint32_t>(height));
  fwrite_u16_le(f, 1);
  fwrite_u16_le(f, 32);
  fwrite_u32_le(f, 0);
  fwrite_u32_le(f, image_bytes);
  fwrite_u32_le(f, kBmpPixelsPerMetre);
  fwrite_u32_le(f, kBmpPixelsPerMetre);
  fwrite_u32_le(f, 0);
  fwrite_u32_le(f, 0);
  size_t row = static_cast<size_t>(width) * 4;
  // A positive height in the header means bottom row first. Rows of 4-byte pixels are already
  // multiples of 4, so no padding is needed.
  for (int32_t y = height - 1; y >= 0; --y) {
    const unsigned char* p = pixels + static_cast<size_t>(y) * row;
    for (int32_t x = 0; x < width; ++x, p += 4) {
      std::fputc(p[2], f);
      std::fputc(p[1], f);
      std::fputc(p[0], f);
      std::fputc(p[3], f);
    }
  }
  bool ok = std::ferror(f) == 0;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool write_tga32(const char* path, const unsigned char* pixels, int32_t width, int32_t height) {
  if (width < 1 || width > kTgaMaxSide || height < 1 || height > kTgaMaxSide) return false;
  if (!path || !pixels) return false;
  FILE* f = file_open_output(path);
  if (!f) return false;
  const unsigned char head[3] = {0, 0, 2};
  std::fwrite(head, 1, 3, f);
  fwrite_u16_le(f, 0);
  fwrite_u16_le(f, 0);
  std::fputc(0, f);
  fwrite_u16_le(f, 0);
  fwrite_u16_le(f, 0);
  fwrite_u16_le(f, static_cast<uint32_t>(width));
  fwrite_u16_le(f, static_cast<uint32_t>(height));
  std::fputc(32, f);
  // 0x28 combines 8 alpha bits with the top-left origin flag, which is why the pixels below go out
  // in buffer order and not bottom-up as in the BMP.
  std::fputc(0x28, f);
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  for (size_t i = 0; i < count; ++i) {
    const unsigned char* p = pixels + i * 4;
    std::fputc(p[2], f);
    std::fputc(p[1], f);
    std::fputc(p[0], f);
    std::fputc(p[3], f);
  }
  bool ok = std::ferror(f) == 0;
  if (std::fclose(f) != 0) ok = false;
  return ok;
}

bool write_tiff_lzw(const char* path, const unsigned char* pixels, int32_t width, int32_t height) {
  return write_tiff(path, pixels, width, height, true);
}

bool write_tiff_raw(const char* path, const unsigned char* pixels, int32_t width, int32_t height) {
  return write_tiff(path, pixels, width, height, false);
}

void jpeg_fwrite_callback(void* context, void* bytes, int n) {
  auto* sink = static_cast<JpegSink*>(context);
  if (!sink || !sink->file || !bytes || n <= 0) return;
  // The encoder's callback cannot return an error, so the first short write is remembered in the
  // sink and later blocks are dropped.
  if (sink->failed) return;
  if (std::fwrite(bytes, 1, static_cast<size_t>(n), sink->file) != static_cast<size_t>(n)) sink->failed = true;
}

bool write_jpeg(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
                int32_t quality) {
  unsigned char* rgb = rgba_over_white_to_rgb(pixels, width, height);
  if (!rgb) return false;
  // A null path leaves by the same branch as a failed open, so the RGB buffer is freed there too.
  FILE* f = path ? file_open_output(path) : nullptr;
  if (!f) {
    mem_free(rgb);
    return false;
  }
  JpegSink sink{f, false};
  int encoded = stbi_write_jpg_to_func(jpeg_fwrite_callback, &sink, width, height, 3, rgb, quality);
  // A short write or a failing close (a full disk shows up at either) fails the whole file.
  bool ok = encoded != 0 && !sink.failed && std::ferror(f) == 0;
  if (std::fclose(f) != 0) ok = false;
  mem_free(rgb);
  return ok;
}
