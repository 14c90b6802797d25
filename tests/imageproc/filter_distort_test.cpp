// SPHERIZE and TWIRL: words, notes, the background and EDGE rules, the radius rules, the
// target rules, and the sampled geometry against an independent recomputation.
#include "runtime/imageproc/filter_distort.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "imageproc_testing.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/sampling.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NaN passes NULL for a numeric argument. NaN never compares equal, so it serves only as an input
// here, never as an expected value.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using FilterDistort = orvtest::RuntimeWorkDirTest;
using FilterDistortDeath = orvtest::RuntimeWorkDirTest;

// Steps of 37 per column and 53 per row make a sample taken at the wrong place visible. Values are
// whole numbers, so copied pixels can be compared exactly: pattern(5, 4, 0) is (185 + 212) % 256 =
// 141, and alpha stays within 200 to 206.
double pattern(int x, int y, int c) { return c == 3 ? 200 + (x % 7) : (x * 37 + y * 53 + c * 71) % 256; }

// A missing note file reads as "", so a test can check that nothing was noted whether or not the
// file was created.
std::string notes() {
  return orvtest::file_exists("__BASIC_NOTE.txt") ? orvtest::read_file("__BASIC_NOTE.txt") : "";
}

// The search resumes one byte after each hit, so overlapping matches count too. Callers compare
// with 1 to catch a note that is missing or written twice.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + 1)) ++n;
  return n;
}

// The parsers return a code for NULL and for the empty word, and -1 for a word they don't know.
// Replacing -1 by a default and writing the note is left to the filter, which
// SpherizeNotesByteForByte checks. Case is ignored for ASCII words, but full-width letters are not
// folded to ASCII.
TEST_F(FilterDistort, Words) {
  EXPECT_EQ(parse_distort_axis(nullptr), kAxisNormal);
  EXPECT_EQ(parse_distort_axis(""), kAxisNormal);
  EXPECT_EQ(parse_distort_axis("normal"), kAxisNormal);
  EXPECT_EQ(parse_distort_axis("横方向"), kAxisHorizontal);
  EXPECT_EQ(parse_distort_axis("Vertical"), kAxisVertical);
  EXPECT_EQ(parse_distort_axis("DIAGONAL"), -1);
  const struct {
    const char* word;
    int32_t code;
  } bg[] = {{nullptr, 0}, {"", 0},     {"transparent", 0}, {"透過", 0},     {"edge", 1},
            {"端", 1},    {"White", 2}, {"ホワイト", 2},    {"黒色", 3},     {"black", 3},
            {"color", 4}, {"カラー", 4}, {"色", 4},          {"colour", -1}, {"ＥＤＧＥ", -1}};
  for (const auto& c : bg) EXPECT_EQ(parse_background_mode_edge(c.word), c.code) << (c.word ? c.word : "null");
}

// Strength 0, NULL and a value as tiny as 1e-13 must all give back the source values exactly, with
// no rounding from resampling.
TEST_F(FilterDistort, SpherizeZeroIsAnExactCopyAndOneBlanksTheCorners) {
  make_image("img", 11, 8, pattern);
  for (double s : {0.0, kNull, 1e-13}) {
    filter_spherize("out", "img", 0, s, "", "", 0, 0, 0, 0, 0);
    EXPECT_EQ(values("out"), values("img"));
  }
  filter_spherize("out", "img", 0, 1, "", "", 0, 0, 0, 0, 0);
  // In an 11x8 picture the corner (0, 0) has nx = -5 / 5.5 and ny = -3.5 / 4, so r2 is about 1.59.
  // That is outside the ellipse, and the default transparent background puts 0 in alpha as well as
  // in the colours.
  const double corners[][2] = {{0, 0}, {10, 0}, {0, 7}, {10, 7}};
  for (const auto& p : corners)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(px("out", p[0], p[1], c), 0);
  // The centre region is sampled near its own position: a small change only.
  EXPECT_NEAR(px("out", 5, 4, 0), pattern(5, 4, 0), 30);
  EXPECT_EQ(notes(), "");
}

