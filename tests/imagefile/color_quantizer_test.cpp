// The colour quantiser: mode and dither words, the fixed palette, the k-means palette with
// transparent pixels skipped, the lookup table against a direct search, the three mappers
// and the transparent slot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/imagefile/color_quantizer.h"
#include "support/runtime_fixture.h"

namespace {

using Quantizer = orvtest::RuntimeTest;

// Builds RGBA bytes, opaque unless told otherwise. The size is computed in size_t, so w * h * 4 is
// not limited to the range of int.
std::vector<unsigned char> solid(int w, int h, unsigned char r, unsigned char g, unsigned char b,
                                 unsigned char a = 255) {
  std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < px.size(); i += 4) {
    px[i] = r;
    px[i + 1] = g;
    px[i + 2] = b;
    px[i + 3] = a;
  }
  return px;
}

TEST_F(Quantizer, PaletteModeWords) {
  // Mode 0 goes with the fixed 256 colours and mode 1 with the optimised ones; dither 0 is none, 1
  // ordered and 2 error diffusion. A null word gives mode 1 with dither 2.
  struct Case {
    const char* word;
    bool ok;
    int32_t mode;
    int32_t dither;
  } cases[] = {
      {nullptr, true, 1, 2},          {"", true, 1, 2},
      {"RGB332", true, 0, 0},         {"固定256色", true, 0, 0},
      {"rgb332_dither", true, 0, 1},  {"RGB332_ORDERED", true, 0, 1},
      {"固定256色ディザ", true, 0, 1}, {"固定256色ディザ階調", true, 0, 1},
      {"rgb332_fs", true, 0, 2},      {"Rgb332_Fs", true, 0, 2},
      {"固定256色誤差拡散", true, 0, 2}, {"固定256色誤差拡散法", true, 0, 2},
      {"opt256", true, 1, 0},         {"最適256色", true, 1, 0},
      {"OPT256_DITHER", true, 1, 1},  {"OPT256_ORDERED", true, 1, 1},
      {"最適256色ディザ", true, 1, 1}, {"最適256色ディザ階調", true, 1, 1},
      {"OPT256_FS", true, 1, 2},      {"最適256色誤差拡散", true, 1, 2},
      {"最適256色誤差拡散法", true, 1, 2},
      {"固定256色 ", false, 0, 0},    {"固定256", false, 0, 0},
      {"RGB333", false, 0, 0},        {"FS", false, 0, 0},
  };
  for (const Case& c : cases) {
    // -7 is not a valid result, so a parser that accepts a word without storing both values is
    // caught. For refused words the outputs are not checked.
    int32_t mode = -7, dither = -7;
    EXPECT_EQ(parse_palette_mode(c.word, &mode, &dither), c.ok) << (c.word ? c.word : "(null)");
    if (c.ok) {
      EXPECT_EQ(mode, c.mode) << c.word;
      EXPECT_EQ(dither, c.dither) << c.word;
    }
  }
}

TEST_F(Quantizer, DitherWords) {
  // Words must match whole, so FS2 is refused, and full-width letters do not count as their ASCII
  // forms.
  struct Case {
    const char* word;
    bool ok;
    int32_t dither;
  } cases[] = {{nullptr, true, 2},   {"", true, 2},         {"fs", true, 2},      {"FloydSteinberg", true, 2},
               {"誤差拡散", true, 2}, {"誤差拡散法", true, 2}, {"ordered", true, 1}, {"DITHER", true, 1},
               {"Bayer", true, 1},   {"ディザ", true, 1},     {"ディザ階調", true, 1}, {"none", true, 0},
               {"NEAREST", true, 0}, {"ディザなし", true, 0}, {"FS2", false, 0},    {"ＦＳ", false, 0}};
  for (const Case& c : cases) {
    int32_t dither = -7;
    EXPECT_EQ(parse_dither_word(c.word, &dither), c.ok) << (c.word ? c.word : "(null)");
    if (c.ok) {
      EXPECT_EQ(dither, c.dither) << c.word;
    }
  }
}

TEST_F(Quantizer, FixedPaletteLevels) {
  PaletteColor p[256];
  rgb332_palette(p, 256);
  // Eight levels are n * 255 / 7 rounded to the nearest whole number, for example 2 * 255 / 7 =
  // 72.86 to 73; the four blue levels are exact multiples of 85.
  const int rg[8] = {0, 36, 73, 109, 146, 182, 219, 255};
  const int b[4] = {0, 85, 170, 255};
  for (int i = 0; i < 256; ++i) {
    // The index holds red in its top three bits, green in the next three and blue in the last two.
    // Index 223 = 6 * 32 + 7 * 4 + 3 is therefore (219, 255, 255).
    EXPECT_EQ(p[i].r, rg[i / 32]) << i;
    EXPECT_EQ(p[i].g, rg[(i % 32) / 4]) << i;
    EXPECT_EQ(p[i].b, b[i % 4]) << i;
  }
}

