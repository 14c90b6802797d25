// Cantor set, Apollonian gasket and hexaflake: rows and bars, the gasket's circles and their
// count per level, DEPTH colours, fills, level caps and their notes, the target left
// selected, and the checks and their messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "generate/generate_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/recursive_figures.h"
#include "runtime/generate/shape_helpers.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::clear_screen;
using gentest::fatal;
using gentest::pixels;
using gentest::px;

const double kNan = std::numeric_limits<double>::quiet_NaN();

// A canvas with distinct stroke (10, 20, 30) and fill (40, 50, 60) paints.
void canvas(const char* name, int32_t w, int32_t h) {
  clear_screen(name, w, h);
  cmd_draw_strokeset(name, 10, 20, 30, 255);
  cmd_draw_fillset(name, 40, 50, 60, 255);
  ArrayDesc* a = array_find_or_error(name);
  a->draw.strokeFollowsPen = 0;
  a->draw.fillFollowsPen = 0;
}

// Pixels of rows [y0, y1) whose red channel is r.
int64_t count_red(const char* name, int32_t y0, int32_t y1, double r) {
  ArrayDesc* a = array_find_or_error(name);
  int64_t n = 0;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = 0; x < a->width; ++x) n += px(name, x, y, 0) == r;
  }
  return n;
}

std::vector<double> rgb_at(const char* name, int32_t x, int32_t y) {
  return {px(name, x, y, 0), px(name, x, y, 1), px(name, x, y, 2)};
}

}  // namespace

using RecursiveFigures = orvtest::RuntimeWorkDirTest;
using RecursiveFiguresDeath = orvtest::RuntimeWorkDirTest;

TEST_F(RecursiveFigures, CantorRows) {
  // x 10, y 10, width 270, rowHeight 8, gap 4, level 4: rows at y 10, 22, 34, 46 with bars
  // of 270, 90, 30 and 10, one bar, two, four and eight.
  canvas("C", 300, 70);
  cmd_createimage_cantor("C", 10, 10, 270, 4, 8, 4, 0);
  struct Row {
    int32_t y;
    int64_t pixels;
  } rows[] = {{10, 270 * 8}, {22, 2 * 90 * 8}, {34, 4 * 30 * 8}, {46, 8 * 10 * 8}, {58, 0}};
  for (const Row& r : rows) EXPECT_EQ(count_red("C", r.y, r.y + 8, 40), r.pixels) << r.y;
  EXPECT_EQ(count_red("C", 18, 22, 40), 0);
  EXPECT_EQ(px("C", 10, 22, 0), 40);
  EXPECT_EQ(px("C", 99, 22, 0), 40);
  EXPECT_EQ(px("C", 100, 22, 0), 0);
  EXPECT_EQ(px("C", 190, 22, 0), 40);
  EXPECT_EQ(px("C", 250, 34, 0), 40);
  EXPECT_EQ(array_find_or_error("C")->used_count, 300 * 70 * 4);
  // The target stays selected with its own paints.
  EXPECT_EQ(draw_current_target(), array_find_or_error("C"));
  EXPECT_EQ(paint_registers()->fill.r, 40);

  // Width 5 gives two rows whatever the level; gap 0 stacks them.
  canvas("W", 40, 40);
  cmd_createimage_cantor("W", 0, 0, 5, 9, 4, 0, 0);
  EXPECT_EQ(count_red("W", 0, 4, 40), 5 * 4);
  EXPECT_EQ(count_red("W", 4, 8, 40), 2 * 2 * 4);  // bars of 5/3 at x 0 and 3.33
  EXPECT_EQ(count_red("W", 8, 40, 40), 0);
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));

  // An outline is stroked with the stroke paint and leaves the inside.
  canvas("O", 60, 30);
  cmd_createimage_cantor("O", 5, 5, 45, 1, 10, 2, 1);
  EXPECT_EQ(px("O", 5, 5, 0), 10);
  EXPECT_EQ(px("O", 50, 15, 0), 10);
  EXPECT_EQ(px("O", 20, 10, 3), 0);
}

