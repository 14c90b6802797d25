// IMAGE TRIM and canvas size: the sides in their fixed order, exact matching, the silent
// ends, the anchors and the fill, and ImageMagick's -extent as a peer for centred canvases.
#include "runtime/imageproc/canvas.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;

// NaN stands for a value that is not given. As a trim switch it leaves that side alone; as a
// canvas width or height it empties the destination.
const double kNull = std::numeric_limits<double>::quiet_NaN();

// R = x, G = y, B = 7, A = 255.
double coords(int x, int y, int c) { return c == 0 ? x : c == 1 ? y : c == 2 ? 7 : 255; }

// An opaque w x h picture inside a transparent border of the given width.
double bordered(int x, int y, int c, int w, int h, int border) {
  // For 10 x 8 with border 2 this holds for x 2 to 7 and y 2 to 5, so a full trim leaves 6 x 4
  // starting at (2, 2).
  const bool inside = x >= border && y >= border && x < w - border && y < h - border;
  // Colour is zeroed along with alpha, so border pixels are equal in all four channels.
  if (!inside) return 0;
  return c == 3 ? 255 : coords(x, y, c);
}

using Trim = orvtest::RuntimeTest;
using TrimDeath = orvtest::RuntimeTest;
using Canvas = orvtest::RuntimeTest;
using CanvasDeath = orvtest::RuntimeTest;

TEST_F(Trim, SidesAreTrimmedOnlyWhereSwitchedOn) {
  make_image("pic", 10, 8, [](int x, int y, int c) { return bordered(x, y, c, 10, 8, 2); });
  // (x0, y0) is the source pixel expected at the output's (0, 0). Top alone on the 10 x 8 picture
  // gives offset (0, 2) and 10 x 6; bottom alone gives offset (0, 0) and the same size. The
  // switches are numbers: -1, 2 and 5 turn a side on, while NaN, 0 and the tiny 1e-13 leave it
  // off.
  const struct {
    double top, bottom, left, right;
    int x0, y0, w, h;
  } cases[] = {
      {1, 1, 1, 1, 2, 2, 6, 4},
      {1, kNull, kNull, kNull, 0, 2, 10, 6},
      {kNull, -1, 0, 0, 0, 0, 10, 6},
      {1e-13, 0, 5, 0, 2, 0, 8, 8},
      {0, 0, 0, 2, 0, 0, 8, 8},
  };
  for (const auto& t : cases) {
    image_trim("out", "pic", 0, "TRANSPARENT", t.top, t.bottom, t.left, t.right);
    const ArrayDesc* out = array_find_or_error("out");
    ASSERT_EQ(out->width, t.w) << t.top << " " << t.bottom << " " << t.left << " " << t.right;
    ASSERT_EQ(out->height, t.h);
    // The size alone cannot tell a trimmed top from a trimmed bottom, so each sample is compared
    // with the source shifted by the offset.
    for (int y = 0; y < t.h; ++y)
      for (int x = 0; x < t.w; ++x)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(px("out", x, y, c), px("pic", x + t.x0, y + t.y0, c));
  }
}

