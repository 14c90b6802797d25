// Buddhabrot: the colour ramp and words, the notes, the checks in their order, the RND
// sequence it leaves behind, far zooms, and every channel against an independent Python
// recomputation from the same generator state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "imageproc/python_peer.h"
#include "runtime/core/arrays.h"
#include "runtime/generate/buddhabrot.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/numeric/random.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::pixels;
using gentest::px;
using gentest::screen;

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// True when some pixel is exactly (r, g, b, 255).
bool has_pixel(const std::vector<double>& p, double r, double g, double b) {
  // Exact comparison works for the top of a ramp, since 1 raised to any exponent is 1 and the
  // channel is then the ramp's own constant.
  for (size_t i = 0; i + 3 < p.size(); i += 4) {
    if (p[i] == r && p[i + 1] == g && p[i + 2] == b && p[i + 3] == 255) return true;
  }
  return false;
}

}  // namespace

using Buddhabrot = orvtest::RuntimeWorkDirTest;
using BuddhabrotDeath = orvtest::RuntimeWorkDirTest;

// Finite values are held to 0..1, so 7 gives the top colour and -3 gives black. NaN and infinity
// both give black, so infinity does not count as a large value. Gray at 0.25 is 255 * 0.25^0.9,
// about 73.2.
TEST_F(Buddhabrot, ColourRamp) {
  struct Case {
    int32_t mode;
    double v, r, g, b;
  } cases[] = {
      {kGenBuddhaGray, 1, 255, 255, 255},    {kGenBuddhaClassic, 1, 255, 208, 255},
      {kGenBuddhaFire, 1, 255, 240, 96},     {kGenBuddhaOcean, 1, 48, 220, 255},
      {kGenBuddhaGray, 0, 0, 0, 0},          {kGenBuddhaOcean, 7, 48, 220, 255},
      {kGenBuddhaFire, -3, 0, 0, 0},         {kGenBuddhaClassic, kNan, 0, 0, 0},
      {kGenBuddhaGray, kInf, 0, 0, 0},
      {kGenBuddhaGray, 0.25, 255 * std::pow(0.25, 0.9), 255 * std::pow(0.25, 0.9),
       255 * std::pow(0.25, 0.9)},
  };
  for (const Case& c : cases) {
    // Starting at -1 makes the black rows meaningful, since a zero has to be written by the call.
    double r = -1, g = -1, b = -1;
    gen_buddhabrot_color(c.mode, c.v, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.mode << " " << c.v;
    EXPECT_EQ(g, c.g) << c.mode << " " << c.v;
    EXPECT_EQ(b, c.b) << c.mode << " " << c.v;
  }
}

// Each word yields both a mode number and an upper-case English name, whatever the language or
// letter case of the input. The accepted words come first because the note file must still be
// absent after them.
TEST_F(Buddhabrot, WordsAndGammaNotes) {
  struct Case {
    const char* word;
    int32_t mode;
    const char* canonical;
  } cases[] = {
      {nullptr, kGenBuddhaGray, "GRAY"},  {"", kGenBuddhaGray, "GRAY"},
      {"grey", kGenBuddhaGray, "GRAY"},   {"グレー", kGenBuddhaGray, "GRAY"},
      {"灰色", kGenBuddhaGray, "GRAY"},   {"Classic", kGenBuddhaClassic, "CLASSIC"},
      {"標準", kGenBuddhaClassic, "CLASSIC"}, {"fire", kGenBuddhaFire, "FIRE"},
      {"炎", kGenBuddhaFire, "FIRE"},     {"火", kGenBuddhaFire, "FIRE"},
      {"OCEAN", kGenBuddhaOcean, "OCEAN"}, {"海", kGenBuddhaOcean, "OCEAN"},
      {"青", kGenBuddhaOcean, "OCEAN"},
  };
  for (const Case& c : cases) {
    // Cleared for every row, so a name left from the row before can't satisfy the check.
    const char* canonical = nullptr;
    EXPECT_EQ(gen_parse_buddhabrot_color_mode(c.word, &canonical), c.mode);
    EXPECT_STREQ(canonical, c.canonical);
  }
  // A positive finite gamma comes back unchanged and without a note, which is why this call stands
  // before the check for the file.
  EXPECT_EQ(gen_parse_buddhabrot_gamma(0.5), 0.5);
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  const char* canonical = nullptr;
  // The fallback has to set both results, the mode and its name, so that they still agree after an
  // unknown word.
  EXPECT_EQ(gen_parse_buddhabrot_color_mode("PURPLE", &canonical), kGenBuddhaGray);
  EXPECT_STREQ(canonical, "GRAY");
  EXPECT_EQ(gen_parse_buddhabrot_gamma(0), 1.0);
  EXPECT_EQ(gen_parse_buddhabrot_gamma(kInf), 1.0);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"ブッダブロ集合\") の colorMode \"PURPLE\" には未対応です。このため GRAY 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"ブッダブロ集合\") の gammaValue には 0 より大きい有限値を指定してください。このため 1.0 扱いで処理しました。 (0)\n"
            "[NOTE] CREATEIMAGE(\"ブッダブロ集合\") の gammaValue には 0 より大きい有限値を指定してください。このため 1.0 扱いで処理しました。 (inf)\n");
}

