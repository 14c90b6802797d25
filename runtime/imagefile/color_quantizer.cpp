// The colour quantiser: palette choice, the 32 KiB lookup table and the three mappers.
// Every mapper reads the table once per pixel and allocates nothing per pixel.
#include "runtime/imagefile/color_quantizer.h"

#include <cmath>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"

namespace {

// Turns an RGBA picture into a table of RGB bytes and one palette index per pixel. The word
// parsers translate user words into a palette mode and a dither kind, which quantize_to_palette
// takes as its plan. It looks for transparent pixels, obtains a fixed or k-means palette, rounds
// it into the byte table, builds the lookup table from those bytes and runs one mapper. That order
// matters, since the lookup table must describe the final bytes and the usable entry count.
// Nothing is kept between calls; the index buffer passes to the caller.
struct ModeWord {
  const char* word;
  bool latin;  // compared in any ASCII case
  int32_t palette_mode;
  int32_t dither;
};

// One word settles both choices, palette and dither, so each combination needs its own row.
constexpr ModeWord kPaletteWords[] = {
    {"RGB332", true, kPaletteFixed332, kDitherNone},
    {"固定256色", false, kPaletteFixed332, kDitherNone},
    {"RGB332_DITHER", true, kPaletteFixed332, kDitherOrdered},
    {"RGB332_ORDERED", true, kPaletteFixed332, kDitherOrdered},
    {"固定256色ディザ", false, kPaletteFixed332, kDitherOrdered},
    {"固定256色ディザ階調", false, kPaletteFixed332, kDitherOrdered},
    {"RGB332_FS", true, kPaletteFixed332, kDitherFloydSteinberg},
    {"固定256色誤差拡散", false, kPaletteFixed332, kDitherFloydSteinberg},
    {"固定256色誤差拡散法", false, kPaletteFixed332, kDitherFloydSteinberg},
    {"OPT256", true, kPaletteOptimised, kDitherNone},
    {"最適256色", false, kPaletteOptimised, kDitherNone},
    {"OPT256_DITHER", true, kPaletteOptimised, kDitherOrdered},
    {"OPT256_ORDERED", true, kPaletteOptimised, kDitherOrdered},
    {"最適256色ディザ", false, kPaletteOptimised, kDitherOrdered},
    {"最適256色ディザ階調", false, kPaletteOptimised, kDitherOrdered},
    {"OPT256_FS", true, kPaletteOptimised, kDitherFloydSteinberg},
    {"最適256色誤差拡散", false, kPaletteOptimised, kDitherFloydSteinberg},
    {"最適256色誤差拡散法", false, kPaletteOptimised, kDitherFloydSteinberg},
};

// Rows for the dither choice alone; their palette_mode is a filler 0 that parse_dither_word does
// not read.
constexpr ModeWord kDitherWords[] = {
    {"FS", true, 0, kDitherFloydSteinberg},
    {"FLOYDSTEINBERG", true, 0, kDitherFloydSteinberg},
    {"誤差拡散", false, 0, kDitherFloydSteinberg},
    {"誤差拡散法", false, 0, kDitherFloydSteinberg},
    {"ORDERED", true, 0, kDitherOrdered},
    {"DITHER", true, 0, kDitherOrdered},
    {"BAYER", true, 0, kDitherOrdered},
    {"ディザ", false, 0, kDitherOrdered},
    {"ディザ階調", false, 0, kDitherOrdered},
    {"NONE", true, 0, kDitherNone},
    {"NEAREST", true, 0, kDitherNone},
    {"ディザなし", false, 0, kDitherNone},
};

// The array size is deduced, so rows can be added to either table without touching a count. Latin
// words match in any case and the others byte for byte; null means no row matched.
template <size_t N>
const ModeWord* find_word(const ModeWord (&table)[N], const char* word) {
  for (const ModeWord& row : table) {
    if (row.latin ? text_ascii_equal_nocase(word, row.word) : std::strcmp(word, row.word) == 0) return &row;
  }
  return nullptr;
}

inline int32_t clamp_u8(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// Only alpha 0 counts as transparent; a pixel with alpha 1 is mapped by its colour like an opaque
// one. When has_transparent is false, alpha is ignored.
inline bool is_transparent(const unsigned char* px, bool has_transparent) {
  return has_transparent && px[3] == 0;
}

}  // namespace

// With no word given the result is the optimised palette with error diffusion. An unknown word
// returns false before either output is written, so the caller's values survive. Either pointer
// may be null.
bool parse_palette_mode(const char* word, int32_t* palette_mode, int32_t* dither) {
  int32_t mode = kPaletteOptimised;
  int32_t d = kDitherFloydSteinberg;
  if (text_given(word)) {
    const ModeWord* row = find_word(kPaletteWords, word);
    if (!row) return false;
    mode = row->palette_mode;
    d = row->dither;
  }
  if (palette_mode) *palette_mode = mode;
  if (dither) *dither = d;
  return true;
}

// Same contract as parse_palette_mode: no word means Floyd-Steinberg, and an unknown word returns
// false with *dither untouched.
bool parse_dither_word(const char* word, int32_t* dither) {
  int32_t d = kDitherFloydSteinberg;
  if (text_given(word)) {
    const ModeWord* row = find_word(kDitherWords, word);
    if (!row) return false;
    d = row->dither;
  }
  if (dither) *dither = d;
  return true;
}

// The index itself holds the colour as three bits of red, three of green and two of blue. The + 3
// and + 1 make the integer divisions round to nearest. Index 100 splits into 3, 1 and 0, giving r
// = 768 / 7 = 109, g = 258 / 7 = 36 and b = 0. A smaller count writes just the first entries.
void rgb332_palette(PaletteColor* palette, int32_t count) {
  if (!palette) return;
  if (count > kPaletteTableEntries) count = kPaletteTableEntries;
  for (int32_t i = 0; i < count; ++i) {
    palette[i].r = ((i / 32) * 255 + 3) / 7;
    palette[i].g = (((i % 32) / 4) * 255 + 3) / 7;
    palette[i].b = ((i % 4) * 255 + 1) / 3;
  }
}

// Gathers a sample of the opaque pixels and leaves the clustering to kmeans_palette_from_samples.
// Returns the number of palette entries, or 0 for unusable arguments, which quantize_to_palette
// treats as failure.
int32_t kmeans_palette(const unsigned char* rgba, int32_t width, int32_t height, int32_t k,
                       PaletteColor* palette, int32_t capacity) {
  if (!rgba || !palette || width <= 0 || height <= 0 || k <= 0 || capacity <= 0) return 0;
  if (k > capacity) k = capacity;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  const int32_t wanted = color_sample_count(pixels, k);
  // Rounded up so the stride spans the whole picture instead of stopping early: 10 pixels with 4
  // wanted give step 3 and positions 0, 3, 6 and 9.
  const int64_t step = wanted < pixels ? (pixels + wanted - 1) / wanted : 1;
  rt::vector<PaletteColor> samples;
  samples.reserve(static_cast<size_t>(wanted));
  // Transparent pixels are skipped, not replaced: the walk goes on until enough samples.
  for (int64_t p = 0; p < pixels && static_cast<int32_t>(samples.size()) < wanted; p += step) {
    const unsigned char* px = rgba + p * 4;
    if (px[3] == 0) continue;
    samples.push_back(PaletteColor{static_cast<double>(px[0]), static_cast<double>(px[1]),
                                   static_cast<double>(px[2])});
  }
  // No opaque pixel was sampled. One black entry keeps the count at 1, so later steps still have a
  // table to search.
  if (samples.empty()) {
    palette[0] = PaletteColor{0.0, 0.0, 0.0};
    return 1;
  }
  return kmeans_palette_from_samples(samples.data(), static_cast<int32_t>(samples.size()), k, palette);
}

// Compares squared distances, which order the same as true ones and stay in integers; for channels
// in 0..255 the largest is 3 * 255 * 255 = 195075. The strict comparison gives ties to the lowest
// index. An empty table also returns 0, so the result alone does not tell the two cases apart.
int32_t palette_nearest_index_u8(const unsigned char* table, int32_t count, int32_t r, int32_t g,
                                 int32_t b) {
  if (!table || count <= 0) return 0;
  int32_t best = 0;
  int32_t best_distance = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t dr = r - table[i * 3];
    const int32_t dg = g - table[i * 3 + 1];
    const int32_t db = b - table[i * 3 + 2];
    const int32_t distance = dr * dr + dg * dg + db * db;
    if (i == 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

// Runs the full nearest search once for each of the 32 x 32 x 32 coarse colours, so mappers can
// read the answer instead of searching per pixel. Returns null without a table; otherwise the
// caller releases the result with mem_free.
unsigned char* build_rgb_lut32(const unsigned char* table, int32_t count) {
  if (!table || count <= 0) return nullptr;
  auto* lut = static_cast<unsigned char*>(mem_alloc(kRgbLutBytes));
  for (int32_t i = 0; i < 32; ++i) {
    // Spreads the 32 levels over 0..255 with rounding, so both ends are reached: 0 gives 0, 16
    // gives 4095 / 31 = 132 and 31 gives 255.
    const int32_t r = (i * 255 + 15) / 31;
    for (int32_t j = 0; j < 32; ++j) {
      const int32_t g = (j * 255 + 15) / 31;
      for (int32_t l = 0; l < 32; ++l) {
        const int32_t b = (l * 255 + 15) / 31;
        // Five bits per channel, red highest: levels (1, 2, 3) land at 1024 + 64 + 3 = 1091.
        // Readers of the table must pack the channels in this same order.
        lut[(i << 10) | (j << 5) | l] = static_cast<unsigned char>(palette_nearest_index_u8(table, count, r, g, b));
      }
    }
  }
  return lut;
}

// Maps each pixel on its own, with no influence from its neighbours. Transparent pixels take
// transparent_index without any colour lookup.
void map_nearest_indices(const unsigned char* rgba, int32_t width, int32_t height,
                         const unsigned char* table, const unsigned char* lut, int32_t count,
                         bool has_transparent, int32_t transparent_index, unsigned char* indices) {
  if (!rgba || !indices || width <= 0 || height <= 0) return;
  const int64_t pixels = static_cast<int64_t>(width) * height;
  for (int64_t p = 0; p < pixels; ++p) {
    const unsigned char* px = rgba + p * 4;
    indices[p] = static_cast<unsigned char>(is_transparent(px, has_transparent)
                                                ? transparent_index
                                                : lookup_palette_index(lut, table, count, px[0], px[1], px[2]));
  }
}

void dither_ordered_bayer4(const unsigned char* rgba, int32_t width, int32_t height,
                           const unsigned char* table, const unsigned char* lut, int32_t count,
                           bool has_transparent, int32_t transparent_index, unsigned char* indices) {
  if (!rgba || !indices || width <= 0 || height <= 0) return;
  // The spread follows the palette size: 3 entries give 255 / 4 = 63.75. The inner choice keeps
  // the divisor at least 2, so a palette of one entry does not divide by zero.
  const double spread = 255.0 / (2.0 * (count - 1 > 1 ? count - 1 : 1));
  double offsets[4][4];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) offsets[y][x] = ((kBayer4x4[y][x] + 0.5) * 0.0625 - 0.5) * spread;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const int64_t p = static_cast<int64_t>(y) * width + x;
      const unsigned char* px = rgba + p * 4;
      if (is_transparent(px, has_transparent)) {
        indices[p] = static_cast<unsigned char>(transparent_index);
        continue;
      }
      // The 4 x 4 pattern repeats by pixel position, and the three channels share one offset.
      const double t = offsets[y & 3][x & 3];
      int32_t c[3];
      for (int k = 0; k < 3; ++k) c[k] = clamp_u8(static_cast<int32_t>(std::floor(px[k] + t + 0.5)));
      indices[p] = static_cast<unsigned char>(lookup_palette_index(lut, table, count, c[0], c[1], c[2]));
    }
  }
}

