// The line-figure modes: the Levy C generator, the checks and their order, the level caps
// with their DRAW notes, rounding of levels, and the paints and pen the stroke takes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/strokes.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/line_figures.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

// Runs the line-figure commands on small white RGBA canvases and judges them by the pixels they
// darken, the note file they write or the message they exit with. The Levy C generator is also
// called directly, so its points are compared before any stroking. Stroke paint comes from
// registers shared by all arrays, so the order of the pen setters matters in these tests. Failing
// calls run in a child process, which keeps the exit away from the test runner.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using Points = std::vector<std::pair<int32_t, int32_t>>;

ArrayDesc* white(const char* name, int32_t w, int32_t h) {
  ArrayDesc* a = screen(name, w, h);
  array_fill_number(name, 255);
  return a;
}

// Reads channel 0 only, so a stroke whose red is 255 would count as untouched.
int32_t dark_pixels(const char* name) {
  ArrayDesc* a = array_find_or_error(name);
  int32_t n = 0;
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) n += px(name, x, y, 0) < 255;
  }
  return n;
}

}  // namespace

using LineFigures = orvtest::RuntimeWorkDirTest;
using LineFiguresDeath = orvtest::RuntimeWorkDirTest;

TEST_F(LineFigures, LevyCPoints) {
  // Each level puts a corner at the midpoint plus (-dy, dx) / 2. For (0,0) to (100,0) that is
  // (50,0) + (0,50) = (50,50); level 2 does the same to both halves, giving (0,50) and (100,50).
  // Levels of 0 or below leave the two ends.
  struct Case {
    int32_t x1, y1, x2, y2, level;
    Points expected;
  } cases[] = {
      {0, 0, 100, 0, 1, {{0, 0}, {50, 50}, {100, 0}}},
      {0, 0, 100, 0, 0, {{0, 0}, {100, 0}}},
      {0, 0, 100, 0, -3, {{0, 0}, {100, 0}}},
      {0, 0, 100, 0, 2, {{0, 0}, {0, 50}, {50, 50}, {100, 50}, {100, 0}}},
      {0, 0, 3, 0, 1, {{0, 0}, {2, 2}, {3, 0}}},  // (1.5, 1.5) rounds half away from zero
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    IntPoint* list = gen_levy_c_points(nullptr, c.x1, c.y1, c.x2, c.y2, c.level, &n);
    Points got;
    for (int32_t i = 0; i < n; ++i) got.emplace_back(list[i].x, list[i].y);
    // The returned list belongs to the caller.
    mem_free(list);
    EXPECT_EQ(got, c.expected) << c.level;
  }
  int32_t n = 0;
  mem_free(gen_levy_c_points(nullptr, 0, 0, 64, 0, 19, &n));
  // Every level doubles the segments, so the capped level 18 has 2^18 segments and one point more.
  EXPECT_EQ(n, (1 << 18) + 1);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] DRAW(\"LEVYC\") の level は 18 までを推奨します。このため 18 扱いで処理しました。\n");
}

TEST_F(LineFigures, EveryModeDrawsAndFinishesTheTarget) {
  const std::function<void()> calls[] = {
      [] { cmd_createimage_dragon("T", 10, 30, 50, 30, 6); },
      [] { cmd_createimage_hilbert("T", 5, 5, 50, 50, 3); },
      [] { cmd_createimage_peano("T", 5, 5, 50, 50, 2); },
      [] { cmd_createimage_koch("T", 2, 40, 58, 40, 3); },
      [] { cmd_createimage_levy_c("T", 15, 40, 45, 40, 6); },
      [] { cmd_createimage_gosper("T", 20, 20, 30, 2); },
      [] { cmd_createimage_koch_snowflake("T", 30, 32, 40, 2); },
  };
  for (const auto& call : calls) {
    white("T", 60, 60);
    // U shares T's contents after the assignment, so drawing without unsharing T would darken U as
    // well.
    array_assign("U", "T");
    call();
    EXPECT_GT(dark_pixels("T"), 30);
    EXPECT_EQ(dark_pixels("U"), 0);  // unshared first
    EXPECT_EQ(array_find_or_error("T")->used_count, 60 * 60 * 4);
  }
  // All the levels above lie within their caps, so no note may appear.
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
}

TEST_F(LineFigures, LevelRoundingAndCaps) {
  white("T", 40, 40);
  cmd_createimage_koch("T", 0, 20, 39, 20, 30);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] DRAW(\"KOCH\") の level は 8 までを推奨します。このため 8 扱いで処理しました。\n");
  // -0.4 rounds to 0: the straight segment.
  white("S", 40, 40);
  cmd_createimage_dragon("S", 5, 20, 34, 20, -0.4);
  // Columns 5 to 34 inclusive are 30 pixels, one row high.
  EXPECT_EQ(dark_pixels("S"), 30);
}