TEST_F(Trim, ReferenceWordsAndExactMatching) {
  // The top-left pixel differs from the rest: LEFTTOP trims nothing on the top and left, and
  // everything else of a plain picture from the bottom and right.
  make_image("pic", 5, 4, [](int x, int y, int c) { return x == 0 && y == 0 ? 9 : (c == 3 ? 255 : 100); });
  // The reference is the all-9 pixel at (0, 0). Each edge row and column holds at least one pixel
  // of 100s, so none matches completely and all 5 x 4 pixels stay.
  image_trim("out", "pic", 0, "lefttop", 1, 1, 1, 1);
  EXPECT_EQ(array_find_or_error("out")->width, 5);
  EXPECT_EQ(array_find_or_error("out")->height, 4);
  // Now the reference is (4, 3), which is 100, 100, 100, 255. The top row and left column contain
  // the 9 and stay; rows 3 to 1 and columns 4 to 1 match and go, leaving just the odd pixel.
  image_trim("out", "pic", 0, "右下", 1, 1, 1, 1);
  EXPECT_EQ(array_find_or_error("out")->width, 1);
  EXPECT_EQ(array_find_or_error("out")->height, 1);
  EXPECT_EQ(px("out", 0, 0, 0), 9);
  // English words match in any letter case, and each Japanese reference has a short and a long
  // form. Codes start at 0, so only a negative result means an unknown word.
  for (const char* word : {"TRANSPARENT", "透明", "透明ピクセル", "LEFTTOP", "左上", "左上のピクセルカラー",
                           "RightBottom", "右下", "右下のピクセルカラー"}) {
    EXPECT_GE(parse_trim_reference(word), 0) << word;
  }
  EXPECT_EQ(parse_trim_reference("transparent"), kTrimTransparent);
  // A beginning of a long form is not enough: this lacks the final カラー and is refused.
  EXPECT_EQ(parse_trim_reference("右下のピクセル"), -1);
  // Alpha 1e-300 is not transparent; a NaN never matches a reference.
  make_image("faint", 3, 3, [](int x, int, int c) { return c == 3 ? (x == 0 ? 1e-300 : 255) : 1; });
  // Only column 0 has the tiny alpha. A comparison with a tolerance would take it for transparent
  // and return width 2.
  image_trim("out", "faint", 0, "TRANSPARENT", 1, 1, 1, 1);
  EXPECT_EQ(array_find_or_error("out")->width, 3);
  make_image("nan", 3, 3, [](int, int, int c) { return c == 0 ? kNull : 1; });
  // NaN is unequal even to itself, so the reference pixel does not match its own position and no
  // side moves.
  image_trim("out", "nan", 0, "LEFTTOP", 1, 1, 1, 1);
  EXPECT_EQ(array_find_or_error("out")->width, 3);
  EXPECT_EQ(array_find_or_error("out")->height, 3);
}

TEST_F(Trim, EverythingTrimmedEmptiesTheDestination) {
  // With only the top switched on, each row matches and is removed. The width becomes 0 too,
  // although left and right are off.
  make_image("clear", 4, 3, [](int, int, int) { return 0; });
  // The destination starts with content, so the zeros below prove that the trim cleared it.
  make_image("out", 2, 2, coords);
  image_trim("out", "clear", 0, "TRANSPARENT", 1, 0, 0, 0);
  EXPECT_EQ(array_find_or_error("out")->width, 0);
  EXPECT_EQ(array_find_or_error("out")->used_count, 0);
}

TEST_F(Trim, ResultCarriesTheSourceMetadata) {
  // The last argument becomes the picture's valueMax, chosen different from 255 so that a default
  // could not pass for a copied value.
  ArrayDesc* pic = make_image("pic", 6, 6, [](int x, int y, int c) { return bordered(x, y, c, 6, 6, 1); }, 1.0);
  pic->image.resolutionX = 72;
  pic->image.resolutionY = 96;
  image_trim("out", "pic", 0, "TRANSPARENT", 1, 1, 1, 1);
  const ArrayDesc* out = array_find_or_error("out");
  EXPECT_EQ(out->image.resolutionX, 72);
  EXPECT_EQ(out->image.resolutionY, 96);
  EXPECT_EQ(out->image.valueMax, 1.0);
  // A border of 1 leaves 4 x 4 pixels of four samples each, 64 elements.
  EXPECT_EQ(out->used_count, 4 * 4 * 4);
}

TEST_F(TrimDeath, UnknownOrMissingWordIsFatal) {
  make_image("pic", 2, 2, coords);
  // The empty word is as fatal as an unknown one; there is no default reference. EXPECT_EXIT runs
  // the call in a child process, so the loop goes on after each exit.
  for (const char* word : {"CORNER", "", "左上のピクセル"}) {
    EXPECT_EXIT(image_trim("out", "pic", 0, word, 1, 1, 1, 1), ::testing::ExitedWithCode(1),
                orvtest::exact("IMAGE failed: invalid TRIM mode / 【IMAGE】トリミングの基準モードが不正です。"));
  }
}

