// Checksums, byte-order writers and RGB conversions shared by the image writers.
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/numeric/checksums.h"

// Small helpers that turn numbers into bytes of a fixed order and RGBA pixels into RGB. The
// checksums delegate to the shared numeric routines, and the 32-bit writers are built from two
// 16-bit halves. The fwrite_u16 and fwrite_u32 functions report no failure, so callers must check
// the stream's error state afterwards.
uint32_t imgfile_crc32_update(uint32_t crc, const unsigned char* bytes, size_t length) {
  return crc32_update(crc, bytes, length);
}

// Adler-32 starts from 1, which is also the result for no bytes.
uint32_t adler32(const unsigned char* bytes, size_t length) { return adler32_update(1, bytes, length); }

void fwrite_u16_le(FILE* file, uint32_t value) {
  std::fputc(static_cast<int>(value & 0xFF), file);
  std::fputc(static_cast<int>((value >> 8) & 0xFF), file);
}

void fwrite_u32_le(FILE* file, uint32_t value) {
  fwrite_u16_le(file, value & 0xFFFF);
  fwrite_u16_le(file, value >> 16);
}

void fwrite_u16_be(FILE* file, uint32_t value) {
  std::fputc(static_cast<int>((value >> 8) & 0xFF), file);
  std::fputc(static_cast<int>(value & 0xFF), file);
}

// High half first: 0x01020304 is written as 01 02 03 04.
void fwrite_u32_be(FILE* file, uint32_t value) {
  fwrite_u16_be(file, value >> 16);
  fwrite_u16_be(file, value & 0xFFFF);
}

void put_u16_le(unsigned char* out, uint32_t value) {
  out[0] = static_cast<unsigned char>(value & 0xFF);
  out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

void put_u32_le(unsigned char* out, uint32_t value) {
  put_u16_le(out, value & 0xFFFF);
  put_u16_le(out + 2, value >> 16);
}

bool fwrite_all(FILE* file, const void* bytes, size_t n) {
  // Tested before the pointers, so an empty write succeeds even with a null buffer.
  if (n == 0) return true;
  if (!file || !bytes) return false;
  return std::fwrite(bytes, 1, n, file) == n;
}

unsigned char* rgba_to_rgb(const unsigned char* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* rgb = static_cast<unsigned char*>(mem_alloc(count * 3));
  for (size_t i = 0; i < count; ++i) {
    rgb[i * 3 + 0] = pixels[i * 4 + 0];
    rgb[i * 3 + 1] = pixels[i * 4 + 1];
    rgb[i * 3 + 2] = pixels[i * 4 + 2];
  }
  return rgb;
}

unsigned char* rgba_over_white_to_rgb(const unsigned char* pixels, int32_t width, int32_t height) {
  if (!pixels || width <= 0 || height <= 0) return nullptr;
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  auto* rgb = static_cast<unsigned char*>(mem_alloc(count * 3));
  for (size_t i = 0; i < count; ++i) {
    unsigned a = pixels[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      unsigned v = pixels[i * 4 + c];
      // Adding 127 rounds to nearest. Alpha 0 gives 255 and alpha 255 gives v unchanged; v 100 at
      // alpha 128 gives 45312 / 255 = 177.
      rgb[i * 3 + c] = static_cast<unsigned char>((v * a + 255u * (255u - a) + 127u) / 255u);
    }
  }
  return rgb;
}
