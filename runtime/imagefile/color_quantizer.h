// The colour quantiser of the indexed-colour writers: 8-bit RGBA pixels to at most 256
// palette colours (fixed 3-3-2 levels or k-means), a 32 x 32 x 32 lookup table, and the
// nearest, ordered (Bayer 4 x 4) and Floyd-Steinberg mappers. Pixels with alpha 0 may take
// a reserved transparent slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/imageproc/palette_colors.h"

// Palette modes and dither modes.
inline constexpr int32_t kPaletteFixed332 = 0;
inline constexpr int32_t kPaletteOptimised = 1;
inline constexpr int32_t kDitherNone = 0;
inline constexpr int32_t kDitherOrdered = 1;
inline constexpr int32_t kDitherFloydSteinberg = 2;
// Entries of a palette table (3 bytes each) and the transparent slot.
inline constexpr int32_t kPaletteTableEntries = 256;
inline constexpr size_t kPaletteTableBytes = 768;
inline constexpr int32_t kTransparentIndex = 255;
// Cells of the lookup table: 32 levels per channel (the top 5 bits).
inline constexpr size_t kRgbLutBytes = 32768;

// The GIF mode word: absent or empty is the optimised palette with Floyd-Steinberg; false
// for an unknown word (Latin words in any ASCII case, Japanese words exactly).
bool parse_palette_mode(const char* word, int32_t* palette_mode, int32_t* dither);
// The dither word: Floyd-Steinberg 2, ordered 1, none 0; absent or empty is 2; false for an
// unknown word.
bool parse_dither_word(const char* word, int32_t* dither);

// Fills entries 0..count-1 of the fixed 3-3-2 palette (count at most 256).
void rgb332_palette(PaletteColor* palette, int32_t count);
// k-means palette of up to k colours over at most 4096 sampled pixels with alpha not 0;
// black alone when no pixel is sampled. The colour count, 0 on failure.
int32_t kmeans_palette(const unsigned char* rgba, int32_t width, int32_t height, int32_t k,
                       PaletteColor* palette, int32_t capacity);

// Nearest of the first count 3-byte entries in integer arithmetic (lowest index on ties);
// 0 when count <= 0.
int32_t palette_nearest_index_u8(const unsigned char* table, int32_t count, int32_t r, int32_t g,
                                 int32_t b);
// New tracked 32768-byte lookup table over the first count entries, or null.
unsigned char* build_rgb_lut32(const unsigned char* table, int32_t count);
// The table entry of the colour's cell when lut is given, else the nearest-entry search.
inline int32_t lookup_palette_index(const unsigned char* lut, const unsigned char* table, int32_t count,
                                    int32_t r, int32_t g, int32_t b) {
  if (lut) return lut[((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)];
  return palette_nearest_index_u8(table, count, r, g, b);
}

// The mappers: one index per pixel into indices (width x height bytes). With
// has_transparent, pixels of alpha 0 take transparent_index.
void map_nearest_indices(const unsigned char* rgba, int32_t width, int32_t height,
                         const unsigned char* table, const unsigned char* lut, int32_t count,
                         bool has_transparent, int32_t transparent_index, unsigned char* indices);
void dither_ordered_bayer4(const unsigned char* rgba, int32_t width, int32_t height,
                           const unsigned char* table, const unsigned char* lut, int32_t count,
                           bool has_transparent, int32_t transparent_index, unsigned char* indices);
// Single-precision error diffusion, rows left to right; the nearest mapping when its
// working image cannot be had.
void dither_floyd_steinberg(const unsigned char* rgba, int32_t width, int32_t height,
                            const unsigned char* table, const unsigned char* lut, int32_t count,
                            bool has_transparent, int32_t transparent_index, unsigned char* indices);

// Builds the palette (up to 256 colours; 255 and a black slot 255 when a pixel has alpha 0),
// the 768-byte table (entries past the count repeat entry 0) and a new tracked index image
// in *indices. has_transparent and transparent_index (255 or -1) may be null. False, with
// nothing allocated, on bad arguments or a failed palette.
bool quantize_to_palette(const unsigned char* rgba, int32_t width, int32_t height, int32_t palette_mode,
                         int32_t dither, PaletteColor* palette, unsigned char* table,
                         unsigned char** indices, bool* has_transparent, int32_t* transparent_index);
