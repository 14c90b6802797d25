// The DRAW entries of the recursive line figures: each form over the generator's list, the
// single-point rule per figure, the level notes and checks reaching the entries, and a
// HILBERT level 4 SVG rendered by rsvg-convert against our raster copy.
#include "runtime/shapes/figure_curve_forms.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/draw/draw_state.h"
#include "shapes/shapes_testing.h"
#include "shapes/svg_peer.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using shapetest::contents;
using shapetest::element_keys;
using shapetest::hash_text;
using FigureCurveForms = orvtest::RuntimeWorkDirTest;
// Its long tests (seconds in the optimised build) run in the release half only.
using FigureCurveFormsSlow = FigureCurveForms;
using FigureCurveFormsDeath = orvtest::RuntimeWorkDirTest;
using V = std::vector<double>;

// The array forms give flat x, y pairs for the pixels walked along the figure, not just its corner
// points. A corner shared by two segments appears once, and negative coordinates stay in the list
// although they lie outside the 20 by 20 screen. Each call replaces what "p" held before, so every
// comparison covers the whole array.
TEST_F(FigureCurveForms, PointArrays) {
  screen_filled("t", 20, 20, 255, 255, 255, 255);
  // KOCH level 1 (0,0)-(9,0): (0,0), (3,0), (5,-3), (6,0), (9,0), every pixel once.
  cmd_draw_koch_array("p", "t", 0, 0, 9, 0, 1);
  EXPECT_EQ(contents("p"), (V{0, 0, 1, 0, 2, 0, 3, 0, 4, -1, 4, -2, 5, -3, 5, -2, 6, -1, 6, 0, 7, 0, 8, 0, 9, 0}));
  // DRAGON level 2 (0,0)-(4,0): (0,0), (0,-2), (2,-2), (2,0), (4,0).
  cmd_draw_dragon_array("p", "t", 0, 0, 4, 0, 2);
  EXPECT_EQ(contents("p"), (V{0, 0, 0, -1, 0, -2, 1, -2, 2, -2, 2, -1, 2, 0, 3, 0, 4, 0}));
  // HILBERT level 1 in (0,0,2,2): (0,0), (0,2), (2,2), (2,0).
  cmd_draw_hilbert_array("p", "t", 0, 0, 2, 2, 1);
  EXPECT_EQ(contents("p"), (V{0, 0, 0, 1, 0, 2, 1, 2, 2, 2, 2, 1, 2, 0}));
  // Level 0: one point, kept by HILBERT, PEANO and GOSPER, dropped by the two-point figures.
  cmd_draw_hilbert_array("p", "t", 3, 4, 10, 10, 0);
  EXPECT_EQ(contents("p"), (V{3, 4}));
  cmd_draw_peano_array("p", "t", 3, 4, 10, 10, 0);
  EXPECT_EQ(contents("p"), (V{3, 4}));
  cmd_draw_gosper_array("p", "t", 0, 0, 0.4, 0);  // (0,0), (0,0): one pixel
  EXPECT_EQ(contents("p"), (V{0, 0}));
  // Level 1 makes three points, but with both ends on (7,7) the bend has no offset either, so all
  // three coincide and a single pixel is left.
  cmd_draw_dragon_array("p", "t", 7, 7, 7, 7, 1);
  EXPECT_EQ(contents("p"), (V{7, 7}));
  // KOCHSNOWFLAKE level 0, size 6 at (0,0): (0,-3), (3,2), (-3,2), (0,-3), closed.
  cmd_draw_kochsnowflake_array("p", "t", 0, 0, 6, 0);
  const V snow = contents("p");
  // Stops the test here if the list is too short, since the lines below index the first pair and
  // the last pair.
  ASSERT_GE(snow.size(), 4u);
  EXPECT_EQ((V{snow[0], snow[1]}), (V{0, -3}));
  // The outline ends on the pixel it started from, so the closing point is kept even though it
  // repeats an earlier one.
  EXPECT_EQ((V{snow[snow.size() - 2], snow.back()}), (V{0, -3}));
}

TEST_F(FigureCurveForms, RasterAndSvgForms) {
  ArrayDesc* t = screen_filled("t", 12, 12, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 1, 2, 3, 255);
  cmd_draw_peano("t", 1, 1, 8, 8, 1);
  // The 8 by 8 box at (1,1) has steps of 4, so the path runs right along y=1, left along y=5 and
  // right along y=9. These six pixels are the row ends, and red 1 comes from the stroke colour set
  // above.
  for (auto [x, y] : {std::pair{1, 1}, {9, 1}, {9, 5}, {1, 5}, {1, 9}, {9, 9}}) EXPECT_EQ(pixel(t, x, y).r, 1) << x << "," << y;
  // Halfway between the rows y=1 and y=5. They are joined only at x=9, so ink here would mean a
  // wrong connection.
  EXPECT_EQ(pixel(t, 5, 3).r, 255);

  ArrayDesc* g = screen_filled("g", 12, 12, 255, 255, 255, 255);
  cmd_draw_gosper_svg("h", "g", 0, 0, 10, 1);
  cmd_draw_hilbert_svg("h", "g", 0, 0, 10, 10, 1);
  cmd_draw_kochsnowflake_svg("h", "g", 5, 5, 6, 0);
  // Elements are numbered in call order within the hash, so the three SVG calls above land in 1, 2
  // and 3. The points are the generator's corners, not the pixel walk that the array forms return.
  EXPECT_EQ(hash_text("h", "000000000001"),
            "<polyline points=\"0,0 4,0 6,3 2,3 0,7 4,7 8,7 10,3\" fill=\"none\" stroke=\"rgba(0,0,0,1)\" stroke-width=\"1\" />");
  EXPECT_EQ(hash_text("h", "000000000002").rfind("<polyline points=\"0,0 0,10 10,10 10,0\"", 0), 0u);
  EXPECT_EQ(hash_text("h", "000000000003").rfind("<polyline points=\"5,2 8,7 2,7 5,2\"", 0), 0u);
  // The SVG form also draws on the target in this mode. Of the three figures only the Gosper curve
  // passes through (4,0), so this pixel shows its raster copy.
  EXPECT_EQ(pixel(g, 4, 0).r, 0);
  cmd_draw_output("g", "VECTOR");
  cmd_draw_dragon_svg("h", "g", 0, 0, 4, 0, 2);
  cmd_draw_koch_svg("h", "g", 0, 0, 9, 0, 1);
  // Switching to VECTOR still appends to the same hash: three elements from before plus these two.
  EXPECT_EQ(element_keys("h").size(), 5u);
}