TEST_F(Buddhabrot, GammaNoteForNegativeAndNull) {
  // Neither value is greater than zero: -1 by its sign, and NaN because every ordered comparison
  // with it is false.
  for (double g : {-1.0, kNan}) {
    EXPECT_EQ(gen_parse_buddhabrot_gamma(g), 1.0);
  }
  // The second note differs from the first in its value only, so the log counts it as a
  // repeat; the first carries the value given.
  std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  // Searching backwards from position 0 can only match at the very start, so this tests how the
  // log begins and leaves the rest of it open.
  EXPECT_EQ(notes.rfind("[NOTE] CREATEIMAGE(\"ブッダブロ集合\") の gammaValue には 0 より大きい有限値を"
                        "指定してください。このため 1.0 扱いで処理しました。 (-1)\n", 0), 0u);
}

// With no escaping orbit the highest hit count is 0, and so is its logarithm. The density must not
// be divided by it: every pixel has to come out black with alpha 255.
TEST_F(Buddhabrot, NothingEscapesGivesBlack) {
  screen("T", 12, 9);
  // The fill shows that the black pixels are really written and are not left from a fresh screen.
  array_fill_number("T", 5);
  // Every point of this small view lies in the main cardioid.
  cmd_createimage_buddhabrot("T", -0.1, 0, 0.2, 100, 500, "FIRE", 1, 3);
  std::vector<double> p = pixels("T");
  for (size_t i = 0; i < p.size(); i += 4) {
    ASSERT_EQ(p[i], 0);
    ASSERT_EQ(p[i + 1], 0);
    ASSERT_EQ(p[i + 2], 0);
    ASSERT_EQ(p[i + 3], 255);
  }
  EXPECT_EQ(array_find_or_error("T")->used_count, 12 * 9 * 4);
}

// Density is log(1 + hits) / log(1 + most hits), which is exactly 1 for the most-hit pixel.
// Raising 1 to the gamma of 0.7 changes nothing, so the top colour must appear for each word.
TEST_F(Buddhabrot, MostHitPixelTakesTheTopOfTheRamp) {
  struct Case {
    const char* word;
    double r, g, b;
  } cases[] = {{"GRAY", 255, 255, 255},
               {"CLASSIC", 255, 208, 255},
               {"FIRE", 255, 240, 96},
               {"OCEAN", 48, 220, 255}};
  for (const Case& c : cases) {
    screen("T", 40, 30);
    cmd_createimage_buddhabrot("T", -0.5, 0, 3, 40, 3000, c.word, 0.7, 11);
    EXPECT_TRUE(has_pixel(pixels("T"), c.r, c.g, c.b)) << c.word;
  }
}

// The command seeds the program's own RND and draws from it, so besides giving the same picture it
// must leave the generator at the same place each time.
TEST_F(Buddhabrot, ReproducibleAndMovesRnd) {
  screen("A", 30, 20);
  cmd_createimage_buddhabrot("A", -0.5, 0, 3, 30, 700, nullptr, 1, 42);
  std::vector<double> first = pixels("A");
  double after1 = rng_uniform();
  // A further draw moves the generator on, so the second picture can match only because the
  // command seeds it again.
  rng_uniform();
  screen("A", 30, 20);
  cmd_createimage_buddhabrot("A", -0.5, 0, 3, 30, 700, nullptr, 1, 42);
  EXPECT_EQ(pixels("A"), first);
  double after2 = rng_uniform();
  EXPECT_EQ(after1, after2);
  // Equal to SRAND(seed) followed by two draws per sample.
  cmd_srand(42);
  // 700 samples take two draws each, one for each coordinate, which makes 1400. An additional or
  // missing draw in the command would shift the next value.
  for (int i = 0; i < 1400; ++i) rng_uniform();
  EXPECT_EQ(rng_uniform(), after1);
  EXPECT_EQ(rng_current_seed(), 42);
}

