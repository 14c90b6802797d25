// PNG writer: signature, IHDR, optional pHYs, one IDAT holding a zlib stream of stored
// (uncompressed) deflate blocks over the filter-0 rows, IEND. No time goes to compression.
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/io/safe_output.h"

namespace {
// Builds the complete zlib stream in memory and then writes the file as a sequence of chunks. The
// rows are first copied with a filter byte in front of each, zlib_store wraps that copy, and
// png_write_chunk frames each part with its length and checksum. The chunk order is fixed by the
// format: IHDR first, pHYs before IDAT, IEND last. Both buffers belong to png_write_rgba, which
// frees them on each path after they are made.
constexpr unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

void put_u32_be(unsigned char* out, uint32_t v) {
  out[0] = static_cast<unsigned char>(v >> 24);
  out[1] = static_cast<unsigned char>(v >> 16);
  out[2] = static_cast<unsigned char>(v >> 8);
  out[3] = static_cast<unsigned char>(v);
}
}  // namespace

bool png_write_chunk(FILE* file, const char* type, const unsigned char* data, uint32_t length) {
  if (!file || !type) return false;
  unsigned char head[8];
  put_u32_be(head, length);
  std::memcpy(head + 4, type, 4);
  std::fwrite(head, 1, 8, file);
  // The checksum covers the type and the data but not the length field.
  uint32_t crc = imgfile_crc32_update(0, reinterpret_cast<const unsigned char*>(type), 4);
  if (length > 0 && data) {
    std::fwrite(data, 1, length, file);
    crc = imgfile_crc32_update(crc, data, length);
  }
  unsigned char tail[4];
  put_u32_be(tail, crc);
  std::fwrite(tail, 1, 4, file);
  // The single write results need no test, because the stream's error flag stays set once a write
  // has failed.
  return std::ferror(file) == 0;
}

unsigned char* zlib_store(const unsigned char* data, size_t length, size_t* out_length) {
  // The extra block covers a remainder or an empty input; for an exact multiple it only reserves 5
  // unused bytes. The 2 and the 4 are the zlib header and the Adler-32.
  size_t blocks = length / kStoredBlockMax + 1;
  size_t capacity = length + 2 + blocks * 5 + 4;
  auto* z = static_cast<unsigned char*>(mem_alloc(capacity));
  size_t o = 0;
  z[o++] = 0x78;
  z[o++] = 0x01;
  size_t remaining = length;
  const unsigned char* p = data;
  // An empty input still needs one final (empty) block to make a valid stream.
  do {
    size_t n = remaining < kStoredBlockMax ? remaining : kStoredBlockMax;
    // Bit 0 marks the final block and the zero type bits mean stored. The comparison includes
    // equality, so a last block of exactly the maximum size is still final.
    z[o++] = remaining <= kStoredBlockMax ? 1 : 0;
    z[o++] = static_cast<unsigned char>(n & 0xFF);
    z[o++] = static_cast<unsigned char>(n >> 8);
    // The length is repeated as its complement, low byte first: 5 is stored as 05 00 FA FF.
    z[o++] = static_cast<unsigned char>(~n & 0xFF);
    z[o++] = static_cast<unsigned char>((~n >> 8) & 0xFF);
    if (n) std::memcpy(z + o, p, n);
    o += n;
    p += n;
    remaining -= n;
  } while (remaining > 0);
  // The Adler-32 is taken over the uncompressed input and stored high byte first, unlike the block
  // lengths.
  put_u32_be(z + o, adler32(data, length));
  o += 4;
  *out_length = o;
  return z;
}

bool png_write_rgba(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
                    int32_t bytes_per_sample, int32_t resolution_x, int32_t resolution_y,
                    int32_t resolution_unit) {
  if (!path || !pixels || width <= 0 || height <= 0) return false;
  size_t bps = bytes_per_sample == 2 ? 2 : 1;
  size_t row = static_cast<size_t>(width) * 4 * bps;
  size_t filtered_size = (row + 1) * static_cast<size_t>(height);
  auto* filtered = static_cast<unsigned char*>(mem_alloc(filtered_size));
  for (int32_t y = 0; y < height; ++y) {
    unsigned char* dst = filtered + static_cast<size_t>(y) * (row + 1);
    dst[0] = 0;
    // Samples are copied unchanged, so 16-bit ones must already be high byte first, as PNG
    // requires.
    std::memcpy(dst + 1, pixels + static_cast<size_t>(y) * row, row);
  }
  size_t zlen = 0;
  unsigned char* zdata = zlib_store(filtered, filtered_size, &zlen);
  FILE* f = file_open_output(path);
  if (!f) {
    mem_free(filtered);
    mem_free(zdata);
    return false;
  }
  bool ok = std::fwrite(kPngSignature, 1, 8, f) == 8;
  unsigned char ihdr[13];
  put_u32_be(ihdr, static_cast<uint32_t>(width));
  put_u32_be(ihdr + 4, static_cast<uint32_t>(height));
  ihdr[8] = bps == 2 ? 16 : 8;
  ihdr[9] = 6;
  ihdr[10] = 0;
  ihdr[11] = 0;
  ihdr[12] = 0;
  ok = ok && png_write_chunk(f, "IHDR", ihdr, 13);
  if (ok && resolution_x > 0 && resolution_y > 0) {
    unsigned char phys[9];
    put_u32_be(phys, static_cast<uint32_t>(resolution_x));
    put_u32_be(phys + 4, static_cast<uint32_t>(resolution_y));
    // Unit 1 means pixels per metre; 0 gives only the aspect ratio.
    phys[8] = resolution_unit != 0 ? 1 : 0;
    ok = png_write_chunk(f, "pHYs", phys, 9);
  }
  // One IDAT for the whole stream; a chunk length is 32 bits, which SAVEIMAGE's pixel limit
  // keeps the stream within.
  ok = ok && zlen <= 0x7FFFFFFFu && png_write_chunk(f, "IDAT", zdata, static_cast<uint32_t>(zlen));
  ok = ok && png_write_chunk(f, "IEND", nullptr, 0);
  // The close runs even after a failure, and an error while flushing the last bytes turns success
  // into false.
  if (std::fclose(f) != 0) ok = false;
  mem_free(filtered);
  mem_free(zdata);
  return ok;
}
