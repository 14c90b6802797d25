// Threshold inversion, FIND_EDGES and CINEMALOOK: the threshold rule, the edge lines on
// uniform and stepped pictures and against OpenCV's Sobel, the CINEMALOOK rows and its chain
// against the same stages called one by one.
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/filter_recolor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/imageproc/color_adjust.h"
#include "runtime/imageproc/equalize.h"
#include "runtime/imageproc/filter_distort.h"
#include "runtime/imageproc/hash_noise.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NaN passes NULL for a number, which lets the tests reach the filters' default threshold,
// strength, grain and saturation.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using Recolor = orvtest::RuntimeWorkDirTest;
using RecolorDeath = orvtest::RuntimeWorkDirTest;

// Alpha falls by 7 per column, unlike the colours, so an alpha value mixed up with a colour or a
// neighbouring column shows. In the 9-pixel-wide picture it runs from 255 down to 199.
double pattern(int x, int y, int c) { return c == 3 ? 255 - 7 * x : (x * 37 + y * 53 + c * 71) % 256; }

// A missing file and an empty one both read as "", so a test may reset the notes by writing an
// empty file.
std::string notes() {
  return orvtest::file_exists("__BASIC_NOTE.txt") ? orvtest::read_file("__BASIC_NOTE.txt") : "";
}

// Values above the threshold become valueMax minus the value, and the others stay. A NULL
// threshold is half of valueMax, here 127.5, so 200 becomes 55 while 127 is kept. 127.5 is its own
// inverse. Alpha must stay at 240.
TEST_F(Recolor, ThresholdInversion) {
  make_image("img", 3, 1, [](int x, int, int c) {
    const double v[3] = {200, 127, 127.5};
    return c == 3 ? 240 : v[x];
  });
  filter_solarize("out", "img", 0, kNull);
  const double want[3] = {55, 127, 127.5};
  for (int x = 0; x < 3; ++x) {
    for (int c = 0; c < 3; ++c) EXPECT_EQ(px("out", x, 0, c), want[x]);
    EXPECT_EQ(px("out", x, 0, 3), 240);
  }
  // The two extremes: no value lies above 255, so the picture is unchanged, and each one lies
  // above -1, so the colours are inverted throughout.
  filter_solarize("out", "img", 0, 255);
  EXPECT_EQ(values("out"), values("img"));
  filter_solarize("out", "img", 0, -1);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(px("out", x, 0, 1), 255 - px("img", x, 0, 1));
  // valueMax 1: the NULL threshold is 0.5.
  make_image("unit", 2, 1, [](int x, int, int c) { return c == 3 ? 1 : x == 0 ? 0.75 : 0.5; }, 1);
  // Source and target are the same array here. With valueMax 1, 0.75 is above the threshold of 0.5
  // and becomes 1 - 0.75 = 0.25.
  filter_solarize("unit", "unit", 1, kNull);
  EXPECT_EQ(px("unit", 0, 0, 0), 0.25);
  EXPECT_EQ(px("unit", 1, 0, 0), 0.5);
  EXPECT_EQ(notes(), "");
}

