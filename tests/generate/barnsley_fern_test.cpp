// Barnsley fern: the maps and ramps, the words and notes, the fit, the seed, valueMax
// scaling, the checks and their messages, and every pixel against a Python chaos game.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "imageproc/python_peer.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/pixels.h"
#include "runtime/generate/barnsley_fern.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/numeric/random.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::pixels;
using gentest::px;
using gentest::screen;

// The tests pass NaN where a program would pass NULL for a number, so one constant covers both the
// missing argument and the non-finite one.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Every channel of the background is -1, so untouched pixels are easy to tell.
constexpr double kBackground = -1;

// Makes a screen whose full channel value is value_max instead of the usual 255. The fill has to
// follow the screen command, because a new screen would otherwise hold its own initial values and
// lit() could not tell drawn pixels from untouched ones.
ArrayDesc* screen_max(const char* name, int32_t w, int32_t h, double value_max) {
  ArrayDesc* a =
      cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, value_max, 0);
  array_fill_number(name, kBackground);
  return a;
}

// Same marker background as screen_max, but on the default 0..255 scale. The array is looked up
// again by name after the fill.
ArrayDesc* blank(const char* name, int32_t w, int32_t h) {
  screen(name, w, h);
  array_fill_number(name, kBackground);
  return array_find_or_error(name);
}

// Number of pixels drawn on.
int lit(const std::vector<double>& p) {
  // Alpha alone decides. A plotted point sets alpha to the full value (255 or valueMax), which
  // can't equal -1, so looking at elements 3, 7, 11 and so on is enough.
  int n = 0;
  for (size_t i = 3; i < p.size(); i += 4) n += p[i] != kBackground;
  return n;
}

}  // namespace

using BarnsleyFern = orvtest::RuntimeWorkDirTest;
using BarnsleyFernDeath = orvtest::RuntimeWorkDirTest;

