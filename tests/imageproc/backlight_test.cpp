// BACKLIGHT: the words and their aliases, the flare setup (defaults, lens adjustments, the
// light at the centre, tints), the falloff shapes, the light model's named values, the
// compositing, the notes, and the restricted loop against the model evaluated everywhere.
#include "runtime/imageproc/backlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "runtime/imageproc/filter_distort.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// Passed for a number the program leaves NULL; the filter must then put its default in place.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using Backlight = orvtest::RuntimeWorkDirTest;
using BacklightDeath = orvtest::RuntimeWorkDirTest;

// The three multipliers make neighbouring pixels and channels differ, so a mixed-up index shows.
// Alpha runs from 255 down to 206, which exercises compositing over a source that is not fully
// opaque.
double pattern(int x, int y, int c) { return c == 3 ? 255 - (x % 50) : (x * 37 + y * 53 + c * 71) % 256; }

// A missing note file reads as an empty string, so "no notes" can be checked with a plain
// comparison whether or not the file was created.
std::string notes() {
  return orvtest::file_exists("__BASIC_NOTE.txt") ? orvtest::read_file("__BASIC_NOTE.txt") : "";
}

// The tint is given on the picture's own scale, so this is full white only for a picture whose
// valueMax is 255.
const double kWhite[4] = {255, 255, 255, 255};

FlareSetup setup_for(int32_t preset, int32_t lens, double strength = 50, int w = 200, int h = 100) {
  return flare_setup(w, h, 20, 30, strength, 100, 100, 100, kFlareScreen, preset, lens, kWhite, 255);
}

TEST_F(Backlight, Words) {
  struct Case {
    const char* word;
    int32_t blend, preset, lens;
  };
  // Each word goes through all three parsers, which shows that a word of one kind is not taken for
  // another. Null and "" select the defaults, while -1 marks an unknown word. "normal" and "標準"
  // name both a preset and a lens but no blend, and "none" is a lens of its own, distinct from
  // NORMAL.
  const Case cases[] = {
      {nullptr, kFlareScreen, kFlareClassic, kLensNormal},
      {"", kFlareScreen, kFlareClassic, kLensNormal},
      {"screen", kFlareScreen, -1, -1},
      {"スクリーン", kFlareScreen, -1, -1},
      {"Add", kFlareAdd, -1, -1},
      {"加算", kFlareAdd, -1, -1},
      {"normal", -1, kFlareClassic, kLensNormal},
      {"標準", -1, kFlareClassic, kLensNormal},
      {"クラシック", -1, kFlareClassic, -1},
      {"photoshopwhite", -1, kFlarePhotoshop, -1},
      {"白寄り", -1, kFlarePhotoshop, -1},
      {"フォトショップ白", -1, kFlarePhotoshop, -1},
      {"シネマ", -1, kFlareCinematic, -1},
      {"ハード", -1, kFlareHard, -1},
      {"青寄り", -1, kFlarePhotoshopBlue, -1},
      {"夕焼け寄り", -1, kFlarePhotoshopSunset, -1},
      {"REDDWARF", -1, kFlarePhotoshopRed, -1},
      {"赤色矮星", -1, kFlarePhotoshopRed, -1},
      {"Crimson", -1, kFlarePhotoshopCrimson, -1},
      {"深赤", -1, kFlarePhotoshopCrimson, -1},
      {"溶岩", -1, kFlarePhotoshopMagma, -1},
      {"フォトショップマグマ", -1, kFlarePhotoshopMagma, -1},
      {"wide", -1, -1, kLensWide},
      {"望遠", -1, -1, kLensTele},
      {"アナモルフィック", -1, -1, kLensAnamorphic},
      {"star4", -1, -1, kLensStar4},
      {"6本線", -1, -1, kLensStar6},
      {"NONE", -1, -1, kLensNone},
      {"なし", -1, -1, kLensNone},
      {"FISHEYE", -1, -1, -1},
  };
  for (const Case& c : cases) {
    // The failure text needs a printable word in place of the null pointer.
    const char* shown = c.word ? c.word : "null";
    EXPECT_EQ(parse_flare_blend(c.word), c.blend) << shown;
    EXPECT_EQ(parse_flare_preset(c.word), c.preset) << shown;
    EXPECT_EQ(parse_flare_lens(c.word), c.lens) << shown;
  }
}