TEST_F(Canvas, AnchorsPlaceThePicture) {
  make_image("pic", 100, 100, coords);
  // The shift is the size difference times the anchor's share: CENTER at 200 gives (200 - 100) / 2
  // = 50, and at 50 gives -25, which crops 25 pixels from each side. An empty anchor behaves like
  // CENTER, and words naming one side centre the other axis.
  const struct {
    const char* anchor;
    double w, h;
    int dx, dy;  // where source (0, 0) lands
  } cases[] = {
      {"CENTER", 200, 200, 50, 50},    {"TOPLEFT", 200, 200, 0, 0},   {"BOTTOMRIGHT", 200, 200, 100, 100},
      {"中央", 50, 50, -25, -25},       {"", 200, 100, 50, 0},         {"top", 120, 120, 10, 0},
      {"右上", 120, 120, 20, 0},         {"左", 120, 120, 0, 10},        {"RIGHT", 120, 120, 20, 10},
      {"左下", 120, 120, 0, 20},         {"下", 120, 120, 10, 20},       {"右下", 80, 80, -20, -20},
  };
  for (const auto& t : cases) {
    // Both anchor coordinates are NaN here, which is harmless as long as the word is not ANCHOR or
    // 基準.
    image_canvas_size("out", "pic", 0, "PIXEL", t.w, t.h, t.anchor, kNull, kNull, 0, 0, 0, 0, 0);
    const ArrayDesc* out = array_find_or_error("out");
    ASSERT_EQ(out->width, t.w) << t.anchor;
    ASSERT_EQ(out->height, t.h) << t.anchor;
    for (int y = 0; y < out->height; ++y)
      for (int x = 0; x < out->width; ++x) {
        // This undoes the shift: with dx = -25, output x 0 reads source x 25. Positions outside
        // the source must be zero in all four channels.
        const int sx = x - t.dx, sy = y - t.dy;
        const bool inside = sx >= 0 && sy >= 0 && sx < 100 && sy < 100;
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(px("out", x, y, c), inside ? coords(sx, sy, c) : 0) << t.anchor << " " << x << "," << y;
        }
      }
  }
}

TEST_F(Canvas, PercentFreeAnchorAndFill) {
  make_image("pic", 3, 3, coords);
  // 150 percent of 3 is 4.5, rounded to 5, and the picture then moves by (5 - 3) / 2 = 1.
  image_canvas_size("out", "pic", 0, "PERCENT", 150, 150, "CENTER", kNull, kNull, 0, 0, 0, 0, 0);
  ASSERT_EQ(array_find_or_error("out")->width, 5);
  EXPECT_EQ(px("out", 1, 1, 0), 0);  // source (0, 0) shifted by 1
  EXPECT_EQ(px("out", 1, 1, 3), 255);
  EXPECT_EQ(px("out", 0, 0, 3), 0);
  // The canvas becomes 6 x 3. Anchor x 0 keeps the picture at the left, so columns 3 to 5 show the
  // fill given by the last four arguments; anchor y has no effect because the height does not
  // change.
  image_canvas_size("out", "pic", 0, "%", 200, 100, "ANCHOR", 0, 100, 1, 255, 0, 0, 255);
  ASSERT_EQ(array_find_or_error("out")->width, 6);
  EXPECT_EQ(px("out", 2, 2, 0), 2);
  EXPECT_EQ(px("out", 5, 0, 0), 255);
  EXPECT_EQ(px("out", 5, 0, 1), 0);
  EXPECT_EQ(px("out", 5, 0, 3), 255);
  // The Japanese words for the unit and the free anchor are accepted too. At 100 percent there is
  // nothing to shift, so the samples must be identical.
  image_canvas_size("out", "pic", 0, "割合", 100, 100, "基準", 50, 50, 0, 0, 0, 0, 0);
  EXPECT_EQ(imgtest::values("out"), imgtest::values("pic"));
}

TEST_F(Canvas, SilentEnds) {
  make_image("pic", 4, 4, coords);
  // A missing, zero or negative size, one that rounds to 0 such as 0.4, an unknown anchor word, or
  // a free anchor lacking either coordinate all end without an error.
  const struct {
    double w, h;
    const char* anchor;
    double ax, ay;
  } cases[] = {
      {kNull, 4, "CENTER", 0, 0}, {4, kNull, "CENTER", 0, 0}, {0, 4, "CENTER", 0, 0},
      {4, -3, "CENTER", 0, 0},    {0.4, 4, "CENTER", 0, 0},   {4, 4, "MIDDLE", 0, 0},
      {4, 4, "ANCHOR", kNull, 0}, {4, 4, "基準", 0, kNull},
  };
  for (const auto& t : cases) {
    // Refilled for each case; otherwise the empty result of one case would let the next pass
    // unnoticed.
    make_image("out", 2, 2, coords);
    image_canvas_size("out", "pic", 0, "PIXEL", t.w, t.h, t.anchor, t.ax, t.ay, 0, 0, 0, 0, 0);
    EXPECT_EQ(array_find_or_error("out")->width, 0) << t.w << " " << t.h << " " << t.anchor;
    EXPECT_EQ(array_find_or_error("out")->used_count, 0);
  }
}

