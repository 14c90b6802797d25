// Compositing: the blend rule, the clip test, DRAW("PASTE") and DRAW("IMAGE") (checked
// against ImageMagick's over operator), DRAW("COPY") and DRAW("PGET").
#include "runtime/draw/composite.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"
#include "draw/draw_testing.h"

namespace {

using drawtest::pixel;
using drawtest::Rgba;
using drawtest::screen;
using drawtest::screen_filled;
using CompositeTest = orvtest::RuntimeTest;
using CompositeDeathTest = orvtest::RuntimeTest;

// The 1e-9 tolerance absorbs the rounding of the blend's division while still catching a wrong
// rule. The values are compared as doubles with no clamping, so results such as 300 or -20 can be
// expected. A NaN in either pixel fails, because EXPECT_NEAR cannot hold for it.
void expect_rgba(Rgba got, Rgba want, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, 1e-9) << what;
  EXPECT_NEAR(got.g, want.g, 1e-9) << what;
  EXPECT_NEAR(got.b, want.b, 1e-9) << what;
  EXPECT_NEAR(got.a, want.a, 1e-9) << what;
}

// Each row gives a target pixel, a paint, a mode, an opacity and the result. For half red over
// blue the weight is 128/255, so red becomes 255 * 128/255 = 128 and blue keeps the remaining 127.
// Over a transparent target the old colour 9 has no weight: the paint colour comes through whole
// and alpha is 100 * 0.5 = 50.
TEST_F(CompositeTest, BlendRuleCases) {
  struct Case {
    const char* what;
    Rgba dst, src;
    int32_t mode;
    double opacity;
    Rgba want;
  } cases[] = {
      {"opaque over opaque", {0, 0, 255, 255}, {255, 0, 0, 255}, kBlendReplace, 1, {255, 0, 0, 255}},
      {"half red over blue", {0, 0, 255, 255}, {255, 0, 0, 128}, kBlendReplace, 1, {128, 0, 127, 255}},
      {"over transparent", {9, 9, 9, 0}, {10, 20, 30, 100}, kBlendReplace, 0.5, {10, 20, 30, 50}},
      {"opacity 0 over opaque", {1, 2, 3, 255}, {200, 200, 200, 255}, kBlendReplace, 0, {1, 2, 3, 255}},
      {"opacity 0 over transparent", {7, 8, 9, 0}, {200, 200, 200, 255}, kBlendReplace, 0, {0, 0, 0, 0}},
      {"ADD is not clamped", {100, 0, 0, 255}, {200, 0, 0, 255}, kBlendAdd, 1, {300, 0, 0, 255}},
      {"SUB goes below 0", {10, 0, 0, 255}, {30, 0, 0, 255}, kBlendSub, 1, {-20, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    ArrayDesc* t = screen("t", 1, 1);
    drawtest::set_pixel(t, 0, 0, c.dst);
    // pix_blend_pixel has no mode or opacity argument; it takes both from the target's draw state,
    // so they must be set before the call.
    t->draw.blendMode = c.mode;
    t->draw.opacity = c.opacity;
    pix_blend_pixel(t, pix_cell(t, 0, 0), c.src.r, c.src.g, c.src.b, c.src.a);
    expect_rgba(pixel(t, 0, 0), c.want, c.what);
  }
}

TEST_F(CompositeTest, BlendNormalisesByTheTargetsValueMax) {
  // On a 0..1 target a paint alpha of 255 covers more than the whole pixel: w = 255, so
  // the colour overshoots (1 * 255 - 0.5 * 254) while alpha stays 1.
  ArrayDesc* t = screen("t", 1, 1, 1.0);
  drawtest::set_pixel(t, 0, 0, {0.5, 0, 0, 1});
  pix_blend_pixel(t, pix_cell(t, 0, 0), 1, 1, 1, 255);
  // Red starts at 0.5 and gives 255 - 127 = 128. Green and blue start at 0, so nothing is
  // subtracted and they reach 255.
  expect_rgba(pixel(t, 0, 0), {128, 255, 255, 1}, "0..1 target");
}

// The run form lays each pixel as the pixel rule does, bit for bit: opaque sources that
// replace the colour (its quick route) and every other kind, over finite, huge, infinite,
// NULL, -0 and subnormal values, on 0..255 and 0..1 targets.
TEST_F(CompositeTest, BlendValuesRunMatchesThePixelRuleBitForBit) {
  // tiny is the smallest positive subnormal double, so a route that flushes or rescales small
  // values shows up as a bit difference.
  const double huge = 1e300, tiny = 4.9e-324, inf = INFINITY, nan = NAN;
  const std::vector<std::array<double, 4>> unders = {
      {255, 255, 255, 255}, {12.5, 0.1, 200.25, 255}, {-0.0, 0.0, -0.0, 255}, {huge, 1, 2, 1e10},
      {3, 4, 5, 0},         {huge, 1, 2, 255},        {1, 2, 3, huge},
      {inf, 0, 0, 255},     {0, -inf, 0, 255},        {0, 0, 0, inf},
      {nan, 0, 0, 255},     {0, 0, 0, nan},           {tiny, tiny, tiny, tiny},
      {-7, 300, 1e-12, 17.75},
      // Either side of the bound within which an opaque source needs no division.
      {0x1p510, -0x1p510, 0x1p510, 0x1p510}, {0x1p511, 1, 2, 0x1p511}, {1, 2, 3, 0x1p520}};
  // op and opacity go to both forms as arguments, so the draw state of the target plays no part
  // here. A max of 0 selects the 0..255 range and 1.0 the 0..1 range.
  struct Source {
    const char* what;
    double r, g, b, a;
    int32_t op;
    double opacity, max;
  } sources[] = {
      {"opaque black", 0, 0, 0, 255, kBlendReplace, 1, 0},
      {"opaque colour", 10, 200, 255, 255, kBlendReplace, 1, 0},
      {"opaque, mode out of range", 1, 2, 3, 255, 9, 1, 0},
      {"opaque ADD", 10, 20, 30, 255, kBlendAdd, 1, 0},
      {"opaque XOR", 10, 20, 30, 255, kBlendXor, 1, 0},
      {"translucent", 10, 20, 30, 128, kBlendReplace, 1, 0},
      {"half opacity", 10, 20, 30, 255, kBlendReplace, 0.5, 0},
      {"0..1 target, alpha 1", 0.25, 0.5, 1, 1, kBlendReplace, 1, 1.0},
      {"0..1 target, alpha 255", 1, 1, 1, 255, kBlendReplace, 1, 1.0},
      {"-0 colour", -0.0, 5, 6, 255, kBlendReplace, 1, 0},
      {"NULL colour", nan, 5, 6, 255, kBlendReplace, 1, 0},
  };
  // Comparing the bytes tells -0 from 0, which == would treat as equal. NaNs are matched by kind
  // first, since their payload bits may differ between two routes that both mean NULL.
  auto same = [](double x, double y) {
    return (std::isnan(x) && std::isnan(y)) || std::memcmp(&x, &y, sizeof x) == 0;
  };
  for (const Source& s : sources) {
    ArrayDesc* t = screen("t", 1, 1, s.max);
    // The run form sees no array, so the target's value range has to be handed over in the source
    // description. Taking it from t keeps both forms on the same range.
    PixBlendSource source{s.r, s.g, s.b, s.a, s.op, s.opacity, pix_value_max(t)};
    std::vector<double> d, got(4 * unders.size());
    // The run form works on interleaved values, four doubles per pixel, so pixel p starts at index
    // 4 * p in both d and got.
    for (const auto& u : unders) d.insert(d.end(), u.begin(), u.end());
    pix_blend_values_run(source, d.data(), static_cast<int64_t>(unders.size()), got.data());
    for (size_t p = 0; p < unders.size(); ++p) {
      // The one-pixel array is rewritten for each under pixel, because the pixel form blends in
      // place and would otherwise start from the previous result.
      array_write_numbers(t, array_option_base(), 4, unders[p].data());
      pix_blend_pixel_with(t, pix_cell(t, 0, 0), s.r, s.g, s.b, s.a, s.op, s.opacity);
      double want[4];
      array_read_numbers(t, array_option_base(), 4, want);
      for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(same(got[4 * p + k], want[k]))
            << s.what << ", pixel " << p << ", channel " << k << ": " << got[4 * p + k]
            << " against " << want[k];
      }
    }
  }
}

TEST_F(CompositeTest, ClipAllows) {
  ArrayDesc* t = screen("t", 4, 4);
  // Without a target there is nothing to clip against, so even a far point is allowed.
  EXPECT_TRUE(draw_clip_allows(nullptr, 100, 100));
  EXPECT_TRUE(draw_clip_allows(t, 3, 3));
  // A 2 x 2 mask letting only (1, 0) through.
  uint8_t* mask = static_cast<uint8_t*>(mem_calloc(4, 1));
  // Mask cells are stored row by row, so with a width of 2 the index 1 is cell (1, 0).
  mask[1] = 1;
  t->draw.clipMask = mask;
  t->draw.clipMaskWidth = 2;
  t->draw.clipMaskHeight = 2;
  EXPECT_TRUE(draw_clip_allows(t, 0, 0));  // not active yet
  // A mask takes effect through this flag alone: (0, 0) was allowed just above with the same mask
  // in place and is refused from here on.
  t->draw.clipActive = 1;
  EXPECT_TRUE(draw_clip_allows(t, 1, 0));
  EXPECT_FALSE(draw_clip_allows(t, 0, 0));
  EXPECT_FALSE(draw_clip_allows(t, 3, 3));  // outside the smaller mask
  // A negative coordinate has to be refused by the bounds test, since using it as an index would
  // read before the mask.
  EXPECT_FALSE(draw_clip_allows(t, -1, 0));
}

// PASTE returns -1 when the placed rectangle overlaps the target and NULL when it lies wholly
// outside.
TEST_F(CompositeTest, PasteClipsAtTheEdges) {
  screen_filled("t", 10, 2, 0, 0, 0, 255);
  ArrayDesc* s = screen("s", 5, 1);
  for (int x = 0; x < 5; ++x) drawtest::set_pixel(s, x, 0, {10.0 + x, 0, 0, 255});
  // With an offset of -3 the source column x lands on x - 3, so columns 3 and 4 (red 13 and 14)
  // arrive at 0 and 1, and column 2 stays black. The 0.25 does not weaken the result: PASTE uses
  // the opacity stored in the target, not this argument.
  EXPECT_EQ(cmd_draw_paste("t", "s", -3, 0, 0.25, -1, nullptr), -1);
  ArrayDesc* t = array_find("t");
  EXPECT_EQ(pixel(t, 0, 0).r, 13);
  EXPECT_EQ(pixel(t, 1, 0).r, 14);
  EXPECT_EQ(pixel(t, 2, 0).r, 0);
  EXPECT_TRUE(rt_is_null(cmd_draw_paste("t", "s", 10, 0, 1, -1, nullptr)));
  EXPECT_TRUE(rt_is_null(cmd_draw_paste("t", "s", 0, 2, 1, -1, nullptr)));
  // Adding the source size to INT32_MAX does not fit in 32 bits, so the extreme offsets check that
  // the overlap test does not wrap round and find an overlap.
  EXPECT_TRUE(rt_is_null(cmd_draw_paste("t", "s", INT32_MAX, INT32_MAX, 1, -1, nullptr)));
  EXPECT_TRUE(rt_is_null(cmd_draw_paste("t", "s", INT32_MIN, 0, 1, -1, nullptr)));
  // One source pixel falls inside, at the last column and the last row, so this still counts as a
  // hit.
  EXPECT_EQ(cmd_draw_paste("t", "s", 9, 1, 1, -1, nullptr), -1);
  EXPECT_EQ(pixel(t, 9, 1).r, 10);
}

TEST_F(CompositeTest, PasteTakesTheTargetsOpacityAndMathPlacement) {
  ArrayDesc* t = screen_filled("t", 100, 100, 0, 0, 0, 255);
  screen_filled("s", 1, 1, 200, 0, 0, 255);
  cmd_draw_mode("t", "MATH");
  cmd_draw_origin("t", 50, 50);
  cmd_draw_opacity("t", 0.5);
  // The placement argument decides how the position is read. With "math" the point (0, 0) is the
  // origin, cell (50, 50). Red there is 200 * 0.5 = 100, from the target's opacity and not the 1.0
  // passed here.
  cmd_draw_paste("t", "s", 0, 0, 1.0, -1, "math");
  EXPECT_DOUBLE_EQ(pixel(t, 50, 50).r, 100);
  EXPECT_EQ(pixel(t, 0, 0).r, 0);
  // With no placement given the position counts from the top left cell, although the target itself
  // is in MATH mode.
  cmd_draw_paste("t", "s", 0, 0, 1.0, -1, nullptr);
  EXPECT_DOUBLE_EQ(pixel(t, 0, 0).r, 100);
}

TEST_F(CompositeTest, PasteOntoItselfReadsTheOldPixels) {
  ArrayDesc* t = screen("t", 4, 1);
  for (int x = 0; x < 4; ++x) drawtest::set_pixel(t, x, 0, {1.0 + x, 0, 0, 255});
  // Source and target share storage and overlap. Copying from left to right without a snapshot
  // would carry the first pixel along and leave 1, 1, 1, 1.
  cmd_draw_paste("t", "t", 1, 0, 1, -1, nullptr);
  const double want[4] = {1, 1, 2, 3};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(pixel(t, x, 0).r, want[x]) << x;
}

TEST_F(CompositeTest, ImageOpacityZeroClearsTransparentPixels) {
  ArrayDesc* t = screen("t", 2, 1);
  drawtest::set_pixel(t, 0, 0, {5, 6, 7, 255});
  drawtest::set_pixel(t, 1, 0, {5, 6, 7, 0});
  screen_filled("s", 2, 1, 200, 100, 50, 255);
  // Unlike PASTE, IMAGE takes the opacity from its argument. At 0 the blend still runs: an opaque
  // pixel keeps its value, while a transparent one ends with zero alpha and has its leftover
  // colour cleared to 0.
  cmd_draw_image("t", "s", 0, 0, 0.0, -1, nullptr);
  expect_rgba(pixel(t, 0, 0), {5, 6, 7, 255}, "opaque kept");
  expect_rgba(pixel(t, 1, 0), {0, 0, 0, 0}, "transparent cleared");
}

TEST_F(CompositeTest, SourceAndTargetPixelsBeyondTheStorageCountAsOutside) {
  ArrayDesc* t = screen_filled("t", 4, 1, 1, 1, 1, 255);
  screen_filled("s", 4, 1, 9, 9, 9, 255);
  // The target claims two rows but its storage holds one: the second row is outside.
  t->height = 2;
  // The result is still -1 because the overlap is judged by the claimed height, even though no
  // pixel can be stored there.
  EXPECT_EQ(cmd_draw_paste("t", "s", 0, 1, 1, -1, nullptr), -1);
  // 4 pixels of 4 channels make 16 slots, so the paste neither wrote past the storage nor enlarged
  // it.
  EXPECT_EQ(array_slot_count(t), 16);
  t->height = 1;
  EXPECT_EQ(pixel(t, 0, 0).r, 1);
}

TEST_F(CompositeDeathTest, PasteAndImageErrors) {
  screen("t", 2, 2);
  screen("s", 2, 2);
  cmd_dim("flat", 7);
  const std::string opacity =
      "DRAW(\"IMAGE\") failed: opacity must be between 0.0 and 1.0 / 【DRAW】IMAGE の不透明度は 0.0〜1.0 で指定してください。";
  // NULL is a NaN and fails both the below-0 and the above-1 comparison, so a range test written
  // that way would let it through. It has to be refused like the other two.
  for (double o : {1.2, -0.1, null()}) {
    EXPECT_EXIT(cmd_draw_image("t", "s", 0, 0, o, -1, nullptr), ::testing::ExitedWithCode(1),
                orvtest::exact(opacity)) << o;
  }
  EXPECT_EXIT(cmd_draw_paste("flat", "s", 0, 0, 1, -1, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW image/paste failed: destination must be a pixel array / 【DRAW】貼り付け先は SCREEN で初期化されたピクセル配列である必要があります。"));
  EXPECT_EXIT(cmd_draw_paste("t", "flat", 0, 0, 1, -1, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW image/paste failed: source must be a pixel array / 【DRAW】貼り付け元は SCREEN で初期化されたピクセル配列である必要があります。"));
  EXPECT_EXIT(cmd_draw_paste("t", "missing", 0, 0, 1, -1, nullptr), ::testing::ExitedWithCode(1),
              "Array not found");
  ArrayDesc* s = array_find("s");
  // The 2 x 2 source needs 16 values but now reports 4. A short source is an error, whereas
  // missing storage in the target merely counts as outside. The change comes last because the
  // checks above need a whole source.
  s->used_count = 4;
  s->upper_index = 3;
  EXPECT_EXIT(cmd_draw_paste("t", "s", 0, 0, 1, -1, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW image/paste failed: source pixel buffer too small / 【DRAW】貼り付け元ピクセル数が不足しています。"));
}

// Random 8-bit RGBA pictures: DRAW("IMAGE") in REPLACE at opacity 1 against ImageMagick's
// over operator, within one unit per channel.
TEST_F(CompositeTest, ImageAgreesWithImageMagickOver) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  orvtest::ScopedWorkDir dir;
  const int w = 23, h = 17;
  // The fixed seed gives the same pictures on each run, so a failing coordinate can be looked at
  // again.
  std::mt19937 rng(2112);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string dst_raw, src_raw;
  ArrayDesc* t = screen("t", w, h);
  ArrayDesc* s = screen("s", w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgba d{double(byte(rng)), double(byte(rng)), double(byte(rng)), double(byte(rng))};
      Rgba c{double(byte(rng)), double(byte(rng)), double(byte(rng)), double(byte(rng))};
      // Purely random alphas would seldom hit the ends of the range. These diagonals guarantee
      // fully transparent sources and fully opaque targets, and where x + y is a multiple of 35
      // both at once.
      if ((x + y) % 7 == 0) c.a = 0;
      if ((x + y) % 5 == 0) d.a = 255;
      drawtest::set_pixel(t, x, y, d);
      drawtest::set_pixel(s, x, y, c);
      for (double v : {d.r, d.g, d.b, d.a}) dst_raw += static_cast<char>(static_cast<unsigned char>(v));
      for (double v : {c.r, c.g, c.b, c.a}) src_raw += static_cast<char>(static_cast<unsigned char>(v));
    }
  }
  orvtest::write_file("dst.rgba", dst_raw);
  orvtest::write_file("src.rgba", src_raw);
  std::string size = std::to_string(w) + "x" + std::to_string(h);
  // Raw RGBA files have no header, so size and depth are given before each input. The first
  // picture is the one underneath and the second is laid over it, matching t and s.
  ASSERT_EQ(orvtest::run_command("convert -size " + size + " -depth 8 rgba:dst.rgba -size " + size +
                                 " -depth 8 rgba:src.rgba -compose over -composite -depth 8 rgba:out.rgba"),
            0);
  std::string out = orvtest::read_file("out.rgba");
  ASSERT_EQ(out.size(), static_cast<size_t>(w * h * 4));
  cmd_draw_image("t", "s", 0, 0, 1.0, kBlendReplace, nullptr);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      Rgba got = pixel(t, x, y);
      // Bytes are read as unsigned so that values above 127 do not turn negative. Pixel (2, 1)
      // starts at 4 * (1 * 23 + 2) = 100.
      const unsigned char* m = reinterpret_cast<const unsigned char*>(out.data()) + 4 * (y * w + x);
      EXPECT_NEAR(got.a, m[3], 1.0) << x << "," << y;
      if (m[3] == 0) continue;  // no colour to compare
      EXPECT_NEAR(got.r, m[0], 1.0) << x << "," << y;
      EXPECT_NEAR(got.g, m[1], 1.0) << x << "," << y;
      EXPECT_NEAR(got.b, m[2], 1.0) << x << "," << y;
    }
  }
}

// Red holds the column and green the row, so a copied pixel shows which source cell it came from.
TEST_F(CompositeTest, CopyRectangles) {
  ArrayDesc* s = screen("s", 20, 20);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) drawtest::set_pixel(s, x, y, {double(x), double(y), 0, 255});
  }
  s->image.valueMax = 255;
  s->image.resolutionX = 72;
  cmd_draw_width("s", 3);
  // With the flag at 1 the four numbers are two corners in any order, and the far edge is
  // excluded: (10, 10) to (0, 0) gives columns and rows 0 to 9, that is 10 * 10 * 4 = 400 values.
  cmd_draw_copy("d", "s", 1, 10, 10, 0, 0, nullptr);
  ArrayDesc* d = array_find("d");
  EXPECT_EQ(d->width, 10);
  EXPECT_EQ(d->height, 10);
  EXPECT_EQ(d->used_count, 400);
  EXPECT_EQ(pixel(d, 9, 9).r, 9);
  EXPECT_EQ(pixel(d, 9, 9).g, 9);
  EXPECT_EQ(d->draw.penWidth, 3);
  EXPECT_EQ(d->image.resolutionX, 72);

  // Both corners have x = 5, so the rectangle has no columns. This is not an error: the
  // destination becomes an empty array.
  cmd_draw_copy("d", "s", 1, 5, 5, 5, 9, nullptr);
  EXPECT_EQ(d->width, 0);
  EXPECT_EQ(array_element_count(d), 0);

  // Partly outside: only the part inside is kept.
  cmd_draw_copy("d", "s", 0, 15, -2, 10, 5, nullptr);
  // With the flag at 0 the numbers are a position and a size. Columns 15 to 24 are cut to 15 to
  // 19, leaving 5, and rows -2 to 2 are cut to 0 to 2, leaving 3.
  EXPECT_EQ(d->width, 5);
  EXPECT_EQ(d->height, 3);
  EXPECT_EQ(pixel(d, 0, 0).r, 15);
  EXPECT_EQ(pixel(d, 0, 0).g, 0);

  // Onto itself: the source's state survives the re-DIM.
  cmd_draw_copy("s", "s", 0, 2, 3, 4, 4, nullptr);
  EXPECT_EQ(s->width, 4);
  EXPECT_EQ(pixel(s, 0, 0).r, 2);
  EXPECT_EQ(pixel(s, 0, 0).g, 3);
  EXPECT_EQ(s->draw.penWidth, 3);
}

TEST_F(CompositeDeathTest, CopyErrors) {
  cmd_dim("flat", 3);
  EXPECT_EXIT(cmd_draw_copy("d", "flat", 0, 0, 0, 1, 1, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW(\"COPY\") failed: source must be a pixel array / 【DRAW】COPY のコピー元は SCREEN で初期化されたピクセル配列である必要があります。"));
}

TEST_F(CompositeTest, PgetThroughTheTransform) {
  // In MATH mode the origin of a 10 x 10 screen is its centre, so the point (0, 0) reads cell (5,
  // 5), where the test pixel is stored.
  ArrayDesc* a = screen("a", 10, 10, 0, "MATH");
  drawtest::set_pixel(a, 5, 5, {1, 2, 3, 4});
  EXPECT_EQ(cmd_draw_pget("a", 0, 0, "R", "G", "B", "A"), -1);
  EXPECT_EQ(var_get_number("R"), 1);
  EXPECT_EQ(var_get_number("A"), 4);
  EXPECT_TRUE(rt_is_null(cmd_draw_pget("a", 100, 0, "R", "G", "B", "A")));
  // A miss overwrites the variables with NULL, so a program cannot mistake the 1 and 4 of the
  // earlier hit for a new reading.
  EXPECT_TRUE(rt_is_null(var_get_number("R")));
  EXPECT_TRUE(rt_is_null(var_get_number("A")));
}

TEST_F(CompositeDeathTest, PgetNeedsAPixelArray) {
  cmd_dim("flat", 3);
  EXPECT_EXIT(cmd_draw_pget("flat", 0, 0, "R", "G", "B", "A"), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW(\"PGET\") failed: missing SCREEN metadata / 【DRAW】PGET は SCREEN で初期化された配列に対してのみ使用できます。"));
}

}  // namespace
