// Paths, fill and clip: path building and growth, Bezier flattening, the fill of squares,
// stars and rectangle pairs under both rules, an exact oracle over random polygons, the clip
// and its intersection, image pens and tiles, and the pen at the current target.
#include "runtime/draw/paths.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/frames.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/draw_state.h"
#include "support/runtime_fixture.h"
#include "draw/draw_testing.h"

namespace {

using drawtest::pixel;
using drawtest::screen;
using drawtest::screen_filled;
using PathTest = orvtest::RuntimeTest;
using PathDeathTest = orvtest::RuntimeTest;

// Builds paths on small named pixel arrays, fills, clips or stamps them, and reads back which
// pixels changed. In the pixel tests black usually makes a picture with red 0 and a pen of red 1,
// polygon appends a subpath, a fill or clip command uses it, and painted or pixel reads the red
// channel. Random polygons are compared with the answers of a Python script. Other tests call the
// edge, Bezier and growth functions directly, or change the paint registers and an array's size by
// hand.
struct Pt {
  int x, y;
};

// Appends to the path already there, so several calls before one fill make several subpaths. pts
// must not be empty, because its first point is read without a check.
void polygon(const char* t, const std::vector<Pt>& pts, bool close = true) {
  cmd_draw_moveto(t, pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) cmd_draw_lineto(t, pts[i].x, pts[i].y);
  if (close) cmd_draw_closepath(t);
}

// The pixels whose red channel is not 0, as a set of "x,y" texts in row order.
std::vector<std::string> painted(const ArrayDesc* a) {
  std::vector<std::string> out;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      // pixel gives -1 for a cell it cannot find, which would also count as painted here.
      if (pixel(a, x, y).r != 0) out.push_back(std::to_string(x) + "," + std::to_string(y));
    }
  }
  return out;
}

// The fill follows the pen until it is set itself, so this pen also makes FILL write red 1, which
// painted can tell from the background.
ArrayDesc* black(const char* name, int w, int h) {
  ArrayDesc* a = screen_filled(name, w, h, 0, 0, 0, 255);
  cmd_draw_penset(name, 1, 0, 0, 255);
  return a;
}

TEST_F(PathTest, SquareFillsExactlyItsPixelsWithOrWithoutClosePath) {
  for (bool close : {true, false}) {
    ArrayDesc* a = black("a", 16, 16);
    // The corners lie at 0 and 10, so the pixels 0..9 are inside on each axis, 100 in all. Without
    // the closing command the fill has to join the last point to the first.
    polygon("a", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, close);
    cmd_draw_fill("a");
    EXPECT_EQ(a->draw.pathCount, 0);
    std::vector<std::string> want;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) want.push_back(std::to_string(x) + "," + std::to_string(y));
    }
    EXPECT_EQ(painted(a), want) << close;
  }
}

TEST_F(PathTest, StarAndRectanglesUnderBothRules) {
  const std::vector<Pt> star = {{10, 0}, {16, 19}, {0, 7}, {20, 7}, {4, 19}};
  struct Case {
    const char* rule;
    std::vector<std::vector<Pt>> subpaths;
    // The star winds twice around its centre: filled under NONZERO, a hole under EVENODD. Two
    // overlapping squares give 2 in the overlap when they run the same way and 1 - 1 = 0 when one
    // is reversed, so that probe is empty even under NONZERO.
    bool centre_filled;
    Pt probe;
  } cases[] = {
      {"EVENODD", {star}, false, {10, 10}},
      {"NONZERO", {star}, true, {10, 10}},
      {"NONZERO", {{{0, 0}, {12, 0}, {12, 12}, {0, 12}}, {{6, 6}, {18, 6}, {18, 18}, {6, 18}}}, true, {9, 9}},
      {"NONZERO", {{{0, 0}, {12, 0}, {12, 12}, {0, 12}}, {{6, 6}, {6, 18}, {18, 18}, {18, 6}}}, false, {9, 9}},
      {"EVENODD", {{{0, 0}, {12, 0}, {12, 12}, {0, 12}}, {{6, 6}, {18, 6}, {18, 18}, {6, 18}}}, false, {9, 9}},
  };
  for (const Case& c : cases) {
    ArrayDesc* a = black("a", 20, 20);
    cmd_draw_fillrule("a", c.rule);
    for (const auto& sp : c.subpaths) polygon("a", sp);
    cmd_draw_fill("a");
    EXPECT_EQ(pixel(a, c.probe.x, c.probe.y).r != 0, c.centre_filled) << c.rule;
    // The star covers (10, 4) but not (2, 2), and the squares cover both. The sum therefore
    // catches a fill that painted nothing in any of the cases.
    EXPECT_NE(pixel(a, 2, 2).r + pixel(a, 10, 4).r, 0) << c.rule;  // the outer parts are painted
  }
}