TEST_F(LineFigures, StrokeTakesTheRegistersPaintAndTheTargetsPen) {
  screen("O", 4, 4);
  cmd_draw_penset("O", 255, 0, 0, 255);
  cmd_draw_width("O", 9);
  white("T", 40, 40);
  cmd_draw_width("T", 3);
  // Selecting O last leaves its red in the registers while T keeps its own width of 3.
  cmd_draw_penset("O", 255, 0, 0, 255);  // O selected again, after T's own setter
  cmd_createimage_levy_c("T", 5, 20, 35, 20, 0);
  EXPECT_EQ(px("T", 20, 20, 0), 255);
  // Red on white changes only green and blue, so a green of 0 is what proves the stroke reached
  // this pixel.
  EXPECT_EQ(px("T", 20, 20, 1), 0);
  // The same segment stroked with the registers on an array of pen width 3.
  white("R", 40, 40);
  cmd_draw_width("R", 3);
  // Setting R's width comes first for the same reason as with T: the registers must hold O's red
  // when the stroke is drawn.
  cmd_draw_penset("O", 255, 0, 0, 255);
  IntPoint segment[] = {{5, 20}, {35, 20}};
  draw_polyline_raster(array_find_or_error("R"), 40, 40, segment, 2, 0);
  for (int32_t y = 0; y < 40; ++y) {
    // Green is 255 on bare canvas and lower under the red stroke, so this one channel compares the
    // shape of both strokes.
    for (int32_t x = 0; x < 40; ++x) ASSERT_EQ(px("T", x, y, 1), px("R", x, y, 1)) << x << "," << y;
  }
}

TEST_F(LineFiguresDeath, Checks) {
  const std::string level_finite = "CREATEIMAGE failed: level must be a finite number / 【CREATEIMAGE】level には有限の数値を指定してください。";
  const std::string level_zero = "CREATEIMAGE failed: level must be 0 or greater / 【CREATEIMAGE】level は 0 以上を指定してください。";
  // Sizes have no separate message for non-finite values: NaN gets this one too.
  auto above = [](const char* n) {
    return std::string("CREATEIMAGE failed: ") + n + " must be greater than zero / 【CREATEIMAGE】" + n +
           " は 0 より大きい有限値を指定してください。";
  };
  // Several cases pass more than one bad argument, and the expected message shows which check
  // comes first: position, then width and height or size, then level. A level is rounded before
  // its sign is tested, so -0.5 becomes -1 and fails, while -0.4 passes as 0 in the rounding test.
  struct Case {
    std::function<void()> call;
    std::string message;
  } cases[] = {
      {[] { cmd_createimage_dragon("T", kNull, 0, 1, 1, 1); }, kGenMsgFigureEnds},
      {[] { cmd_createimage_koch("T", 0, 0, 1, kNull, kNull); }, kGenMsgFigureEnds},
      {[] { cmd_createimage_levy_c("T", 0, 0, 1, 1, kNull); }, level_finite},
      {[] { cmd_createimage_levy_c("T", 0, 0, 1, 1, -0.5); }, level_zero},
      {[] { cmd_createimage_hilbert("T", kNull, 0, 0, 0, kNull); }, kGenMsgFigureCorner},
      {[] { cmd_createimage_hilbert("T", 0, 0, 0, 0, kNull); }, above("width")},
      {[] { cmd_createimage_peano("T", 0, 0, 5, -1, kNull); }, above("height")},
      {[] { cmd_createimage_peano("T", 0, 0, 5, 5, kNull); }, level_finite},
      {[] { cmd_createimage_gosper("T", 0, kNull, 0, 1); }, kGenMsgFigureCorner},
      {[] { cmd_createimage_gosper("T", 0, 0, kNull, 1); }, above("size")},
      {[] { cmd_createimage_koch_snowflake("T", kNull, 0, 5, 1); }, kGenMsgFigureCentre},
      {[] { cmd_createimage_koch_snowflake("T", 0, 0, 0, 1); }, above("size")},
      {[] { cmd_createimage_koch_snowflake("T", 0, 0, 5, -2); }, level_zero},
      {[] { cmd_createimage_dragon("T", 3e9, 0, 1, 1, 1); }, kGenMsgIntRange},
      // Above zero but rounding to zero: the generator's own check.
      {[] { cmd_createimage_hilbert("T", 0, 0, 0.3, 5, 1); },
       "DRAW HILBERT failed: width must be greater than zero / 【DRAW】ヒルベルト曲線の width は 0 より大きい値を指定してください。"},
      {[] { cmd_createimage_koch_snowflake("T", 0, 0, 0.4, 1); },
       "DRAW KOCHSNOWFLAKE failed: size must be greater than zero / 【DRAW】コッホ雪片の size は 0 より大きい値を指定してください。"},
  };
  for (const Case& c : cases) {
    // The canvas is created inside the statement, so each child process starts with its own T.
    EXPECT_EXIT({ screen("T", 8, 8); c.call(); }, testing::ExitedWithCode(1), fatal(c.message.c_str()))
        << c.message;
  }
  // A plain one-dimensional array has no image dimensions to draw into.
  EXPECT_EXIT({ cmd_dim("T", 10); cmd_createimage_koch("T", 0, 0, 1, 1, 1); }, testing::ExitedWithCode(1),
              fatal(kGenMsgMissingMeta));
  // A 4 by 4 canvas needs 4 * 4 * 4 = 64 elements; a count of 5 must be refused before anything is
  // drawn.
  EXPECT_EXIT({ screen("T", 4, 4); array_find_or_error("T")->used_count = 5; cmd_createimage_koch("T", 0, 0, 1, 1, 1); },
              testing::ExitedWithCode(1), fatal(kGenMsgBufferTooSmall));
}