// Calls the two pure helpers directly, without a screen. The rows sit on both sides of each
// threshold for n, which runs from 0 to 9999: 99/100, 8599/8600 and 9299/9300 pick maps 0/1, 1/2
// and 2/3.
TEST_F(BarnsleyFern, MapsAndRamps) {
  struct Case {
    int32_t variant, n;
    // The expected values are written as the map's own arithmetic, so they round as the transform
    // does and can be compared exactly. For n = 100 the classic map takes (1, 2) to (0.93, 3.26).
    double x, y, nx, ny;
  } maps[] = {
      {kFernClassic, 0, 1, 2, 0, 0.16 * 2},
      {kFernClassic, 99, 1, 2, 0, 0.16 * 2},
      {kFernClassic, 100, 1, 2, 0.85 * 1 + 0.04 * 2, -0.04 * 1 + 0.85 * 2 + 1.6},
      {kFernThin, 8599, 1, 2, 0.82 * 1 + 0.02 * 2, -0.02 * 1 + 0.88 * 2 + 1.6},
      {kFernWide, 8600, 1, 2, 0.24 * 1 - 0.3 * 2, 0.25 * 1 + 0.24 * 2 + 1.6},
      {kFernDense, 9299, 1, 2, 0.22 * 1 - 0.24 * 2, 0.24 * 1 + 0.22 * 2 + 1.55},
      {kFernDense, 9300, 1, 2, -0.18 * 1 + 0.26 * 2, 0.26 * 1 + 0.24 * 2 + 0.5},
      {kFernClassic, 9999, 1, 2, -0.15 * 1 + 0.28 * 2, 0.26 * 1 + 0.24 * 2 + 0.44},
  };
  for (const Case& c : maps) {
    // Neither start value is an expected result, so an output that was never written fails the
    // comparison.
    double nx = -9, ny = -9;
    gen_fern_transform(c.variant, c.n, c.x, c.y, &nx, &ny);
    EXPECT_EQ(nx, c.nx) << c.variant << " " << c.n;
    EXPECT_EQ(ny, c.ny) << c.variant << " " << c.n;
  }
  struct Ramp {
    int32_t mode;
    // Each channel is base + span * t with t held to 0..1. Mono at 0.25 gives 40 + 180 * 0.25 =
    // 85, mono at -1 stays at 40, and autumn at 2 gives the same colour as at 1.
    double t, r, g, b;
  } ramps[] = {
      {kFernGreen, 0, 18, 72, 18},       {kFernGreen, 1, 60, 232, 62},
      {kFernLightGreen, 0.5, 120, 195, 105}, {kFernAutumn, 2, 240, 190, 48},
      {kFernMono, -1, 40, 40, 40},       {kFernMono, 0.25, 85, 85, 85},
  };
  for (const Ramp& c : ramps) {
    double r, g, b;
    gen_fern_color(c.mode, c.t, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.mode << " " << c.t;
    EXPECT_EQ(g, c.g) << c.mode << " " << c.t;
    EXPECT_EQ(b, c.b) << c.mode << " " << c.t;
  }
}

// The order matters: every accepted word is parsed first and the note file must still not exist,
// and only then do the two unknown words create it.
TEST_F(BarnsleyFern, WordsAndNotes) {
  struct Case {
    const char* word;
    int32_t colour, variant;
  } cases[] = {
      {nullptr, kFernGreen, kFernClassic}, {"", kFernGreen, kFernClassic},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gen_parse_fern_color_mode(c.word), c.colour);
    EXPECT_EQ(gen_parse_fern_variant(c.word), c.variant);
  }
  // English words are accepted in any of the tried letter cases, and each has a Japanese
  // equivalent with the same result.
  struct Word {
    const char* word;
    int32_t value;
  } colours[] = {{"green", kFernGreen},  {"緑", kFernGreen},      {"LightGreen", kFernLightGreen},
                 {"明るい緑", kFernLightGreen}, {"autumn", kFernAutumn}, {"秋", kFernAutumn},
                 {"Mono", kFernMono},    {"単色", kFernMono}},
    variants[] = {{"classic", kFernClassic}, {"標準", kFernClassic}, {"thin", kFernThin},
                  {"細い", kFernThin},       {"Wide", kFernWide},    {"広い", kFernWide},
                  {"DENSE", kFernDense},     {"密", kFernDense}};
  for (const Word& w : colours) EXPECT_EQ(gen_parse_fern_color_mode(w.word), w.value) << w.word;
  for (const Word& w : variants) EXPECT_EQ(gen_parse_fern_variant(w.word), w.value) << w.word;
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  // An unknown word is not an error: it falls back to the default and leaves one note. The two
  // calls are made in the order in which the file's lines are compared.
  EXPECT_EQ(gen_parse_fern_color_mode("BLUE"), kFernGreen);
  EXPECT_EQ(gen_parse_fern_variant("FAT"), kFernClassic);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"バーンズリーのシダ\") の colorMode \"BLUE\" には未対応です。このため GREEN 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE バーンズリーのシダ の variant FAT には未対応です。このため CLASSIC 扱いで処理しました。\n");
}

