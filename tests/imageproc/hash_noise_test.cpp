// The position hash, TVNOISE and FILMNOISE: the frame's rules, the notes, the seed rule, and
// every pixel against an independent evaluation of the noise formulas in Python.
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/hash_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/imageproc/filter_distort.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NaN stands for NULL in numeric arguments. The tests below rely on two readings of it: as a
// density it switches TVNOISE off, as a strength it makes FILMNOISE use 60.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using HashNoise = orvtest::RuntimeWorkDirTest;
using HashNoiseDeath = orvtest::RuntimeWorkDirTest;

// Alpha falls by one per column and the colours step differently per channel, so a shifted,
// swapped or wrongly touched channel shows up. Example: red at (1, 0) is 37 and alpha there is
// 249.
double pattern(int x, int y, int c) { return c == 3 ? 250 - x : (x * 37 + y * 53 + c * 71) % 256; }

// Returns all the note text gathered so far, so an expectation must list every earlier note in
// order. No file counts as no notes.
std::string notes() {
  return orvtest::file_exists("__BASIC_NOTE.txt") ? orvtest::read_file("__BASIC_NOTE.txt") : "";
}

TEST_F(HashNoise, HashValues) {
  EXPECT_EQ(hash_xy_seed(0, 0, 0), 0xA84F22DEu);
  // Only the low 24 bits count: 0x4F22DE / 0xFFFFFF is about 0.3091, and the signed form maps that
  // to about -0.3817. The divisor is the largest 24-bit value, so exactly 1 is a possible result.
  EXPECT_EQ(hash_noise01(0, 0, 0), (0xA84F22DEu & 0xFFFFFFu) / 16777215.0);
  EXPECT_EQ(hash_noise_signed(0, 0, 0), 2 * hash_noise01(0, 0, 0) - 1);
  // The sign of a coordinate must reach the hash, because FILMNOISE takes its per-row draws at
  // negative x.
  EXPECT_NE(hash_xy_seed(-1, 0, 0), hash_xy_seed(1, 0, 0));
  // A missing name means CLASSIC, while an unknown one gives -1, which lets the filter tell the
  // two apart and write a note only for the second.
  EXPECT_EQ(parse_filmnoise_style(nullptr), kFilmClassic);
  EXPECT_EQ(parse_filmnoise_style("scratch"), kFilmScratch);
  EXPECT_EQ(parse_filmnoise_style("ゴミ"), kFilmDust);
  EXPECT_EQ(parse_filmnoise_style("Grain"), kFilmGrain);
  EXPECT_EQ(parse_filmnoise_style("VHS"), -1);
}

TEST_F(HashNoise, TvNoiseSwitchesAndNotes) {
  ArrayDesc* img = make_image("img", 16, 9, pattern);
  // A marker value: it shows that the copy-through paths carry the image metadata along with the
  // pixels.
  img->image.resolutionX = 72;
  for (double density : {0.0, kNull}) {
    filter_tvnoise("out", "img", 0, 80, 5, density);
    EXPECT_EQ(values("out"), values("img"));
    EXPECT_EQ(array_find_or_error("out")->image.resolutionX, 72);
  }
  // Strength 0 is within range, so like the two densities above it copies the source silently; the
  // empty notes cover all three calls.
  filter_tvnoise("out", "img", 0, 0, 5, 100);
  EXPECT_EQ(values("out"), values("img"));
  EXPECT_EQ(notes(), "");
  // Both arguments are out of range but share one note. Strength becomes 100 and density 0, and
  // density 0 alone is enough to leave the picture unchanged.
  filter_tvnoise("out", "img", 0, 120, 5, -5);
  EXPECT_EQ(values("out"), values("img"));
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"TVNOISE\") の strength と density は 0〜100 を指定してください。"
            "このため範囲内に丸めて処理しました。\n");
  // Seeds round half away from zero.
  const double seeds[][2] = {{2.5, 3}, {-2.5, -3}};
  for (const auto& s : seeds) {
    filter_tvnoise("a", "img", 0, 70, s[0], 60);
    filter_tvnoise("b", "img", 0, 70, s[1], 60);
    EXPECT_EQ(values("a"), values("b"));
    // Without this check the seed comparison would also pass if neither call drew any noise.
    EXPECT_NE(values("a"), values("img"));
  }
  // Density 100: every pixel whose first hash is below 1 gets grey noise.
  filter_tvnoise("out", "img", 0, 100, 11, 100);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 16; ++x) {
      // The gate and the amount come from separate draws, by shifted coordinates and an altered
      // seed, so passing the gate says nothing about the amount. The test is strict, so a hash of
      // exactly 1 leaves the pixel alone even at density 100.
      const double v = hash_noise01(x, y, 11) < 1
                           ? (2 * hash_noise01(x + 101, y + 211, 11u ^ 0x9E3779B9u) - 1) * 0.45 * 255
                           : 0;
      // One amount, at most 114.75 either way, goes to all three colours, which keeps the noise
      // grey. The sum is not clamped: a channel at 0 may end up negative.
      for (int c = 0; c < 3; ++c) EXPECT_DOUBLE_EQ(px("out", x, y, c), pattern(x, y, c) + v);
      EXPECT_EQ(px("out", x, y, 3), pattern(x, y, 3));
    }
}