TEST_F(RecursiveFigures, CantorLevelCap) {
  // Level 20 draws 12 rows with one note.
  canvas("C", 2000, 20);
  cmd_createimage_cantor("C", 0, 0, 1e9, 20, 1, 0, 0);
  for (int32_t row = 0; row < 12; ++row) EXPECT_GT(count_red("C", row, row + 1, 40), 0) << row;
  EXPECT_EQ(count_red("C", 12, 20, 40), 0);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"カントール集合\") の level は 12 までを推奨します。このため 12 扱いで処理しました。\n");
}

TEST_F(RecursiveFigures, GasketCircleCounts) {
  // Radius 100 at (200, 200): 4, 8, 20, 56, 152, 284, 347 circles for levels 0 to 6.
  const int64_t counts[] = {4, 8, 20, 56, 152, 284, 347};
  for (int32_t level = 0; level <= 6; ++level) {
    canvas("G", 400, 400);
    ArrayDesc* g = draw_select_target("G");
    EXPECT_EQ(gen_draw_apollonian_gasket(g, 400, 400, 200, 200, 100, level, false, kGasketSolid),
              counts[level])
        << level;
  }
  // The inner circles have radius 46.41016151377546 and lie 53.58983848622454 from the
  // centre: the top one touches the enclosing circle at (200, 100) and reaches down to 192.82.
  EXPECT_EQ(100 / (1 + 2 / std::sqrt(3.0)), 46.41016151377546);
  canvas("L", 400, 400);
  cmd_createimage_apollonian_gasket("L", 200, 200, 100, 0, 0, nullptr);
  EXPECT_EQ(px("L", 200, 100, 0), 10);
  EXPECT_EQ(px("L", 200, 192, 0), 10);
  EXPECT_EQ(px("L", 200, 193, 3), 0);
  // Level 1 adds the centre circle of radius 7.18 and the lower gap's circle of radius 22.4
  // at (200, 277.6).
  canvas("M", 400, 400);
  cmd_createimage_apollonian_gasket("M", 200, 200, 100, 1, 0, "SOLID");
  EXPECT_EQ(px("M", 200, 193, 0), 10);
  EXPECT_EQ(px("M", 200, 207, 0), 10);
  EXPECT_EQ(px("M", 200, 256, 0), 10);
  EXPECT_EQ(px("M", 200, 300, 0), 10);
  EXPECT_EQ(px("M", 200, 278, 3), 0);
  EXPECT_EQ(px("M", 200, 200, 3), 0);
}

