// Gradients: the spread word, spread, stop sampling, the seven commands' edge cases and
// messages, and every pixel of large pictures against numpy evaluating the same formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "imageproc/python_peer.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/gradients.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::numbers;
using gentest::px;
using gentest::screen;

// Stands for a NULL argument; as a colour it is carried into the pixels, as a point or centre it
// is refused.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

}  // namespace

using Gradients = orvtest::RuntimeWorkDirTest;
using GradientsDeath = orvtest::RuntimeWorkDirTest;

// A keyword matches in capitals, in lower case or with only its first letter capital, besides its
// Japanese form. Mixed case such as "rePeat" falls back to mode 0 with known 0, while null and the
// empty string give the same mode with known 1, which is what later decides whether a note is
// written.
TEST_F(Gradients, SpreadWords) {
  struct Case {
    const char* word;
    int32_t mode;
    int32_t known;
    const char* canonical;
  } cases[] = {
      {nullptr, 0, 1, "CLAMP"},   {"", 0, 1, "CLAMP"},          {"Repeat", 1, 1, "REPEAT"},
      {"repeat", 1, 1, "REPEAT"}, {"REPEAT", 1, 1, "REPEAT"},   {"繰り返し", 1, 1, "REPEAT"},
      {"reflect", 2, 1, "REFLECT"}, {"反射", 2, 1, "REFLECT"},  {"Clamp", 0, 1, "CLAMP"},
      {"端固定", 0, 1, "CLAMP"},  {"rePeat", 0, 0, "CLAMP"},    {"REPEAt", 0, 0, "CLAMP"},
      {"wrap", 0, 0, "CLAMP"},
  };
  for (const Case& c : cases) {
    const char* canonical = nullptr;
    // Starts at a value the parser does not return in these cases, so a result left unwritten
    // fails the test.
    int32_t known = -1;
    EXPECT_EQ(gen_parse_spread_mode(c.word, &canonical, &known), c.mode) << (c.word ? c.word : "NULL");
    EXPECT_EQ(known, c.known);
    EXPECT_STREQ(canonical, c.canonical);
  }
}