TEST_F(FilterDistort, SpherizeNotesByteForByte) {
  make_image("img", 9, 9, pattern);
  // 150 is out of range, so it must give a note and the same picture as strength 100, which the
  // next call draws for comparison.
  filter_spherize("a", "img", 0, 150, "", "", 0, 0, 0, 0, 0);
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"球面\") の strength は -100〜100 を指定してください。"
            "このため範囲内に丸めて処理しました。\n");
  filter_spherize("b", "img", 0, 100, "", "", 0, 0, 0, 0, 0);
  EXPECT_EQ(values("a"), values("b"));
  // Removing the file makes the counts below cover only the two calls that follow.
  std::remove("__BASIC_NOTE.txt");
  filter_spherize("a", "img", 0, 40, "DIAGONAL", "purple", 0, 0, 0, 0, 0);
  // The valid words add no note of their own, so each count of 1 belongs to the call with the
  // unknown words.
  filter_spherize("b", "img", 0, 40, "NORMAL", "", 0, 0, 0, 0, 0);
  EXPECT_EQ(values("a"), values("b"));
  const std::string n = notes();
  EXPECT_EQ(count(n, "[NOTE] FILTER(\"球面\") の mode$ \"DIAGONAL\" には未対応です。このため NORMAL 扱いで処理しました。"), 1) << n;
  EXPECT_EQ(count(n, "[NOTE] FILTER(\"球面\") の bgMode$ \"purple\" には未対応です。このため TRANSPARENT 扱いで処理しました。"), 1) << n;
  // The search is case-sensitive, so "mode$" does not match inside "bgMode$", and the comparison
  // really tests which note comes first.
  EXPECT_LT(n.find("mode$"), n.find("bgMode$"));
  // A word longer than the note's room is cut, never overrun.
  std::remove("__BASIC_NOTE.txt");
  // 600 letters are more than the 255 bytes allowed for by themselves, so the note must be cut
  // wherever the word stands in its text.
  const std::string long_word(600, 'Q');
  filter_spherize("a", "img", 0, 40, long_word.c_str(), "", 0, 0, 0, 0, 0);
  EXPECT_EQ(notes().size(), 255u + 1u);
}

// Recomputes the source position of each pixel inside the ellipse. The offset from the centre is
// scaled by strength and by k = 1 - r2, so it fades to nothing at the rim. A positive strength
// samples nearer the centre and a negative one farther out. At (10, 5), nx = 0.4 and k = 0.84, so
// the shift is 0.4 * 0.6 * 0.84 * 7.5 = 1.512: "hor" reads column 8.488 and "all" reads 11.512.
TEST_F(FilterDistort, SpherizeAxesAndGeometry) {
  const int w = 15, h = 11;
  make_image("img", w, h, pattern);
  filter_spherize("hor", "img", 0, 60, "HORIZONTAL", "BLACK", 0, 0, 0, 0, 0);
  filter_spherize("all", "img", 0, -60, "", "WHITE", 0, 0, 0, 0, 0);
  std::vector<double> buf = values("img");
  // The centre lies between the outermost pixel positions (7 and 5 here), while the radii are half
  // the full size (7.5 and 5.5). The middle of each side is therefore just inside the ellipse.
  const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0, rx = w / 2.0, ry = h / 2.0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const double nx = (x - cx) / rx, ny = (y - cy) / ry, r2 = nx * nx + ny * ny;
      for (int c = 0; c < 4; ++c) {
        if (r2 > 1) {
          // BLACK is an opaque background: colours 0 but alpha 255. WHITE is 255 in each of the
          // four channels.
          EXPECT_EQ(px("hor", x, y, c), c == 3 ? 255 : 0);
          EXPECT_EQ(px("all", x, y, c), 255);
          continue;
        }
        const double k = 1 - r2;
        // HORIZONTAL: the source point stays on the row.
        const double sx = x - nx * 0.6 * k * rx;
        // No bounds test is needed here: a positive strength moves the source column toward the
        // centre by at most 0.6 of its distance, so it can't leave the row.
        EXPECT_NEAR(px("hor", x, y, c), sample_bicubic(buf.data(), w, h, sx, y, c, c == 3 ? 255 : 0), 1e-9);
        const double ax = x + nx * 0.6 * k * rx, ay = y + ny * 0.6 * k * ry;
        // A negative strength can push the source off the picture even inside the ellipse. At (14,
        // 5), k is about 0.129, and the source column becomes 14.54, past the last column 14. Such
        // a pixel takes the plain background value.
        const bool out = ax < 0 || ax > w - 1 || ay < 0 || ay > h - 1;
        EXPECT_NEAR(px("all", x, y, c), out ? 255 : sample_bicubic(buf.data(), w, h, ax, ay, c, 255), 1e-9);
      }
    }
}

