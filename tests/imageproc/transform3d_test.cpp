// 3DROTATE and FREETRANSFORM: the copy shortcut, the in-plane turn, the singular cases and
// their messages, the background words, unclamped bicubic values, and OpenCV's perspective
// solver as a peer for solve_homography.
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/transform3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// Stands for a NULL angle in EmptySourceIsSharedBeforeAnyCheck.
const double kNull = std::numeric_limits<double>::quiet_NaN();

// The full bilingual text is spelled out, so a change to either language makes
// SingularCasesAndWords fail.
constexpr const char* kMsg3dSingular =
    "IMAGE failed: 3D transform is singular / 【IMAGE】3D回転の変換行列が特異状態です。";
// Used when no matrix can be solved from the points at all. A matrix that is solved but can't be
// inverted has a message of its own, written out in the death test.
constexpr const char* kMsgPointsSingular =
    "IMAGE failed: free transform points are singular / "
    "【IMAGE】自由変形の4点座標から変換行列を作成できません。";

// Steps of 10 per column and 3 per row are unequal, so a transposed or mirrored result differs
// from the right one. The values are linear in x and y and stay below 255 for the sizes used here.
double smooth(int x, int y, int c) { return c == 3 ? 255 : 10 * x + 3 * y + c; }

// Fills in the arguments most cases don't need: source and destination differ, and no background
// colour is given (flag 0, then four unused components).
void rotate3d(const char* d, const char* s, double ax, double ay, double az, const char* bg = "") {
  image_rotate_3d(d, s, 0, ax, ay, az, bg, 0, 0, 0, 0, 0);
}

using Transform3d = orvtest::RuntimeTest;
using Transform3dDeath = orvtest::RuntimeTest;
using Transform3dPeer = orvtest::RuntimeTest;

// Whole turns count as no turn, also when negative or spread over several axes. The comparison is
// exact, so the pixels must be copied and not resampled.
TEST_F(Transform3d, ZeroAnglesCopy) {
  make_image("pic", 6, 5, smooth);
  rotate3d("out", "pic", 0, 0, 360);
  EXPECT_EQ(values("out"), values("pic"));
  rotate3d("out", "pic", -720, 360, 0, "BLACK");
  EXPECT_EQ(values("out"), values("pic"));
}

TEST_F(Transform3d, AngleZTurnsClockwiseInThePlane) {
  // An odd-sized picture turned by 90 degrees about its centre pixel.
  make_image("pic", 5, 5, smooth);
  // The centre (2, 2) is a pixel, so a quarter turn puts each target on a source pixel. Output (4,
  // 0) reads source (0, 0), the top left corner moving to the top right. The small tolerance
  // covers the rounding in the sine and cosine.
  rotate3d("out", "pic", 0, 0, 90);
  // Clockwise as displayed: the source's top row becomes the right column.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 4; ++c) ASSERT_NEAR(px("out", x, y, c), smooth(y, 4 - x, c), 1e-9) << x << "," << y;
}

TEST_F(Transform3d, PositiveAngleXEnlargesTheLowerHalf) {
  // A horizontal line in the upper quarter and one in the lower quarter, equally long.
  make_image("pic", 40, 40, [](int x, int y, int c) {
    // The centre row is 19.5, so rows 10 and 11 lie as far above it as rows 29 and 28 lie below.
    // Any difference in length afterwards comes from the perspective.
    return c == 3 ? 255 : ((y == 10 || y == 11 || y == 28 || y == 29) && x >= 10 && x < 30 ? 200 : 0);
  });
  rotate3d("out", "pic", 30, 0, 0, "BLACK");
  // Counts the columns whose brightest red value in the given rows passes 100, half the line's
  // 200. Taking the maximum over the rows makes the count independent of where the tilt moved the
  // line.
  auto lit_columns = [](int y0, int y1) {
    int count = 0;
    for (int x = 0; x < 40; ++x) {
      double best = 0;
      for (int y = y0; y < y1; ++y) best = std::fmax(best, px("out", x, y, 0));
      count += best > 100 ? 1 : 0;
    }
    return count;
  };
  EXPECT_GT(lit_columns(20, 40), lit_columns(0, 20));
}

