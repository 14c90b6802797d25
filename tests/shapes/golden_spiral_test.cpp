// The golden spiral's generator and guide painter: points and records of small cases
// worked by hand, the start-corner mirrors, the words and their notes, the checks, the
// label rule and the bitmap font the labels are drawn in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/shapes/text_layout.h"
#include "runtime/shapes/golden_spiral.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using gentest::px;
using gentest::screen;
using Points = std::vector<std::pair<int32_t, int32_t>>;

// What one call yields, copied into vectors so the tests can compare, index and mirror the values
// after the generator's own buffers are freed.
struct Spiral {
  Points points;
  std::vector<GoldenGuide> guides;
};

// Runs the generator and cleans up after it: the points come back as the return value and the
// guide records through an out pointer, and both blocks are released with mem_free once copied. A
// null corner behaves like TL, and a null label lets notes use the name GOLDENSPIRAL.
Spiral spiral(double x, double y, double w, double h, double steps, const char* dir = nullptr,
              const char* corner = nullptr, const char* label = nullptr) {
  int32_t n = 0, g = 0;
  GoldenGuide* records = nullptr;
  IntPoint* list = curve_golden_spiral_points(label, x, y, w, h, steps, dir, corner, &n, &records, &g);
  Spiral s;
  for (int32_t i = 0; i < n; ++i) s.points.emplace_back(list[i].x, list[i].y);
  for (int32_t i = 0; i < g; ++i) s.guides.push_back(records[i]);
  mem_free(list);
  mem_free(records);
  return s;
}

}  // namespace

using GoldenSpiral = orvtest::RuntimeWorkDirTest;
using GoldenSpiralDeath = orvtest::RuntimeWorkDirTest;

// One step is a quarter circle of radius 10 about (10, 0), from (0, 0) to (10, 10). Successive
// points differ by one pixel along one axis, so 10 moves right and 10 moves down give 21 points.
TEST_F(GoldenSpiral, OneStepInASquare) {
  Spiral s = spiral(0, 0, 10, 10, 1);
  EXPECT_EQ(s.points, (Points{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {1, 4}, {1, 5}, {2, 5}, {2, 6},
                              {2, 7}, {3, 7}, {3, 8}, {4, 8}, {5, 8}, {5, 9}, {6, 9}, {7, 9}, {7, 10},
                              {8, 10}, {9, 10}, {10, 10}}));
  ASSERT_EQ(s.guides.size(), 1u);
  // The square fills the whole rectangle, so its dividing line falls on the right edge, x = 10
  // from y = 0 to y = 10.
  EXPECT_EQ(s.guides[0].x0, 10);
  EXPECT_EQ(s.guides[0].y0, 0);
  EXPECT_EQ(s.guides[0].x1, 10);
  EXPECT_EQ(s.guides[0].y1, 10);
  EXPECT_EQ(s.guides[0].side, 10);
}

TEST_F(GoldenSpiral, TwoStepsAndTheMirrors) {
  Spiral s = spiral(0, 0, 100, 62, 2);
  ASSERT_EQ(s.guides.size(), 2u);
  // The first square takes the short side, 62, and its line stands at x = 62. That leaves 38 x 62,
  // so the second square has side 38 and sits at the bottom, with its line at y = 62 - 38 = 24
  // from x = 62 to x = 100.
  const double first[] = {62, 0, 62, 62, 62}, second[] = {62, 24, 100, 24, 38};
  const GoldenGuide& a = s.guides[0];
  const GoldenGuide& b = s.guides[1];
  EXPECT_EQ((std::vector<double>{a.x0, a.y0, a.x1, a.y1, a.side}), std::vector<double>(first, first + 5));
  EXPECT_EQ((std::vector<double>{b.x0, b.y0, b.x1, b.y1, b.side}), std::vector<double>(second, second + 5));
  EXPECT_EQ(s.points.front(), std::make_pair(0, 0));
  EXPECT_EQ(s.points.back(), std::make_pair(100, 24));
  struct Case {
    const char* corner;
    bool mx, my;
  } cases[] = {{"BR", true, true}, {"tr", true, false}, {"BL", false, true}, {"tl", false, false}};
  // A start corner mirrors the TL curve inside the rectangle, x to 100 - x and y to 62 - y, and
  // keeps the order of the points. The lower-case words show that letter case does not matter.
  for (const Case& c : cases) {
    Spiral m = spiral(0, 0, 100, 62, 2, nullptr, c.corner);
    ASSERT_EQ(m.points.size(), s.points.size()) << c.corner;
    for (size_t i = 0; i < s.points.size(); ++i) {
      EXPECT_EQ(m.points[i].first, c.mx ? 100 - s.points[i].first : s.points[i].first) << c.corner;
      EXPECT_EQ(m.points[i].second, c.my ? 62 - s.points[i].second : s.points[i].second) << c.corner;
    }
    // The guides are mirrored with the curve: 100 - 62 = 38.
    EXPECT_EQ(m.guides[0].x0, c.mx ? 38 : 62) << c.corner;
  }
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
}