// Visits pixels left to right and top to bottom, passing each rounding error on to pixels not yet
// visited. That order is essential: a pixel must have received its shares before its index is
// chosen. Unlike the nearest mapper it reads table directly for the chosen colour, so table must
// be valid.
void dither_floyd_steinberg(const unsigned char* rgba, int32_t width, int32_t height,
                            const unsigned char* table, const unsigned char* lut, int32_t count,
                            bool has_transparent, int32_t transparent_index, unsigned char* indices) {
  if (!rgba || !indices || width <= 0 || height <= 0) return;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  // A float copy of the colours, 12 bytes per pixel, because the shares are fractional, may push a
  // value outside 0..255, and the source is read-only.
  auto* work = static_cast<float*>(mem_alloc(pixels * 3 * sizeof(float)));
  for (size_t p = 0; p < pixels; ++p)
    for (int k = 0; k < 3; ++k) work[p * 3 + k] = static_cast<float>(rgba[p * 4 + k]);
  for (int32_t y = 0; y < height; ++y) {
    const bool next_row = y + 1 < height;
    for (int32_t x = 0; x < width; ++x) {
      const size_t p = static_cast<size_t>(y) * width + x;
      // A transparent pixel spreads no error, and whatever its neighbours sent to it ends here.
      if (is_transparent(rgba + p * 4, has_transparent)) {
        indices[p] = static_cast<unsigned char>(transparent_index);
        continue;
      }
      float* v = work + p * 3;
      int32_t c[3];
      // Only the lookup colour is clamped; v keeps the unclamped value for the error below.
      for (int k = 0; k < 3; ++k) c[k] = clamp_u8(static_cast<int32_t>(std::floor(v[k] + 0.5f)));
      const int32_t index = lookup_palette_index(lut, table, count, c[0], c[1], c[2]);
      indices[p] = static_cast<unsigned char>(index);
      const unsigned char* chosen = table + static_cast<size_t>(index) * 3;
      for (int k = 0; k < 3; ++k) {
        // The shares 7, 3, 5 and 1 sixteenths add up to the whole error. A wanted 100 mapped to 84
        // leaves 16, so the right neighbour gets 7, below left 3, below 5 and below right 1. At
        // the picture's edges, shares that would fall outside are dropped.
        const float e = v[k] - static_cast<float>(chosen[k]);
        if (x + 1 < width) v[3 + k] += e * (7.0f / 16.0f);
        if (next_row) {
          float* below = v + static_cast<size_t>(width) * 3;
          if (x > 0) below[k - 3] += e * (3.0f / 16.0f);
          below[k] += e * (5.0f / 16.0f);
          if (x + 1 < width) below[k + 3] += e * (1.0f / 16.0f);
        }
      }
    }
  }
  mem_free(work);
}