TEST_F(RecursiveFigures, GasketColours) {
  struct Case {
    int32_t depth, largest;
    bool light;
    uint8_t r, g, b;
  } cases[] = {{0, 3, false, 255, 80, 60},   {0, 3, true, 255, 176, 167},
               {3, 3, false, 135, 80, 255},  {1, 2, false, 195, 220, 158},
               {1, 2, true, 228, 239, 211},  {9, 3, false, 135, 80, 255},
               {-1, 3, false, 255, 80, 60},  {0, 0, false, 255, 80, 60}};
  for (const Case& c : cases) {
    Paint p = gen_apollonian_color(c.depth, c.largest, c.light);
    EXPECT_EQ(p.r, c.r) << c.depth << "/" << c.largest << c.light;
    EXPECT_EQ(p.g, c.g) << c.depth << "/" << c.largest << c.light;
    EXPECT_EQ(p.b, c.b) << c.depth << "/" << c.largest << c.light;
    EXPECT_EQ(p.a, 255);
  }
  struct Word {
    const char* word;
    int32_t value;
  } words[] = {{nullptr, kGasketSolid}, {"", kGasketSolid}, {"solid", kGasketSolid},
               {"単色", kGasketSolid},  {"Depth", kGasketDepth}, {"深さ", kGasketDepth}};
  for (const Word& w : words) EXPECT_EQ(gen_parse_apollonian_color_mode(w.word), w.value);
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));

  // DEPTH with level 3 and fill: the initial circles outlined 255, 80, 60 and filled
  // 255, 176, 167; the enclosing circle stays unfilled; the registers are the target's own
  // afterwards.
  canvas("D", 400, 400);
  cmd_createimage_apollonian_gasket("D", 200, 200, 100, 3, 1, "DEPTH");
  EXPECT_EQ(rgb_at("D", 200, 100), (std::vector<double>{255, 80, 60}));
  EXPECT_EQ(rgb_at("D", 200, 146), (std::vector<double>{255, 176, 167}));
  EXPECT_EQ(paint_registers()->stroke.r, 10);
  EXPECT_EQ(paint_registers()->fill.r, 40);
  EXPECT_EQ(paint_registers()->fillTileMode, kTileGlobal);

  // Level 0 with fill leaves the gaps inside the enclosing circle as they were.
  canvas("E", 400, 400);
  cmd_createimage_apollonian_gasket("E", 200, 200, 100, 0, 1, "DEPTH");
  EXPECT_EQ(px("E", 200, 290, 3), 0);
  EXPECT_EQ(px("E", 200, 200, 3), 0);
  EXPECT_EQ(rgb_at("E", 246, 226), (std::vector<double>{255, 176, 167}));

  // SOLID fills with the fill paint, outlines with the stroke paint; an unknown word is
  // SOLID with a note.
  canvas("S", 400, 400);
  cmd_createimage_apollonian_gasket("S", 200, 200, 100, 0, 1, "RAINBOW");
  EXPECT_EQ(rgb_at("S", 200, 146), (std::vector<double>{40, 50, 60}));
  EXPECT_EQ(rgb_at("S", 200, 100), (std::vector<double>{10, 20, 30}));
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"アポロニウスのガスケット\") の colorMode \"RAINBOW\" には未対応です。このため SOLID 扱いで処理しました。\n");
}

TEST_F(RecursiveFigures, GasketLevelCapAndThickPen) {
  canvas("A", 400, 400);
  cmd_createimage_apollonian_gasket("A", 200, 200, 100, 9, 0, nullptr);
  canvas("B", 400, 400);
  cmd_createimage_apollonian_gasket("B", 200, 200, 100, 6, 0, nullptr);
  EXPECT_EQ(pixels("A"), pixels("B"));
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"アポロニウスのガスケット\") の level は 6 までを推奨します。このため 6 扱いで処理しました。\n");
  // Pen width 3: rings from r - 1 to r + 1 around the unrounded centres.
  canvas("P", 400, 400);
  cmd_draw_width("P", 3);
  cmd_createimage_apollonian_gasket("P", 200, 200, 100, 0, 0, nullptr);
  EXPECT_EQ(px("P", 200, 99, 0), 10);
  EXPECT_EQ(px("P", 200, 100, 0), 10);
  EXPECT_EQ(px("P", 200, 97, 3), 0);
}

TEST_F(RecursiveFigures, Hexaflake) {
  // Level 0: one hexagon, corners left and right, flat top and bottom.
  canvas("H", 100, 100);
  cmd_createimage_hexaflake("H", 50, 50, 30, 0);
  EXPECT_EQ(px("H", 50, 50, 0), 40);
  EXPECT_EQ(px("H", 21, 50, 0), 40);
  EXPECT_EQ(px("H", 50, 24, 0), 40);  // top edge at 50 - 25.98
  EXPECT_EQ(px("H", 50, 23, 3), 0);
  EXPECT_EQ(px("H", 25, 30, 3), 0);   // outside the upper-left edge
  // Level 1: seven hexagons of size 10, the outer ones 20 from the centre; the gaps between
  // them stay as they were.
  canvas("K", 100, 100);
  cmd_createimage_hexaflake("K", 50, 50, 30, 1);
  EXPECT_EQ(px("K", 50, 50, 0), 40);
  EXPECT_EQ(px("K", 70, 50, 0), 40);
  EXPECT_EQ(px("K", 60, 67, 0), 40);  // (50 + 10, 50 + 17.32)
  EXPECT_EQ(px("K", 60, 55, 3), 0);   // between the centre hexagon and the right one
  EXPECT_EQ(px("K", 50, 36, 3), 0);
  EXPECT_EQ(draw_current_target(), array_find_or_error("K"));
  // Level 6: the note and the picture of level 5.
  canvas("A", 200, 200);
  cmd_createimage_hexaflake("A", 100, 100, 90, 6);
  canvas("B", 200, 200);
  cmd_createimage_hexaflake("B", 100, 100, 90, 5);
  EXPECT_EQ(pixels("A"), pixels("B"));
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"ヘクスフレーク\") の level は 5 までを推奨します。このため 5 扱いで処理しました。\n");
}

