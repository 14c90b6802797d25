// The GIF writer SAVEIMAGE uses for ".gif" paths in its function form: one GIF89a image
// with a 256-entry global table from the colour quantiser. Its LZW stream sends a clear
// code before every index, so codes stay 9 bits wide (18 bits per pixel, no compression).
#pragma once

#include <cstddef>
#include <cstdint>

// LZW codes of the image data.
inline constexpr uint32_t kGifClearCode = 256;
inline constexpr uint32_t kGifEndCode = 257;
inline constexpr int kGifCodeBits = 9;
inline constexpr size_t kGifSubBlockBytes = 255;
inline constexpr size_t kGifBitsFirstCapacity = 1024;

// Codes packed least-significant bit first into a growable tracked buffer.
struct GifBitWriter {
  unsigned char* bytes = nullptr;
  size_t length = 0;
  size_t capacity = 0;
  uint32_t accumulator = 0;
  int bit_count = 0;
};

bool gif_bytes_push(GifBitWriter* writer, unsigned char byte);
bool gif_bits_put(GifBitWriter* writer, uint32_t code, int bit_count);
// Writes the partial last byte, if any.
bool gif_bits_flush(GifBitWriter* writer);
void gif_bits_free(GifBitWriter* writer);

// Writes the 8-bit RGBA rows (top to bottom) as a GIF89a file; pixels of alpha 0 become the
// transparent index 255 (with a graphic control extension). palette_mode and dither as
// parse_palette_mode gives them. True only when every byte and the close succeeded.
bool write_gif89a(const char* path, const unsigned char* rgba, int32_t width, int32_t height,
                  int32_t palette_mode, int32_t dither);