// On success the caller owns *indices, which comes from mem_alloc, and table holds three bytes for
// each of the kPaletteTableEntries slots. The has_transparent and transparent_index pointers may
// be null; the other pointers are required.
bool quantize_to_palette(const unsigned char* rgba, int32_t width, int32_t height, int32_t palette_mode,
                         int32_t dither, PaletteColor* palette, unsigned char* table,
                         unsigned char** indices, bool* has_transparent, int32_t* transparent_index) {
  // Outputs are reset before the checks, so a false return leaves a null index buffer, no
  // transparency and index -1.
  if (indices) *indices = nullptr;
  if (has_transparent) *has_transparent = false;
  if (transparent_index) *transparent_index = -1;
  if (!rgba || !palette || !table || !indices || width <= 0 || height <= 0) return false;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  bool transparent = false;
  for (size_t p = 0; p < pixels && !transparent; ++p) transparent = rgba[p * 4 + 3] == 0;
  // One alpha-0 pixel is enough to reserve an entry, leaving one fewer for real colours.
  int32_t count = transparent ? kPaletteTableEntries - 1 : kPaletteTableEntries;
  if (palette_mode == kPaletteOptimised) {
    // k-means may return fewer entries than asked for; count is narrowed to that number and the
    // later steps search only those.
    count = kmeans_palette(rgba, width, height, count, palette, count);
    if (count < 1) return false;
  } else {
    rgb332_palette(palette, count);
  }
  for (int32_t j = 0; j < kPaletteTableEntries; ++j) {
    // Slots past count repeat entry 0, so no byte of the table stays unset. They are not offered
    // to the nearest search, which stops at count.
    const PaletteColor& c = palette[j < count ? j : 0];
    const double channels[3] = {c.r, c.g, c.b};
    for (int k = 0; k < 3; ++k) {
      double v = std::floor(channels[k] + 0.5);
      // Written as a negated test so that NaN also becomes 0; converting NaN to a byte would be
      // undefined.
      if (!(v >= 0)) v = 0;
      if (v > 255) v = 255;
      table[j * 3 + k] = static_cast<unsigned char>(v);
    }
  }
  // Must follow the loop above, which writes every slot and would overwrite these zeros.
  if (transparent) std::memset(table + kTransparentIndex * 3, 0, 3);
  unsigned char* lut = build_rgb_lut32(table, count);
  auto* out = static_cast<unsigned char*>(mem_alloc(pixels));
  switch (dither) {
    case kDitherFloydSteinberg:
      dither_floyd_steinberg(rgba, width, height, table, lut, count, transparent, kTransparentIndex, out);
      break;
    case kDitherOrdered:
      dither_ordered_bayer4(rgba, width, height, table, lut, count, transparent, kTransparentIndex, out);
      break;
    // Any dither value other than the two named ones means plain nearest mapping.
    default:
      map_nearest_indices(rgba, width, height, table, lut, count, transparent, kTransparentIndex, out);
      break;
  }
  mem_free(lut);
  *indices = out;
  if (has_transparent) *has_transparent = transparent;
  if (transparent_index) *transparent_index = transparent ? kTransparentIndex : -1;
  return true;
}