TEST_F(RecursiveFiguresDeath, Messages) {
  canvas("T", 50, 50);
  std::vector<double> before = pixels("T");
  const char* levelFinite = "CREATEIMAGE failed: level must be a finite number / 【CREATEIMAGE】level には有限の数値を指定してください。";
  const char* levelZero = "CREATEIMAGE failed: level must be 0 or greater / 【CREATEIMAGE】level は 0 以上を指定してください。";
  struct Cantor {
    double x, y, width, level, rowHeight, gap;
    const char* message;
  } cantor[] = {
      {kNan, 0, 10, 2, 2, 1, kGenMsgFigureCorner},
      {0, 0, 0, 2, 2, 1, "CREATEIMAGE failed: width must be greater than zero / 【CREATEIMAGE】width は 0 より大きい有限値を指定してください。"},
      {0, 0, 10, INFINITY, 2, 1, levelFinite},
      {0, 0, 10, 2, kNan, 1, "CREATEIMAGE failed: rowHeight must be greater than zero / 【CREATEIMAGE】rowHeight は 0 より大きい有限値を指定してください。"},
      {0, 0, 10, 2, 2, -1, "CREATEIMAGE failed: gap must be 0 or greater / 【CREATEIMAGE】gap は 0 以上の有限値を指定してください。"},
      {0, 0, 10, 0.49, 2, 1, "CREATEIMAGE failed: level must be 1 or greater / 【CREATEIMAGE】level は 1 以上を指定してください。"},
  };
  for (const Cantor& c : cantor) {
    EXPECT_EXIT(cmd_createimage_cantor("T", c.x, c.y, c.width, c.level, c.rowHeight, c.gap, 0),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  struct Circle {
    double cx, cy, radius, level;
    const char* message;
  } gasket[] = {
      {0, kNan, 10, 2, kGenMsgCentreNames},
      {0, 0, -1, 2, "CREATEIMAGE failed: radius must be greater than zero / 【CREATEIMAGE】radius は 0 より大きい有限値を指定してください。"},
      {0, 0, 10, kNan, levelFinite},
      {0, 0, 10, -1, levelZero},
      {0, 0, 5e-324, 1, kGenMsgGasketInitial},
  }, hexaflake[] = {
      {INFINITY, 0, 10, 2, kGenMsgCentreNames},
      {0, 0, 0, 2, "CREATEIMAGE failed: size must be greater than zero / 【CREATEIMAGE】size は 0 より大きい有限値を指定してください。"},
      {0, 0, 10, kNan, levelFinite},
      {0, 0, 10, -0.6, levelZero},
  };
  for (const Circle& c : gasket) {
    EXPECT_EXIT(cmd_createimage_apollonian_gasket("T", c.cx, c.cy, c.radius, c.level, 0, nullptr),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  for (const Circle& c : hexaflake) {
    EXPECT_EXIT(cmd_createimage_hexaflake("T", c.cx, c.cy, c.radius, c.level),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  EXPECT_EQ(pixels("T"), before);
  EXPECT_STREQ(kGenMsgCentreNames, "CREATEIMAGE failed: cx and cy must be finite numbers / 【CREATEIMAGE】cx, cy には有限の数値を指定してください。");
  EXPECT_STREQ(kGenMsgGasketInitial, "CREATEIMAGE failed: could not resolve initial circles / 【CREATEIMAGE】初期円の計算に失敗しました。");
  cmd_dim("N", 3);
  EXPECT_EXIT(cmd_createimage_hexaflake("N", 0, 0, 1, 1), testing::ExitedWithCode(1),
              fatal(kGenMsgMissingMeta));
}
