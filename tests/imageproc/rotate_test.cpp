// Flips and rotations: exchanges in place (texts survive), the quarter turns with their
// exchanged resolutions, the free rotation's shortcuts, sizes and fill, the destination's
// drawing state, and OpenCV and SciPy as peers.
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/rotate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/draw/draw_types.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NaN plays the part of a NULL number; the death tests pass it as an angle and as a pivot
// coordinate.
const double kNull = std::numeric_limits<double>::quiet_NaN();

// Each pixel carries its own position: channel 0 holds x and channel 1 holds y, so a value read
// from a result tells which source pixel landed there. Channels 2 and 3 are the constants 7 and
// 255.
double coords(int x, int y, int c) { return c == 0 ? x : c == 1 ? y : c == 2 ? 7 : 255; }

// Calls image_rotate without a fill colour: the fill flag is 0 and the four channel values after
// it are zeros. Tests that need a fill call image_rotate directly.
void rotate_plain(const char* d, const char* s, double angle, double pivot_x, double pivot_y,
                  const char* interp, const char* size) {
  image_rotate(d, s, 0, angle, pivot_x, pivot_y, interp, size, 0, 0, 0, 0, 0);
}

using Flip = orvtest::RuntimeTest;
using Rotate = orvtest::RuntimeTest;
using RotateDeath = orvtest::RuntimeTest;
using RotatePeer = orvtest::RuntimeTest;