// With margin 0 the height is the tighter limit (99 / 9.9983 is about 9.90, 99 / 4.8378 about
// 20.46), so the fern must reach the first and last rows. The high step count makes it likely that
// the rare points at the tip and the foot are plotted.
TEST_F(BarnsleyFern, FitsTheBoxAndTouchesTopAndBottom) {
  blank("T", 100, 100);
  cmd_createimage_barnsley_fern("T", 300000, nullptr, 1, 0, nullptr);
  // Scale 99 / 9.9983, ox = (99 - 4.8378 s) / 2, about 25.55: the box spans columns 25.55
  // to 73.45.
  double s = 99 / 9.9983;
  double ox = (99 - (2.6558 + 2.182) * s) * 0.5;
  EXPECT_NEAR(ox, 25.55, 0.01);
  bool top = false, bottom = false;
  // Both start outside the possible range, so the first drawn pixel replaces them; with nothing
  // drawn, the checks on the top and bottom rows fail.
  int32_t minX = 100, maxX = -1;
  for (int32_t y = 0; y < 100; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      if (px("T", x, y, 3) == kBackground) continue;
      top |= y == 0;
      bottom |= y == 99;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
    }
  }
  EXPECT_TRUE(top);
  EXPECT_TRUE(bottom);
  // Rounding puts the ends of the box at columns 26 and 73, so both limits leave one column to
  // spare.
  EXPECT_GE(minX, 25);
  EXPECT_LE(maxX, 74);
  // Fractional channels on the 0..255 scale with alpha 255.
  for (int32_t y = 0; y < 100; ++y) {
    for (int32_t x = 0; x < 100; ++x) {
      if (px("T", x, y, 3) == kBackground) continue;
      EXPECT_EQ(px("T", x, y, 3), 255);
      // Red is 18 + 42t, so t can be recovered from it and must also explain green. Red 39 means t
      // = 0.5 and green 152. The division costs a little precision, hence the tolerance.
      double t = (px("T", x, y, 0) - 18) / 42;
      EXPECT_NEAR(px("T", x, y, 1), 72 + 160 * t, 1e-9);
    }
  }
  // Plotting single pixels must leave the whole array in use, 40000 elements here, and not just
  // the part up to the last pixel written.
  EXPECT_EQ(array_find_or_error("T")->used_count, 100 * 100 * 4);
}

// Both screens get the same seed, steps and fit, so the same pixels are hit and only the scale
// differs: 65535 / 255 = 257, which turns a red of 240 into 61680.
TEST_F(BarnsleyFern, ValueMaxScalesTheChannels) {
  blank("A", 60, 60);
  cmd_createimage_barnsley_fern("A", 2000, "AUTUMN", 4, 0.1, "WIDE");
  screen_max("B", 60, 60, 65535);
  cmd_createimage_barnsley_fern("B", 2000, "AUTUMN", 4, 0.1, "WIDE");
  std::vector<double> a = pixels("A"), b = pixels("B");
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); i += 4) {
    // Untouched pixels keep -1 on both screens. They are left out of the scaling check because -1
    // is not multiplied by 257.
    if (a[i + 3] == kBackground) {
      EXPECT_EQ(b[i + 3], kBackground);
      continue;
    }
    EXPECT_EQ(b[i + 3], 65535);
    for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(b[i + c], a[i + c] * 257);
  }
}

TEST_F(BarnsleyFern, SeedsAndSteps) {
  // Each run starts on a fresh background, so two results are equal only when the same pixels got
  // the same colours.
  auto run = [](double steps, double seed) {
    blank("T", 200, 200);
    cmd_createimage_barnsley_fern("T", steps, nullptr, seed, 0.05, nullptr);
    return pixels("T");
  };
  std::vector<double> base = run(500, 1.0);
  // NULL and infinite seeds are 1.0; the program's RND neither matters nor moves.
  cmd_srand(77);
  rng_uniform();
  // The state is saved after a draw from a known seed. The fern uses a generator of its own, so
  // the runs that follow must leave this value as it is.
  uint64_t state = rng_current_state();
  EXPECT_EQ(run(500, kNan), base);
  EXPECT_EQ(run(500, kInf), base);
  EXPECT_EQ(rng_current_state(), state);
  // The two zeros compare equal as numbers but differ in their sign bit. The seed is taken from
  // the bits of the double, so they start different sequences.
  EXPECT_NE(run(500, 0.0), run(500, -0.0));
  // steps 2.5 plots three points, steps 1 at most one.
  EXPECT_EQ(run(2.5, 9), run(3, 9));
  // The first two points are the same in both runs, so the difference comes from the third.
  EXPECT_NE(run(2, 9), run(3, 9));
  // The bound is at most one, not exactly one, because a point that rounds to a place outside the
  // screen is skipped.
  EXPECT_LE(lit(run(1, 9)), 1);
}