TEST_F(HashNoise, FilmNoiseSwitchesAndNotes) {
  make_image("img", 16, 9, pattern);
  filter_filmnoise("a", "img", 0, kNull, 4, "GRAIN");
  filter_filmnoise("b", "img", 0, 60, 4, "GRAIN");
  EXPECT_EQ(values("a"), values("b"));
  filter_filmnoise("a", "img", 0, 0, 4, "DUST");
  EXPECT_EQ(values("a"), values("img"));
  EXPECT_EQ(notes(), "");
  // One call, two notes, strength before mode. The strength is clamped to 0.
  filter_filmnoise("a", "img", 0, -7, 4, "VHS");
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"FILMNOISE\") の strength は 0〜100 を指定してください。"
            "このため範囲内に丸めて処理しました。\n"
            "[NOTE] FILTER(\"FILMNOISE\") の mode$ \"VHS\" には未対応です。"
            "このため CLASSIC 扱いで処理しました。\n");
  std::remove("__BASIC_NOTE.txt");
  // The strength must be above 0 here: at 0 every style returns the source and the comparison
  // would prove nothing.
  filter_filmnoise("a", "img", 0, 50, 4, "VHS");
  filter_filmnoise("b", "img", 0, 50, 4, "");
  EXPECT_EQ(values("a"), values("b"));
}

TEST_F(HashNoise, FrameRules) {
  make_image("img", 6, 5, pattern);
  // The reference is made while "img" is still intact; the in-place and "@keep" results below must
  // equal it.
  filter_tvnoise("ref", "img", 0, 50, 1, 50);
  img_copy_array("keep", "img");
  ArrayDesc* img = array_find_or_error("img");
  img->draw.penWidth = 7;
  // Equal names: in place, drawing state kept; other holders of the storage untouched.
  filter_tvnoise("img", "img", 1, 50, 1, 50);
  EXPECT_EQ(values("img"), values("ref"));
  EXPECT_EQ(array_find_or_error("img")->draw.penWidth, 7);
  // Four values per pixel, so element 4 is the red of pixel (1, 0), still 37 after "img" was
  // overwritten.
  EXPECT_EQ(values("keep")[4], pattern(1, 0, 0));
  // "@keep" beside "keep": whichever array it resolves to gets the result, from intact pixels.
  filter_tvnoise("@keep", "keep", 0, 50, 1, 50);
  EXPECT_EQ(values("@keep"), values("ref"));
  // If both names resolve to one array, "keep" now holds the noise itself, so its old pixels can
  // be expected only when the arrays differ.
  if (array_find("@keep") != array_find("keep")) {
    EXPECT_EQ(values("keep")[4], pattern(1, 0, 0));
  }
  // A fresh destination has the default drawing state of a new array.
  filter_filmnoise("fresh", "img", 0, 50, 1, "");
  // "img" still has pen width 7 at this point, so a drawing state copied from the source would be
  // caught.
  EXPECT_NE(array_find_or_error("fresh")->draw.penWidth, 7);
  EXPECT_EQ(array_find_or_error("fresh")->width, 6);
  // No usable elements: copy-through.
  array_get_or_create(frame_current(), "empty");
  filter_filmnoise("dst", "empty", 0, 50, 1, "");
  EXPECT_NE(array_find("dst"), nullptr);
}

TEST_F(HashNoiseDeath, FatalTexts) {
  // EXPECT_EXIT runs its statement in a child process, so the fatal exit does not end the test and
  // the second case still runs.
  ArrayDesc* bad = make_image("bad", 2, 2, pattern);
  bad->height = -2;
  EXPECT_EXIT(filter_tvnoise("o", "bad", 0, 50, 1, 50), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgInvalidMeta));
  // The claimed 5 by 2 size needs 40 elements, but the array was made with 16.
  make_image("short", 2, 2, pattern)->width = 5;
  EXPECT_EXIT(filter_filmnoise("o", "short", 0, 50, 1, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgNotPixelArray));
}

// FILMNOISE of every style and TVNOISE, each pixel from the formulas alone.
TEST_F(HashNoise, EveryPixelMatchesAnIndependentEvaluation) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  // Neither side divides evenly by the 2, 3 and 5 pixel cells of the noise, so cells cut off at
  // the right and bottom edges are compared too.
  const int w = 41, h = 37;
  std::vector<double> src(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) src[(static_cast<size_t>(y) * w + x) * 4 + c] = pattern(x, y, c);
  make_image("img", w, h, [](int x, int y, int c) { return pattern(x, y, c); });
  // The styles are numbered 1 CLASSIC, 2 scratch, 3 dust, 4 grain. Flicker and line draws use a
  // fixed negative x, so a whole row shares them; the other draws vary by pixel or by small cell.
  // At strength 100, CLASSIC scales a row by 0.92 to 1.08 and gives it a line with a chance of
  // about 0.1*0.8 + 0.02 = 0.10. Alpha is never written. The order of "res" must match r0 to r5
  // below.
  const std::string script = R"PY(