// The odd width gives the mirror a middle column that maps to itself, since 4 - 2 = 2. The half
// turn has to reverse both coordinates at once, so x and y are checked together.
TEST_F(Flip, MirrorFlipAndHalfTurnMovePixels) {
  make_image("pic", 5, 3, coords);
  image_flip_horizontal("out", "pic", 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(px("out", x, y, 0), 4 - x);
  EXPECT_EQ(px("out", 2, 1, 0), 2);  // the middle column stays
  image_flip_vertical("out", "pic", 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) ASSERT_EQ(px("out", x, y, 1), 2 - y);
  image_rotate_180("out", "pic", 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) {
      ASSERT_EQ(px("out", x, y, 0), 4 - x);
      ASSERT_EQ(px("out", x, y, 1), 2 - y);
    }
  // A picture one pixel wide has no pair of columns to exchange, so a mirror in place must leave
  // all its values alone.
  make_image("one", 1, 4, coords);
  const std::vector<double> before = values("one");
  image_flip_horizontal("one", "one", 0);
  EXPECT_EQ(values("one"), before);
}

TEST_F(Flip, TextsSurviveTheExchangesInPlace) {
  // Element numbers are (y * width + x) * 4 + channel. From pixel (0, 0) of a 3 x 2 picture the
  // mirror goes to (2, 0), element 8; the flip to (0, 1), element 12; the half turn to (2, 1),
  // element 20.
  const struct {
    const char* name;
    void (*run)(const char*, const char*, int32_t);
    int64_t from, to;  // element moved from -> to on a 3 x 2 picture
  } ops[] = {
      {"mirror", image_flip_horizontal, 0, 8},
      {"flip", image_flip_vertical, 0, 12},
      {"half turn", image_rotate_180, 0, 20},
  };
  // Slots are addressed from the option base, so it is added to each zero-based element number in
  // the table.
  const int32_t base = opt_get_base();
  for (const auto& op : ops) {
    ArrayDesc* pic = make_image("pic", 3, 2, coords);
    array_slot_set_text(pic, base + op.from, "red");
    op.run("pic", "pic", 0);
    ASSERT_TRUE(array_slot_is_text(array_find_or_error("pic"), base + op.to)) << op.name;
    EXPECT_STREQ(array_slot_text(array_find_or_error("pic"), base + op.to), "red") << op.name;
    // The half turn is checked in place only; mirror and flip go on to a separate destination.
    if (std::string(op.name) == "half turn") continue;
    // The picture is built afresh because the run in place has already moved the text away from
    // its starting element.
    pic = make_image("pic", 3, 2, coords);
    array_slot_set_text(pic, base + op.from, "red");
    op.run("out", "pic", 0);
    EXPECT_STREQ(array_slot_text(array_find_or_error("out"), base + op.to), "red") << op.name;
  }
}

// The result written to a separate array serves as the reference, and the same operation under
// aliased names has to reproduce it. The quarter turns are the harder cases, because a 4 x 3
// picture becomes 3 x 4 while its source is still needed.
TEST_F(Flip, SourceNamedTwiceIsNeverLost) {
  const struct {
    const char* name;
    void (*run)(const char*, const char*, int32_t);
  } ops[] = {{"mirror", image_flip_horizontal}, {"flip", image_flip_vertical},
             {"half", image_rotate_180},        {"90", image_rotate_90},
             {"270", image_rotate_270}};
  for (const auto& op : ops) {
    make_image("pic", 4, 3, coords);
    const std::vector<double> original = values("pic");
    op.run("expected", "pic", 0);
    op.run("pic", "pic", 0);
    EXPECT_EQ(values("pic"), values("expected")) << op.name;
    // "@pic" beside "pic": the array "@pic" resolves to receives the result, and a source
    // that is another array keeps its pixels.
    for (const auto& names : {std::pair{"@pic", "pic"}, std::pair{"pic", "@pic"}}) {
      // DIM comes before the picture is made. If both names resolve to one array, the opposite
      // order would wipe the pixels just written.
      cmd_dim("@pic", -1);
      make_image("pic", 4, 3, coords);
      // "@pic" needs pixels of its own only when it is the source. Should it be the same array as
      // "pic", this just writes the same values again.
      if (std::string(names.second) == "@pic") make_image("@pic", 4, 3, coords);
      op.run(names.first, names.second, 0);
      const ArrayDesc* destination = array_find_or_error(names.first);
      const ArrayDesc* source = array_find_or_error(names.second);
      EXPECT_EQ(values(names.first), values("expected")) << op.name << " " << names.first;
      // Comparing descriptors tells whether the two names met in one array. If they did, the
      // source now holds the result, and only separate arrays can be checked for untouched pixels.
      if (destination != source) {
        EXPECT_EQ(values(names.second), original) << op.name << " " << names.second;
      }
    }
  }
  // A picture without pixels named twice is left as it is.
  ArrayDesc* empty = cmd_dim("pic", 7);
  // The array has elements but no picture size, so a mirror has no columns to exchange and element
  // 3 must still read 5.
  array_slot_set_number(empty, 3, 5);
  image_flip_horizontal("pic", "pic", 0);
  EXPECT_EQ(array_slot_number(array_find_or_error("pic"), 3), 5);
}

// The source gets distinct drawing settings so that a carried-over field can be told from a reset
// one. A mirror into another array takes over opacity and pen cap but resets fill rule, output
// mode and antialiasing pass. A vertical flip resets the opacity too.
TEST_F(Flip, DestinationDrawingStateFollowsTheOperation) {
  ArrayDesc* pic = make_image("pic", 4, 2, coords);
  pic->draw.opacity = 0.5;
  pic->draw.fillRule = kFillNonZero;
  pic->draw.outputMode = kOutputRaster;
  pic->draw.penCap = kCapRound;
  pic->draw.aaPass = 1;
  image_flip_horizontal("out", "pic", 0);
  const ArrayDesc* out = array_find_or_error("out");
  EXPECT_EQ(out->draw.opacity, 0.5);
  EXPECT_EQ(out->draw.penCap, kCapRound);
  EXPECT_EQ(out->draw.fillRule, kFillEvenOdd);
  EXPECT_EQ(out->draw.outputMode, kOutputBoth);
  EXPECT_EQ(out->draw.aaPass, 0);
  image_flip_vertical("out", "pic", 0);
  EXPECT_EQ(array_find_or_error("out")->draw.opacity, 1.0);
  // In place, the mirror keeps the fill rule that a separate destination loses, while the
  // antialiasing pass still returns to 0. The quarter turn below resets the opacity even in place.
  image_flip_horizontal("pic", "pic", 0);
  EXPECT_EQ(pic->draw.opacity, 0.5);
  EXPECT_EQ(pic->draw.fillRule, kFillNonZero);
  EXPECT_EQ(pic->draw.aaPass, 0);
  image_rotate_90("pic", "pic", 0);
  EXPECT_EQ(array_find_or_error("pic")->draw.opacity, 1.0);
}

TEST_F(Flip, EmptySourceIsCopiedOneForOne) {
  imgtest::ensure_frame();
  ArrayDesc* plain = cmd_dim("plain", 6);
  array_slot_set_text(plain, 2, "word");
  // Four elements are marked as used without any width or height, which makes this an array with
  // contents but no pixels.
  plain->used_count = 4;
  plain->image.resolutionX = 10;
  plain->image.resolutionY = 20;
  plain->draw.opacity = 0.25;
  image_flip_horizontal("out", "plain", 0);
  const ArrayDesc* out = array_find_or_error("out");
  EXPECT_EQ(out->used_count, 4);
  EXPECT_STREQ(array_slot_text(out, 2), "word");
  EXPECT_EQ(out->draw.opacity, 0.25);
  // Even without pixels a quarter turn exchanges the resolutions, 10 and 20 becoming 20 and 10,
  // and resets the opacity that the mirror had copied.
  image_rotate_90("out", "plain", 0);
  EXPECT_EQ(array_find_or_error("out")->image.resolutionX, 20);
  EXPECT_EQ(array_find_or_error("out")->image.resolutionY, 10);
  EXPECT_EQ(array_find_or_error("out")->draw.opacity, 1.0);
  // The free rotation shares the source before any word is looked at.
  image_rotate("out", "plain", 0, 45, 50, 50, "NOWORD", "NOMODE", 0, 0, 0, 0, 0);
  // Unknown words end the program when the source has pixels, as the death test shows, so merely
  // arriving here proves that they were not parsed.
  EXPECT_STREQ(array_slot_text(array_find_or_error("out"), 2), "word");
}

TEST_F(Rotate, QuarterTurnsExchangeSizeAndResolution) {
  ArrayDesc* pic = make_image("pic", 4, 3, coords);
  // Two different resolutions are needed to make their exchange visible.
  pic->image.resolutionX = 72;
  pic->image.resolutionY = 144;
  image_rotate_90("out", "pic", 0);
  const ArrayDesc* out = array_find_or_error("out");
  ASSERT_EQ(out->width, 3);
  ASSERT_EQ(out->height, 4);
  EXPECT_EQ(out->image.resolutionX, 144);
  EXPECT_EQ(out->image.resolutionY, 72);
  // The top edge goes to the left edge: source (x, y) lands at (y, w - 1 - x).
  EXPECT_EQ(px("out", 0, 3, 0), 0);
  // Source (3, 2), the lower right pixel, lands at (2, 4 - 1 - 3) = (2, 0), so that pixel reads x
  // = 3 and y = 2.
  EXPECT_EQ(px("out", 2, 0, 0), 3);
  EXPECT_EQ(px("out", 2, 0, 1), 2);
  // The opposite turn sends source (x, y) to (h - 1 - y, x): the first pixel goes to (2, 0) and
  // (3, 2) goes to (0, 3).
  image_rotate_270("out", "pic", 0);
  EXPECT_EQ(px("out", 2, 0, 0), 0);
  EXPECT_EQ(px("out", 0, 3, 0), 3);
  EXPECT_EQ(array_find_or_error("out")->used_count, 48);
}

TEST_F(Rotate, ShortcutsAndCopies) {
  make_image("pic", 6, 4, [](int x, int y, int c) { return (x * 7 + y * 3 + c) % 11; });
  // Whole turns reduce to no turn at all, so the result is a plain copy even with a pivot far from
  // the centre.
  for (double angle : {360.0, -360.0, 720.0, 0.0}) {
    rotate_plain("out", "pic", angle, 10, 90, "NEAREST", "KEEP");
    EXPECT_EQ(values("out"), values("pic")) << angle;
  }
  image_rotate_270("exact", "pic", 0);
  // About the centre and with EXPAND, -90 is the same as 270 and must match the exact turn value
  // for value, whichever interpolation is named.
  rotate_plain("out", "pic", -90, 50, 50, "BICUBIC", "EXPAND");
  EXPECT_EQ(values("out"), values("exact"));
  // 450 reduces to 90, so the angle is brought into one full turn before the shortcut is chosen.
  rotate_plain("out", "pic", 450, 50, 50, "", "");
  image_rotate_90("exact", "pic", 0);
  EXPECT_EQ(values("out"), values("exact"));
  rotate_plain("out", "pic", 180, 50, 50, "NEAREST", "拡張");
  image_rotate_180("exact", "pic", 0);
  EXPECT_EQ(values("out"), values("exact"));
}

TEST_F(Rotate, SampledQuarterTurnKeepsSizeAndSwapsResolution) {
  ArrayDesc* pic = make_image("pic", 6, 4, coords);
  pic->image.resolutionX = 1;
  pic->image.resolutionY = 2;
  // KEEP holds the result at 6 x 4, where an exact quarter turn would give 4 x 6. The pixels are
  // therefore sampled, yet the resolutions still change places.
  rotate_plain("out", "pic", 90, 50, 50, "NEAREST", "KEEP");
  const ArrayDesc* out = array_find_or_error("out");
  EXPECT_EQ(out->width, 6);
  EXPECT_EQ(out->height, 4);
  EXPECT_EQ(out->image.resolutionX, 2);
  EXPECT_EQ(out->image.resolutionY, 1);
  // Pivot (2.5, 1.5): output (2, 0) reads source (4, 1) (counter-clockwise turn).
  EXPECT_EQ(px("out", 2, 0, 0), 4);
  EXPECT_EQ(px("out", 2, 0, 1), 1);
  // The pivot shifts all turned corners alike, so under EXPAND it has no influence on the size: a
  // corner pivot still gives 4 x 6.
  rotate_plain("out", "pic", 90, 0, 0, "BILINEAR", "EXPAND");
  EXPECT_EQ(array_find_or_error("out")->width, 4);
  EXPECT_EQ(array_find_or_error("out")->height, 6);
}

TEST_F(Rotate, FortyFiveDegreesExpandsWithFillCorners) {
  make_image("pic", 10, 10, [](int, int, int c) { return c == 3 ? 255 : 100; });
  // The diagonal of a 10 x 10 square is about 14.14, which rounds up to 15 pixels each way. The
  // corners of that result lie outside the turned square and show the fill 1, 2, 3, 4.
  image_rotate("out", "pic", 0, 45, 50, 50, "BILINEAR", "EXPAND", 1, 1, 2, 3, 4);
  ASSERT_EQ(array_find_or_error("out")->width, 15);
  ASSERT_EQ(array_find_or_error("out")->height, 15);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{14, 0}, std::pair{0, 14}, std::pair{14, 14}}) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(px("out", x, y, c), c + 1) << x << "," << y;
  }
  EXPECT_EQ(px("out", 7, 7, 0), 100);
  // With the fill flag at 0 the values 1 to 4 are ignored. Output (0, 0) maps back to about (4.5,
  // -1.86), above the source, and so comes out transparent.
  image_rotate("out", "pic", 0, 45, 50, 50, "NEAREST", "KEEP", 0, 1, 2, 3, 4);
  EXPECT_EQ(array_find_or_error("out")->width, 10);
  EXPECT_EQ(px("out", 0, 0, 3), 0);
  // Size words match in lower case and in Japanese, a null pointer means EXPAND, and an unknown
  // word gives -1, which the command turns into an error.
  EXPECT_EQ(parse_rotate_size_mode("keep"), kRotateKeep);
  EXPECT_EQ(parse_rotate_size_mode("維持"), kRotateKeep);
  EXPECT_EQ(parse_rotate_size_mode(nullptr), kRotateExpand);
  EXPECT_EQ(parse_rotate_size_mode("FIT"), -1);
}