TEST_F(GoldenSpiral, WordsStepsAndEmptyRectangles) {
  Spiral cw = spiral(0, 0, 100, 62, 2.5, "CW");
  EXPECT_EQ(cw.guides.size(), 3u);  // 2.5 runs 3 steps
  // The direction word is checked but leaves the geometry alone, so CW, CCW and the Japanese word
  // give identical points.
  EXPECT_EQ(spiral(0, 0, 100, 62, 2.5, "CCW").points, cw.points);
  EXPECT_EQ(spiral(0, 0, 100, 62, 2.5, "反時計回り").points, cw.points);
  // This has to come before the "up" call, which writes the first note.
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  EXPECT_EQ(spiral(0, 0, 100, 62, 2.5, "up").points, cw.points);
  spiral(0, 0, 100, 62, 1, nullptr, "middle", "DRAW(\"黄金螺旋\")");
  // The notes stand in call order. Without a label the function's own name is used; with one, the
  // label takes its place.
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] GOLDENSPIRAL の dir$ は CW / CCW のみ対応です。このため CW 扱いで処理しました。\n"
            "[NOTE] DRAW(\"黄金螺旋\") の startCorner$ は TL / TR / BR / BL のみ対応です。このため TL 扱いで処理しました。\n");
  // A height of 0.4 is greater than zero and so passes the checks, but the first square gets side
  // 0. No points result, while the three guide records are still delivered.
  Spiral thin = spiral(0, 0, 100, 0.4, 3);
  EXPECT_TRUE(thin.points.empty());
  ASSERT_EQ(thin.guides.size(), 3u);
  EXPECT_EQ(thin.guides[0].side, 0);
}

// Each case has one bad argument, so its message can come from that check alone. Steps of 0.4 are
// finite and positive yet still below the minimum of 1.
TEST_F(GoldenSpiralDeath, Checks) {
  const double kNull = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double x, y, w, h, steps;
    const char* message;
  } cases[] = {
      {kNull, 0, 1, 1, 1, "GOLDENSPIRAL failed: x and y must be finite numbers / 【黄金螺旋】x, y には有限の数値を指定してください。"},
      {0, 0, 0, 1, 1, "GOLDENSPIRAL failed: w must be greater than zero / 【黄金螺旋】w は 0 より大きい有限値を指定してください。"},
      {0, 0, 1, kNull, 1, "GOLDENSPIRAL failed: h must be greater than zero / 【黄金螺旋】h は 0 より大きい有限値を指定してください。"},
      {0, 0, 1, 1, 0.4, "GOLDENSPIRAL failed: steps must be 1 or greater / 【黄金螺旋】steps は 1 以上の有限値を指定してください。"},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    // The exit happens in a child process, so the loop goes on to the next case. The guide outputs
    // are null here.
    EXPECT_EXIT(curve_golden_spiral_points(nullptr, c.x, c.y, c.w, c.h, c.steps, nullptr, nullptr, &n, nullptr, nullptr),
                testing::ExitedWithCode(1), orvtest::exact(c.message))
        << c.message;
  }
}

TEST_F(GoldenSpiral, BitmapGlyphs) {
  EXPECT_STREQ(font_bitmap_glyph('0'), font_bitmap_glyph('O'));
  EXPECT_STREQ(font_bitmap_glyph('b'), font_bitmap_glyph('B'));
  EXPECT_STREQ(font_bitmap_glyph('?'), "111001010000010");
  // A character without a glyph is drawn as the question mark.
  EXPECT_STREQ(font_bitmap_glyph(0x3042), "111001010000010");
  // Fifteen cells, five rows of three from the top: 111, then 001 four times, which is the 7 in
  // the picture below.
  EXPECT_STREQ(font_bitmap_glyph('7'), "111001001001001");
  // "17" from (1, 1): the glyphs' lit cells in the font colour, 4 pixels apart.
  screen("T", 10, 8);
  // The font state is shared, so it is saved here and put back after the drawing.
  FontState saved = *font_state();
  font_state()->r = 10;
  font_state()->g = 20;
  font_state()->b = 30;
  font_state()->a = 255;
  font_draw_bitmap_run(array_find_or_error("T"), 10, 8, 1, 1, "17", 0);
  *font_state() = saved;
  std::string rows;
  for (int32_t y = 0; y < 8; ++y) {
    for (int32_t x = 0; x < 10; ++x) rows += px("T", x, y, 0) == 10 ? '#' : '.';
    rows += '\n';
  }
  EXPECT_EQ(rows,
            "..........\n"
            "..#..###..\n"
            ".##....#..\n"
            "..#....#..\n"
            "..#....#..\n"
            ".###...#..\n"
            "..........\n"
            "..........\n");
  // (2, 1) is the tip of the "1". Red and blue are read separately to show that the channels are
  // not swapped.
  EXPECT_EQ(px("T", 2, 1, 0), 10);
  EXPECT_EQ(px("T", 2, 1, 2), 30);
}

// Guides in a given colour, labels only on squares of side 16 or more with room.
TEST_F(GoldenSpiral, GuidePainter) {
  screen("T", 120, 80);
  Spiral s = spiral(0, 0, 100, 62, 3);
  // The painter works through the shared registers and font state, so copies are kept to check
  // that it restores them.
  PaintRegisters before = *paint_registers();
  FontState font_before = *font_state();
  ArrayDesc* t = array_find_or_error("T");
  curve_golden_spiral_guides(t, 120, 80, 0, 0, 100, 62, s.guides.data(), static_cast<int32_t>(s.guides.size()),
                             0, 1, 0, 255, 0, 300, 0, 0, 0, 0, 0);
  // The rectangle's top edge and the first dividing line in green.
  EXPECT_EQ(px("T", 50, 0, 1), 255);
  EXPECT_EQ(px("T", 62, 30, 1), 255);
  // The first square's label "62" right of its line, in the guide colour.
  int32_t lit = 0;
  // Two glyphs of 3 x 5 cells, 4 pixels apart, are 7 wide, so this 7 x 7 window holds the whole
  // label with rows to spare.
  for (int32_t y = 27; y < 34; ++y) {
    for (int32_t x = 64; x < 71; ++x) lit += px("T", x, y, 1) == 255;
  }
  EXPECT_EQ(lit, 12 + 11);  // the lit cells of "6" and "2"
  EXPECT_EQ(paint_registers()->stroke.g, before.stroke.g);
  EXPECT_EQ(font_state()->g, font_before.g);
}