// Each level is one above its figure's cap, and raster and array forms are mixed to show that both
// reach the generator's note. The notes are compared as one text, so their order must follow the
// calls and a repeated note would fail.
TEST_F(FigureCurveFormsSlow, LevelCapsNoteOnceEach) {
  screen_filled("t", 8, 8, 255, 255, 255, 255);
  cmd_draw_koch("t", 0, 0, 7, 0, 9);
  cmd_draw_dragon_array("p", "t", 0, 0, 7, 0, 19);
  cmd_draw_hilbert("t", 0, 0, 7, 7, 13);
  cmd_draw_peano("t", 0, 0, 7, 7, 7);
  cmd_draw_gosper("t", 0, 0, 7, 8);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] DRAW(\"KOCH\") の level は 8 までを推奨します。このため 8 扱いで処理しました。\n"
            "[NOTE] DRAW(\"DRAGON\") の level は 18 までを推奨します。このため 18 扱いで処理しました。\n"
            "[NOTE] DRAW(\"HILBERT\") の level は 12 までを推奨します。このため 12 扱いで処理しました。\n"
            "[NOTE] DRAW(\"PEANO\") の level は 6 までを推奨します。このため 6 扱いで処理しました。\n"
            "[NOTE] DRAW(\"GOSPER\") の level は 7 までを推奨します。このため 7 扱いで処理しました。\n");
}

// No array called "missing" is created, so a case passes only if its bad argument is reported
// before the target is looked up. Each case breaks one argument and leaves the others valid, which
// ties the message to that check.
TEST_F(FigureCurveFormsDeath, ChecksComeBeforeTheTarget) {
  struct Case {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { cmd_draw_koch("missing", 0, 0, 1, 1, -1); },
       "DRAW KOCH failed: level must be 0 or greater / 【DRAW】コッホ曲線の level は 0 以上を指定してください。"},
      {[] { cmd_draw_kochsnowflake_svg("h", "missing", 0, 0, 0, 1); },
       "DRAW KOCHSNOWFLAKE failed: size must be greater than zero / 【DRAW】コッホ雪片の size は 0 より大きい値を指定してください。"},
      {[] { cmd_draw_dragon_array("p", "missing", 0, 0, 1, 1, -1); },
       "DRAW DRAGON failed: level must be 0 or greater / 【DRAW】ドラゴン曲線の level は 0 以上を指定してください。"},
      {[] { cmd_draw_hilbert("missing", 0, 0, 0, 5, 1); },
       "DRAW HILBERT failed: width must be greater than zero / 【DRAW】ヒルベルト曲線の width は 0 より大きい値を指定してください。"},
      {[] { cmd_draw_peano_svg("h", "missing", 0, 0, 5, 0, 1); },
       "DRAW PEANO failed: height must be greater than zero / 【DRAW】ペアノ曲線の height は 0 より大きい値を指定してください。"},
      {[] { cmd_draw_gosper_array("p", "missing", 0, 0, std::nan(""), 1); },
       "DRAW GOSPER failed: size must be greater than zero / 【DRAW】ゴスパー曲線の size は 0 より大きい有限値を指定してください。"},
  };
  for (const Case& c : cases) {
    // The call runs in a child process, so its exit does not end the test or affect the next case.
    EXPECT_EXIT(c.call(), ::testing::ExitedWithCode(1), orvtest::exact(c.message)) << c.message;
  }
  // With valid arguments the same name fails on the lookup, which proves that the cases above
  // really had no target.
  EXPECT_EXIT(cmd_draw_koch("missing", 0, 0, 1, 1, 1), ::testing::ExitedWithCode(1), "Array not found");
}

// The SVG polyline of a HILBERT level 4 rendered by rsvg-convert inks the same pixels as our
// raster copy, within one pixel either way.
TEST_F(FigureCurveForms, HilbertSvgMatchesRasterUnderRsvg) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("rsvg-convert"), "librsvg2-bin");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/convert"), "imagemagick");
  ArrayDesc* t = screen_filled("t", 70, 70, 255, 255, 255, 255);
  cmd_draw_strokeset("t", 0, 0, 0, 255);
  cmd_draw_hilbert_svg("h", "t", 3, 3, 60, 60, 4);
  // Level 4 puts 16 points on each side, 60/15 = 4 pixels apart. The 255 segments cover 255*4+1 =
  // 1021 pixels, so the floor of 900 needs nearly the whole curve to be there.
  EXPECT_GT(shapetest::expect_svg_inks_like_raster("h", t, "hilbert"), 900);
}

}  // namespace