// The two parsers share their words except for the missing one: an empty or null word means
// transparent (0) for the 3D turn but is unknown (-1) for the free transform, which needs an
// explicit choice.
TEST_F(Transform3d, BackgroundWords) {
  const struct {
    const char* word;
    int code3d, code_free;
  } cases[] = {
      {"", 0, -1},         {nullptr, 0, -1},     {"transparent", 0, 0}, {"透過", 0, 0},
      {"White", 1, 1},     {"白色", 1, 1},        {"ホワイト", 1, 1},      {"黒", 2, 2},
      {"ブラック", 2, 2},    {"color", 3, 3},      {"カラー", 3, 3},        {"GREY", -1, -1},
  };
  for (const auto& t : cases) {
    EXPECT_EQ(parse_background_mode(t.word), t.code3d) << (t.word ? t.word : "null");
    EXPECT_EQ(parse_free_transform_background(t.word), t.code_free) << (t.word ? t.word : "null");
  }
  // WHITE is 255 whatever the value range; COLOR takes the given values raw.
  make_image("pic", 20, 20, [](int, int, int) { return 0.5; }, 1.0);
  // A 45 degree turn uncovers the corners: (0, 0) lies about 13.4 pixels from the centre, while
  // the turned square reaches only about 10 in that direction. The pixel there is pure background.
  rotate3d("out", "pic", 0, 0, 45, "WHITE");
  for (int c = 0; c < 4; ++c) EXPECT_EQ(px("out", 0, 0, c), 255);
  // The 1 after the word says that the four components are given; without it COLOR ends in an
  // error.
  image_rotate_3d("out", "pic", 0, 0, 0, 45, "COLOR", 1, 1, 2, 3, 4);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(px("out", 0, 0, c), c + 1);
  EXPECT_EQ(array_find_or_error("out")->image.valueMax, 1.0);
  // The middle is still covered by the source, so the background colour must not reach it.
  EXPECT_EQ(px("out", 10, 10, 0), 0.5);
}

TEST_F(Transform3d, FreeTransformToTheCornersReproducesTheSource) {
  make_image("pic", 7, 4, [](int x, int y, int c) { return (x * 29 + y * 13 + c * 7) % 256; });
  // The targets come in the order top left, top right, bottom left, bottom right, as pixel
  // positions, so the far corner of a 7 x 4 picture is (6, 3). With that the mapping is the
  // identity.
  image_free_transform("out", "pic", 0, 0, 0, 6, 0, 0, 3, 6, 3, "TRANSPARENT", 0, 0, 0, 0, 0);
  EXPECT_EQ(values("out"), values("pic"));
}

TEST_F(Transform3d, BicubicOvershootIsStoredUnclamped) {
  make_image("pic", 8, 8, [](int x, int, int c) { return c == 3 ? 255 : (x < 4 ? 0 : 255); });
  // The half pixel shift makes each output sample fall between two columns. Output column 3 reads
  // source 2.5, where the bright column 4 has a negative bicubic weight and pulls the value below
  // 0; column 5 reads 4.5 and overshoots 255 in the same way.
  image_free_transform("out", "pic", 0, 0.5, 0, 7.5, 0, 0.5, 7, 7.5, 7, "BLACK", 0, 0, 0, 0, 0);
  double lowest = 0, highest = 0;
  for (int x = 0; x < 8; ++x) {
    lowest = std::fmin(lowest, px("out", x, 4, 0));
    highest = std::fmax(highest, px("out", x, 4, 0));
  }
  EXPECT_LT(lowest, 0);
  EXPECT_GT(highest, 255);
}

TEST_F(Transform3d, MatrixHelpers) {
  const double m[9] = {2, 0, 1, 0, 4, 0, 1, 0, 1};
  double inv[9] = {};
  ASSERT_EQ(invert_matrix_3x3(m, inv), 1);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      // Matrices are stored row by row, and the product of the matrix and its inverse has to be
      // the identity.
      double sum = 0;
      for (int k = 0; k < 3; ++k) sum += m[r * 3 + k] * inv[k * 3 + c];
      EXPECT_NEAR(sum, r == c ? 1 : 0, 1e-15);
    }
  // The second row is twice the first, so the determinant is 0. The function reports 0 and leaves
  // the output array as it was.
  const double singular[9] = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  double untouched[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
  EXPECT_EQ(invert_matrix_3x3(singular, untouched), 0);
  EXPECT_EQ(untouched[0], 7);
  double h[9];
  // A source one pixel wide has its left and right corners in the same place, so no mapping exists
  // however good the targets are. Width 0 is refused too.
  EXPECT_EQ(solve_homography(1, 5, 0, 0, 1, 0, 0, 4, 1, 4, h), 0);
  EXPECT_EQ(solve_homography(0, 5, 0, 0, 1, 0, 0, 4, 1, 4, h), 0);
  // Three collinear targets give a homography that cannot be inverted.
  ASSERT_EQ(solve_homography(5, 5, 0, 0, 1, 1, 2, 2, 9, 0, h), 1);
  // Success from solve_homography is therefore not enough; the inversion needs its own check.
  EXPECT_EQ(invert_matrix_3x3(h, untouched), 0);
}

// An array without pixels is passed through before the arguments are examined. The NULL angle, the
// unknown word and the empty free transform word would otherwise be rejected.
TEST_F(Transform3d, EmptySourceIsSharedBeforeAnyCheck) {
  imgtest::ensure_frame();
  ArrayDesc* plain = cmd_dim("plain", 3);
  array_slot_set_number(plain, 1, 8);
  rotate3d("out", "plain", kNull, 0, 0, "NOWORD");
  EXPECT_EQ(array_slot_number(array_find_or_error("out"), 1), 8);
  image_free_transform("out2", "plain", 0, 0, 0, 0, 0, 0, 0, 0, 0, "", 0, 0, 0, 0, 0);
  EXPECT_EQ(array_slot_number(array_find_or_error("out2"), 1), 8);
}