TEST_F(Buddhabrot, FarZoomAndNarrowTargets) {
  screen("T", 16, 16);
  // A view this narrow is left by nearly all orbit points, so the test asks only that the array is
  // complete.
  cmd_createimage_buddhabrot("T", -0.75, 0.1, 1e-9, 50, 400, nullptr, 1, 1);
  EXPECT_EQ(array_find_or_error("T")->used_count, 16 * 16 * 4);
  // Orbit points whose pixel positions overflow to infinity (or, on one column, to NaN)
  // are skipped like any other point outside the picture.
  cmd_createimage_buddhabrot("T", -0.75, 0.1, 1e-300, 50, 400, nullptr, 1, 1);
  // Nothing is asserted about this picture; the command has to finish without stopping the
  // program. With a single column the horizontal factor w - 1 is 0, and infinity times 0 is NaN.
  screen("V", 1, 16);
  cmd_createimage_buddhabrot("V", 0.3, 0, 1e-300, 50, 400, nullptr, 1, 1);
  // A one-pixel-wide target puts every orbit point inside the vertical range in column 0.
  screen("N", 1, 40);
  // The view height follows the shape of the target: 3 * 40 / 1 = 120, from -60 to 60. An orbit
  // point with imaginary part 30 falls in row 29, since 90 / 120 * 39 = 29.25.
  cmd_createimage_buddhabrot("N", -0.5, 0, 3, 30, 2000, nullptr, 1, 9);
  EXPECT_TRUE(has_pixel(pixels("N"), 255, 255, 255));
}

// After the assignment, drawing on one array must not show through in the other. Alpha is compared
// because the command sets it to 255 for every pixel, whatever the samples hit.
TEST_F(Buddhabrot, SharedStorageIsUnshared) {
  screen("A", 6, 6);
  array_fill_number("A", 9);
  array_assign("B", "A");
  cmd_createimage_buddhabrot("A", -0.5, 0, 3, 10, 10, nullptr, 1, 1);
  EXPECT_EQ(px("B", 2, 2, 3), 9);
  EXPECT_EQ(px("A", 2, 2, 3), 255);
}