TEST_F(Canvas, NonImageSourceIsCopiedThrough) {
  imgtest::ensure_frame();
  ArrayDesc* plain = cmd_dim("plain", 5);
  array_slot_set_number(plain, 1, 42);
  image_canvas_size("out", "plain", 0, "PIXEL", 10, 10, "CENTER", 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(array_slot_number(array_find_or_error("out"), 1), 42);
  // NOWORD would be fatal on a picture. Here the array is copied, so the check for a picture has
  // to come before the word is parsed.
  image_trim("out2", "plain", 0, "NOWORD", 1, 1, 1, 1);
  EXPECT_EQ(array_slot_number(array_find_or_error("out2"), 1), 42);
}

TEST_F(CanvasDeath, SizesOutsideInt32AreFatal) {
  make_image("pic", 4, 4, coords);
  // 3e9 is above 2147483647, the largest 32-bit integer, so the width itself is refused.
  EXPECT_EXIT(image_canvas_size("out", "pic", 0, "PIXEL", 3e9, 4, "CENTER", 0, 0, 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgCoordinate));
  // The free anchor is range checked as well, even when the canvas keeps the picture's size.
  EXPECT_EXIT(image_canvas_size("out", "pic", 0, "PIXEL", 4, 4, "ANCHOR", 1e12, 0, 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgCoordinate));
  // Each side fits in 32 bits, but their product is 10,000,000,000 pixels, which has its own
  // message.
  EXPECT_EXIT(image_canvas_size("out", "pic", 0, "PIXEL", 100000, 100000, "CENTER", 0, 0, 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgSizeRange));
}

// Centred canvases with even size differences against ImageMagick's -extent.
TEST_F(Canvas, CentredCanvasEqualsImageMagickExtent) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/convert"), "imagemagick");
  orvtest::ScopedWorkDir dir;
  const int w = 7, h = 5;
  // The modulo keeps each sample a whole number from 0 to 255, so writing it as one byte loses
  // nothing.
  make_image("pic", w, h, [](int x, int y, int c) { return c == 3 ? 255 : (x * 31 + y * 17 + c * 60) % 256; });
  // A PAM header followed by raw RGBA bytes. Its width and height are written out and must agree
  // with w and h above.
  std::string ppm = "P7\nWIDTH 7\nHEIGHT 5\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  for (double v : imgtest::values("pic")) ppm.push_back(static_cast<char>(static_cast<int>(v)));
  orvtest::write_file("in.pam", ppm);
  // All target sides are odd like 7 and 5, so each shift is whole: 11 - 7 gives 2 and 3 - 7 gives
  // -2. The sizes cover growing, cropping and changing one axis only.
  const struct {
    int W, H;
  } sizes[] = {{11, 9}, {3, 1}, {13, 5}, {7, 11}};
  for (const auto& s : sizes) {
    const std::string geometry = std::to_string(s.W) + "x" + std::to_string(s.H);
    // Raw 8-bit RGBA output has no header, so byte i of the file corresponds directly to value i
    // of our array.
    ASSERT_EQ(orvtest::run_command("/usr/bin/convert in.pam -background none -gravity center -extent " + geometry +
                                   " -depth 8 rgba:out.rgba"),
              0);
    const std::string theirs = orvtest::read_file("out.rgba");
    image_canvas_size("out", "pic", 0, "PIXEL", s.W, s.H, "CENTER", 0, 0, 0, 0, 0, 0, 0);
    const std::vector<double> ours = imgtest::values("out");
    // Equal lengths must be established first, since the loop indexes both buffers with the same
    // i.
    ASSERT_EQ(theirs.size(), ours.size()) << geometry;
    // i - i % 4 + 3 is the alpha index of the pixel that owns sample i: for i = 5 it is 7. Alpha
    // itself is always compared.
    for (size_t i = 0; i < ours.size(); ++i) {
      // A fully transparent pixel's colour is not defined by the peer.
      if (i % 4 != 3 && static_cast<unsigned char>(theirs[i - i % 4 + 3]) == 0) continue;
      // Plain char may be signed, in which case a byte of 200 would read as -56 without the cast.
      ASSERT_EQ(ours[i], static_cast<unsigned char>(theirs[i])) << geometry << " " << i;
    }
  }
}

}  // namespace