// Checks the line words first, then pictures whose gradients can be worked out by hand, and last
// the fallback for an unknown word.
TEST_F(Recolor, EdgesOnUniformAndSteppedPictures) {
  struct Word {
    const char* word;
    int32_t code;
  };
  const Word words[] = {{nullptr, kEdgeBlack}, {"", kEdgeBlack}, {"black", kEdgeBlack}, {"黒線", kEdgeBlack},
                        {"White", kEdgeWhite}, {"白線", kEdgeWhite}, {"GREY", -1}};
  for (const Word& w : words) EXPECT_EQ(parse_edge_lines(w.word), w.code);

  // A uniform picture has no gradient, so BLACK leaves a white ground of 255 and WHITE a black one
  // of 0. Alpha is copied from the source, not set to opaque.
  make_image("flat", 5, 4, [](int, int, int c) { return c == 3 ? 77 : 140; });
  filter_find_edges("b", "flat", 0, "BLACK");
  filter_find_edges("w", "flat", 0, "WHITE");
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(px("b", x, y, c), 255);
        EXPECT_EQ(px("w", x, y, c), 0);
      }
      EXPECT_EQ(px("b", x, y, 3), 77);
    }
  // A vertical step from black to white: e = 4 / (4 sqrt 2) in the columns on both sides.
  make_image("step", 6, 3, [](int x, int, int c) { return c == 3 ? 255 : x < 3 ? 0 : 255; });
  filter_find_edges("e", "step", 0, "WHITE");
  // The Sobel weights 1 + 2 + 1 across a full step give 4, and the divisor 4 * sqrt(2) scales that
  // to about 0.7071. With white lines, columns 2 and 3 therefore hold about 180.3. The outer
  // columns stay 0 because repeating the border adds no step there.
  const double e = 4 / 5.656854249492381;
  EXPECT_NEAR(e, 0.7071, 1e-4);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6; ++x)
      EXPECT_DOUBLE_EQ(px("e", x, y, 0), x == 2 || x == 3 ? e * 255 : 0) << x;
  filter_find_edges("k1", "step", 0, "黒線");
  filter_find_edges("k2", "step", 0, nullptr);
  EXPECT_EQ(values("k1"), values("k2"));
  // BLACK is the WHITE result subtracted from 255, so this pixel is about 74.7.
  EXPECT_DOUBLE_EQ(px("k1", 3, 1, 2), 255 - e * 255);
  EXPECT_EQ(notes(), "");
  // An unknown word must draw the same as BLACK and leave exactly one note. The check just above
  // shows that the known words and NULL leave none.
  filter_find_edges("k3", "step", 0, "GREY");
  EXPECT_EQ(values("k3"), values("k2"));
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"輪郭検出\") の mode$ \"GREY\" には未対応です。"
            "このため BLACK 扱いで処理しました。\n");
}

// Damaged metadata and a pixel count that doesn't fit the array are separate errors with separate
// texts.
TEST_F(RecolorDeath, FrameErrors) {
  ArrayDesc* bad = make_image("bad", 2, 2, pattern);
  bad->height = -1;
  EXPECT_EXIT(filter_find_edges("o", "bad", 0, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgInvalidMeta));
  EXPECT_EXIT(filter_cinemalook("o", "bad", 0, 50, 0, 0, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgInvalidMeta));
  // The descriptor now claims 4x2 = 8 pixels while the array was filled for 2x2 = 4, so the size
  // check must stop the call before the filter reads past the data.
  make_image("short", 2, 2, pattern)->width = 4;
  EXPECT_EXIT(filter_solarize("o", "short", 0, 10), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgNotPixelArray));
}

// gx and gy are OpenCV's Sobel of the clamped luminance with the edge repeated.
TEST_F(Recolor, EdgesMatchOpenCvSobel) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy cv2"), "python3-numpy, python3-opencv");
  const int w = 31, h = 17;
  // The fixed seed makes the input the same on each run, so a mismatch can be reproduced.
  imgtest::UnitRandom rnd(7);
  std::vector<double> input;
  // For draws from 0 up to 1 the values run from -30 to 289. Some lie below 0 and some above 255,
  // which exercises the clamping of the colours before the luminance is taken.
  for (int i = 0; i < w * h * 4; ++i) input.push_back(std::floor(rnd.next() * 320) - 30);
  make_image("img", w, h, [&](int x, int y, int c) { return input[(y * w + x) * 4 + c]; });
  filter_find_edges("white", "img", 0, "WHITE");
  filter_find_edges("black", "img", 0, "BLACK");
  // The script repeats the steps in the same order: clamp, luminance, both gradients, magnitude,
  // then scaling. It writes the white-line plane first and the black-line plane after it.
  const std::string script = R"PY(