// The rows fix the order of the checks: viewWidth, then whether maxIter and samples are finite,
// then their lower limits. With maxIter 0 and samples NaN the complaint is therefore about
// samples. 1e19 exceeds a signed 64-bit count and 3e9 exceeds a 32-bit integer.
TEST_F(BuddhabrotDeath, Messages) {
  screen("T", 4, 4);
  struct Case {
    double viewWidth, maxIter, samples;
    const char* message;
  } cases[] = {
      {0, 10, 10, "CREATEIMAGE failed: viewWidth must be greater than zero / 【CREATEIMAGE】viewWidth は 0 より大きい有限値を指定してください。"},
      {kNan, kNan, kNan, "CREATEIMAGE failed: viewWidth must be greater than zero / 【CREATEIMAGE】viewWidth は 0 より大きい有限値を指定してください。"},
      {3, kInf, kNan, "CREATEIMAGE failed: maxIter must be a finite number / 【CREATEIMAGE】maxIter には有限の数値を指定してください。"},
      {3, 0, kNan, "CREATEIMAGE failed: samples must be a finite number / 【CREATEIMAGE】samples には有限の数値を指定してください。"},
      {3, 0.4, 0.4, "CREATEIMAGE failed: maxIter must be 1 or greater / 【CREATEIMAGE】maxIter は 1 以上を指定してください。"},
      {3, 10, 0.4, "CREATEIMAGE failed: samples must be 1 or greater / 【CREATEIMAGE】samples は 1 以上を指定してください。"},
      {3, 10, 1e19, kGenMsgCountRange},
      {3, 3e9, 10, kGenMsgIntRange},
  };
  for (const Case& c : cases) {
    // Both the word RED and the gamma of -1 would cause a note if they were parsed. The child
    // process shares the working folder, so such a note would still be there for the check after
    // the loop.
    EXPECT_EXIT(cmd_createimage_buddhabrot("T", 0, 0, c.viewWidth, c.maxIter, c.samples, "RED",
                                           -1, 1),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  // None of those checks got as far as the notes.
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
}

// The seed is looked at last: the colour word and gamma have already been parsed and noted when
// the bad seed ends the program.
TEST_F(BuddhabrotDeath, NullSeedStopsAfterTheNotes) {
  screen("T", 4, 4);
  array_fill_number("T", 6);
  EXPECT_EXIT(
      {
        cmd_createimage_buddhabrot("T", 0, 0, 3, 10, 10, "RED", -1, kNan);
      },
      testing::ExitedWithCode(1), fatal("SRAND requires a finite non-NULL seed"));
  // The child process wrote these notes before it exited, and they are read from the file it left
  // behind.
  std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  EXPECT_NE(notes.find("colorMode \"RED\""), std::string::npos);
  EXPECT_NE(notes.find("gammaValue"), std::string::npos);
  EXPECT_EQ(px("T", 1, 1, 0), 6);
}

// An independent recomputation in plain Python: the RND generator from the state SRAND
// left, the orbits, the rounding half away from zero, the hit table and the ramps.
TEST_F(Buddhabrot, MatchesPython) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("math"), "python3");
  // The cases cover the four colour modes, fractional, negative and zero seeds, gammas on both
  // sides of 1 and a target one pixel wide.
  struct Case {
    int32_t w, h;
    double cx, cy, vw, maxIter, samples, mode, gamma, seed;
  } cases[] = {
      {48, 36, -0.5, 0, 3, 40, 3000, 0, 1, 7},
      {37, 23, -0.4, 0.3, 2.2, 25, 2500, 1, 0.6, 123.5},
      {20, 30, -1, -0.2, 1.5, 60, 2000, 2, 2.2, -3},
      {1, 9, -0.5, 0, 3, 30, 800, 3, 1.3, 0},
  };
  // mode is an index into this table and into the ramps list of the script, so the two must keep
  // the same order.
  static const char* kWords[] = {"GRAY", "CLASSIC", "FIRE", "OCEAN"};
  std::vector<double> input;
  std::vector<double> ours;
  for (const Case& c : cases) {
    screen("T", c.w, c.h);
    cmd_srand(c.seed);
    // Python is given the generator state and not the seed, so it need not repeat how SRAND turns
    // 123.5 or -3 into a state. The command seeds again with the same value and so starts from
    // this state too.
    double state = static_cast<double>(rng_current_state());
    cmd_createimage_buddhabrot("T", c.cx, c.cy, c.vw, c.maxIter, c.samples,
                               kWords[static_cast<int>(c.mode)], c.gamma, c.seed);
    std::vector<double> p = pixels("T");
    ours.insert(ours.end(), p.begin(), p.end());
    // Ten values for each case, in the order of the script's unpacking and its loop step of 10.
    input.insert(input.end(), {static_cast<double>(c.w), static_cast<double>(c.h), c.cx, c.cy,
                               c.vw, c.maxIter, c.samples, c.mode, c.gamma, state});
  }
  // The real part is drawn before the imaginary part, and swapping them would change every sample.
  // Escape is tested before each step, so a point that passes the limit on the last step does not
  // count as escaped; with maxIter 1 nothing would. In the first case the origin maps to column 31
  // (31.33) and row 18, as 17.5 rounds away from zero.
  const char* script = R"PY(
import math, struct
data = open('in.f64', 'rb').read()
vals = struct.unpack('%dd' % (len(data) // 8), data)
def rnd_half_away(x):
    f = math.floor(x)
    if x >= 0:
        return f + 1 if x - f >= 0.5 else f
    c = math.ceil(x)
    return c - 1 if c - x >= 0.5 else c
out = []
for i in range(0, len(vals), 10):
    w, h, cx, cy, vw, maxit, samples, mode, gamma, state = vals[i:i + 10]
    w, h, maxit, samples, mode, state = int(w), int(h), int(maxit), int(samples), int(mode), int(state)
    vh = vw * h / w
    xmin = cx - vw / 2
    ymin = cy - vh / 2
    hits = [0.0] * (w * h)
    maxhits = 0.0
    def uniform():
        global state
        s = state % 2147483647
        if s == 0:
            s = 1
        state = s * 16807 % 2147483647
        return (state - 1) / 2147483646
    for _ in range(samples):
        re = xmin + uniform() * vw
        im = ymin + uniform() * vh
        zr = zi = 0.0
        orbit = []
        escaped = False
        for k in range(maxit):
            if zr * zr + zi * zi > 4.0:
                escaped = True
                break
            nr = zr * zr - zi * zi + re
            zi = 2 * zr * zi + im
            zr = nr
            orbit.append((zr, zi))
        if not escaped:
            continue
        for zr, zi in orbit:
            try:
                px = rnd_half_away((zr - xmin) / vw * (w - 1))
                py = rnd_half_away((zi - ymin) / vh * (h - 1))
            except (ValueError, OverflowError):
                continue
            if 0 <= px < w and 0 <= py < h:
                hits[py * w + px] += 1
                maxhits = max(maxhits, hits[py * w + px])
    ramps = [((255, .9), (255, .9), (255, .9)), ((255, .55), (208, .95), (255, 1.9)),
             ((255, .42), (240, .88), (96, 2.8)), ((48, 2.4), (220, .9), (255, .5))]
    logmax = math.log1p(maxhits) if maxhits > 0 else 0
    for n in hits:
        d = math.log1p(n) / logmax if maxhits > 0 else 0.0
        v = math.pow(d, gamma)
        v = min(max(v, 0.0), 1.0)
        for k, e in ramps[mode]:
            out.append(k * math.pow(v, e))
        out.append(255.0)
open('out.f64', 'wb').write(struct.pack('%dd' % len(out), *out))
)PY";
  std::vector<double> ref = imgtest::run_python_peer(script, input);
  // Stops here if the counts differ, since pairing elements would then be meaningless. The cases
  // give 3188 pixels, or 12752 values.
  ASSERT_EQ(ref.size(), ours.size());
  gentest::expect_same_elements(ref, ours, "python");
}