TEST_F(Quantizer, KmeansSkipsTransparentPixelsAndSharesTheRounds) {
  // All transparent: no sample, one black colour.
  auto clear = solid(5, 4, 200, 100, 50, 0);
  PaletteColor p[256];
  // With no opaque pixel there is nothing to cluster, so one colour comes back although 255 were
  // asked for.
  EXPECT_EQ(kmeans_palette(clear.data(), 5, 4, 255, p, 255), 1);
  EXPECT_EQ(p[0].r + p[0].g + p[0].b, 0.0);

  // Without transparency the result is the shared rounds over every pixel.
  std::vector<unsigned char> px;
  std::vector<PaletteColor> samples;
  for (int i = 0; i < 60; ++i) {
    unsigned char c[4] = {static_cast<unsigned char>(i * 4), static_cast<unsigned char>(255 - i * 3),
                          static_cast<unsigned char>((i * 37) & 255), 255};
    px.insert(px.end(), c, c + 4);
    samples.push_back(PaletteColor{double(c[0]), double(c[1]), double(c[2])});
  }
  PaletteColor direct[8];
  ASSERT_EQ(kmeans_palette_from_samples(samples.data(), 60, 8, direct), 8);
  ASSERT_EQ(kmeans_palette(px.data(), 60, 1, 8, p, 8), 8);
  for (int k = 0; k < 8; ++k) {
    // Compared for exact equality of doubles, so both routes have to feed the same samples in the
    // same order through the same arithmetic.
    EXPECT_EQ(p[k].r, direct[k].r);
    EXPECT_EQ(p[k].g, direct[k].g);
    EXPECT_EQ(p[k].b, direct[k].b);
  }

  // A transparent pixel gives no sample: the centres come from the opaque ones only.
  px[3] = 0;
  // The first sample belongs to the pixel just made transparent; removing it keeps the direct run
  // in step, with 59 samples.
  samples.erase(samples.begin());
  ASSERT_EQ(kmeans_palette_from_samples(samples.data(), 59, 8, direct), 8);
  ASSERT_EQ(kmeans_palette(px.data(), 60, 1, 8, p, 8), 8);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(p[k].r, direct[k].r);
}

TEST_F(Quantizer, NearestAndLookupTable) {
  const unsigned char table[9] = {10, 10, 10, 30, 30, 30, 200, 0, 0};
  EXPECT_EQ(palette_nearest_index_u8(table, 3, 20, 20, 20), 0);  // equal distance: lower index
  // The squared distances are 121 + 100 + 100 = 321 to the first entry and 81 + 100 + 100 = 281 to
  // the second.
  EXPECT_EQ(palette_nearest_index_u8(table, 3, 21, 20, 20), 1);
  EXPECT_EQ(palette_nearest_index_u8(table, 0, 21, 20, 20), 0);
  unsigned char* lut = build_rgb_lut32(table, 3);
  ASSERT_NE(lut, nullptr);
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 7)
      for (int b = 0; b < 256; b += 11) {
        // The table keeps the top five bits of each channel, spread back over 0 to 255. A value of
        // 200 becomes 25 and then (25 * 255 + 15) / 31 = 206, so the lookup answers for 206, while
        // the call without a table searches for 200 itself.
        const int cr = ((r >> 3) * 255 + 15) / 31, cg = ((g >> 3) * 255 + 15) / 31, cb = ((b >> 3) * 255 + 15) / 31;
        ASSERT_EQ(lookup_palette_index(lut, table, 3, r, g, b), palette_nearest_index_u8(table, 3, cr, cg, cb));
        ASSERT_EQ(lookup_palette_index(nullptr, table, 3, r, g, b), palette_nearest_index_u8(table, 3, r, g, b));
      }
  mem_free(lut);
}