TEST_F(Backlight, SetupRowsAndLenses) {
  // Strength 0 does not mean no flare: the radii start from these base sizes and grow with
  // strength.
  const FlareSetup c = setup_for(kFlareClassic, kLensNormal, 0);
  EXPECT_EQ(c.core_radius, 12);
  EXPECT_EQ(c.glow_radius, 40);
  EXPECT_EQ(c.halo_radius, 90);
  // The ring sits 55 percent of the way from the core radius to the glow radius: 12 + (40 - 12) *
  // 0.55 = 27.4.
  EXPECT_DOUBLE_EQ(c.ring_radius, 12 + 28 * 0.55);
  EXPECT_EQ(c.ring_width, 4);
  EXPECT_EQ(c.ring_exp, 1.3);
  EXPECT_EQ(c.streak_length, 80);
  EXPECT_EQ(c.streak_width, 2.5);
  EXPECT_DOUBLE_EQ(c.spread, 1.4 * 1.0);
  struct Case {
    int32_t preset, lens, ghosts;
  };
  // The count depends on preset and lens together: CLASSIC has 4 ghosts with NORMAL and 0 with
  // NONE.
  const Case cases[] = {
      {kFlareClassic, kLensNormal, 4}, {kFlareClassic, kLensNone, 0}, {kFlarePhotoshop, kLensTele, 1},
      {kFlareHard, kLensWide, 6},      {kFlareSoft, kLensTele, 1},    {kFlareCinematic, kLensStar6, 3},
  };
  for (const Case& k : cases) EXPECT_EQ(setup_for(k.preset, k.lens).ghost_count, k.ghosts);
  const FlareSetup hard_wide = setup_for(kFlareHard, kLensWide, 100);
  EXPECT_DOUBLE_EQ(hard_wide.core_radius, 37 * 1.18);
  EXPECT_DOUBLE_EQ(hard_wide.glow_radius, 144 * 1.2);
  // The ring must be placed after the lens has scaled the two radii. With core 43.66 and glow
  // 172.8 it lies at about 114.69; working from the unscaled 37 and 144 would give 95.85.
  EXPECT_DOUBLE_EQ(hard_wide.ring_radius,
                   hard_wide.core_radius + (hard_wide.glow_radius - hard_wide.core_radius) * 0.55);
  EXPECT_EQ(hard_wide.ring_exp, 0.9);
  // The spread is a product of a part that follows strength, 1.4 at 0 and 11.4 at 100, and the
  // factors of preset and lens.
  EXPECT_DOUBLE_EQ(hard_wide.spread, 11.4 * 1.0 * 1.35 * 1.25);
  EXPECT_DOUBLE_EQ(setup_for(kFlarePhotoshopCrimson, kLensTele, 100).spread, 11.4 * 2.8 * 0.82);
}