// Each call breaks a rule while later ones may be broken too, which fixes the order of the checks:
// interpolation, size mode, finite numbers, then coordinate range. EXPECT_EXIT runs the call in a
// child process, so the picture remains for the next one.
TEST_F(RotateDeath, WordsAndNumbersInOrder) {
  make_image("pic", 4, 4, coords);
  EXPECT_EXIT(rotate_plain("out", "pic", kNull, 50, 50, "SPLINE", "FIT"), ::testing::ExitedWithCode(1),
              orvtest::exact("IMAGE failed: invalid interpolation / 【IMAGE】補間方法が不正です。"));
  EXPECT_EXIT(rotate_plain("out", "pic", kNull, 50, 50, "BILINEAR", "FIT"), ::testing::ExitedWithCode(1),
              orvtest::exact("IMAGE failed: invalid size mode / 【IMAGE】サイズモードが不正です。"));
  EXPECT_EXIT(rotate_plain("out", "pic", INFINITY, 50, 50, "", ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgNonFinite));
  EXPECT_EXIT(rotate_plain("out", "pic", 30, 50, kNull, "", ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgNonFinite));
  // 1e12 is finite and passes the previous check, but as a pivot it is too far away and gets the
  // coordinate message.
  EXPECT_EXIT(rotate_plain("out", "pic", 30, 1e12, 50, "", ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgCoordinate));
}