import numpy as np
M32 = 0xFFFFFFFF
W, H = )PY" + std::to_string(w) + ", " + std::to_string(h) + R"PY(
src = np.fromfile('in.f64').reshape(H, W, 4)
)PY" + imgtest::kPythonPositionHash + R"PY(def sgn(x, y, s): return 2.0 * n01(x, y, s) - 1.0
def film(style, strength, S):
    s = strength / 100.0; M = 255.0
    out = src.copy()
    for y in range(H):
        f = sgn(-17, y, S ^ 0x13579BDF) * (0.07 * s + 0.01)
        wf = {4: 0.35, 3: 1.15}.get(style, 1.0)
        g = 1 + f * wf
        k = 1.3 if style == 2 else 0.8
        line = style in (1, 2) and n01(-91, y, S ^ 0x2468ACE1) < 0.1 * s * k + 0.02
        L = sgn(-23, y, S ^ 0xDEADBEEF) * (0.35 * s + 0.18) * M
        for x in range(W):
            a = sgn(x, y, S ^ 0x31415926) * (0.18 * s + 0.02) * M
            b = sgn(x // 2, y // 2, S ^ 0x27182818) * (0.1 * s + 0.01) * M
            e = 0.0
            if style in (1, 3):
                rate = 0.055 * s + 0.004 if style == 3 else 0.01 * s + 0.0004
                if n01(x, y, S ^ 0xA55AA55A) < rate:
                    mag = (0.78 * s + 0.2) * M
                    e = mag if n01(x + 11, y + 17, S ^ 0x10293847) < 0.72 else -mag
            if style == 3:
                if n01(x // 3, y // 3, S ^ 0x55667788) < 0.05 * s + 0.006:
                    mag = (0.45 * s + 0.1) * M
                    e += mag if n01(x // 5 + 31, y // 5 + 47, S ^ 0x88776655) < 0.7 else -mag
                if n01(x // 2 + 7, 0, S ^ 0x1234ABCD) < 0.04 * s + 0.01 and n01(x // 2 + 19, y // 11 + 23, S ^ 0xABCDEF01) < 0.55:
                    e += (0.22 * s + 0.05) * M
            if style == 4: a *= 1.8
            if style == 2: a *= 0.55
            if style == 3: a *= 0.35; b *= 1.75
            if style == 1: b *= 0.35
            add = 0.0
            if line:
                m = n01(x, y + 101, S ^ 0x456789AB) * 0.35 + 0.65 if style == 1 else 1.0
                add = L * m
            for c in range(3):
                out[y, x, c] = src[y, x, c] * g + a + b + e + add
    return out
def tv(strength, S, density):
    s = strength / 100.0; d = density / 100.0
    out = src.copy()
    for y in range(H):
        for x in range(W):
            if n01(x, y, S) < d:
                v = (2 * n01(x + 101, y + 211, S ^ 0x9E3779B9) - 1) * 0.45 * s * 255.0
                out[y, x, :3] += v
    return out
res = [film(1, 100, 7), film(2, 100, 7), film(3, 100, 7), film(4, 100, 7), film(3, 35, 0xFFFFFFF9), tv(90, 7, 35)]
np.concatenate([r.ravel() for r in res]).tofile('out.f64')
)PY";
  const std::vector<double> peer = imgtest::run_python_peer(script, src);
  // The peer returns six pictures end to end, each 41 * 37 * 4 = 6068 values.
  ASSERT_EQ(peer.size(), src.size() * 6);
  filter_filmnoise("r0", "img", 0, 100, 7, "CLASSIC");
  filter_filmnoise("r1", "img", 0, 100, 7, "傷");
  filter_filmnoise("r2", "img", 0, 100, 7, "dust");
  filter_filmnoise("r3", "img", 0, 100, 7, "粒子");
  // Seed -7 wraps to 0xFFFFFFF9 as an unsigned 32-bit number, which is what the script passes for
  // this picture.
  filter_filmnoise("r4", "img", 0, 35, -7, "DUST");
  filter_tvnoise("r5", "img", 0, 90, 7, 35);
  for (int k = 0; k < 6; ++k) {
    const std::string name = "r" + std::to_string(k);
    const std::vector<double> got = values(name.c_str());
    ASSERT_EQ(got.size(), src.size());
    // Picture k starts at k * 6068 in the peer's output, so r2 starts at 12136. The small
    // tolerance allows for rounding when the two sides add the terms in a different order.
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_NEAR(got[i], peer[k * src.size() + i], 1e-9) << name << " element " << i;
  }
}

}  // namespace