TEST_F(PathTest, FillRuleWords) {
  screen("a", 2, 2);
  struct Case {
    const char* word;
    int32_t rule;
  } cases[] = {{"winding", kFillNonZero}, {"NonZero", kFillNonZero}, {"非ゼロ", kFillNonZero},
               {"", kFillEvenOdd},        {nullptr, kFillEvenOdd},  {"eo", kFillEvenOdd},
               {"奇偶", kFillEvenOdd}};
  for (const Case& c : cases) {
    cmd_draw_fillrule("a", c.word);
    EXPECT_EQ(array_find("a")->draw.fillRule, c.rule) << (c.word ? c.word : "none");
  }
  cmd_draw_fillrule("missing", "odd");  // a missing array: nothing, the word is not read
}

TEST_F(PathDeathTest, FillRuleAndClipErrors) {
  screen("a", 4, 4);
  cmd_dim("flat", 3);
  EXPECT_EXIT(cmd_draw_fillrule("a", "odd"), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW FILLRULE failed: unsupported rule / 【DRAW】FILLRULE は EVENODD / NONZERO を指定してください。"));
  EXPECT_EXIT(cmd_draw_clip("a"), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW CLIP failed: path is empty / 【DRAW】CLIP するには事前にパスを構築してください。"));
  EXPECT_EXIT(cmd_draw_eoclip("a"), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW EOCLIP failed: path is empty / 【DRAW】EOCLIP するには事前にパスを構築してください。"));
  // The array flat has no path either, yet the message is about the target, so the target is
  // checked before the path.
  EXPECT_EXIT(cmd_draw_clip("flat"), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW CLIP failed: target must be a pixel array / 【DRAW】CLIP の対象にはピクセル配列を指定してください。"));
  EXPECT_EXIT(cmd_draw_eoclip("flat"), ::testing::ExitedWithCode(1),
              orvtest::exact("DRAW EOCLIP failed: target must be a pixel array / 【DRAW】EOCLIP の対象にはピクセル配列を指定してください。"));
}

TEST_F(PathTest, PathCommandsAndGrowth) {
  ArrayDesc* a = screen("a", 8, 8);
  cmd_draw_closepath("a");  // no subpath: nothing
  EXPECT_EQ(a->draw.pathCount, 0);
  cmd_draw_lineto("a", 3, 4);  // acts as MOVETO
  EXPECT_EQ(a->draw.pathSegments[0].type, kPathMoveTo);
  cmd_draw_closepath("a");
  cmd_draw_closepath("a");
  EXPECT_EQ(a->draw.pathCount, 3);
  // Dropping the path frees its storage as well. The growth run below depends on this, as it
  // expects to start again at capacity 8.
  cmd_draw_newpath("a");
  EXPECT_EQ(a->draw.pathCount, 0);
  EXPECT_EQ(a->draw.pathSegments, nullptr);
  cmd_draw_curveto("a", 1, 2, 3, 4, 5, 6);  // starts at control point 1
  EXPECT_EQ(a->draw.pathSegments[0].type, kPathMoveTo);
  EXPECT_EQ(a->draw.pathSegments[0].x, 1);
  EXPECT_EQ(a->draw.pathSegments[1].x3, 5);
  EXPECT_EQ(a->draw.currentX, 5);
  cmd_draw_newpath("a");
  // Capacity 8, doubling while at most 16384, then a quarter more each time.
  std::vector<int32_t> caps;
  // Records each new capacity. After 32768 a quarter is added each time: 40960, 51200, then 64000,
  // which is enough for the 60000 segments.
  for (int i = 0; i < 60000; ++i) {
    drawpath_push(a, kPathLineTo, i, 0, 0, 0, 0, 0);
    if (caps.empty() || caps.back() != a->draw.pathCapacity) caps.push_back(a->draw.pathCapacity);
  }
  const std::vector<int32_t> want = {8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, 16384, 32768};
  std::vector<int32_t> head(caps.begin(), caps.begin() + 13);
  EXPECT_EQ(head, want);
  EXPECT_EQ(caps[13], 40960);
  EXPECT_EQ(caps[14], 51200);
  EXPECT_EQ(caps.back(), 64000);
  // A reservation beyond the quarter takes exactly the need.
  path_reserve(a, 100000);
  EXPECT_EQ(a->draw.pathCapacity, 160000);
  path_reserve(a, 0);
  EXPECT_EQ(a->draw.pathCapacity, 160000);
}

TEST_F(PathTest, BezierStepsAndPoints) {
  EXPECT_EQ(drawpath_bezier_steps(0, 0, 0, 0, 0, 0, 0, 0), 8);
  // Evenly spaced points on a line have no bend, which leaves the length of the control polygon:
  // 300 / 6 = 50.
  EXPECT_EQ(drawpath_bezier_steps(0, 0, 100, 0, 200, 0, 300, 0), 50);
  EXPECT_EQ(drawpath_bezier_steps(0, 0, 0, 300, 300, 300, 300, 0), 350);  // 900/6 + 600/3
  // Differences between these coordinates do not fit in 32 bits; the step count must still come
  // out at the upper limit.
  EXPECT_EQ(drawpath_bezier_steps(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, 0, 0, 0), 4096);
  double x = 0, y = 0;
  // At 0.5 the weights are 1/8, 3/8, 3/8 and 1/8. With x values 0, 0, 8, 8 this gives 3 + 1 = 4,
  // and with y values 0, 8, 8, 0 it gives 3 + 3 = 6.
  drawpath_bezier_point(0.5, 0, 0, 0, 8, 8, 8, 8, 0, &x, &y);
  EXPECT_DOUBLE_EQ(x, 4);
  EXPECT_DOUBLE_EQ(y, 6);
  // A curve of no length: eight edges, all dropped.
  ArrayDesc* a = black("a", 8, 8);
  cmd_draw_moveto("a", 3, 3);
  cmd_draw_curveto("a", 3, 3, 3, 3, 3, 3);
  EdgeList edges{};
  drawpath_build_edges(a->draw.pathSegments, a->draw.pathCount, &edges, nullptr, nullptr, nullptr);
  EXPECT_EQ(edges.count, 0);
  drawpath_free_edges(&edges);
}

TEST_F(PathTest, EdgeListAndOrderings) {
  EdgeList l{};
  drawpath_add_edge(&l, 1, 1, 1, 1);
  EXPECT_EQ(l.count, 0);
  // Horizontal edges are kept; the one dropped above had no length. The 17th edge no longer fits
  // in 16 and brings the capacity to 32.
  for (int i = 0; i < 17; ++i) drawpath_add_edge(&l, 0, 0, i + 1, 0);
  EXPECT_EQ(l.count, 17);
  EXPECT_EQ(l.capacity, 32);
  drawpath_free_edges(&l);
  ScanCrossing a{1.0, 1}, b{1.0, -1}, c{0.5, 1};
  // Crossings at the same x are ordered by their winding, -1 before 1.
  EXPECT_GT(drawpath_compare_crossings(&a, &b), 0);
  EXPECT_LT(drawpath_compare_crossings(&c, &b), 0);
  double p = 1, q = 2;
  EXPECT_EQ(drawpath_compare_doubles(&p, &q), -1);
  EXPECT_EQ(drawpath_compare_doubles(&q, &p), 1);
  EXPECT_EQ(drawpath_compare_doubles(&p, &p), 0);
}

// A few hundred random integer polygons against the exact oracle: FILL and the CLIP mask,
// both rules, at every pixel centre not lying on an edge.
TEST_F(PathTest, FillAndClipAgreeWithAnExactOracle) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  const int w = 20, h = 16, count = 240;
  // The fixed seed repeats the same polygons, so the number in a failure message can be found
  // again.
  std::mt19937 rng(5021);
  std::uniform_int_distribution<int> vertices(3, 9), px(-3, w + 3), py(-3, h + 3);
  std::vector<std::vector<Pt>> polys;
  std::ostringstream in;
  for (int i = 0; i < count; ++i) {
    std::vector<Pt> p(static_cast<size_t>(vertices(rng)));
    // The values in braces are evaluated from left to right, so x is drawn before y and the
    // sequence stays the same.
    for (Pt& v : p) v = {px(rng), py(rng)};
    polys.push_back(p);
    in << w << " " << h;
    for (const Pt& v : p) in << " " << v.x << " " << v.y;
    in << "\n";
  }
  orvtest::write_file("polys.txt", in.str());
  std::string out;
  ASSERT_EQ(orvtest::run_command(std::string("/usr/bin/python3 ") + ORV_SOURCE_DIR +
                                     "/tests/draw/fill_oracle.py < polys.txt",
                                 &out),
            0);
  std::istringstream lines(out);
  int checked = 0;
  for (int i = 0; i < count; ++i) {
    std::string want;
    ASSERT_TRUE(std::getline(lines, want)) << i;
    ASSERT_EQ(want.size(), static_cast<size_t>(w * h * 2));
    for (int rule = 0; rule < 2; ++rule) {
      ArrayDesc* a = black("a", w, h);
      a->draw.fillRule = rule;
      polygon("a", polys[static_cast<size_t>(i)], false);
      // Keeps the path, which the clip command below needs; a plain FILL would empty it and CLIP
      // would end the program. The fill also has to come first, since an active clip would limit
      // it.
      cmd_draw_fillpreserve("a");
      if (rule == kFillNonZero) {
        cmd_draw_clip("a");
      } else {
        cmd_draw_eoclip("a");
      }
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          // The script gives two characters per pixel, NONZERO first and EVENODD second. The pixel
          // (3, 2) has index 2 * 20 + 3 = 43, so its characters are at 86 and 87.
          char c = want[static_cast<size_t>(2 * (y * w + x) + (rule == kFillNonZero ? 0 : 1))];
          if (c == '?') continue;
          bool inside = c == '1';
          EXPECT_EQ(pixel(a, x, y).r != 0, inside) << "polygon " << i << " rule " << rule << " at " << x << "," << y;
          EXPECT_EQ(a->draw.clipMask[y * w + x] != 0, inside) << "clip " << i << " rule " << rule;
          ++checked;
        }
      }
      cmd_draw_resetclip("a");
    }
  }
  // Both rules together offer 2 * 240 * 320 = 153600 comparisons. More than half must have been
  // made, so a script that answers '?' nearly everywhere does not pass.
  EXPECT_GT(checked, count * w * h);
}

TEST_F(PathTest, ClipIntersectsAndResets) {
  ArrayDesc* a = black("a", 20, 20);
  polygon("a", {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
  cmd_draw_clip("a");
  EXPECT_EQ(a->draw.pathCount, 0);
  EXPECT_EQ(a->draw.clipRule, 1);
  // This square does not touch the first, so the intersection of the two clips is empty and the
  // fill of the whole picture below paints nothing.
  polygon("a", {{12, 12}, {20, 12}, {20, 20}, {12, 20}});
  cmd_draw_eoclip("a");
  EXPECT_EQ(a->draw.clipRule, 0);
  polygon("a", {{0, 0}, {20, 0}, {20, 20}, {0, 20}});
  cmd_draw_fillpreserve("a");
  EXPECT_TRUE(painted(a).empty());
  cmd_draw_resetclip("a");
  EXPECT_EQ(a->draw.clipActive, 0);
  EXPECT_EQ(a->draw.clipMask, nullptr);
  cmd_draw_fill("a");
  EXPECT_EQ(painted(a).size(), 400u);
  cmd_draw_clip("missing");
  cmd_draw_resetclip("missing");
  // A path of MOVETOs only: the mask lets nothing through.
  cmd_draw_moveto("a", 3, 3);
  cmd_draw_moveto("a", 8, 8);
  cmd_draw_clip("a");
  EXPECT_FALSE(draw_clip_allows(a, 5, 5));
}

TEST_F(PathTest, LocalImageFillStartsItsTileAtThePathCorner) {
  // A 3 x 2 tile with distinct reds 1..6.
  ArrayDesc* tile = screen("tile", 3, 2);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) drawtest::set_pixel(tile, x, y, {1.0 + y * 3 + x, 0, 0, 255});
  }
  struct Case {
    const char* mode;
    int tile_x_at_5_3;  // the red expected at pixel (5, 3)
  } cases[] = {{"LOCAL", 1}, {"GLOBAL", 6}};
  for (const Case& c : cases) {
    ArrayDesc* a = black("a", 12, 12);
    // Under LOCAL the path corner (5, 3) takes texel (0, 0), red 1. Under GLOBAL it takes (5 mod
    // 3, 3 mod 2) = (2, 1), red 1 + 3 + 2 = 6.
    cmd_draw_fillset_image("a", "tile", c.mode);
    polygon("a", {{5, 3}, {11, 3}, {11, 9}, {5, 9}});
    cmd_draw_fill("a");
    EXPECT_EQ(pixel(a, 5, 3).r, c.tile_x_at_5_3) << c.mode;
    EXPECT_EQ(pixel(a, 8, 3).r, pixel(a, 5, 3).r) << c.mode;  // repeats every 3 columns
    EXPECT_EQ(pixel(a, 5, 5).r, pixel(a, 5, 3).r) << c.mode;  // and every 2 rows
  }
  // Tiles repeat to the left of and above a GLOBAL anchor too.
  ArrayDesc* a = black("a", 12, 12);
  cmd_draw_fillset_image("a", "tile", "GLOBAL");
  draw_select_target("a");
  ASSERT_EQ(paint_registers()->fill.image, array_find("tile"));
  paint_registers()->fill.baseX = 2;
  paint_registers()->fill.baseY = 1;
  // The remainders must be brought into range, since % gives -2 and -1 here. Texel (1, 1) holds
  // red 1 + 3 + 1 = 5.
  paint_fill_pixel(a, 12, 12, 0, 0, 0, 0);
  EXPECT_EQ(pixel(a, 0, 0).r, 5);  // texel ((0 - 2) mod 3, (0 - 1) mod 2) = (1, 1)
}

TEST_F(PathTest, ImagePenStampsAroundItsAnchor) {
  ArrayDesc* brush = screen_filled("brush", 3, 3, 7, 0, 0, 255);
  drawtest::set_pixel(brush, 0, 0, {9, 0, 0, 0});  // transparent texel
  ArrayDesc* a = black("a", 20, 20);
  // Set to 0 so that the stamp alone determines the count: it must reach the end of the last pixel
  // written, (11, 11), which is cell 4 * 231 + 4 = 928.
  a->used_count = 0;
  cmd_draw_penset_image_at("a", "brush", 1, 1, 1, 1, nullptr, nullptr, nullptr);
  cmd_draw_pen_point("a", 10, 10);
  std::vector<std::string> want;
  for (int y = 9; y <= 11; ++y) {
    for (int x = 9; x <= 11; ++x) {
      if (x == 9 && y == 9) continue;
      want.push_back(std::to_string(x) + "," + std::to_string(y));
    }
  }
  EXPECT_EQ(painted(a), want);
  EXPECT_EQ(a->used_count, 4 * (11 * 20 + 11) + 4);
  (void)brush;
}

TEST_F(PathTest, PenPointAtTheCurrentTarget) {
  ArrayDesc* a = black("a", 4, 4);
  cmd_draw_pen_point("a", 1, 1);  // selects a
  draw_pen_point_current(2, 2);
  EXPECT_EQ(pixel(a, 2, 2).r, 1);
  // Released: nothing.
  array_release(a);
  draw_pen_point_current(0, 0);
  EXPECT_EQ(array_slot_count(a), 0);
}

TEST_F(PathTest, PenPointCurrentForgetsATargetGoneWithItsFrame) {
  ArrayDesc* outer_img = black("img", 4, 4);
  VarFrame* outer = frame_current();
  VarFrame* inner = frame_new(outer);
  frame_set_current(inner);
  ArrayDesc* inner_img = array_get_or_create(inner, "img");
  EXPECT_NE(inner_img, outer_img);
  screen_filled("img", 4, 4, 0, 0, 0, 255);
  cmd_draw_pen_point("img", 0, 0);
  EXPECT_EQ(draw_current_target(), inner_img);
  // The caller becomes current before the callee's frame is freed, as GOSUBX returns.
  frame_set_current(outer);
  frame_free(inner);
  EXPECT_EQ(draw_current_target(), nullptr);
  draw_pen_point_current(1, 1);
  // The outer array has the same name as the freed one. The lost target must not be looked up
  // again by name, or this pixel would be painted.
  EXPECT_EQ(pixel(outer_img, 1, 1).r, 0);
}

TEST_F(PathTest, CellsBeyondTheStorageAreNeitherReadNorWritten) {
  ArrayDesc* a = black("a", 4, 2);
  draw_select_target("a");
  // The storage holds 4 * 2 * 4 = 32 cells, and row 2 would start at cell 32, just past its end.
  // Neither the span nor the pen may write there or extend the storage.
  a->height = 3;  // claims a row the storage does not hold
  paint_fill_span(a, 4, 3, 0, 3, 2, 0, 0);
  paint_pen_pixel(a, 4, 3, 1, 2);
  EXPECT_EQ(array_slot_count(a), 32);
  EXPECT_EQ(a->used_count, 32);
  // Put back before painted runs, because it walks as many rows as height says.
  a->height = 2;
  EXPECT_TRUE(painted(a).empty());
  // An image pen whose storage is shorter than its size stamps only what it holds.
  ArrayDesc* brush = screen_filled("brush", 2, 1, 5, 0, 0, 255);
  brush->height = 2;
  brush->used_count = 8;
  paint_registers()->pen.kind = kPaintImage;
  paint_registers()->pen.image = brush;
  paint_pen_pixel(a, 4, 2, 0, 0);
  EXPECT_TRUE(painted(a).empty());  // the brush claims 16 cells and holds 8: not stamped
  // The registers are shared and hold a raw pointer to the brush, so they are put back before the
  // test ends.
  paint_registers()->pen.kind = kPaintSolid;
  paint_registers()->pen.image = nullptr;
}

}  // namespace