import numpy as np, cv2
W, H = )PY" + std::to_string(w) + ", " + std::to_string(h) + R"PY(
img = np.fromfile('in.f64').reshape(H, W, 4)
c = np.clip(img[:, :, :3] / 255.0, 0.0, 1.0)
luma = 0.299 * c[:, :, 0] + 0.587 * c[:, :, 1] + 0.114 * c[:, :, 2]
gx = cv2.Sobel(luma, cv2.CV_64F, 1, 0, ksize=3, borderType=cv2.BORDER_REPLICATE)
gy = cv2.Sobel(luma, cv2.CV_64F, 0, 1, ksize=3, borderType=cv2.BORDER_REPLICATE)
e = np.clip(np.sqrt(gx * gx + gy * gy) / 5.656854249492381, 0.0, 1.0)
np.concatenate([(e * 255.0).ravel(), (255.0 - e * 255.0).ravel()]).tofile('out.f64')
)PY";
  const std::vector<double> peer = imgtest::run_python_peer(script, input);
  // Two planes of 31 x 17 values make 1054. Stopping here on a wrong size keeps the loop from
  // indexing past the peer's output.
  ASSERT_EQ(peer.size(), static_cast<size_t>(2 * w * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = static_cast<size_t>(y) * w + x;
      // The comparison is exact, so even a reordering of the filter's arithmetic that changes only
      // the last bit fails here.
      EXPECT_EQ(px("white", x, y, 0), peer[i]) << x << "," << y;
      EXPECT_EQ(px("black", x, y, 2), peer[w * h + i]) << x << "," << y;
      // Alpha is compared with the raw input: it must pass through without the clamping applied to
      // the colours.
      EXPECT_EQ(px("white", x, y, 3), input[i * 4 + 3]);
    }
}

TEST_F(Recolor, CinemaRows) {
  struct Word {
    const char* word;
    int32_t code;
  };
  const Word words[] = {{nullptr, kCinemaClassic}, {"", kCinemaClassic},   {"warm", kCinemaWarm},
                        {"寒色", kCinemaCool},     {"Dark", kCinemaDark},   {"ソフト", kCinemaSoft},
                        {"MONO", kCinemaMono},     {"ヴィンテージ", kCinemaVintage}, {"NOIR", -1}};
  for (const Word& w : words) EXPECT_EQ(parse_cinema_preset(w.word), w.code);

  // Strength 60 is also the default when none is given. The row works out to exposure -0.21,
  // contrast 20.8, highlight -28.8, shadow 12.2, temperature -10 and tint 5.4, while the
  // saturation argument passes through unchanged.
  const CinemaGrade classic = cinema_grade(kCinemaClassic, 60, -20);
  EXPECT_DOUBLE_EQ(classic.exposure, -0.35 * 60 / 100);
  EXPECT_DOUBLE_EQ(classic.contrast, 0.18 * 60 + 10);
  EXPECT_DOUBLE_EQ(classic.highlight, -(0.28 * 60 + 12));
  EXPECT_DOUBLE_EQ(classic.shadow, 0.12 * 60 + 5);
  EXPECT_DOUBLE_EQ(classic.temperature, -(0.1 * 60 + 4));
  EXPECT_DOUBLE_EQ(classic.tint, 0.04 * 60 + 3);
  EXPECT_EQ(classic.saturation, -20);
  const CinemaGrade warm = cinema_grade(kCinemaWarm, 100, 5);
  EXPECT_DOUBLE_EQ(warm.temperature, 16);
  EXPECT_DOUBLE_EQ(warm.tint, 3.5);
  // MONO overrides the caller's saturation with -100, so asking for 80 can't bring colour back.
  EXPECT_EQ(cinema_grade(kCinemaMono, 40, 80).saturation, -100);
  EXPECT_EQ(cinema_grade(kCinemaMono, 40, 80).temperature, 0);
  // VINTAGE gives the lower of the caller's value and -35 in both cases: 20 becomes -35, while -80
  // is already lower and stays.
  EXPECT_EQ(cinema_grade(kCinemaVintage, 40, 20).saturation, -35);
  EXPECT_EQ(cinema_grade(kCinemaVintage, 40, -80).saturation, -80);
  EXPECT_DOUBLE_EQ(cinema_grade(kCinemaDark, 50, 0).highlight, -31);
  EXPECT_DOUBLE_EQ(cinema_grade(kCinemaCool, 50, 0).shadow, 10.5);
  EXPECT_DOUBLE_EQ(cinema_grade(kCinemaSoft, 0, 0).exposure, 0);
}