// Flips and exact turns against cv2.flip and cv2.rotate, exactly.
TEST_F(RotatePeer, FlipsAndQuarterTurnsEqualOpenCv) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("cv2 numpy"), "python3-opencv, python3-numpy");
  orvtest::ScopedWorkDir dir;
  // The script repeats these sizes in its reshape, so both must change together. Unequal odd sides
  // give a middle row and column and expose a missed exchange of width and height.
  const int w = 13, h = 7;
  make_image("pic", w, h, [](int x, int y, int c) { return (x * 37 + y * 11 + c * 5) % 256; });
  // The peer joins its five results in one file, in the same order as the ops table below. The 90
  // degree command is paired with OpenCV's counter-clockwise turn.
  const std::vector<double> theirs = imgtest::run_python_peer(
      "import numpy as np, cv2\n"
      "a = np.fromfile('in.f64').reshape(7, 13, 4)\n"
      "outs = [cv2.flip(a, 1), cv2.flip(a, 0), cv2.rotate(a, cv2.ROTATE_180),\n"
      "        cv2.rotate(a, cv2.ROTATE_90_COUNTERCLOCKWISE), cv2.rotate(a, cv2.ROTATE_90_CLOCKWISE)]\n"
      "np.concatenate([o.ravel() for o in outs]).tofile('out.f64')\n",
      values("pic"));
  ASSERT_EQ(theirs.size(), 5u * w * h * 4);
  void (*ops[])(const char*, const char*, int32_t) = {image_flip_horizontal, image_flip_vertical,
                                                      image_rotate_180, image_rotate_90, image_rotate_270};
  for (size_t i = 0; i < 5; ++i) {
    ops[i]("out", "pic", 0);
    // Every result has 13 * 7 * 4 = 364 values, so result i starts at i * 364.
    const std::vector<double> part(theirs.begin() + i * w * h * 4, theirs.begin() + (i + 1) * w * h * 4);
    EXPECT_EQ(values("out"), part) << i;
  }
}