TEST_F(Backlight, LightDirectionAndTint) {
  // Light at the centre of a 9 x 5 picture: direction (1, 0), distance 1.
  const double tint[4] = {kNull, 2, -3, -1};
  // Pixel centres count from 0, so the middle of 9 x 5 is (4, 2). The vector from the light to the
  // middle is then zero and cannot be normalised; the setup has to fall back to a fixed direction
  // instead of dividing by zero.
  const FlareSetup f = flare_setup(9, 5, 4, 2, 0, 100, 100, 100, kFlareAdd, kFlareClassic,
                                   kLensNormal, tint, 1);
  EXPECT_EQ(f.ux, 1);
  EXPECT_EQ(f.uy, 0);
  EXPECT_EQ(f.len, 1);
  // -0.0 and 0.0 compare equal, so the sign of the zero is not tested.
  EXPECT_EQ(f.px, -0.0);
  EXPECT_EQ(f.py, 1);
  // So every ghost centre lies within 1.5 pixels to the right of the light.
  for (int32_t k = 0; k < f.ghost_count; ++k) {
    // With 4 ghosts t runs from 0.2 to 0.8, so the offsets go from 0.59 to 1.46.
    const double t = (k + 1.0) / (f.ghost_count + 1);
    const double offset = f.len * (1.45 * t + 0.3);
    EXPECT_GT(offset, 0);
    EXPECT_LT(offset, 1.5);
  }
  // A NULL tint becomes full strength, while the colour factors 2 and -3 pass through without
  // clamping. Alpha is different: -1 is raised to 0.
  EXPECT_EQ(f.tint[0], 1);
  EXPECT_EQ(f.tint[1], 2);
  EXPECT_EQ(f.tint[2], -3);
  EXPECT_EQ(f.tint[3], 0);
  // The middle of 10 x 10 is (4.5, 4.5), so from a light at the corner the direction is diagonal
  // and the length is about 6.36.
  const FlareSetup g = flare_setup(10, 10, 0, 0, 0, 100, 100, 100, kFlareScreen, kFlareClassic,
                                   kLensNormal, kWhite, 255);
  EXPECT_DOUBLE_EQ(g.ux, std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(g.len, std::sqrt(2 * 4.5 * 4.5));
}

TEST_F(Backlight, FalloffShapes) {
  EXPECT_EQ(flare_radial_falloff(0, 0, 0, 0, 10, 2), 1);
  // Halfway out the base is 1 - 5 / 10 = 0.5, and squared it gives 0.25.
  EXPECT_DOUBLE_EQ(flare_radial_falloff(5, 0, 0, 0, 10, 2), 0.25);
  // An exponent of 0 is raised to 0.05; a true power of 0 would give 1 over the whole disc.
  EXPECT_DOUBLE_EQ(flare_radial_falloff(5, 0, 0, 0, 10, 0), std::pow(0.5, 0.05));
  EXPECT_EQ(flare_radial_falloff(10, 0, 0, 0, 10, 2), 0);
  // A radius of 0 yields 0 even at the centre, where the distance divided by the radius would be 0
  // / 0.
  EXPECT_EQ(flare_radial_falloff(0, 0, 0, 0, 0, 2), 0);
  EXPECT_EQ(flare_ring_falloff(0, 10, 0, 0, 10, 4, 1.3), 1);
  // The point is 2 away from the ring line, and with width 4 that leaves 1 - 2 / 4 = 0.5.
  EXPECT_DOUBLE_EQ(flare_ring_falloff(0, 12, 0, 0, 10, 4, 1), 0.5);
  EXPECT_EQ(flare_ring_falloff(0, 0, 0, 0, 10, 4, 1), 0);
  EXPECT_EQ(flare_ring_falloff(0, 10, 0, 0, 10, 0, 1), 0);
  // 90 degrees is vertical, 60 runs down to the right (y grows downwards).
  EXPECT_GT(flare_streak_falloff(0, 30, 0, 0, 90, 100, 3, 1.8), 0);
  EXPECT_EQ(flare_streak_falloff(30, 0, 0, 0, 90, 100, 3, 1.8), 0);
  // (20, 34.64) lies 40 pixels out at 60 degrees, on the streak's axis. The mirrored point above
  // the light must stay dark, which fixes the sign of y.
  EXPECT_GT(flare_streak_falloff(20, 34.64, 0, 0, 60, 100, 3, 1.8), 0);
  EXPECT_EQ(flare_streak_falloff(20, -34.64, 0, 0, 60, 100, 3, 1.8), 0);
  // Halfway along a streak of length 100 the lengthwise part is 0.5, and on the axis the crosswise
  // part is 1.
  EXPECT_DOUBLE_EQ(flare_streak_falloff(50, 0, 0, 0, 0, 100, 4, 1),
                   0.5 * std::pow(1.0, 0.65));
  EXPECT_EQ(flare_streak_falloff(101, 0, 0, 0, 0, 100, 4, 1), 0);
  EXPECT_EQ(flare_streak_falloff(10, 0, 0, 0, 0, 0, 4, 1), 0);
}

// Under the light core, glow and halo give 0.55 + 0.28 + 0.1; haloStrength 0 keeps the core.
TEST_F(Backlight, LightUnderTheSource) {
  // The setup is a plain value, so single parts can be switched off before the light is evaluated.
  FlareSetup f = setup_for(kFlareClassic, kLensNormal, 50);
  f.fringe = 0;  // leave out the fringes' share
  f.r = 0;
  f.g = 0;
  double light[3], alpha;
  flare_light_at(f, 20, 30, light, &alpha);
  EXPECT_DOUBLE_EQ(alpha, 0.93);
  // The sum is 2.2 * 255 = 561: the light colour is not limited here, and the blend has to cope
  // with values above the maximum.
  EXPECT_DOUBLE_EQ(light[0], (1.0 + 0.85 + 0.35) * 255);
  f.h = 0;
  flare_light_at(f, 20, 30, light, &alpha);
  EXPECT_DOUBLE_EQ(alpha, 0.55);
  // Far away nothing is lit.
  flare_light_at(setup_for(kFlareClassic, kLensNormal, 50, 4000, 4000), 3900, 100, light, &alpha);
  // This must be exactly 0, not merely small, because the filter's loop leaves out pixels beyond
  // the flare's reach and still has to match the full model.
  EXPECT_EQ(alpha, 0);
}

TEST_F(Backlight, Compositing) {
  FlareSetup f = setup_for(kFlareClassic, kLensNormal);
  const double in[4] = {200, 100, 0, 255};
  const double fl[3] = {100, 300, 50};
  double out[4];
  // An opacity of 0 must return the source unchanged to the last bit, hence the exact comparison.
  flare_composite(f, fl, 0, in, out);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(out[c], in[c]);
  // SCREEN, opaque source: colour = screen * la + source * (1 - la), alpha stays M.
  flare_composite(f, fl, 0.5, in, out);
  // SCREEN is a + b - a * b on the 0 to 1 scale. Red gives about 221.6, and half of it with half
  // of 200 makes 210.8. The flare's green of 300 counts as 255, so that channel screens to full.
  const double screen[3] = {(200.0 / 255 + 100.0 / 255 - 200.0 / 255 * 100.0 / 255) * 255, 255,
                            50};
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[c], screen[c] * 0.5 + in[c] * 0.5, 1e-9) << c;
  EXPECT_DOUBLE_EQ(out[3], 255);
  // ADD goes beyond M; an opacity above 1 makes the layer opaque whatever tint A.
  f.blend = kFlareAdd;
  f.tint[3] = 0;
  // With opacity 1.5 the layer covers the source in spite of tint alpha 0, and the sums 200 + 100
  // and 100 + 300 are kept without a limit.
  flare_composite(f, fl, 1.5, in, out);
  EXPECT_DOUBLE_EQ(out[0], 300);
  EXPECT_DOUBLE_EQ(out[1], 400);
  flare_composite(f, fl, 0.7, in, out);  // tint A 0: the layer is transparent
  for (int c = 0; c < 4; ++c) EXPECT_DOUBLE_EQ(out[c], in[c]);
  // A transparent source pixel takes the blended colour and the layer's opacity.
  f.tint[3] = 1;
  // With nothing beneath it, the layer's colour is not diluted: red is 10 + 100 = 110 in full, and
  // the opacity of 0.4 goes into alpha alone.
  const double clear[4] = {10, 20, 30, 0};
  flare_composite(f, fl, 0.4, clear, out);
  EXPECT_DOUBLE_EQ(out[0], 110);
  EXPECT_DOUBLE_EQ(out[3], 0.4 * 255);
  // Here source and layer are both transparent, so the resulting alpha is 0 and the colour cannot
  // be divided by it. The pixel becomes all zeros, unlike the case of flare opacity 0, which
  // copies the source.
  const double gone[4] = {1, 2, 3, 0};
  f.tint[3] = 0;
  flare_composite(f, fl, 0.4, gone, out);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(out[c], 0);
}