// Mode 1 takes t - floor(t), so -0.25 becomes 0.75 and a whole number becomes 0. Mode 2 folds with
// period 2: 1.25 becomes 2 - 1.25 = 0.75, and -1.5 first moves up to 0.5. Mode 0 limits t to 0..1.
TEST_F(Gradients, SpreadPositions) {
  struct Case {
    double t;
    int32_t mode;
    double want;
  } cases[] = {
      {3.0, 1, 0},     {-0.25, 1, 0.75}, {1.0, 1, 0},     {3.0, 2, 1},     {1.5, 2, 0.5},
      {-1.5, 2, 0.5},  {1.25, 2, 0.75},  {2.0, 2, 0},     {-0.25, 2, 0.25}, {-7, 0, 0},
      {7, 0, 1},       {0.4, 0, 0.4},    {0.4, 9, 0.4},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(gen_apply_spread(c.t, c.mode), c.want) << c.t;
  // Clamping must not turn NaN into 0 or 1, or a NULL input would be hidden behind an ordinary
  // colour.
  EXPECT_TRUE(std::isnan(gen_apply_spread(kNan, 0)));
}

// Position 0.25 is halfway from the stop at 0 to the stop at 0.5, giving 127.5. Positions before
// the first or after the last stop take that end stop's colour rather than extrapolating.
TEST_F(Gradients, StopSampling) {
  const double pos[] = {0, 0.5, 1};
  const double k[] = {0, 255, 0};
  const double a[] = {255, 255, 255};
  struct Case {
    double x, want;
  } cases[] = {{0.25, 127.5}, {0.5, 255}, {0.75, 127.5}, {-1, 0}, {2, 0}};
  for (const Case& c : cases) {
    double r, g, b, al;
    gen_sample_color_stops(c.x, pos, k, k, k, a, 3, &r, &g, &b, &al);
    EXPECT_DOUBLE_EQ(r, c.want) << c.x;
    EXPECT_DOUBLE_EQ(al, 255);
  }
  double r, g, b, al;
  // With a count of 0 no stop may be read; the result is opaque black.
  gen_sample_color_stops(0.3, pos, k, k, k, a, 0, &r, &g, &b, &al);
  EXPECT_EQ(r + g + b, 0);
  EXPECT_EQ(al, 255);
  // A hard edge: two stops at 0.5.
  const double hp[] = {0, 0.5, 0.5, 1};
  const double hr[] = {0, 10, 200, 255};
  const double ha[] = {1, 1, 1, 1};
  // Exactly on the edge the earlier stop wins, giving 10; just past it, sampling starts from the
  // later one at 200. The coincident pair has zero width, so it must not be used as a divisor.
  gen_sample_color_stops(0.5, hp, hr, hr, hr, ha, 4, &r, &g, &b, &al);
  EXPECT_EQ(r, 10);
  gen_sample_color_stops(0.5000001, hp, hr, hr, hr, ha, 4, &r, &g, &b, &al);
  EXPECT_NEAR(r, 200, 0.01);
  gen_sample_color_stops(kNan, hp, hr, hr, hr, ha, 4, &r, &g, &b, &al);
  EXPECT_TRUE(std::isnan(r));
}

// The axis runs from x = 0 to x = 9, so column 3 has t = 1/3: red 255/3 = 85 and green 30/3 = 10.
// Column 9 has t = 1, where the modes part: REPEAT wraps it to 0 and the start colour returns,
// while CLAMP and REFLECT keep the end colour.
TEST_F(Gradients, LinearTwoColoursUnderEachSpread) {
  screen("P", 10, 1);
  struct Case {
    const char* word;
    double col9;
  } cases[] = {{"CLAMP", 255}, {"REPEAT", 0}, {"REFLECT", 255}};
  for (const Case& c : cases) {
    cmd_createimage_linear_gradient("P", 0, 0, 9, 0, 0, 0, 0, 255, 255, 30, 60, 255, c.word);
    EXPECT_DOUBLE_EQ(px("P", 0, 0, 0), 0) << c.word;
    EXPECT_DOUBLE_EQ(px("P", 3, 0, 0), 255.0 / 3) << c.word;
    EXPECT_DOUBLE_EQ(px("P", 3, 0, 1), 10) << c.word;
    EXPECT_DOUBLE_EQ(px("P", 9, 0, 0), c.col9) << c.word;
  }
  // The command has to leave its target selected for the DRAW commands that follow.
  EXPECT_EQ(draw_current_target(), array_find_or_error("P"));
  // One point only: the start colour everywhere.
  cmd_createimage_linear_gradient("P", 4, 0, 4, 0, 7, 7, 7, 7, 1, 1, 1, 1, nullptr);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(px("P", x, 0, 0), 7);
}

// The colours come in the order top left, top right, bottom left, bottom right, four channels
// each.
TEST_F(Gradients, FourCorners) {
  // With a height of 1 the vertical fraction would divide by 0; the row takes the two top colours,
  // so the bottom ones have no effect.
  screen("P", 2, 1);
  cmd_createimage_four_corner_gradient("P", 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 0, 0, 0, 0);
  EXPECT_EQ(px("P", 0, 0, 3), 4);
  EXPECT_EQ(px("P", 1, 0, 0), 5);
  // With both sides 1 only the top left colour is left.
  screen("Q", 1, 1);
  cmd_createimage_four_corner_gradient("Q", 1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 0, 0, 0, 0);
  EXPECT_EQ(px("Q", 0, 0, 1), 2);
  screen("R", 3, 3);
  cmd_createimage_four_corner_gradient("R", 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0, 0, 0, 0, 100, 0);
  EXPECT_EQ(px("R", 2, 0, 0), 100);
  EXPECT_EQ(px("R", 0, 2, 1), 100);
  EXPECT_EQ(px("R", 2, 2, 2), 100);
  // The centre weighs each corner by 0.5 * 0.5, so the 100 in one corner gives 25.
  EXPECT_DOUBLE_EQ(px("R", 1, 1, 0), 25);
}

// Red goes from -50 to 400, so the middle column is -50 + 450 * 0.5 = 175, and the ends stay
// outside 0..255. Rounding or clamping in the fill would lose values that a later step may still
// read from the array.
TEST_F(Gradients, ValuesStayUnroundedAndUnclamped) {
  screen("P", 3, 1);
  cmd_createimage_linear_gradient("P", 0, 0, 2, 0, -50, 0.5, 0, 255, 400, 1.5, 0, 255, nullptr);
  EXPECT_EQ(px("P", 0, 0, 0), -50);
  EXPECT_EQ(px("P", 1, 0, 0), 175);
  EXPECT_EQ(px("P", 1, 0, 1), 1.0);
  EXPECT_EQ(px("P", 2, 0, 0), 400);
  // NULL colours give NaN channels.
  cmd_createimage_linear_gradient("P", 0, 0, 2, 0, kNan, 0, 0, 0, 0, 0, 0, 0, nullptr);
  EXPECT_TRUE(std::isnan(px("P", 1, 0, 0)));
}

// A negative radius counts as 0: with -5 and 10, distance 5 gives 5/10 and so 50, not 10/15. Equal
// radii leave no span to divide by, and the start colour fills the picture.
TEST_F(Gradients, RadialAndEllipticalTwoColours) {
  screen("P", 21, 1);
  cmd_createimage_radial_gradient("P", 0, 0, -5, 10, 0, 0, 0, 0, 100, 0, 0, 0, nullptr);
  EXPECT_DOUBLE_EQ(px("P", 5, 0, 0), 50);
  EXPECT_DOUBLE_EQ(px("P", 20, 0, 0), 100);
  cmd_createimage_radial_gradient("P", 0, 0, 3, 3, 5, 0, 0, 0, 100, 0, 0, 0, nullptr);
  EXPECT_DOUBLE_EQ(px("P", 12, 0, 0), 5);
  // Outer circle inwards.
  cmd_createimage_radial_gradient("P", 0, 0, 10, 0, 0, 0, 0, 0, 100, 0, 0, 0, nullptr);
  EXPECT_DOUBLE_EQ(px("P", 0, 0, 0), 100);
  // The distance is measured in radii, so x = 15 is (15 - 10) / 10 = 0.5 from the centre.
  cmd_createimage_elliptical_gradient("P", 10, 0, 10, 5, 0, 0, 0, 0, 100, 0, 0, 0, "REPEAT");
  EXPECT_DOUBLE_EQ(px("P", 15, 0, 0), 50);
  EXPECT_DOUBLE_EQ(px("P", 0, 0, 0), 0);  // t = 1 wraps to 0
  // A zero rx cannot scale the distance; the start colour is used everywhere.
  cmd_createimage_elliptical_gradient("P", 10, 0, 0, 5, 5, 0, 0, 0, 100, 0, 0, 0, nullptr);
  EXPECT_DOUBLE_EQ(px("P", 15, 0, 0), 5);
}

// Each stop is six numbers: x, y and four channels. The axis goes from the first listed stop (10,
// 0) to the last (20, 0), so the stop at x = 0 projects to -1 and sorting puts it first. Column 5
// projects to -0.5, halfway between blue and red. CLAMP therefore has to hold at the smallest and
// largest projections, not at 0 and 1.
TEST_F(Gradients, LinearStopsOutOfOrder) {
  screen("P", 21, 1);
  numbers("S", {10, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255, 255, 20, 0, 0, 255, 0, 255});
  cmd_createimage_linear_gradient_stops("P", "S", nullptr);
  struct Case {
    int x;
    double r, g, b;
  } cases[] = {{0, 0, 0, 255}, {10, 255, 0, 0}, {20, 0, 255, 0}, {5, 127.5, 0, 127.5}};
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(px("P", c.x, 0, 0), c.r) << c.x;
    EXPECT_DOUBLE_EQ(px("P", c.x, 0, 1), c.g) << c.x;
    EXPECT_DOUBLE_EQ(px("P", c.x, 0, 2), c.b) << c.x;
  }
  // All stops at one point: the colour of the stop listed first.
  numbers("T", {3, 3, 1, 2, 3, 4, 3, 3, 9, 9, 9, 9});
  cmd_createimage_linear_gradient_stops("P", "T", nullptr);
  EXPECT_EQ(px("P", 17, 0, 1), 2);
  // The last stop on stop 0: the axis runs to the first stop apart from it, and the last
  // stop projects to 0 beside stop 0 (sorted after it).
  numbers("U", {0, 0, 0, 0, 0, 255, 10, 0, 100, 0, 0, 255, 0, 0, 50, 0, 0, 255});
  // The projections are 0, 1 and 0, with reds 0, 100 and 50. Column 0 takes the earlier of the two
  // stops at 0; column 5 lies halfway from 50 to 100, giving 75.
  cmd_createimage_linear_gradient_stops("P", "U", nullptr);
  EXPECT_DOUBLE_EQ(px("P", 0, 0, 0), 0);
  EXPECT_DOUBLE_EQ(px("P", 5, 0, 0), 75);
}