// The look equals its stages called one after the other, grain only when asked for.
TEST_F(Recolor, CinemaLookChainsItsStages) {
  make_image("img", 9, 7, pattern);
  // Runs the stages by hand in the order the look must follow. Only the first reads "img"; the
  // later ones work in place on the output, so each builds on the one before, and swapping two
  // could change the result. Grain comes last, with strength-dependent amounts: at S = 80 they are
  // 15.6 and 34.
  auto by_hand = [](const char* out, int32_t preset, double S, double sat, bool grain) {
    const CinemaGrade g = cinema_grade(preset, S, sat);
    image_exposure(out, "img", 0, g.exposure);
    image_contrast_simple(out, out, 1, 0, nullptr, g.contrast, 0, kNull);
    image_highlight(out, out, 1, g.highlight);
    image_shadow(out, out, 1, g.shadow);
    image_colortemperature(out, out, 1, g.temperature);
    image_tint(out, out, 1, g.tint);
    image_saturation(out, out, 1, 0, nullptr, g.saturation);
    if (grain) filter_tvnoise(out, out, 1, 0.12 * S + 6, 1, 0.2 * S + 18);
  };
  // The first three numbers are passed to the filter as they stand. S, sat_used and grain_on are
  // what it should make of them: NULL gives strength 60, saturation -20 and no grain.
  struct Case {
    const char* word;
    int32_t preset;
    double strength, grain, sat;
    double S, sat_used;
    bool grain_on;
  };
  // Grain is a switch: 1 and even -2 turn it on, while 0 and NULL leave it off. Equality in the
  // grainy rows also needs the noise to be the same on each call.
  const Case cases[] = {
      {nullptr, kCinemaClassic, kNull, kNull, kNull, 60, -20, false},
      {"WARM", kCinemaWarm, 30, 0, 10, 30, 10, false},
      {"モノクロ", kCinemaMono, 80, 1, 50, 80, 50, true},
      {"VINTAGE", kCinemaVintage, 45, -2, 20, 45, 20, true},
  };
  for (const Case& c : cases) {
    filter_cinemalook("look", "img", 0, c.strength, c.grain, c.sat, c.word);
    by_hand("hand", c.preset, c.S, c.sat_used, c.grain_on);
    EXPECT_EQ(values("look"), values("hand")) << (c.word ? c.word : "null");
  }
  // "look" still holds the last case, VINTAGE with grain, so this compares it with the same grade
  // without grain.
  by_hand("plain", kCinemaVintage, 45, 20, false);
  EXPECT_NE(values("look"), values("plain"));  // the grain is there
  EXPECT_EQ(notes(), "");

  // Both numbers are out of range: 150 is held at 100 and -300 at -100. One note covers the two.
  filter_cinemalook("look", "img", 0, 150, 0, -300, "DARK");
  by_hand("hand", kCinemaDark, 100, -100, false);
  EXPECT_EQ(values("look"), values("hand"));
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"CINEMALOOK\") の strength は 0〜100、satStrength は -100〜100 を指定してください。"
            "このため範囲内に丸めて処理しました。\n");
  // Empties the note file so that the final comparison sees only the note about the preset.
  orvtest::write_file("__BASIC_NOTE.txt", "");
  filter_cinemalook("look", "img", 0, 20, 0, 0, "NOIR");
  // Strength 20 and saturation 0 are kept; the unknown word replaces only the preset, with
  // CLASSIC.
  by_hand("hand", kCinemaClassic, 20, 0, false);
  EXPECT_EQ(values("look"), values("hand"));
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"CINEMALOOK\") の preset$ \"NOIR\" には未対応です。"
            "このため CLASSIC 扱いで処理しました。\n");
}

}  // namespace