TEST_F(Backlight, FilterDefaultsNotesAndBlends) {
  make_image("img", 120, 80, pattern);
  // The NULL call must equal the next one with its values written out: position and strength 0,
  // the percentages 100 and the tint 255.
  filter_backlight("a", "img", 0, kNull, kNull, kNull, nullptr, nullptr, nullptr, kNull, kNull,
                   kNull, kNull, kNull, kNull, kNull);
  filter_backlight("b", "img", 0, 0, 0, 0, "SCREEN", "CLASSIC", "NORMAL", 100, 100, 100, 255, 255,
                   255, 255);
  EXPECT_EQ(values("a"), values("b"));
  EXPECT_NE(px("a", 1, 1, 0), px("img", 1, 1, 0));  // strength 0 still lights the corner
  EXPECT_EQ(notes(), "");
  // The far corner lies beyond the flare's reach and must keep all four channels exactly.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(px("a", 119, 0, c), px("img", 119, 0, c));

  // Six arguments are out of range or unknown. None of them is fatal: each adds one note, and the
  // whole file is compared, so the order of the notes counts too.
  filter_backlight("n", "img", 0, 10, 10, 120, "MULTIPLY", "NEON", "FISHEYE", -5, 250, 100, kNull,
                   kNull, kNull, kNull);
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"逆光\") の haloStrength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。\n"
            "[NOTE] FILTER(\"逆光\") の ghostStrength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。\n"
            "[NOTE] FILTER(\"逆光\") の strength は 0〜100 を指定してください。このため範囲内に丸めて処理しました。\n"
            "[NOTE] FILTER(\"逆光\") の mode$ \"MULTIPLY\" には未対応です。このため SCREEN 扱いで処理しました。\n"
            "[NOTE] FILTER(\"逆光\") の preset$ \"NEON\" には未対応です。このため CLASSIC 扱いで処理しました。\n"
            "[NOTE] FILTER(\"逆光\") の lens$ \"FISHEYE\" には未対応です。このため NORMAL 扱いで処理しました。\n");
  // The same picture with the corrected values: strength 120 becomes 100, -5 becomes 0, 250
  // becomes 100, and the three unknown words act like empty ones.
  filter_backlight("m", "img", 0, 10, 10, 100, "", "", "", 0, 100, 100, kNull, kNull, kNull, kNull);
  EXPECT_EQ(values("n"), values("m"));

  // A bright picture: ADD passes M, SCREEN never does.
  make_image("bright", 60, 40, [](int, int, int c) { return c == 3 ? 255 : 230; });
  filter_backlight("add", "bright", 0, 30, 20, 80, "ADD", "HARD", "STAR6", 100, 100, 100, kNull,
                   kNull, kNull, kNull);
  filter_backlight("scr", "bright", 0, 30, 20, 80, "SCREEN", "HARD", "STAR6", 100, 100, 100, kNull,
                   kNull, kNull, kNull);
  double add_max = 0, scr_max = 0;
  for (double v : values("add")) add_max = std::max(add_max, v);
  for (double v : values("scr")) scr_max = std::max(scr_max, v);
  EXPECT_GT(add_max, 255);
  // The small allowance covers rounding when the screened value is scaled back to 255.
  EXPECT_LE(scr_max, 255 + 1e-9);

  // valueMax 1: NULL tints mean 1.
  make_image("unit", 30, 20, [](int x, int y, int c) { return c == 3 ? 1 : ((x + y + c) % 10) / 10.0; }, 1);
  filter_backlight("u1", "unit", 0, 5, 5, 50, "", "", "", kNull, kNull, kNull, kNull, kNull, kNull, kNull);
  // A default tint of 255 would be far too bright on this scale, so the default has to come from
  // the picture's valueMax.
  filter_backlight("u2", "unit", 0, 5, 5, 50, "", "", "", kNull, kNull, kNull, 1, 1, 1, 1);
  EXPECT_EQ(values("u1"), values("u2"));
  EXPECT_LE(px("u1", 5, 5, 0), 1.0);

  // No usable elements: a copy and nothing else.
  array_get_or_create(frame_current(), "empty");
  filter_backlight("e", "empty", 0, 0, 0, 50, "", "", "", 100, 100, 100, kNull, kNull, kNull, kNull);
  // An array without pixels must not stop the program; the output array still has to exist
  // afterwards.
  EXPECT_NE(array_find("e"), nullptr);
}

