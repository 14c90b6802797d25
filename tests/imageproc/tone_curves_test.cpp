// Levels and tone curves: the mapping cases, the silent empties, the curve's point list
// rules, the monotone slopes against SciPy's PCHIP derivatives, and alpha left alone.
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/tone_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NaN plays the runtime's NULL here. It compares unequal to itself, so a result that should be
// NULL has to be tested with std::isnan and not with EXPECT_EQ.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using ToneCurves = orvtest::RuntimeTest;
using ToneCurvesDeath = orvtest::RuntimeTest;

// 256 x 1 ramp: R = G = B = x, alpha 200.
ArrayDesc* ramp(const char* name) {
  // Since the colour equals the column, px("out", v, 0, c) reads directly what the input value v
  // was mapped to. Alpha is 200 and not 255, so a call that overwrote it with full opacity would
  // show.
  return make_image(name, 256, 1, [](int x, int, int c) { return c == 3 ? 200.0 : x; });
}

// Expected values follow from normalising, bending by 1/gamma and rescaling: 63.75 of 0..255 is
// 0.25, gamma 2 gives 0.25^(1/2) = 0.5, and that is 127.5. Inputs outside the in range are held at
// its ends, so 10 with inBlack 64 gives 0. An in range of zero width (100, 100) and gamma 0 hand
// the value back unchanged, so the helper never divides by zero in those cases.
TEST_F(ToneCurves, LevelsMapping) {
  const struct {
    double v, in_black, in_white, gamma, out_black, out_white, expected;
  } cases[] = {
      {100, 0, 255, 1, 0, 255, 100},     {63.75, 0, 255, 2, 0, 255, 127.5},
      {64, 64, 192, 1, 0, 255, 0},       {10, 64, 192, 1, 0, 255, 0},
      {192, 64, 192, 1, 0, 255, 255},    {250, 64, 192, 1, 0, 255, 255},
      {128, 64, 192, 1, 0, 255, 127.5},  {0, 0, 255, 1, 255, 0, 255},
      {255, 0, 255, 1, 255, 0, 0},       {50, 100, 100, 1, 0, 255, 50},
      {50, 0, 255, 0, 0, 255, 50},       {0.25, 0, 1, 2, 0, 1, 0.5},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(levels_map_value(c.v, c.in_black, c.in_white, c.gamma, c.out_black, c.out_white),
                c.expected, 1e-9)
        << c.v << " " << c.in_black << " " << c.in_white << " " << c.gamma;
  }
}