// Each stop is five numbers: a position and four channels. The radii 50 and 10 are listed
// backwards and have to be sorted: distance 0 takes the colour of radius 10, distance 55 that of
// radius 50, and distance 30 is halfway.
TEST_F(Gradients, RadialAndEllipticalStops) {
  screen("P", 60, 1);
  numbers("S", {50, 1, 1, 1, 255, 10, 2, 2, 2, 255});
  cmd_createimage_radial_gradient_stops("P", 0, 0, "S", nullptr);
  EXPECT_EQ(px("P", 0, 0, 0), 2);
  EXPECT_EQ(px("P", 55, 0, 0), 1);
  EXPECT_DOUBLE_EQ(px("P", 30, 0, 0), 1.5);
  // Elliptical stops at 0.2 and 0.5 under REPEAT: the centre samples 0.3.
  screen("E", 21, 21);
  numbers("T", {0.2, 0, 0, 0, 255, 0.5, 300, 0, 0, 255});
  // Spreading works on the span between the stops: (0 - 0.2) / 0.3 = -0.667 wraps to 0.333, which
  // maps back to 0.2 + 0.1 = 0.3. A third of the way to 300 is 100.
  cmd_createimage_elliptical_gradient_stops("E", 10, 10, 10, 10, "T", "REPEAT");
  EXPECT_NEAR(px("E", 10, 10, 0), 100, 1e-9);
  // rx of 0: the smallest stop position everywhere.
  cmd_createimage_elliptical_gradient_stops("E", 10, 10, 0, 10, "T", "REPEAT");
  EXPECT_EQ(px("E", 3, 7, 0), 0);
}

