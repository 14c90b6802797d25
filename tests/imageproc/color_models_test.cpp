// Colour-model conversions: the named cases of each model, absent outputs, and agreement
// with Python's colorsys (HSV, HLS) and scikit-image (XYZ, Lab) on random colours.
#include "runtime/imageproc/color_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "python_peer.h"
#include "support/test_support.h"

namespace {

// Holds three channels in the order of a converter's outputs; later tests also use it for plain
// RGB input.
struct Triple {
  double a, b, c;
};

Triple hsv(double r, double g, double b) {
  Triple t{};
  color_rgb_to_hsv(r, g, b, &t.a, &t.b, &t.c);
  return t;
}
// The order is H, S, L, so b is the saturation and c the lightness, whereas colorsys returns H, L,
// S.
Triple hsl(double r, double g, double b) {
  Triple t{};
  color_rgb_to_hsl(r, g, b, &t.a, &t.b, &t.c);
  return t;
}

TEST(ColorModels, HueCases) {
  // For (1, 0, 0.5) red is largest: 60 * (0 - 0.5) / 1 = -30, which wraps to 330. In (0.2, 0.4,
  // 0.4) green and blue tie for the maximum; the green formula gives 60 * (2 + 1) and the blue one
  // 60 * (4 - 1), so 180 holds whichever is taken.
  const struct {
    double r, g, b, h;
  } cases[] = {
      {0.5, 0.5, 0.5, 0}, {0, 0, 0, 0},      {1, 0, 0, 0},   {0, 1, 0, 120},
      {0, 0, 1, 240},     {1, 0, 0.5, 330},  {1, 1, 0, 60},  {0, 1, 1, 180},
      {1, 0, 1, 300},     {0.2, 0.4, 0.4, 180},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(hsv(c.r, c.g, c.b).a, c.h, 1e-12) << c.r << " " << c.g << " " << c.b;
    // Hue depends on the largest and smallest channel and not on the model, so one expected column
    // serves both.
    EXPECT_NEAR(hsl(c.r, c.g, c.b).a, c.h, 1e-12) << c.r << " " << c.g << " " << c.b;
  }
  // Grey has no saturation in either model; black has S 0 in HSV.
  EXPECT_EQ(hsv(0.3, 0.3, 0.3).b, 0.0);
  EXPECT_EQ(hsl(0.3, 0.3, 0.3).b, 0.0);
  // Here the maximum is 0, and dividing the channel spread by it would give 0 / 0.
  EXPECT_EQ(hsv(0, 0, 0).b, 0.0);
  // Inputs above 1 are not clamped, but S, V and L are.
  EXPECT_EQ(hsv(2, 0, 0).c, 1.0);
  // L is (2 + 2) / 2 = 2 before the clamp.
  EXPECT_EQ(hsl(2, 2, 2).c, 1.0);
}

TEST(ColorModels, HueWrapsInTheInverses) {
  // Each pair names the same angle. 765 and -390 lie more than one turn outside the range, so a
  // single added or subtracted 360 would not do for -390: it gives -30, not 330.
  const double hues[][2] = {{360, 0}, {-30, 330}, {720 + 45, 45}, {-390, 330}};
  for (const auto& h : hues) {
    double r1, g1, b1, r2, g2, b2;
    color_hsv_to_rgb(h[0], 0.8, 0.6, &r1, &g1, &b1);
    color_hsv_to_rgb(h[1], 0.8, 0.6, &r2, &g2, &b2);
    EXPECT_NEAR(r1, r2, 1e-12);
    EXPECT_NEAR(g1, g2, 1e-12);
    EXPECT_NEAR(b1, b2, 1e-12);
    color_hsl_to_rgb(h[0], 0.8, 0.6, &r1, &g1, &b1);
    color_hsl_to_rgb(h[1], 0.8, 0.6, &r2, &g2, &b2);
    EXPECT_NEAR(r1, r2, 1e-12);
    EXPECT_NEAR(g1, g2, 1e-12);
    EXPECT_NEAR(b1, b2, 1e-12);
  }
  // The range is half open: 360 itself becomes 0.
  EXPECT_EQ(color_wrap_hue(360), 0.0);
  EXPECT_EQ(color_wrap_hue(-30), 330.0);
  // S = 0 in HSL gives L whatever the hue.
  for (double h : {0.0, 77.0, 359.0}) {
    double r, g, b;
    color_hsl_to_rgb(h, 0, 0.37, &r, &g, &b);
    EXPECT_EQ(r, 0.37);
    EXPECT_EQ(g, 0.37);
    EXPECT_EQ(b, 0.37);
  }
}

TEST(ColorModels, LinearModels) {
  double y, cb, cr;
  rgb_to_ycbcr(0.4, 0.4, 0.4, &y, &cb, &cr);
  // Grey has no chroma, and in this model that is stored as 0.5, not 0.
  EXPECT_NEAR(cb, 0.5, 1e-12);
  EXPECT_NEAR(cr, 0.5, 1e-12);
  double r, g, b;
  ycbcr_to_rgb(1, 0.5, 1, &r, &g, &b);
  // The red value is 1 + 1.402 * (1 - 0.5) = 1.701.
  EXPECT_NEAR(r, 1.701, 1e-12);  // not clamped
  // YUV and YIQ inverses clamp every channel.
  color_yuv_to_rgb(1, 0, 0.615, &r, &g, &b);
  // Red overshoots 1 here because V is added to a full Y; exact equality shows that it was clamped
  // and not just close.
  EXPECT_EQ(r, 1.0);
  EXPECT_GE(g, 0.0);
  yiq_to_rgb(0, -0.5, 0, &r, &g, &b);
  EXPECT_EQ(r, 0.0);
  EXPECT_LE(b, 1.0);
  // Round trips through the unclamped range.
  for (Triple c : {Triple{0.1, 0.5, 0.9}, Triple{0.8, 0.3, 0.2}}) {
    double u, v;
    color_rgb_to_yuv(c.a, c.b, c.c, &y, &u, &v);
    color_yuv_to_rgb(y, u, v, &r, &g, &b);
    // The inputs lie inside 0 to 1, so the clamping inverses do not disturb the round trip. The
    // tolerances are much wider than the 1e-12 used above.
    EXPECT_NEAR(r, c.a, 1e-4);
    EXPECT_NEAR(b, c.c, 1e-4);
    double i, q;
    rgb_to_yiq(c.a, c.b, c.c, &y, &i, &q);
    yiq_to_rgb(y, i, q, &r, &g, &b);
    EXPECT_NEAR(g, c.b, 1e-3);
  }
}

TEST(ColorModels, Cmyk) {
  double c, m, y, k;
  // With K = 1 the usual division by 1 - K has a zero divisor, so black needs its own rule: all
  // three inks are 0.
  rgb_to_cmyk(0, 0, 0, &c, &m, &y, &k);
  EXPECT_EQ(k, 1.0);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(m, 0.0);
  EXPECT_EQ(y, 0.0);
  // K is 1 - 1 = 0, M is (1 - 0.5) / 1 = 0.5 and Y is 1. These values are exact in binary, which
  // is why EXPECT_EQ works here and on the way back.
  rgb_to_cmyk(1, 0.5, 0, &c, &m, &y, &k);
  EXPECT_EQ(k, 0.0);
  EXPECT_EQ(c, 0.0);
  EXPECT_EQ(m, 0.5);
  EXPECT_EQ(y, 1.0);
  double r, g, b;
  cmyk_to_rgb(c, m, y, k, &r, &g, &b);
  EXPECT_EQ(r, 1.0);
  EXPECT_EQ(g, 0.5);
  EXPECT_EQ(b, 0.0);
  // A NaN component is passed over when taking the largest.
  rgb_to_cmyk(std::nan(""), 0.25, 0, nullptr, nullptr, nullptr, &k);
  // The largest of the remaining components is 0.25, so K is 1 - 0.25.
  EXPECT_EQ(k, 0.75);
}

TEST(ColorModels, XyzLabLch) {
  double x, y, z;
  rgb_to_xyz(1, 1, 1, &x, &y, &z);
  // White must land on the D65 white point, which in turn gives Lab its L of 100 with a and b near
  // 0.
  EXPECT_NEAR(x, 0.95047, 1e-4);
  EXPECT_NEAR(y, 1.0, 1e-4);
  EXPECT_NEAR(z, 1.08883, 1e-4);
  double l, a, bb;
  color_rgb_to_lab(1, 1, 1, &l, &a, &bb);
  EXPECT_NEAR(l, 100.0, 1e-3);
  EXPECT_NEAR(a, 0.0, 1e-2);
  EXPECT_NEAR(bb, 0.0, 1e-2);
  // Inputs above 1 count as 1 for XYZ, Lab and LCh.
  double x2, l2, c2, h2;
  rgb_to_xyz(3, 1, 1, &x2, nullptr, nullptr);
  // Exact equality holds because a clamped 3 enters the same arithmetic as a 1.
  EXPECT_EQ(x2, x);
  color_rgb_to_lab(5, 5, 5, &l2, nullptr, nullptr);
  EXPECT_EQ(l2, l);
  // LCh hue lies in [0, 360); negative b (blue) gives a hue above 180.
  rgb_to_lch(0, 0, 1, nullptr, &c2, &h2);
  // Blue has a positive a and a negative b, so its raw angle is negative and needs a full turn
  // added.
  EXPECT_GT(h2, 180.0);
  EXPECT_LT(h2, 360.0);
  EXPECT_GT(c2, 100.0);
  // Round trips.
  for (Triple c : {Triple{0.2, 0.6, 0.9}, Triple{0.9, 0.1, 0.3}, Triple{0, 0, 0}}) {
    double r, g, b;
    rgb_to_xyz(c.a, c.b, c.c, &x, &y, &z);
    xyz_to_rgb(x, y, z, &r, &g, &b);
    EXPECT_NEAR(r, c.a, 1e-6);
    EXPECT_NEAR(g, c.b, 1e-6);
    color_rgb_to_lab(c.a, c.b, c.c, &l, &a, &bb);
    lab_to_rgb(l, a, bb, &r, &g, &b);
    EXPECT_NEAR(b, c.c, 1e-6);
    double cc, hh;
    rgb_to_lch(c.a, c.b, c.c, &l, &cc, &hh);
    EXPECT_GE(hh, 0.0);
    EXPECT_LT(hh, 360.0);
    lch_to_rgb(l, cc, hh, &r, &g, &b);
    EXPECT_NEAR(r, c.a, 1e-6);
  }
}

TEST(ColorModels, AbsentOutputsAreSkipped) {
  // No result can be -1, so a skipped write would show.
  double s = -1, k = -1, b = -1;
  color_rgb_to_hsv(0.5, 0.25, 0, nullptr, &s, nullptr);
  EXPECT_EQ(s, 1.0);
  rgb_to_cmyk(0.5, 0.5, 0.5, nullptr, nullptr, nullptr, &k);
  EXPECT_EQ(k, 0.5);
  lch_to_rgb(50, 0, 0, nullptr, nullptr, &b);
  // L = 50 without chroma is a middle grey, so its blue channel is well above 0.4.
  EXPECT_GT(b, 0.4);
  // Every output absent: nothing is written and nothing fails.
  color_rgb_to_lab(0.1, 0.2, 0.3, nullptr, nullptr, nullptr);
  cmyk_to_rgb(0.1, 0.2, 0.3, 0.4, nullptr, nullptr, nullptr);
}

TEST(ColorModels, NanFlowsThrough) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Comparisons with NaN are false, so the hue ends at 0, while the clamp and the weighted sum
  // below hand the NaN on.
  EXPECT_EQ(hsv(nan, nan, nan).a, 0.0);
  EXPECT_TRUE(std::isnan(color_clamp01(nan)));
  double y;
  rgb_to_ycbcr(nan, 0, 0, &y, nullptr, nullptr);
  EXPECT_TRUE(std::isnan(y));
}