TEST_F(Transform3dDeath, SingularCasesAndWords) {
  // The two sizes lie on either side of a limit: tilted by 90 degrees, 12 x 12 is singular and 13
  // x 13 still finishes.
  make_image("small", 12, 12, smooth);
  make_image("large", 13, 13, smooth);
  EXPECT_EXIT(rotate3d("out", "small", 90, 0, 0), ::testing::ExitedWithCode(1), orvtest::exact(kMsg3dSingular));
  EXPECT_EXIT(rotate3d("out", "small", 0, 90, 0), ::testing::ExitedWithCode(1), orvtest::exact(kMsg3dSingular));
  EXPECT_EXIT(
      {
        rotate3d("out", "large", 90, 0, 0);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  make_image("thin", 1, 6, smooth);
  EXPECT_EXIT(image_free_transform("out", "thin", 0, 0, 0, 0, 0, 0, 5, 0, 5, "BLACK", 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kMsgPointsSingular));
  // The first three targets lie on one line, the case from MatrixHelpers where the solving works
  // and the inversion fails.
  EXPECT_EXIT(image_free_transform("out", "small", 0, 0, 0, 5, 5, 10, 10, 3, 7, "BLACK", 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1),
              orvtest::exact("IMAGE failed: free transform is singular / 【IMAGE】自由変形の変換行列が特異状態です。"));
  EXPECT_EXIT(image_free_transform("out", "small", 0, 0, 0, 11, 0, 0, 11, 11, 11, "", 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1),
              orvtest::exact("IMAGE failed: invalid FREETRANSFORM background mode / "
                             "【IMAGE】自由変形の非描画部分の処理方法が不正です。"));
  EXPECT_EXIT(rotate3d("out", "small", 10, 0, 0, "GREY"), ::testing::ExitedWithCode(1),
              orvtest::exact("IMAGE failed: invalid 3DROTATE background mode / "
                             "【IMAGE】3D回転の非描画部分の処理方法が不正です。"));
  EXPECT_EXIT(rotate3d("out", "small", 10, 0, 0, "COLOR"), ::testing::ExitedWithCode(1),
              orvtest::exact("IMAGE failed: COLOR mode requires [R,G,B,A] / "
                             "【IMAGE】COLOR/色/カラー 指定時は [R,G,B,A] が必要です。"));
  EXPECT_EXIT(rotate3d("out", "small", 10, INFINITY, 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgNonFinite));
  // 3e9 is finite, so it passes the check for infinite values, but it doesn't fit a 32-bit integer
  // and ends with the coordinate message.
  EXPECT_EXIT(image_free_transform("out", "small", 0, 0, 0, 3e9, 0, 0, 11, 11, 11, "BLACK", 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgCoordinate));
}

// solve_homography against cv2.getPerspectiveTransform on the same corner pairs.
TEST_F(Transform3dPeer, HomographyEqualsOpenCv) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("cv2 numpy"), "python3-opencv, python3-numpy");
  orvtest::ScopedWorkDir dir;
  // The second case sends the corners of 100 x 50 to themselves and should give the identity. The
  // third has targets at negative positions.
  const struct {
    int w, h;
    double p[8];
  } cases[] = {
      {640, 480, {10, 20, 600, 5, 30, 470, 630, 460}},
      {100, 50, {0, 0, 99, 0, 0, 49, 99, 49}},
      {33, 77, {-5, 3, 40, -8, 2, 90, 36, 70}},
  };
  std::vector<double> input;
  // Each row is ten numbers, width, height and four target points, which the script reads back
  // with reshape(-1, 10).
  for (const auto& t : cases) {
    input.push_back(t.w);
    input.push_back(t.h);
    input.insert(input.end(), t.p, t.p + 8);
  }
  const std::vector<double> theirs = imgtest::run_python_peer(
      "import numpy as np, cv2\n"
      "v = np.fromfile('in.f64').reshape(-1, 10)\n"
      "out = []\n"
      "for row in v:\n"
      "    W, H = row[0] - 1, row[1] - 1\n"
      "    src = np.float32([[0, 0], [W, 0], [0, H], [W, H]])\n"
      "    dst = np.float32(row[2:].reshape(4, 2))\n"
      "    out.append(cv2.getPerspectiveTransform(src, dst, cv2.DECOMP_LU).ravel())\n"
      "np.concatenate(out).tofile('out.f64')\n",
      input);
  // Three cases of nine coefficients; the count is checked first because the loop below indexes
  // into the result.
  ASSERT_EQ(theirs.size(), 27u);
  for (size_t i = 0; i < 3; ++i) {
    const auto& t = cases[i];
    double h[9];
    ASSERT_EQ(solve_homography(t.w, t.h, t.p[0], t.p[1], t.p[2], t.p[3], t.p[4], t.p[5], t.p[6], t.p[7], h), 1);
    // The tolerance grows with the coefficient but never drops below 1e-9, since the entries range
    // from tiny perspective terms to offsets in the tens or more.
    for (int k = 0; k < 9; ++k) EXPECT_NEAR(h[k], theirs[i * 9 + k], 1e-9 * std::fmax(1.0, std::fabs(h[k]))) << i << " " << k;
  }
}

}  // namespace
