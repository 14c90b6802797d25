// The runtime's own encoders for the simple raster formats (PNG with stored deflate
// blocks, 32-bit BMP and TGA, RGB TIFF raw and LZW, JPEG through stb_image_write) and the
// checksums and byte-order writers the image writers share. Each writer takes 8-bit RGBA
// bytes (rows top to bottom; the 16-bit PNG takes big-endian 16-bit samples), writes the
// whole file by its UTF-8 path and answers true only when every byte and the close
// succeeded. A failed writer may leave a partial file: callers write to a temporary sibling
// from file_create_temp_sibling, which the writers open through file_open_output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

// TGA and JPEG carry 16-bit sizes.
constexpr int32_t kTgaMaxSide = 65535;
// Longest stored deflate block.
constexpr size_t kStoredBlockMax = 65535;
// TIFF LZW: string table slots, last code, first free code.
constexpr int kLzwTableSlots = 8192;
constexpr int kLzwMaxCode = 4095;
constexpr int kLzwFirstCode = 258;

bool png_write_rgba(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
                    int32_t bytes_per_sample, int32_t resolution_x, int32_t resolution_y,
                    int32_t resolution_unit);
bool write_bmp32(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
// False before opening anything when width or height lies outside 1..65535.
bool write_tga32(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
bool write_tiff_lzw(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
bool write_tiff_raw(const char* path, const unsigned char* pixels, int32_t width, int32_t height);
// JPEG of R, G, B composited over white; quality 1..100. Every write of the encoder and the
// close are checked.
bool write_jpeg(const char* path, const unsigned char* pixels, int32_t width, int32_t height,
                int32_t quality);

// Standard reflected CRC-32, chainable (pass 0 to start, the previous result to continue).
uint32_t imgfile_crc32_update(uint32_t crc, const unsigned char* bytes, size_t length);
// Adler-32 of one buffer (1 for no bytes).
uint32_t adler32(const unsigned char* bytes, size_t length);
// One PNG chunk: length, type, data, CRC of type + data. True when the stream shows no error.
bool png_write_chunk(FILE* file, const char* type, const unsigned char* data, uint32_t length);
// The zlib stream of stored deflate blocks over data (header 78 01, blocks, Adler-32 BE).
// New tracked buffer; its size in *out_length.
unsigned char* zlib_store(const unsigned char* data, size_t length, size_t* out_length);
// TIFF LZW code stream of bytes (MSB-first codes, early change); new tracked buffer with
// its length, or null with *out_length 0.
unsigned char* lzw_encode_tiff(const unsigned char* bytes, size_t length, size_t* out_length);

void fwrite_u16_le(FILE* file, uint32_t value);
void fwrite_u32_le(FILE* file, uint32_t value);
void fwrite_u16_be(FILE* file, uint32_t value);
void fwrite_u32_be(FILE* file, uint32_t value);
void put_u16_le(unsigned char* out, uint32_t value);
void put_u32_le(unsigned char* out, uint32_t value);
// True when n is 0 or all n bytes were written.
bool fwrite_all(FILE* file, const void* bytes, size_t n);

// New tracked RGB buffer (alpha dropped / composited over white); null for a missing
// buffer or a non-positive size.
unsigned char* rgba_to_rgb(const unsigned char* pixels, int32_t width, int32_t height);
unsigned char* rgba_over_white_to_rgb(const unsigned char* pixels, int32_t width, int32_t height);
// The JPEG encoder's write callback: writes n bytes when file, bytes and n > 0 are given.
// context is a JpegSink (below); a short write marks the sink failed.
void jpeg_fwrite_callback(void* context, void* bytes, int n);

struct JpegSink {
  FILE* file;
  bool failed;
};