// The bilinear free rotation against SciPy's map_coordinates at the same inverse positions.
TEST_F(RotatePeer, BilinearRotationEqualsScipyMapCoordinates) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("scipy numpy"), "python3-scipy, python3-numpy");
  orvtest::ScopedWorkDir dir;
  const int w = 9, h = 6;
  // The fixed seed gives the same picture on every run.
  imgtest::UnitRandom random(29);
  make_image("pic", w, h, [&](int, int, int) { return random.next() * 255; });
  const struct {
    double angle, pivot_x, pivot_y;
    const char* size;
  } cases[] = {{30, 50, 50, "EXPAND"}, {-17.5, 20, 80, "EXPAND"}, {123, 50, 50, "KEEP"}, {90, 0, 100, "KEEP"}};
  for (const auto& t : cases) {
    image_rotate("out", "pic", 0, t.angle, t.pivot_x, t.pivot_y, "BILINEAR", t.size, 1, 10, 20, 30, 40);
    const ArrayDesc* out = array_find_or_error("out");
    // The inverse positions of the free rotation, computed here for the peer.
    double reduced = std::fmod(t.angle, 360.0);
    if (reduced < 0) reduced += 360;
    const double a = 3.141592653589793 * reduced / 180, c = std::cos(a), s = std::sin(a);
    // Percentages become positions where whole numbers are pixel centres: 50 percent of a width of
    // 9 is 4.5 - 0.5 = 4, the middle pixel.
    const double px0 = t.pivot_x / 100 * w - 0.5, py0 = t.pivot_y / 100 * h - 0.5;
    // Under KEEP the result starts at the source's own outer edge, half a pixel before the first
    // centre.
    double min_x = -0.5, min_y = -0.5;
    if (std::string(t.size) == "EXPAND") {
      // Under EXPAND the four outer corners are turned forwards and their smallest x and y become
      // the result's origin. The start value 1e300 is larger than any turned corner.
      min_x = min_y = 1e300;
      for (auto [x, y] : {std::pair{-0.5, -0.5}, std::pair{w - 0.5, -0.5}, std::pair{-0.5, h - 0.5}, std::pair{w - 0.5, h - 0.5}}) {
        min_x = std::fmin(min_x, c * (x - px0) + s * (y - py0) + px0);
        min_y = std::fmin(min_y, -s * (x - px0) + c * (y - py0) + py0);
      }
    }
    // The input is laid out as the script indexes it: 216 pixel values, the result's width at 216
    // and height at 217, then one x, y pair per output pixel.
    std::vector<double> input = values("pic");
    input.push_back(out->width);
    input.push_back(out->height);
    for (int k = 0; k < out->height; ++k)
      for (int j = 0; j < out->width; ++j) {
        // A and B are the output pixel's centre relative to the pivot. The two lines after them
        // apply the reverse of the corner rotation above, leading back to the source.
        const double A = min_x + 0.5 + j - px0, B = min_y + 0.5 + k - py0;
        input.push_back(c * A - s * B + px0);
        input.push_back(s * A + c * B + py0);
      }
    // map_coordinates expects the row first, so the script swaps each x, y pair. Its grid-constant
    // mode blends edge samples with the fill value as if the picture were surrounded by fill
    // pixels.
    const std::vector<double> theirs = imgtest::run_python_peer(
        "import numpy as np\n"
        "from scipy import ndimage\n"
        "v = np.fromfile('in.f64')\n"
        "a = v[:9*6*4].reshape(6, 9, 4)\n"
        "ow, oh = int(v[216]), int(v[217])\n"
        "pos = v[218:].reshape(oh * ow, 2)\n"
        "fill = [10, 20, 30, 40]\n"
        "out = np.stack([ndimage.map_coordinates(a[:, :, ch], [pos[:, 1], pos[:, 0]], order=1,\n"
        "                mode='grid-constant', cval=fill[ch]) for ch in range(4)], axis=1)\n"
        "out.ravel().tofile('out.f64')\n",
        input);
    const std::vector<double> ours = values("out");
    ASSERT_EQ(theirs.size(), ours.size()) << t.angle;
    // The two sides may round their blending differently, so a tiny tolerance replaces exact
    // equality.
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], theirs[i], 1e-9) << t.angle << " " << i;
  }
}

}  // namespace