// The empty string is a known word and must write nothing, so the file is checked before the first
// unknown word is used.
TEST_F(Gradients, UnknownSpreadWordWritesOneNote) {
  screen("P", 2, 2);
  cmd_createimage_linear_gradient("P", 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, "");
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  cmd_createimage_linear_gradient("P", 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, "rePeat");
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"線形グラデーション\") の mode$ \"rePeat\" は未対応です。このため CLAMP 扱いで処理しました。\n");
  numbers("S", {1, 0, 0, 0, 0, 5, 0, 0, 0, 0});
  cmd_createimage_radial_gradient_stops("P", 0, 0, "S", "x");
  cmd_createimage_elliptical_gradient("P", 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, "y");
  // Both later notes must be in the file together, so a new note may not replace an earlier one.
  // The stops form and the two-colour form name the command by the shape of its gradient.
  std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  EXPECT_NE(notes.find("CREATEIMAGE(\"円形グラデーション\") の mode$ \"x\" は未対応です。"), std::string::npos);
  EXPECT_NE(notes.find("CREATEIMAGE(\"楕円形グラデーション\") の mode$ \"y\" は未対応です。"), std::string::npos);
}

// A linear list needs at least two stops of six numbers, so 11 is too short and 13 is no multiple
// of 6. S12 and R10 have valid lengths, so the string inside them is what stops the call. Pairing
// a NaN centre with R10, or an infinite radius with R9, gives two faults at once and fixes the
// order: geometry is checked before the stops.
TEST_F(GradientsDeath, Messages) {
  screen("P", 4, 4);
  cmd_dim("D", 10);
  numbers("S11", std::vector<double>(11, 1));
  numbers("S13", std::vector<double>(13, 1));
  numbers("S12", std::vector<double>(12, 1));
  array_set_string_at("S12", 7, "red");
  numbers("R9", std::vector<double>(9, 1));
  numbers("R10", std::vector<double>(10, 1));
  array_set_string_at("R10", 9, "x");
  struct Case {
    void (*call)();
    const char* message;
  } cases[] = {
      {[] { cmd_createimage_linear_gradient_stops("P", "S11", nullptr); }, kGenMsgLinearStopsCount},
      {[] { cmd_createimage_linear_gradient_stops("P", "S13", nullptr); }, kGenMsgLinearStopsCount},
      {[] { cmd_createimage_linear_gradient_stops("P", "S12", nullptr); }, kGenMsgStopsNumeric},
      {[] { cmd_createimage_radial_gradient_stops("P", 0, 0, "R9", nullptr); }, kGenMsgRadialStopsCount},
      {[] { cmd_createimage_radial_gradient_stops("P", 0, 0, "R10", nullptr); }, kGenMsgStopsNumeric},
      {[] { cmd_createimage_radial_gradient_stops("P", kNan, 0, "R10", nullptr); }, kGenMsgCentre},
      {[] { cmd_createimage_elliptical_gradient_stops("P", 0, 0, 1, 1, "R9", nullptr); },
       kGenMsgEllipticalStopsCount},
      {[] { cmd_createimage_elliptical_gradient_stops("P", 0, 0, kInf, 1, "R9", nullptr); }, kGenMsgEllipse},
      {[] { cmd_createimage_elliptical_gradient("P", 0, 0, 1, -kInf, 0, 0, 0, 0, 0, 0, 0, 0, nullptr); },
       kGenMsgEllipse},
      {[] { cmd_createimage_linear_gradient("P", 0, 0, 1, kInf, 0, 0, 0, 0, 0, 0, 0, 0, nullptr); },
       kGenMsgLinearPoints},
      {[] { cmd_createimage_linear_gradient_stops("P", "NOSTOPS", nullptr); }, "Array not found"},
      {[] { cmd_createimage_four_corner_gradient("NOPE", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
       "Array not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), fatal(c.message)) << c.message;
  }
  // A plain array is refused by the drawing engine's pixel-array check first.
  EXPECT_EXIT(cmd_createimage_four_corner_gradient("D", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
              testing::ExitedWithCode(1), "DRAW");
  // Calling the fill directly skips the command's DRAW check, so the fill's own check of the
  // target has to answer.
  EXPECT_EXIT(gen_fill_four_corner_gradient("D", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
              testing::ExitedWithCode(1), fatal(kGenMsgMissingMeta));
}

// A refused call stops before the target is unshared or written: the exit handler of the
// dying child reports the target's pixels and the holders of its storage.
TEST_F(GradientsDeath, RefusedCallLeavesTheTargetUnchanged) {
  // Each call fails at a different check: a point, the stop count, a radius and a centre.
  struct Case {
    const char* name;
    void (*call)();
  } cases[] = {
      {"linear", [] { cmd_createimage_linear_gradient("P", 0, kNan, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1, nullptr); }},
      {"stops", [] { cmd_createimage_linear_gradient_stops("P", "S11", nullptr); }},
      {"radial", [] { cmd_createimage_radial_gradient("P", 0, 0, 1, kInf, 0, 0, 0, 0, 1, 1, 1, 1, "REPEAT"); }},
      {"elliptical", [] { cmd_createimage_elliptical_gradient("P", kNan, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1, nullptr); }},
  };
  for (const Case& c : cases) {
    // The setup runs inside the statement, so the arrays and the exit handler belong to the child.
    // Assigning P to Q makes them share one storage, hence 2 holders; a target unshared before the
    // check would report 1.
    EXPECT_EXIT(
        {
          screen("P", 3, 2);
          array_fill_number("P", 7);
          array_assign("Q", "P");
          numbers("S11", std::vector<double>(11, 1));
          std::atexit(+[] {
            // Samples P's first and last pixels and one of Q, so a write through either name shows
            // up. This runs only because the refusal ends in a normal exit, which calls the atexit
            // handlers.
            std::fprintf(stderr, "after: %g %g %g holders %d\n", px("P", 0, 0, 0), px("P", 2, 1, 3),
                         px("Q", 1, 1, 1), array_storage_holders(array_find_or_error("P")));
          });
          c.call();
        },
        testing::ExitedWithCode(1), "after: 7 7 7 holders 2")
        << c.name;
  }
}

// numpy evaluates each gradient's formula on the whole grid; every pixel must agree.
TEST_F(Gradients, LargePicturesMatchNumpy) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  const int w = 640;
  const int h = 480;
  screen("L", w, h);
  screen("R", w, h);
  screen("E", w, h);
  // The values reappear in the script as derived constants: dx = 500 - 30 = 470, dy = 300 - 40 =
  // 260, and 130 = 150 - 20 for the radii. A change here must be made there too.
  cmd_createimage_linear_gradient("L", 30, 40, 500, 300, 10, 20, 30, 255, 250, 128, 0, 100, "REFLECT");
  cmd_createimage_radial_gradient("R", 320.5, 200, 20, 150, 255, 0, 0, 255, 0, 0, 255, 0, "REPEAT");
  numbers("S", {0.1, 255, 0, 0, 255, 0.6, 0, 255, 0, 255, 1.3, 0, 0, 255, 128});
  cmd_createimage_elliptical_gradient_stops("E", 300, 250, 200, 90, "S", "REFLECT");
  // Channels are the last axis, so ravel yields four values per pixel, row by row, as the arrays
  // are read below. The elliptical stops span 0.1 to 1.3, so the distance is scaled by 1.2 for the
  // reflection and scaled back before interpolation.
  const char* script = R"PY(
import numpy as np
w, h = 640, 480
y, x = np.mgrid[0:h, 0:w].astype(np.float64)
def repeat(t): return t - np.floor(t)
def reflect(t):
    m = np.fmod(t, 2.0); m = np.where(m < 0, m + 2.0, m); return np.where(m > 1, 2.0 - m, m)
def lerp(t, s, e): return np.stack([s[i] + (e[i] - s[i]) * t for i in range(4)], axis=-1)
dx, dy = 470.0, 260.0
L = lerp(reflect(((x - 30) * dx + (y - 40) * dy) / (dx * dx + dy * dy)), (10, 20, 30, 255), (250, 128, 0, 100))
d = np.sqrt((x - 320.5) ** 2 + (y - 200) ** 2)
R = lerp(repeat((d - 20) / 130.0), (255, 0, 0, 255), (0, 0, 255, 0))
pos = np.array([0.1, 0.6, 1.3]); cols = np.array([[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 128]], float)
e = np.sqrt(((x - 300) / 200.0) ** 2 + ((y - 250) / 90.0) ** 2)
e = reflect((e - 0.1) / 1.2) * 1.2 + 0.1
E = np.stack([np.interp(e, pos, cols[:, i]) for i in range(4)], axis=-1)
np.concatenate([L.ravel(), R.ravel(), E.ravel()]).astype('<f8').tofile('out.f64')
)PY";
  std::vector<double> ref = imgtest::run_python_peer(script, {0.0});
  // Stops here on a short or empty result, since the loops below index the whole reference without
  // further checks.
  ASSERT_EQ(ref.size(), static_cast<size_t>(w) * h * 4 * 3);
  const char* names[] = {"L", "R", "E"};
  for (int k = 0; k < 3; ++k) {
    ArrayDesc* a = array_find_or_error(names[k]);
    std::vector<double> got(static_cast<size_t>(w) * h * 4);
    array_read_numbers(a, array_option_base(), static_cast<int64_t>(got.size()), got.data());
    // The reference holds the three pictures one after another, 640 * 480 * 4 = 1228800 values
    // each.
    size_t off = static_cast<size_t>(k) * got.size();
    size_t bad = 0;
    for (size_t i = 0; i < got.size(); ++i) {
      // Written as a negated <= so that a NaN on either side counts as bad; a plain > would let it
      // pass.
      if (!(std::fabs(got[i] - ref[off + i]) <= 1e-9)) ++bad;
    }
    // One count per picture keeps a broken formula from printing a failure for every value.
    EXPECT_EQ(bad, 0u) << names[k];
  }
}