// Hue difference on the circle, in degrees.
double hue_gap(double a, double b) {
  // Without the fold, 359.9 and 0.1 would seem 359.8 apart; 360 - 359.8 gives the true gap of 0.2.
  const double d = std::fmod(std::fabs(a - b), 360.0);
  return d > 180 ? 360 - d : d;
}

TEST(ColorModels, AgreesWithColorsysAndScikitImage) {
  orvtest::ScopedWorkDir dir;
  const int n = 10000;
  // The fixed seed lets a failing index be reproduced.
  imgtest::UnitRandom rng(28);
  std::vector<double> in(static_cast<size_t>(n) * 3);
  for (double& v : in) v = rng.next();
  // For three input numbers the script writes six: H, S, V, then H, S, L. It scales the hue to
  // degrees and swaps the last two HLS values to match Triple.
  const std::string hsv_script =
      "import colorsys, struct\n"
      "a = open('in.f64','rb').read(); v = struct.unpack('<%dd' % (len(a)//8), a)\n"
      "out = []\n"
      "for i in range(0, len(v), 3):\n"
      "    h, s, x = colorsys.rgb_to_hsv(*v[i:i+3]); out += [h*360, s, x]\n"
      "    h, l, s = colorsys.rgb_to_hls(*v[i:i+3]); out += [h*360, s, l]\n"
      "open('out.f64','wb').write(struct.pack('<%dd' % len(out), *out))\n";
  const std::vector<double> ref = imgtest::run_python_peer(hsv_script, in);
  // The loop reads the reference through raw pointers, so a short file has to stop the test first.
  ASSERT_EQ(ref.size(), static_cast<size_t>(n) * 6);
  for (int i = 0; i < n; ++i) {
    const double* c = &in[static_cast<size_t>(i) * 3];
    const double* r = &ref[static_cast<size_t>(i) * 6];
    const Triple v = hsv(c[0], c[1], c[2]);
    const Triple l = hsl(c[0], c[1], c[2]);
    ASSERT_LT(hue_gap(v.a, r[0]), 1e-9) << i;
    ASSERT_NEAR(v.b, r[1], 1e-9) << i;
    ASSERT_NEAR(v.c, r[2], 1e-9) << i;
    ASSERT_LT(hue_gap(l.a, r[3]), 1e-9) << i;
    ASSERT_NEAR(l.b, r[4], 1e-9) << i;
    ASSERT_NEAR(l.c, r[5], 1e-9) << i;
  }

  // This requirement comes after the colorsys comparison, which needs only the standard library.
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy skimage"), "python3-numpy, python3-skimage");
  // The colours are shaped as an image one pixel wide because scikit-image expects the channels on
  // the last axis. Each output row holds X, Y, Z, L, a, b.
  const std::string lab_script =
      "import numpy as np\n"
      "from skimage.color import rgb2xyz, rgb2lab\n"
      "a = np.fromfile('in.f64', dtype=np.float64).reshape(-1, 1, 3)\n"
      "np.concatenate([rgb2xyz(a).reshape(-1, 3), rgb2lab(a).reshape(-1, 3)], axis=1)"
      ".astype(np.float64).tofile('out.f64')\n";
  const std::vector<double> lab = imgtest::run_python_peer(lab_script, in);
  ASSERT_EQ(lab.size(), static_cast<size_t>(n) * 6);
  for (int i = 0; i < n; ++i) {
    const double* c = &in[static_cast<size_t>(i) * 3];
    const double* r = &lab[static_cast<size_t>(i) * 6];
    double x, y, z, l, a, b;
    rgb_to_xyz(c[0], c[1], c[2], &x, &y, &z);
    color_rgb_to_lab(c[0], c[1], c[2], &l, &a, &b);
    ASSERT_NEAR(x, r[0], 1e-3) << i;
    ASSERT_NEAR(y, r[1], 1e-3) << i;
    ASSERT_NEAR(z, r[2], 1e-3) << i;
    // Lab runs on a scale of about 100, hence a wider tolerance than for XYZ.
    ASSERT_NEAR(l, r[3], 0.1) << i;
    ASSERT_NEAR(a, r[4], 0.1) << i;
    ASSERT_NEAR(b, r[5], 0.1) << i;
  }
}

}  // namespace