// A NULL or negative radius means half the shorter side. For 100x60 that is 30, the radius given
// outright to "b".
TEST_F(FilterDistort, TwirlRadiusRules) {
  make_image("img", 100, 60, pattern);
  filter_twirl("a", "img", 0, 90, kNull, "", 0, 0, 0, 0, 0);
  filter_twirl("b", "img", 0, 90, 30, "", 0, 0, 0, 0, 0);
  filter_twirl("c", "img", 0, 90, -5, "", 0, 0, 0, 0, 0);
  EXPECT_EQ(values("a"), values("b"));
  EXPECT_EQ(values("c"), values("b"));
  // Beyond the radius every pixel keeps its exact values.
  const double cx = 49.5, cy = 29.5;
  // Counts the pixels changed inside the circle. Without this check, a filter that only copied its
  // input would pass the test for untouched pixels outside radius 30, whose square is 900.
  int moved = 0;
  for (int y = 0; y < 60; ++y)
    for (int x = 0; x < 100; ++x) {
      const double d2 = (x - cx) * (x - cx) + (y - cy) * (y - cy);
      if (d2 > 900) {
        for (int c = 0; c < 4; ++c) ASSERT_EQ(px("b", x, y, c), pattern(x, y, c));
      } else if (px("b", x, y, 0) != pattern(x, y, 0)) {
        ++moved;
      }
    }
  EXPECT_GT(moved, 100);
  // The turn at the centre is the whole angle; the point (cx + d, cy) comes from angle -a.
  std::vector<double> buf = values("img");
  const double d = 10, t = 1 - d / 30, th = -(90 * 3.141592653589793 / 180) * t;
  (void)th;
  // The pixel lies 10.51 from the centre, so the turn is 90 * (1 - 10.51 / 30), about 58.5
  // degrees. Subtracting it from the pixel's own angle of 2.7 degrees gives the source near (55.4,
  // 20.8).
  const int x = 60, y = 30;
  const double dx = x - cx, dy = y - cy, dist = std::sqrt(dx * dx + dy * dy);
  const double ang = std::atan2(dy, dx) - (3.141592653589793 / 2) * (1 - dist / 30);
  EXPECT_NEAR(px("b", x, y, 1), sample_bicubic(buf.data(), 100, 60, std::cos(ang) * dist + cx, std::sin(ang) * dist + cy, 1, 0), 1e-9);
  (void)t;
}

// The source values run from 10 to 32, so the limit of 5 separates real samples from a background
// of 0. Radius 40 is far beyond the corners, which lie 6.8 from the centre, so the whole picture
// turns and some sources fall outside it.
TEST_F(FilterDistort, EdgeNeverWritesTheBackground) {
  make_image("img", 12, 9, [](int x, int y, int c) { return 10.0 + x + y + c; });
  filter_twirl("t", "img", 0, 200, 40, "EDGE", 0, 0, 0, 0, 0);
  filter_spherize("s", "img", 0, 90, "", "端", 0, 0, 0, 0, 0);
  for (const char* name : {"t", "s"}) {
    for (double v : values(name)) EXPECT_GT(v, 5.0) << name;
    // Outside the ellipse (spherize) the pixel is sampled at itself.
  }
  // These corners lie outside the ellipse and must keep their own values: 10 + 0 + 0 + 2 = 12 and
  // 10 + 11 + 8 + 0 = 29.
  EXPECT_EQ(px("s", 0, 0, 2), 12);
  EXPECT_EQ(px("s", 11, 8, 0), 29);
}

TEST_F(FilterDistort, ColourBackgroundAndSmallPictures) {
  make_image("img", 8, 8, pattern);
  // The 1 before the four colour values says that a colour was given. 300, -2 and 999 lie outside
  // 0 to 255 and must reach the pixel unclamped.
  filter_spherize("s", "img", 0, 50, "", "COLOR", 1, 300, -2, 7, 999);
  EXPECT_EQ(px("s", 0, 0, 0), 300);
  EXPECT_EQ(px("s", 0, 0, 1), -2);
  EXPECT_EQ(px("s", 0, 0, 3), 999);
  // The only pixel of a 1x1 picture is its own centre, so neither filter has an offset to scale or
  // turn, and the values must come back exactly.
  make_image("one", 1, 1, [](int, int, int c) { return 40.0 + c; });
  filter_spherize("o1", "one", 0, 80, "", "", 0, 0, 0, 0, 0);
  filter_twirl("o2", "one", 0, 80, kNull, "", 0, 0, 0, 0, 0);
  EXPECT_EQ(values("o1"), values("one"));
  EXPECT_EQ(values("o2"), values("one"));
}

