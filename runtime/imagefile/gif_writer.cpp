// The GIF89a writer: header, the quantiser's 768-byte table, the optional graphic control
// extension, one image descriptor and the uncompressed 9-bit LZW data in sub-blocks.
#include "runtime/imagefile/gif_writer.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/imagefile/color_quantizer.h"
#include "runtime/imagefile/image_writers.h"
#include "runtime/io/safe_output.h"

namespace {

// Builds the entire LZW stream in memory before the output is opened, so a failed palette or
// buffer growth touches no file. write_gif89a quantises the pixels, then passes a clear code and
// an index per pixel to gif_bits_put, which moves full bytes into the buffer through
// gif_bytes_push. Leftover bits wait in the shared GifBitWriter between calls, so gif_bits_flush
// has to follow the end code. The header and table are written next, and write_gif_body adds the
// remaining blocks.
constexpr unsigned char kGifScreenFlags = 0xF7;  // global table, resolution 7, 256 entries
constexpr unsigned char kGifMinCodeSize = 8;

// The whole file after the table: control extension (with transparency), descriptor, data.
bool write_gif_body(FILE* f, const GifBitWriter& bits, int32_t width, int32_t height, bool transparent) {
  if (transparent) {
    // Must precede the descriptor it applies to. Flag byte 0x01 declares the index in byte 6
    // transparent.
    const unsigned char gce[8] = {0x21, 0xF9, 4, 0x01, 0, 0, static_cast<unsigned char>(kTransparentIndex), 0};
    if (!fwrite_all(f, gce, sizeof gce)) return false;
  }
  // The position and local flags stay 0. The eleventh byte already belongs to the image data: the
  // LZW minimum code size.
  unsigned char descriptor[11] = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0, kGifMinCodeSize};
  put_u16_le(descriptor + 5, static_cast<uint32_t>(width));
  put_u16_le(descriptor + 7, static_cast<uint32_t>(height));
  if (!fwrite_all(f, descriptor, sizeof descriptor)) return false;
  // A sub-block's length must fit its one-byte prefix, so 600 bytes go out as 255, 255 and 90.
  for (size_t at = 0; at < bits.length; at += kGifSubBlockBytes) {
    const size_t n = bits.length - at < kGifSubBlockBytes ? bits.length - at : kGifSubBlockBytes;
    const unsigned char size = static_cast<unsigned char>(n);
    if (!fwrite_all(f, &size, 1) || !fwrite_all(f, bits.bytes + at, n)) return false;
  }
  // The zero-length sub-block ends the image data; 0x3B is the file trailer.
  const unsigned char tail[2] = {0x00, 0x3B};
  return fwrite_all(f, tail, sizeof tail) && !std::ferror(f);
}

}  // namespace

bool gif_bytes_push(GifBitWriter* writer, unsigned char byte) {
  if (!writer) return false;
  if (writer->length == writer->capacity) {
    const size_t grown = writer->capacity ? writer->capacity * 2 : kGifBitsFirstCapacity;
    // Kept apart from writer->bytes so that a failed growth leaves the old buffer for
    // gif_bits_free.
    auto* bytes = static_cast<unsigned char*>(mem_realloc(writer->bytes, grown));
    if (!bytes) return false;
    writer->bytes = bytes;
    writer->capacity = grown;
  }
  writer->bytes[writer->length++] = byte;
  return true;
}

bool gif_bits_put(GifBitWriter* writer, uint32_t code, int bit_count) {
  if (!writer || bit_count < 0 || bit_count > 16) return false;
  // At most 7 bits stay pending after a successful call, so a 16-bit code fits. Codes 256 then 5,
  // 9 bits each, give bytes 0x00 and 0x0B with 2 bits left.
  writer->accumulator |= (code & ((1u << bit_count) - 1)) << writer->bit_count;
  writer->bit_count += bit_count;
  while (writer->bit_count >= 8) {
    if (!gif_bytes_push(writer, static_cast<unsigned char>(writer->accumulator & 0xFF))) return false;
    writer->accumulator >>= 8;
    writer->bit_count -= 8;
  }
  return true;
}

bool gif_bits_flush(GifBitWriter* writer) {
  if (!writer) return false;
  if (writer->bit_count > 0) {
    if (!gif_bytes_push(writer, static_cast<unsigned char>(writer->accumulator & 0xFF))) return false;
  }
  writer->accumulator = 0;
  writer->bit_count = 0;
  return true;
}

void gif_bits_free(GifBitWriter* writer) {
  if (!writer) return;
  mem_free(writer->bytes);
  *writer = GifBitWriter{};
}

bool write_gif89a(const char* path, const unsigned char* rgba, int32_t width, int32_t height,
                  int32_t palette_mode, int32_t dither) {
  // The header and descriptor store each side in 16 bits.
  if (!path || !rgba || width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  PaletteColor palette[kPaletteTableEntries];
  unsigned char table[kPaletteTableBytes];
  unsigned char* indices = nullptr;
  bool transparent = false;
  if (!quantize_to_palette(rgba, width, height, palette_mode, dither, palette, table, &indices, &transparent,
                           nullptr))
    return false;
  // The code stream first: 18 bits per pixel plus the end code.
  GifBitWriter bits;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  bool ok = true;
  for (size_t p = 0; p < pixels && ok; ++p)
    ok = gif_bits_put(&bits, kGifClearCode, kGifCodeBits) && gif_bits_put(&bits, indices[p], kGifCodeBits);
  ok = ok && gif_bits_put(&bits, kGifEndCode, kGifCodeBits) && gif_bits_flush(&bits);
  mem_free(indices);
  if (!ok) {
    gif_bits_free(&bits);
    return false;
  }
  FILE* f = file_open_output(path);
  if (!f) {
    gif_bits_free(&bits);
    return false;
  }
  unsigned char header[13] = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, kGifScreenFlags, 0, 0};
  put_u16_le(header + 6, static_cast<uint32_t>(width));
  put_u16_le(header + 8, static_cast<uint32_t>(height));
  ok = fwrite_all(f, header, sizeof header) && fwrite_all(f, table, sizeof table) &&
       write_gif_body(f, bits, width, height, transparent);
  gif_bits_free(&bits);
  ok = ok && std::fflush(f) == 0 && !std::ferror(f);
  // Closed even after a failed write, so the handle is released on both outcomes.
  const bool closed = std::fclose(f) == 0;
  return ok && closed;
}