TEST_F(ToneCurves, LevelsOnPictures) {
  ramp("pic");
  // Each optional number follows a flag that says whether it was given. With the flags at 0 the
  // zeros behind them are ignored: gamma acts as 1, outBlack as 0 and outWhite as the picture's
  // maximum.
  image_levels("out", "pic", 0, 0, nullptr, 64, 192, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(px("out", 64, 0, 0), 0.0);
  EXPECT_EQ(px("out", 200, 0, 1), 255.0);
  EXPECT_NEAR(px("out", 128, 0, 2), 127.5, 1e-9);
  EXPECT_EQ(px("out", 128, 0, 3), 200.0);
  // Gamma 2 on a 16-bit picture maps vm/4 to vm/2.
  make_image("deep", 1, 1, [](int, int, int c) { return c == 3 ? 7 : 65535.0 / 4; }, 65535);
  // The third argument is 1 because source and destination are one array. outWhite isn't given,
  // and the result of half of 65535 shows that its default follows the picture's value range
  // instead of a fixed 255.
  image_levels("deep", "deep", 1, 0, nullptr, 0, 65535, 1, 2, 0, 0, 0, 0);
  EXPECT_NEAR(px("deep", 0, 0, 0), 65535.0 / 2, 1e-9);
  EXPECT_EQ(px("deep", 0, 0, 3), 7.0);
  // outBlack 255, outWhite 0 inverts; channel "g" touches only G.
  image_levels("out", "pic", 0, 1, "g", 0, 255, 0, 0, 1, 255, 1, 0);
  // Column 10 holds 10 in each colour channel. Swapping the output ends gives 255 - 10 = 245 in G,
  // while R and B must come through as they were.
  EXPECT_EQ(px("out", 10, 0, 0), 10.0);
  EXPECT_EQ(px("out", 10, 0, 1), 245.0);
  EXPECT_EQ(px("out", 10, 0, 2), 10.0);
  const ArrayDesc* out = array_find_or_error("out");
  // A 256 x 1 picture with four channels has 1024 elements, so the destination took over both the
  // size and the element count of the source.
  EXPECT_EQ(out->width, 256);
  EXPECT_EQ(out->used_count, 1024);
}

// Bad arguments don't raise an error in image_levels; the destination ends up with no elements and
// width 0. That differs from levels_map_value, which returns its input for an empty in range or
// gamma 0.
TEST_F(ToneCurves, LevelsSilentEmpties) {
  const struct {
    const char* why;
    int32_t has_channel;
    const char* channel;
    double in_black, in_white;
    int32_t has_gamma;
    double gamma;
    int32_t has_ob;
    double ob;
    int32_t has_ow;
    double ow;
  } cases[] = {
      {"inWhite = inBlack", 0, nullptr, 100, 100, 0, 0, 0, 0, 0, 0},
      {"gamma 0", 0, nullptr, 0, 255, 1, 0, 0, 0, 0, 0},
      {"NULL inBlack", 0, nullptr, kNull, 255, 0, 0, 0, 0, 0, 0},
      {"NULL gamma", 0, nullptr, 0, 255, 1, kNull, 0, 0, 0, 0},
      {"NULL outBlack", 0, nullptr, 0, 255, 0, 0, 1, kNull, 0, 0},
      {"NULL outWhite", 0, nullptr, 0, 255, 0, 0, 0, 0, 1, kNull},
      {"channel X", 1, "X", 0, 255, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The ramp is built anew for each case because the call before has emptied "pic".
    ramp("pic");
    // Working in place makes the check stronger: the destination starts with 1024 elements, so a
    // call that merely returned early would leave them there and fail.
    image_levels("pic", "pic", 1, c.has_channel, c.channel, c.in_black, c.in_white, c.has_gamma,
                 c.gamma, c.has_ob, c.ob, c.has_ow, c.ow);
    EXPECT_EQ(array_find_or_error("pic")->used_count, 0) << c.why;
    EXPECT_EQ(array_find_or_error("pic")->width, 0) << c.why;
  }
}

TEST_F(ToneCurves, Words) {
  EXPECT_EQ(parse_rgb_channel(nullptr), 1);
  EXPECT_EQ(parse_rgb_channel("rgb"), 1);
  EXPECT_EQ(parse_rgb_channel("r"), 2);
  EXPECT_EQ(parse_rgb_channel("B"), 4);
  // 0 is the answer for a word that names no colour channel. Alpha counts as such a word, so
  // levels and curves can't be aimed at it.
  EXPECT_EQ(parse_rgb_channel("A"), 0);
  EXPECT_EQ(parse_curve_mode(""), kCurveSpline);
  // The spelling "liner" is accepted as linear on purpose of this table, while an unknown word
  // such as "CUBIC" gives 0, which image_curves turns into an empty picture.
  EXPECT_EQ(parse_curve_mode("liner"), kCurveLinear);
  EXPECT_EQ(parse_curve_mode("線形"), kCurveLinear);
  EXPECT_EQ(parse_curve_mode("スプライン"), kCurveSpline);
  EXPECT_EQ(parse_curve_mode("CUBIC"), 0);
  EXPECT_EQ(clamp_range(-1, 0, 5), 0.0);
  EXPECT_EQ(clamp_range(9, 0, 5), 5.0);
  // NULL has to pass through the clamp as NULL; turning it into one of the limits would hide it
  // from later checks.
  EXPECT_TRUE(std::isnan(clamp_range(kNull, 0, 5)));
}

// The flat x, y list becomes knots sorted by x. An x above the maximum is held there (300 becomes
// 255) but y is kept (400), and of two equal x the later pair wins. An end without a knot gets (0,
// 0) or (255, 255); an x of 1e-13 already counts as the lower end, so no second knot is put beside
// it. An odd count, a NULL or an empty list is refused.
TEST_F(ToneCurves, BuildCurvePoints) {
  const struct {
    std::vector<double> list;
    int32_t ok;
    std::vector<double> xs, ys;
  } cases[] = {
      {{128, 64}, 1, {0, 128, 255}, {0, 64, 255}},
      {{0, 10, 0, 20}, 1, {0, 255}, {20, 255}},
      {{200, 1, 100, 2, 100, 3}, 1, {0, 100, 200, 255}, {0, 3, 1, 255}},
      {{300, 400, 0, 5}, 1, {0, 255}, {5, 400}},
      {{255, 9}, 1, {0, 255}, {0, 9}},
      {{128, 64, 1e-13, 7}, 1, {1e-13, 128, 255}, {7, 64, 255}},
      {{128}, 0, {}, {}},
      {{1, 2, 3}, 0, {}, {}},
      {{1, kNull}, 0, {}, {}},
      {{}, 0, {}, {}},
  };
  for (const auto& c : cases) {
    // Room for every pair plus the two ends that may be added. The list {128, 64} needs all three
    // of its slots.
    std::vector<double> xs(c.list.size() / 2 + 2), ys(c.list.size() / 2 + 2);
    int32_t n = 0;
    ASSERT_EQ(build_curve_points(c.list.data(), static_cast<int32_t>(c.list.size()), 255, xs.data(),
                                 ys.data(), &n),
              c.ok);
    // After a refusal neither the count nor the arrays are looked at, so nothing is promised about
    // their contents.
    if (!c.ok) continue;
    ASSERT_EQ(n, static_cast<int32_t>(c.xs.size()));
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(xs[i], c.xs[i]) << i;
      EXPECT_EQ(ys[i], c.ys[i]) << i;
    }
  }
}

TEST_F(ToneCurves, CurvesOnPictures) {
  ramp("pic");
  const double one[] = {128, 64};
  // The one given point is completed to (0, 0), (128, 64), (255, 255). Column 64 is halfway up the
  // first segment and gives 32; column 192 is 64 steps into the second, which rises 191 over 127.
  image_curves("out", "pic", 0, 0, nullptr, 2, one, "LINEAR");
  EXPECT_EQ(px("out", 64, 0, 0), 32.0);
  EXPECT_NEAR(px("out", 192, 0, 1), 64 + 64.0 * 191.0 / 127.0, 1e-9);
  EXPECT_EQ(px("out", 255, 0, 2), 255.0);
  EXPECT_EQ(px("out", 64, 0, 3), 200.0);
  // A y above vm stays in the curve but the results are clamped.
  const double high[] = {100, 400};
  image_curves("out", "pic", 0, 1, "R", 2, high, "linear");
  EXPECT_EQ(px("out", 100, 0, 0), 255.0);
  EXPECT_EQ(px("out", 100, 0, 1), 100.0);
  // SPLINE through (100, 200): monotone, so no value passes the knots' range.
  const double knee[] = {100, 200};
  image_curves("out", "pic", 0, 0, nullptr, 2, knee, nullptr);
  // Starting below the lowest possible value lets the first column pass the rising check without a
  // special case.
  double last = -1;
  for (int x = 0; x < 256; ++x) {
    const double v = px("out", x, 0, 0);
    EXPECT_GE(v, last) << x;
    EXPECT_LE(v, x <= 100 ? 200.0 : 255.0) << x;
    last = v;
  }
  // The knot itself must be hit exactly, without a tolerance.
  EXPECT_EQ(px("out", 100, 0, 0), 200.0);
  // The array form reads the same list.
  cmd_dim("pts", 1);
  // Slots 0 and 1 hold x and y of the same single point as the array "one", so the same 32 is
  // expected at column 64.
  array_set_number_at("pts", 0, 128);
  array_set_number_at("pts", 1, 64);
  image_curves_array("out", "pic", 0, 0, nullptr, "pts", "LINEAR");
  EXPECT_EQ(px("out", 64, 0, 0), 32.0);
  cmd_image_curves("out", "pic", 0, 0, nullptr, 2, one, "LINEAR");
  EXPECT_EQ(px("out", 64, 0, 2), 32.0);
}

TEST_F(ToneCurves, CurvesSilentEmpties) {
  const double odd[] = {1, 2, 3};
  const double with_null[] = {1, kNull};
  const double fine[] = {1, 2};
  const struct {
    const char* why;
    int32_t count;
    const double* points;
    const char* channel;
    const char* mode;
  } cases[] = {{"odd count", 3, odd, nullptr, nullptr},
               {"NULL", 2, with_null, nullptr, nullptr},
               {"no list", 0, nullptr, nullptr, nullptr},
               {"channel", 2, fine, "Q", nullptr},
               {"mode", 2, fine, nullptr, "BEZIER"}};
  for (const auto& c : cases) {
    ramp("pic");
    // The channel pointer doubles as the flag: a case without a channel word passes 0 and nullptr
    // together.
    image_curves("pic", "pic", 1, c.channel != nullptr, c.channel, c.count, c.points, c.mode);
    EXPECT_EQ(array_find_or_error("pic")->used_count, 0) << c.why;
  }
  ramp("pic");
  cmd_dim("pts", 1);
  array_set_number_at("pts", 0, 5);
  array_set_number_at("pts", 1, kNull);
  image_curves_array("pic", "pic", 1, 0, nullptr, "pts", nullptr);
  EXPECT_EQ(array_find_or_error("pic")->used_count, 0);
  ramp("pic");
  cmd_dim("none", -1);
  // An existing list without points empties the picture quietly; only a name that isn't found ends
  // the program, as FrameErrors checks.
  image_curves_array("pic", "pic", 1, 0, nullptr, "none", nullptr);
  EXPECT_EQ(array_find_or_error("pic")->used_count, 0);
}

TEST_F(ToneCurvesDeath, FrameErrors) {
  ArrayDesc* pic = ramp("pic");
  EXPECT_EXIT(image_curves_array("d", "pic", 0, 0, nullptr, "nothere", nullptr),
              ::testing::ExitedWithCode(1), "Array not found");
  // EXPECT_EXIT runs its statement in a child process, so "pic" survives each case and the damage
  // adds up. 100 elements are too few for the 1024 that 256 x 1 x 4 needs.
  pic->used_count = 100;
  EXPECT_EXIT(image_levels("d", "pic", 0, 0, nullptr, 0, 255, 0, 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgBufferTooSmall));
  // used_count is still 100 at this point, so the expected message also fixes the order: the size
  // fields are checked before the element count.
  pic->height = -2;
  EXPECT_EXIT(image_levels("d", "pic", 0, 0, nullptr, 0, 255, 0, 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgInvalidMeta));
}

TEST_F(ToneCurves, SlopesAndEvaluation) {
  // n = 1 and n = 2.
  const double x1[] = {5}, y1[] = {9};
  double m[8];
  // A single knot has no neighbour to slope towards, so its slope is 0 and the curve is the
  // constant 9 even at x = 100.
  monotone_cubic_slopes(x1, y1, 1, m);
  EXPECT_EQ(m[0], 0.0);
  EXPECT_EQ(eval_cubic_curve(100, x1, y1, m, 1, 255), 9.0);
  const double x2[] = {0, 10}, y2[] = {0, 5};
  // With two knots both slopes equal the chord, 5 / 10 = 0.5, and the cubic becomes a straight
  // line: x = 4 gives 2.
  monotone_cubic_slopes(x2, y2, 2, m);
  EXPECT_EQ(m[0], 0.5);
  EXPECT_EQ(m[1], 0.5);
  EXPECT_NEAR(eval_cubic_curve(4, x2, y2, m, 2, 255), 2.0, 1e-12);
  // (0,0), (100,200), (255,255): the harmonic mean of 2 and 55/155.
  const double x3[] = {0, 100, 255}, y3[] = {0, 200, 255};
  monotone_cubic_slopes(x3, y3, 3, m);
  // d0 and d1 are the chord slopes of the two intervals. Each weight counts the opposite interval
  // twice: w1 = 2 * 155 + 100 = 410 and w2 = 2 * 100 + 155 = 355, which makes the slope about
  // 0.635.
  const double d0 = 2.0, d1 = 55.0 / 155.0, w1 = 2 * 155.0 + 100, w2 = 2 * 100.0 + 155;
  EXPECT_NEAR(m[1], (w1 + w2) / (w1 / d0 + w2 / d1), 1e-15);
  // A local extreme has slope 0; evaluation at the knots gives the knots.
  const double x4[] = {0, 50, 100}, y4[] = {0, 80, 10};
  // The chords are 1.6 and -1.4. Their signs differ, so the middle slope must be 0, or the curve
  // would pass above the knot at 80.
  monotone_cubic_slopes(x4, y4, 3, m);
  EXPECT_EQ(m[1], 0.0);
  EXPECT_EQ(eval_cubic_curve(50, x4, y4, m, 3, 255), 80.0);
  // 75 lies halfway between the knots at 50 and 100, so the result is the mean of 80 and 10.
  EXPECT_EQ(eval_linear_curve(75, x4, y4, 3, 255), 45.0);
  EXPECT_EQ(eval_linear_curve(-5, x4, y4, 3, 255), 0.0);
  // Beyond the last knot its y of 10 is held, and the final argument, the value maximum, then cuts
  // it to 5.
  EXPECT_EQ(eval_linear_curve(500, x4, y4, 3, 5), 5.0);
}

TEST_F(ToneCurves, InteriorSlopesAgreeWithScipyPchip) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy scipy"), "python3-numpy, python3-scipy");
  orvtest::ScopedWorkDir dir;
  imgtest::UnitRandom rng(115);
  // 200 curves of 8 knots with increasing x and random y: rows of 16 numbers.
  const int curves = 200, knots = 8;
  std::vector<double> in;
  for (int c = 0; c < curves; ++c) {
    double x = 0;
    for (int k = 0; k < knots; ++k) {
      // Every step is at least 1, so no interval has zero width; the slope formulas divide by it.
      x += 1 + rng.next() * 40;
      in.push_back(x);
    }
    // Every third curve has unrelated y values and so many turning points, which exercises the
    // zero slope. The others climb by 30 a knot with jitter and mostly exercise the weighted mean.
    for (int k = 0; k < knots; ++k) in.push_back(c % 3 == 0 ? rng.next() * 255 : k * 30 + rng.next() * 40);
  }
  const std::string script =
      "import numpy as np\n"
      "from scipy.interpolate import PchipInterpolator\n"
      "a = np.fromfile('in.f64', dtype=np.float64).reshape(-1, 2, " + std::to_string(knots) + ")\n"
      "out = [PchipInterpolator(r[0], r[1]).derivative()(r[0]) for r in a]\n"
      "np.array(out, dtype=np.float64).tofile('out.f64')\n";
  const std::vector<double> ref = imgtest::run_python_peer(script, in);
  ASSERT_EQ(ref.size(), static_cast<size_t>(curves) * knots);
  for (int c = 0; c < curves; ++c) {
    // A row is eight x followed by eight y, the layout the script's reshape expects.
    const double* xs = &in[static_cast<size_t>(c) * 2 * knots];
    const double* ys = xs + knots;
    double m[knots];
    monotone_cubic_slopes(xs, ys, knots, m);
    // The two end knots are left out: this test makes no claim that the end slopes agree with
    // SciPy's one-sided rule.
    for (int k = 1; k < knots - 1; ++k) {
      EXPECT_NEAR(m[k], ref[static_cast<size_t>(c) * knots + k], 1e-12) << c << " " << k;
    }
  }
}

}  // namespace