TEST_F(Quantizer, TransparentSlotAndFixedWhite) {
  PaletteColor p[256];
  unsigned char table[768];
  unsigned char* idx = nullptr;
  bool transparent = true;
  int32_t tindex = 0;
  auto white = solid(2, 1, 255, 255, 255);
  ASSERT_TRUE(quantize_to_palette(white.data(), 2, 1, 0, 0, p, table, &idx, &transparent, &tindex));
  EXPECT_FALSE(transparent);
  EXPECT_EQ(tindex, -1);
  // In the fixed palette white is the last entry, 255, whose bytes start at 255 * 3 = 765 in the
  // table.
  EXPECT_EQ(idx[0], 255);
  EXPECT_EQ(table[765], 255);
  // Each successful call hands over a new index buffer, which has to be freed before idx is
  // reused.
  mem_free(idx);

  white[7] = 0;  // the second pixel transparent
  ASSERT_TRUE(quantize_to_palette(white.data(), 2, 1, 0, 0, p, table, &idx, &transparent, &tindex));
  EXPECT_TRUE(transparent);
  EXPECT_EQ(tindex, 255);
  // A transparent pixel claims entry 255, the place of white, so opaque white must settle for one
  // of the other 255 colours.
  EXPECT_NE(idx[0], 255);
  EXPECT_EQ(idx[1], 255);
  EXPECT_EQ(table[765] + table[766] + table[767], 0);
  // The squared distance is 36^2 = 1296 against 85^2 = 7225 for (255, 255, 170). Entry 251, (255,
  // 219, 255), is equally near, and the lower index wins.
  EXPECT_EQ(idx[0], 223);  // (219, 255, 255): nearer than (255, 255, 170), first of its tie
  mem_free(idx);

  // Alpha 1 is opaque; a single colour repeats through the whole table.
  auto faint = solid(1, 1, 12, 34, 56, 1);
  ASSERT_TRUE(quantize_to_palette(faint.data(), 1, 1, 1, 2, p, table, &idx, &transparent, nullptr));
  EXPECT_FALSE(transparent);
  EXPECT_EQ(idx[0], 0);
  // The three bytes are 12, 34 and 56, the colour of the single pixel.
  for (int j = 0; j < 256; ++j) ASSERT_EQ(std::memcmp(table + j * 3, "\x0c\x22\x38", 3), 0) << j;
  mem_free(idx);

  EXPECT_FALSE(quantize_to_palette(nullptr, 1, 1, 1, 2, p, table, &idx, nullptr, nullptr));
  EXPECT_FALSE(quantize_to_palette(faint.data(), 0, 1, 1, 2, p, table, &idx, nullptr, nullptr));
}

TEST_F(Quantizer, MappersOnTwoColours) {
  const unsigned char table[6] = {0, 0, 0, 255, 255, 255};
  const int w = 64, h = 64;
  auto grey = solid(w, h, 128, 128, 128);
  std::vector<unsigned char> out(w * h);
  unsigned char* lut = build_rgb_lut32(table, 2);

  // Nearest: every mid grey goes one way.
  map_nearest_indices(grey.data(), w, h, table, lut, 2, false, 255, out.data());
  // 128 is looked up as (16 * 255 + 15) / 31 = 132, which is 123 away from white and 132 from
  // black.
  for (unsigned char i : out) ASSERT_EQ(i, 1);

  // Floyd-Steinberg keeps the mean: about half of the pixels white.
  dither_floyd_steinberg(grey.data(), w, h, table, lut, 2, false, 255, out.data());
  int white = 0;
  for (unsigned char i : out) white += i;
  EXPECT_NEAR(white / double(w * h), 128 / 255.0, 0.02);

  // Ordered: with two colours the threshold spreads over the matrix, so 8 of 16 cells flip
  // at mid grey, in the Bayer pattern.
  dither_ordered_bayer4(grey.data(), w, h, table, lut, 2, false, 255, out.data());
  white = 0;
  for (unsigned char i : out) white += i;
  // The count is exact because 64 x 64 holds 256 whole 4 x 4 tiles, each with 8 white cells.
  EXPECT_EQ(white, w * h / 2);
  EXPECT_EQ(out[0], 0);      // matrix 0: lowest offset, darkest
  EXPECT_EQ(out[w + 2], 1);  // matrix 14

  // Transparent pixels take the slot in every mapper and pass no error on.
  grey[3] = 0;
  // The three mappers share one signature, so they can be run in turn through a pointer.
  for (auto mapper : {map_nearest_indices, dither_ordered_bayer4, dither_floyd_steinberg}) {
    mapper(grey.data(), w, h, table, lut, 2, true, 255, out.data());
    // The slot number is written as it is, although the table has just two colours, so it need not
    // be a valid index into it.
    EXPECT_EQ(out[0], 255);
  }
  mem_free(lut);
}

}  // namespace
