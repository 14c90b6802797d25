// 8-bit truecolour PNG through libpng. libpng reports errors by longjmp: whatever the decode
// holds when libpng jumps (the picture block, the row table, libpng's own state) sits in one
// record whose address libpng keeps as its error pointer, so every store to it is in memory
// before any libpng call, and is freed from there.
#include "runtime/imagefile/png_decoder.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "runtime/core/memory.h"
#include "runtime/imagefile/stb_blocks.h"

namespace {

struct PngSource {
  const unsigned char* bytes;
  size_t length;
  size_t offset;
};

// What a decode holds, freed by release() on every way out.
struct PngDecode {
  png_structp png = nullptr;
  png_infop info = nullptr;
  unsigned char* pixels = nullptr;  // the picture, a decoder block
  png_bytep* rows = nullptr;
};

void release(PngDecode* d, bool keep_pixels) {
  if (d->png) png_destroy_read_struct(&d->png, d->info ? &d->info : nullptr, nullptr);
  d->png = nullptr;
  d->info = nullptr;
  if (d->rows) mem_free(d->rows);
  d->rows = nullptr;
  if (d->pixels && !keep_pixels) mem_free(stb_tracked_block(d->pixels));
  d->pixels = nullptr;
}

void read_from_memory(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count > source->length - source->offset) png_error(png, "read past the end");
  std::memcpy(out, source->bytes + source->offset, count);
  source->offset += count;
}

// Every libpng complaint, warnings included, sends the picture back to the general decoder:
// a picture libpng only warns about is one the two might read differently.
[[noreturn]] void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void on_warning(png_structp png, png_const_charp) { png_longjmp(png, 1); }

png_voidp tracked_alloc(png_structp, png_alloc_size_t size) { return mem_alloc(size); }
void tracked_free(png_structp, png_voidp block) { mem_free(block); }

uint32_t read_u32_be(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

}  // namespace

bool png_fast_path_applies(const unsigned char* bytes, size_t length) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (length < 33 || std::memcmp(bytes, kSignature, 8) != 0) return false;
  if (read_u32_be(bytes + 8) != 13 || std::memcmp(bytes + 12, "IHDR", 4) != 0) return false;
  const unsigned char depth = bytes[24];
  const unsigned char colour = bytes[25];
  return depth == 8 && (colour == 2 || colour == 6);
}

bool png_decode_rgba8(const unsigned char* bytes, size_t length, void** pixels, int32_t* width, int32_t* height) {
  if (!png_fast_path_applies(bytes, length)) return false;
  PngSource source{bytes, length, 0};
  PngDecode d;
  d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &d, on_error, on_warning, nullptr, tracked_alloc,
                                   tracked_free);
  if (!d.png) return false;
  d.info = png_create_info_struct(d.png);
  if (!d.info) {
    release(&d, false);
    return false;
  }
  PngDecode* volatile held = &d;
  if (setjmp(png_jmpbuf(d.png))) {
    release(held, false);
    return false;
  }
  // Faults libpng would only note (extra image data, a damaged ancillary chunk) stop the
  // decode here, as everything else does.
  png_set_benign_errors(d.png, 0);
  png_set_read_fn(d.png, &source, read_from_memory);
  png_read_info(d.png, d.info);
  png_uint_32 w = 0, h = 0;
  int depth = 0, colour = 0, interlace = 0;
  png_get_IHDR(d.png, d.info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
  if (depth != 8 || (colour != PNG_COLOR_TYPE_RGB && colour != PNG_COLOR_TYPE_RGBA) ||
      png_get_valid(d.png, d.info, PNG_INFO_tRNS) || w == 0 || h == 0 || w > INT32_MAX || h > INT32_MAX) {
    release(&d, false);
    return false;
  }
  if (colour == PNG_COLOR_TYPE_RGB) png_set_filler(d.png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(d.png);
  png_read_update_info(d.png, d.info);
  const size_t stride = static_cast<size_t>(w) * 4;
  if (png_get_rowbytes(d.png, d.info) != stride) {
    release(&d, false);
    return false;
  }
  d.pixels = static_cast<unsigned char*>(stb_block_alloc(stride * h));
  d.rows = static_cast<png_bytep*>(mem_alloc(sizeof(png_bytep) * h));
  for (png_uint_32 y = 0; y < h; ++y) d.rows[y] = d.pixels + stride * y;
  png_read_image(d.png, d.rows);
  // With the info record libpng checks the chunks after the image data as well (a tRNS,
  // a PLTE or an IHDR there, an unknown critical chunk) instead of only skipping them, so
  // a file the general decoder refuses is not accepted here. Same single pass over the tail.
  png_read_end(d.png, d.info);
  *pixels = d.pixels;
  *width = static_cast<int32_t>(w);
  *height = static_cast<int32_t>(h);
  release(&d, true);
  return true;
}
