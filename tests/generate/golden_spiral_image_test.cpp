// CREATEIMAGE's golden spiral: the spiral alone or with its guides, the note naming the
// mode, pixel coordinates whatever the target's transform, the paint of the DRAW target
// selected last, and the target checks.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "generate/generate_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/golden_spiral_image.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

// Passed as the guides argument, where it must act like 0.
const double kNull = std::numeric_limits<double>::quiet_NaN();

// The spiral is fixed at x 0, y 0, w 100, h 62, so a 110 x 70 target leaves a margin on the right
// and at the bottom.
void spiral(const char* name, double guides, const char* dir = nullptr) {
  cmd_createimage_golden_spiral(name, 0, 0, 100, 62, 4, dir, nullptr, guides, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0);
}

ArrayDesc* white(const char* name, int32_t w, int32_t h) {
  ArrayDesc* a = screen(name, w, h);
  array_fill_number(name, 255);
  return a;
}

// Reads all width x height x 4 channel values, so two pictures compare exactly, alpha included;
// the cast keeps the product in size_t.
std::vector<double> picture(const char* name) {
  ArrayDesc* a = array_find_or_error(name);
  std::vector<double> v(static_cast<size_t>(a->width) * a->height * 4);
  array_read_numbers(a, array_option_base(), static_cast<int64_t>(v.size()), v.data());
  return v;
}

}  // namespace

using GoldenSpiralImage = orvtest::RuntimeWorkDirTest;
using GoldenSpiralImageDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GoldenSpiralImage, GuidesOnRequest) {
  white("A", 110, 70);
  spiral("A", 0);
  white("B", 110, 70);
  spiral("B", kNull);
  EXPECT_EQ(picture("A"), picture("B"));
  EXPECT_EQ(px("A", 0, 0, 0), 0);      // the spiral starts at the top-left corner
  EXPECT_EQ(px("A", 50, 0, 0), 255);   // no rectangle
  EXPECT_EQ(px("A", 62, 40, 0), 255);  // no dividing line
  // 110 * 70 * 4 = 30800 values: drawing must not change the array's length.
  EXPECT_EQ(array_find_or_error("A")->used_count, 110 * 70 * 4);
  white("G", 110, 70);
  spiral("G", 1);
  EXPECT_EQ(px("G", 50, 0, 0), 0);
  EXPECT_EQ(px("G", 62, 40, 0), 0);
  EXPECT_EQ(px("G", 100, 40, 0), 0);
  EXPECT_EQ(px("G", 64, 30, 0), 0);    // the "62" label beside the first line
  EXPECT_EQ(px("G", 65, 30, 0), 255);
  // A null dir$ is no unknown word, so no note may appear.
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
}

// "Cw" is neither CW nor CCW in exact case. The whole note file is compared, so the null direction
// of the first call must add nothing to it.
TEST_F(GoldenSpiralImage, MixedCaseDirectionDrawsClockwiseWithANote) {
  white("A", 110, 70);
  spiral("A", 0);
  white("B", 110, 70);
  spiral("B", 0, "Cw");
  EXPECT_EQ(picture("A"), picture("B"));
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"黄金螺旋\") の dir$ は CW / CCW のみ対応です。このため CW 扱いで処理しました。\n");
}

TEST_F(GoldenSpiralImage, PixelsWhateverTheTransformInTheLastSelectedPaint) {
  white("A", 110, 70);
  spiral("A", 1);
  white("B", 110, 70);
  cmd_draw_origin("B", 30, 20);
  cmd_draw_scale("B", 2, 2);
  cmd_draw_rotate("B", 30);
  spiral("B", 1);
  EXPECT_EQ(picture("A"), picture("B"));
  // O is set up last, so its blue pen has to paint C, although C is the array drawn on.
  screen("O", 2, 2);
  cmd_draw_penset("O", 0, 0, 255, 255);
  white("C", 110, 70);
  spiral("C", 0);
  EXPECT_EQ(px("C", 0, 0, 2), 255);
  // On a white target blue is 255 anyway; only red falling to 0 proves that the pen drew here.
  EXPECT_EQ(px("C", 0, 0, 0), 0);
}

// Each block runs in a child process, so the T made in one does not exist for the next.
TEST_F(GoldenSpiralImageDeath, Checks) {
  EXPECT_EXIT({ cmd_dim("T", 10); spiral("T", 0); }, testing::ExitedWithCode(1), fatal(kGenMsgMissingMeta));
  // A 4 x 4 target needs 64 values; a count of 5 keeps the size valid but makes the buffer too
  // short.
  EXPECT_EXIT({ screen("T", 4, 4); array_find_or_error("T")->used_count = 5; spiral("T", 0); },
              testing::ExitedWithCode(1), fatal(kGenMsgBufferTooSmall));
  EXPECT_EXIT({
    screen("T", 4, 4);
    cmd_createimage_golden_spiral("T", 0, 0, 0, 5, 1, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }, testing::ExitedWithCode(1),
              fatal("GOLDENSPIRAL failed: w must be greater than zero / 【黄金螺旋】w は 0 より大きい有限値を指定してください。"));
}