TEST_F(FilterDistort, TargetRules) {
  make_image("img", 10, 10, pattern);
  // Drawn into a separate array first, as the reference for the in-place run and for the "@keep"
  // run.
  filter_twirl("ref", "img", 0, 45, kNull, "", 0, 0, 0, 0, 0);
  img_copy_array("keep", "img");
  // Equal names work in place; another holder of the storage keeps the old pixels.
  filter_twirl("img", "img", 0, 45, kNull, "", 0, 0, 0, 0, 0);
  EXPECT_EQ(values("img"), values("ref"));
  EXPECT_EQ(px("keep", 3, 3, 0), pattern(3, 3, 0));
  // "@keep" beside "keep": whichever array it resolves to gets the result, from intact pixels.
  filter_twirl("@keep", "keep", 0, 45, kNull, "", 0, 0, 0, 0, 0);
  EXPECT_EQ(values("@keep"), values("ref"));
  // If both names lead to one array, "keep" now holds the result, so its old pixels can be checked
  // only when the arrays differ.
  if (array_find("@keep") != array_find("keep")) {
    EXPECT_EQ(px("keep", 3, 3, 0), pattern(3, 3, 0));
  }
  // No usable elements: a copy-through, no error.
  array_get_or_create(frame_current(), "empty");
  filter_spherize("dst", "empty", 0, 50, "", "", 0, 0, 0, 0, 0);
  EXPECT_NE(array_find("dst"), nullptr);
  // The destination takes the source's metadata.
  make_image("meta", 10, 10, pattern)->image.resolutionX = 144;
  filter_spherize("m", "meta", 0, 50, "", "", 0, 0, 0, 0, 0);
  EXPECT_EQ(array_find_or_error("m")->image.resolutionX, 144);
  EXPECT_EQ(array_find_or_error("m")->width, 10);
}

// EXPECT_EXIT runs its statement in a child process and matches both exit code 1 and the text on
// stderr. In the COLOR case, "written" is printed only if the filter returns, which would spoil
// the exact match.
TEST_F(FilterDistortDeath, FatalTexts) {
  make_image("img", 6, 4, pattern);
  make_image("dst", 2, 2, pattern);
  // Radius 0 is an error, while NULL and negative radii fall back to a default. Infinity gives the
  // same error.
  EXPECT_EXIT(filter_twirl("o", "img", 0, 30, 0, "", 0, 0, 0, 0, 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgTwirlRadius));
  EXPECT_EXIT(filter_twirl("o", "img", 0, 30, std::numeric_limits<double>::infinity(), "", 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kFilterMsgTwirlRadius));
  EXPECT_EXIT(filter_twirl("o", "img", 0, 30, 3, "COLOR", 0, 0, 0, 0, 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgTwirlColor));
  // COLOR without a colour stops before the destination is touched.
  EXPECT_EXIT(
      {
        filter_spherize("dst", "img", 0, 30, "", "color", 0, 0, 0, 0, 0);
        std::fprintf(stderr, "written");
      },
      ::testing::ExitedWithCode(1), orvtest::exact(kFilterMsgSpherizeColor));
  EXPECT_EQ(array_find_or_error("dst")->width, 2);
  ArrayDesc* bad = make_image("bad", 2, 2, pattern);
  // The width is damaged in the descriptor after the pixels are in place, so the metadata check
  // has to stop the call.
  bad->width = -1;
  EXPECT_EXIT(filter_spherize("o", "bad", 0, 30, "", "", 0, 0, 0, 0, 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgInvalidMeta));
  // An array made by cmd_dim has elements but was never set up as a picture, which gives a
  // different message from damaged metadata.
  cmd_dim("plain", 10);
  EXPECT_EXIT(filter_twirl("o", "plain", 0, 30, 3, "", 0, 0, 0, 0, 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgNotPixelArray));
}

}  // namespace