// A margin of 0.49 takes 48.51 from each side of 99 and leaves 1.98, just short of the rejected
// 0.5. The whole fern then falls within a few pixels, and 9 allows a 3 by 3 block.
TEST_F(BarnsleyFern, TinyMarginBoxStillDraws) {
  blank("T", 100, 100);
  cmd_createimage_barnsley_fern("T", 1000, "MONO", 2, 0.49, "DENSE");
  std::vector<double> p = pixels("T");
  EXPECT_GE(lit(p), 1);
  EXPECT_LE(lit(p), 9);
}

// Rows with two bad values fix the order of the checks: steps is tested for being finite and then
// for its lower limit before margin is looked at. 0.4 rounds to 0 steps, and 9.3e18 is beyond a
// signed 64-bit count. Each death test runs in a child process, so no case affects the next.
TEST_F(BarnsleyFernDeath, Messages) {
  screen("T", 10, 10);
  struct Case {
    double steps, margin;
    const char* message;
  } cases[] = {
      {kNan, kNan, "CREATEIMAGE failed: steps must be a finite number / 【CREATEIMAGE】steps には有限の数値を指定してください。"},
      {0.4, kNan, "CREATEIMAGE failed: steps must be 1 or greater / 【CREATEIMAGE】steps は 1 以上を指定してください。"},
      {9.3e18, 0, kGenMsgCountRange},
      {10, kInf, "CREATEIMAGE failed: margin must be a finite number / 【CREATEIMAGE】margin には有限の数値を指定してください。"},
      {10, 0.5, kGenMsgFernMargin},
      {10, -0.01, kGenMsgFernMargin},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(cmd_createimage_barnsley_fern("T", c.steps, "X", 1, c.margin, "Y"),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  // The arguments are valid here, but a width of 1 spans 1 - 1 = 0 between pixel centres, so there
  // is no room for the box even with margin 0.
  screen("N", 1, 50);
  EXPECT_EXIT(cmd_createimage_barnsley_fern("N", 10, nullptr, 1, 0, nullptr),
              testing::ExitedWithCode(1),
              fatal("CREATEIMAGE failed: margin too large / 【CREATEIMAGE】margin が大きすぎて図形を配置できません。"));
}

// The chaos game replayed in Python with the same generator, maps, fit and rounding.
TEST_F(BarnsleyFern, MatchesPython) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("math"), "python3");
  // The numbers are doubles because they go to Python as one flat list. colour and variant are
  // indexes, used below for the word tables and in the script for RAMPS and MAPS.
  struct Case {
    int32_t w, h;
    double steps, colour, seed, margin, variant, valueMax;
  } cases[] = {
      {120, 90, 20000, 0, 1, 0.05, 0, 255},
      {64, 128, 15000, 1, -2.5, 0, 1, 65535},
      {90, 90, 12000, 2, 0, 0.2, 2, 255},
      {75, 100, 10000, 3, 1e10, 0.1, 3, 1},
  };
  // The order of both tables must match the lists in the script, or the two sides would draw
  // different ferns.
  static const char* kColours[] = {"GREEN", "LIGHTGREEN", "AUTUMN", "MONO"};
  static const char* kVariants[] = {"CLASSIC", "THIN", "WIDE", "DENSE"};
  std::vector<double> input, ours;
  for (const Case& c : cases) {
    screen_max("T", c.w, c.h, c.valueMax);
    cmd_createimage_barnsley_fern("T", c.steps, kColours[static_cast<int>(c.colour)], c.seed,
                                  c.margin, kVariants[static_cast<int>(c.variant)]);
    std::vector<double> p = pixels("T");
    // The pixels of all cases are joined in case order, as the script does with its own output, so
    // a single Python run serves all four.
    ours.insert(ours.end(), p.begin(), p.end());
    // Eight values for each case, in the order the script unpacks them. Its loop steps by 8, so a
    // new field has to be added in both places.
    input.insert(input.end(), {static_cast<double>(c.w), static_cast<double>(c.h), c.steps,
                               c.colour, c.seed, c.margin, c.variant, c.valueMax});
  }
  // The first 20 points are computed but not plotted, which lets the orbit settle on the fern. In
  // the first case the margin leaves 107.1 by 80.1, so the scale is the smaller of 22.14 and 8.01,
  // and the spare width is split evenly. Later points overwrite earlier ones, so the order of
  // plotting decides the final colour.
  const char* script = R"PY(
import math, struct
data = open('in.f64', 'rb').read()
vals = struct.unpack('%dd' % (len(data) // 8), data)
MAPS = [
 [(0,0,0,0.16,0,0),(0.85,0.04,-0.04,0.85,0,1.6),(0.2,-0.26,0.23,0.22,0,1.6),(-0.15,0.28,0.26,0.24,0,0.44)],
 [(0,0,0,0.16,0,0),(0.82,0.02,-0.02,0.88,0,1.6),(0.16,-0.22,0.2,0.24,0,1.6),(-0.12,0.22,0.24,0.22,0,0.44)],
 [(0,0,0,0.16,0,0),(0.88,0.06,-0.03,0.82,0,1.55),(0.24,-0.3,0.25,0.24,0,1.6),(-0.2,0.34,0.28,0.24,0,0.44)],
 [(0,0,0,0.16,0,0),(0.84,0.05,-0.05,0.84,0,1.6),(0.22,-0.24,0.24,0.22,0,1.55),(-0.18,0.26,0.26,0.24,0,0.5)]]
RAMPS = [((18,42),(72,160),(18,44)), ((90,60),(150,90),(80,50)), ((120,120),(70,120),(18,30)),
         ((40,180),(40,180),(40,180))]
def round_half_away(x):
    f = math.floor(x)
    if x >= 0:
        return f + 1 if x - f >= 0.5 else f
    c = math.ceil(x)
    return c - 1 if c - x >= 0.5 else c
out = []
for i in range(0, len(vals), 8):
    w, h, steps, colour, seed, margin, variant, vmax = vals[i:i + 8]
    w, h, steps, colour, variant = int(w), int(h), int(steps), int(colour), int(variant)
    b = struct.unpack('<Q', struct.pack('<d', seed))[0]
    state = (b ^ (b >> 32)) or 0x9e3779b97f4a7c15
    pix = [-1.0] * (w * h * 4)
    sx, sy = w - 1, h - 1
    mx, my = sx * margin, sy * margin
    aw, ah = sx - 2 * mx, sy - 2 * my
    bw = 2.6558 - (-2.182)
    s = aw / bw
    if ah / 9.9983 < s:
        s = ah / 9.9983
    ox = (sx - bw * s) * 0.5
    oy = (sy - 9.9983 * s) * 0.5
    x = y = 0.0
    for k in range(20 + steps):
        state = (state * 0x5851f42d4c957f2d + 1) % 2**64
        n = (state >> 32) % 10000
        m = MAPS[variant][0 if n < 100 else 1 if n < 8600 else 2 if n < 9300 else 3]
        x, y = m[0] * x + m[1] * y + m[4], m[2] * x + m[3] * y + m[5]
        if k < 20:
            continue
        ix = round_half_away((x + 2.182) * s + ox)
        iy = round_half_away((sy - oy) - y * s)
        if 0 <= ix < w and 0 <= iy < h:
            t = min(max(y / 9.9983, 0.0), 1.0)
            at = (iy * w + ix) * 4
            for c in range(3):
                base, span = RAMPS[colour][c]
                pix[at + c] = (base + span * t) * vmax / 255
            pix[at + 3] = vmax
    out.extend(pix)
open('out.f64', 'wb').write(struct.pack('%dd' % len(out), *out))
)PY";
  std::vector<double> ref = imgtest::run_python_peer(script, input);
  // The lengths must agree before elements are compared in pairs: 34592 pixels, or 138368 values,
  // over the four cases.
  ASSERT_EQ(ref.size(), ours.size());
  gentest::expect_same_elements(ref, ours, "python");
}