// The loop evaluates only pixels within the flare's reach: the picture equals the model
// evaluated and composited at every pixel, for every lens and several presets and lights.
TEST_F(Backlight, RestrictedLoopEqualsTheWholeModel) {
  const int w = 160, h = 90;
  make_image("img", w, h, pattern);
  struct Case {
    double x, y, strength;
    const char* preset;
    const char* lens;
    const char* mode;
  };
  // The lights cover a corner, the inside, two places outside the picture and the exact middle
  // (79.5, 44.5), where the direction falls back to a fixed one.
  const Case cases[] = {
      {0, 0, 0, "CLASSIC", "NORMAL", "SCREEN"},    {40, 30, 100, "CINEMATIC", "WIDE", "ADD"},
      {150, 80, 60, "HARD", "STAR6", "SCREEN"},    {-30, 45, 70, "PHOTOSHOPRED", "STAR4", "ADD"},
      {80, 44.5, 30, "SOFT", "TELE", "SCREEN"},     {300, -50, 100, "MAGMA", "ANAMORPHIC", "ADD"},
      {79.5, 44.5, 20, "PHOTOSHOPBLUE", "NONE", ""},
  };
  // Reading the source once is enough, as each run writes to "out" and leaves "img" as it was.
  std::vector<double> src = values("img");
  for (const Case& c : cases) {
    filter_backlight("out", "img", 0, c.x, c.y, c.strength, c.mode, c.preset, c.lens, 80, 100, 90,
                     kNull, kNull, kNull, 200);
    // The NULL colours of the filter call are written out as 255 here, because flare_setup gets
    // the tint as an array; alpha 200 is the same in both.
    const double tint[4] = {255, 255, 255, 200};
    const FlareSetup f = flare_setup(w, h, c.x, c.y, c.strength, 80, 100, 90, parse_flare_blend(c.mode),
                                     parse_flare_preset(c.preset), parse_flare_lens(c.lens), tint, 255);
    const std::vector<double> got = values("out");
    int lit = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const size_t e = (static_cast<size_t>(y) * w + x) * 4;
        double light[3], alpha, want[4];
        flare_light_at(f, x, y, light, &alpha);
        flare_composite(f, light, alpha, &src[e], want);
        lit += alpha > 0;
        // The doubles must be identical, so the filter has to do the same arithmetic in the same
        // order as these two functions. ASSERT stops at the first difference instead of reporting
        // up to 57600 of them.
        for (int k = 0; k < 4; ++k) ASSERT_EQ(got[e + k], want[k]) << c.preset << " " << x << "," << y;
      }
    // Guards against an empty comparison: if the flare missed the picture, a plain copy would
    // pass.
    EXPECT_GT(lit, 0) << c.preset;
  }
}

TEST_F(BacklightDeath, FrameErrors) {
  make_image("bad", 2, 2, pattern)->width = -3;
  EXPECT_EXIT(filter_backlight("o", "bad", 0, 0, 0, 0, "", "", "", 0, 0, 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kFilterMsgInvalidMeta));
  // 2 x 2 pixels need 16 values, so 12 used elements fail the buffer check even though the
  // metadata is valid.
  make_image("short", 2, 2, pattern)->used_count = 12;
  EXPECT_EXIT(filter_backlight("o", "short", 0, 0, 0, 0, "", "", "", 0, 0, 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kFilterMsgNotPixelArray));
}

}  // namespace
