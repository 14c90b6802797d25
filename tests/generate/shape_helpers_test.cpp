// The generators' raster helpers: the filled triangle and box written straight into the
// pixels, the midpoint outline, the shapes through the stroke and fill rasterisers, the
// coloured disc that restores the registers, and the Descartes step.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "generate/generate_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/shape_helpers.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

using PixelSet = std::set<std::pair<int32_t, int32_t>>;

// The pixels whose alpha differs from the fill the array was made with.
PixelSet painted(const char* name, double background) {
  ArrayDesc* a = array_find_or_error(name);
  PixelSet out;
  for (int32_t y = 0; y < a->height; ++y) {
    for (int32_t x = 0; x < a->width; ++x) {
      // Only the alpha channel is compared, so a shape is seen only if its alpha differs from the
      // background. The tests paint with alpha 1, 4, 40 or 255 over a background of 7 for that
      // reason.
      if (px(name, x, y, 3) != background) out.insert({x, y});
    }
  }
  return out;
}

// Rebuilds the named array and puts 7 in its elements. The descriptor is looked up after the fill,
// and the tests take the returned pointer again at each reset instead of keeping the earlier one.
ArrayDesc* canvas(const char* name, int32_t w, int32_t h) {
  screen(name, w, h);
  array_fill_number(name, 7);
  return array_find_or_error(name);
}

}  // namespace

using ShapeHelpers = orvtest::RuntimeWorkDirTest;
using ShapeHelpersDeath = orvtest::RuntimeWorkDirTest;

TEST_F(ShapeHelpers, MakeRgbaColorClamps) {
  Paint p = gen_make_rgba_color(-5, 300, 128, 255);
  EXPECT_EQ(p.kind, kPaintSolid);
  EXPECT_EQ(p.r, 0);
  EXPECT_EQ(p.g, 255);
  EXPECT_EQ(p.b, 128);
  EXPECT_EQ(p.a, 255);
  EXPECT_EQ(p.image, nullptr);
  EXPECT_EQ(p.imageName[0], '\0');
}

TEST_F(ShapeHelpers, TriangleFillsPixelCentresInEitherWinding) {
  PixelSet want;
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 6; ++x) {
      // The slanted edge is x + y = 4 and a pixel is sampled at its centre, so it is in when x +
      // 0.5 + y + 0.5 <= 4, that is x + y <= 3. Pixel (3, 0) has its centre (3.5, 0.5) exactly on
      // the edge and counts as inside.
      if (x + y <= 3) want.insert({x, y});
    }
  }
  ArrayDesc* a = canvas("T", 6, 6);
  gen_fill_triangle(a, 6, 6, 0, 0, 4, 0, 0, 4, 10, 20, 30, 40);
  EXPECT_EQ(painted("T", 7), want);
  EXPECT_EQ(px("T", 3, 0, 0), 10);
  EXPECT_EQ(px("T", 0, 3, 2), 30);
  EXPECT_EQ(px("T", 1, 2, 3), 40);
  a = canvas("T", 6, 6);
  // The second and third corners are swapped, which flips the sign of the area; the same ten
  // pixels must come out.
  gen_fill_triangle(a, 6, 6, 0, 0, 0, 4, 4, 0, 10, 20, 30, 40);
  EXPECT_EQ(painted("T", 7), want);
  // Collinear: nothing.
  a = canvas("T", 6, 6);
  // Centres such as (2.5, 2.5) lie exactly on this line, and the fill accepts centres on an edge,
  // so a triangle of zero area has to be turned away before the edge test.
  gen_fill_triangle(a, 6, 6, 0, 0, 2, 2, 5, 5, 10, 20, 30, 40);
  EXPECT_TRUE(painted("T", 7).empty());
  // Clipped at the picture's edges.
  a = canvas("T", 6, 6);
  // The slanted edge is x + y = 20, while the farthest pixel centre (5.5, 5.5) sums to 11, so the
  // triangle covers the whole 6 x 6 picture.
  gen_fill_triangle(a, 6, 6, -10, -10, 30, -10, -10, 30, 1, 1, 1, 1);
  EXPECT_EQ(painted("T", 7).size(), 36u);
}

TEST_F(ShapeHelpers, RectPixelsAreHalfOpenAndClipped) {
  ArrayDesc* a = canvas("T", 5, 4);
  // The box is given by two corners, the second one excluded: columns -5 to 2 clip to 0 to 2, and
  // rows 1 to 2 stay, six pixels in all.
  gen_fill_rect_pixels(a, 5, 4, -5, 1, 3, 3, 1, 2, 3, 4);
  EXPECT_EQ(painted("T", 7), (PixelSet{{0, 1}, {1, 1}, {2, 1}, {0, 2}, {1, 2}, {2, 2}}));
  a = canvas("T", 5, 4);
  gen_fill_rect_pixels(a, 5, 4, 3, 0, 3, 4, 1, 2, 3, 4);  // empty
  gen_fill_rect_pixels(a, 5, 4, 4, 3, 99, 99, 1, 2, 3, 4);
  EXPECT_EQ(painted("T", 7), (PixelSet{{4, 3}}));
}

TEST_F(ShapeHelpers, MidpointOutlines) {
  ArrayDesc* a = canvas("T", 30, 30);
  IntPoint pts[64];
  int32_t n = gen_circle_outline_points(a, 10, 10, 1, pts, 64);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (int32_t i = 0; i < n; ++i) got.push_back({pts[i].x, pts[i].y});
  // The list starts at the top, runs clockwise on screen and repeats its first point to close the
  // outline, so radius 1 gives four pixels but five entries.
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{{10, 9}, {11, 10}, {10, 11}, {9, 10}, {10, 9}}));
  n = gen_circle_outline_points(a, 10, 10, 2, pts, 64);
  got.clear();
  for (int32_t i = 0; i < n; ++i) got.push_back({pts[i].x, pts[i].y});
  EXPECT_EQ(got, (std::vector<std::pair<int32_t, int32_t>>{
                     {10, 8}, {11, 8}, {12, 9}, {12, 10}, {12, 11}, {11, 12}, {10, 12},
                     {9, 12}, {8, 11}, {8, 10}, {8, 9}, {9, 8}, {10, 8}}));
  // Radius 0, no list, no room, a negative radius; a full list is not closed.
  EXPECT_EQ(gen_circle_outline_points(a, 4, 5, 0, pts, 64), 1);
  EXPECT_EQ(pts[0].x, 4);
  EXPECT_EQ(pts[0].y, 5);
  EXPECT_EQ(gen_circle_outline_points(a, 4, 5, 3, nullptr, 64), 0);
  EXPECT_EQ(gen_circle_outline_points(a, 4, 5, 3, pts, 0), 0);
  EXPECT_EQ(gen_circle_outline_points(a, 4, 5, -1, pts, 64), 0);
  // The 13 entries of radius 2 do not fit in 4 slots. The count stops at the capacity, so a return
  // equal to the capacity can mean a cut-off outline.
  EXPECT_EQ(gen_circle_outline_points(a, 10, 10, 2, pts, 4), 4);
  // The centre goes through the target's mapping; the radius does not.
  cmd_draw_origin("T", 5, 6);
  n = gen_circle_outline_points(a, 0, 0, 1, pts, 64);
  EXPECT_EQ(n, 5);
  // The origin moves centre (0, 0) to (5, 6), and the top point of radius 1 lies one row above it,
  // at (5, 5).
  EXPECT_EQ(pts[0].x, 5);
  EXPECT_EQ(pts[0].y, 5);

  int32_t xs[6], ys[6];
  // One eighth of the circle: x counts up from 0 while y falls from the radius. It ends at (3, 4),
  // since the next point (4, 3) is that one mirrored across the diagonal.
  EXPECT_EQ(gen_midpoint_circle_octant(5, xs, ys), 4);
  EXPECT_EQ(std::vector<int32_t>(xs, xs + 4), (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(std::vector<int32_t>(ys, ys + 4), (std::vector<int32_t>{5, 5, 5, 4}));
}

TEST_F(ShapeHelpers, FilledShapesUseTheFillPaint) {
  ArrayDesc* a = canvas("T", 100, 100);
  cmd_draw_fillset("T", 200, 100, 50, 255);
  draw_select_target("T");
  gen_fill_hexagon(a, 100, 100, 50, 50, 10);
  // Top edge at 50 - 8.660254037844386 = 41.34: row 41 (sampled at 41.5) is in, row 40 out;
  // the bottom edge at 58.66 keeps row 58.
  EXPECT_EQ(px("T", 50, 40, 3), 7);
  EXPECT_EQ(px("T", 50, 41, 0), 200);
  EXPECT_EQ(px("T", 50, 58, 1), 100);
  EXPECT_EQ(px("T", 50, 59, 3), 7);
  // Corners left and right at 40 and 60.
  EXPECT_EQ(px("T", 40, 50, 0), 200);
  EXPECT_EQ(px("T", 39, 50, 3), 7);
  EXPECT_EQ(px("T", 59, 50, 0), 200);
  EXPECT_EQ(px("T", 60, 50, 3), 7);
  a = canvas("H", 10, 10);
  // A zero radius, a NaN radius and a null array must return without drawing and without ending
  // the program.
  gen_fill_hexagon(a, 10, 10, 5, 5, 0);
  gen_fill_hexagon(a, 10, 10, 5, 5, std::numeric_limits<double>::quiet_NaN());
  gen_fill_hexagon(nullptr, 10, 10, 5, 5, 3);
  EXPECT_TRUE(painted("H", 7).empty());

  a = canvas("R", 10, 10);
  draw_select_target("T");
  // The last two arguments are width and height, so the box covers columns 2 to 5 and rows 2 to 4.
  gen_fill_rect_path(a, 10, 10, 2, 2, 4, 3);
  PixelSet box;
  for (int32_t y = 2; y < 5; ++y) {
    for (int32_t x = 2; x < 6; ++x) box.insert({x, y});
  }
  EXPECT_EQ(painted("R", 7), box);
  // The array is not cleared in between, so an empty or negative size has to leave the earlier box
  // exactly as it was.
  gen_fill_rect_path(a, 10, 10, 0, 0, 0, 5);
  gen_fill_rect_path(a, 10, 10, 0, 0, 5, -1);
  EXPECT_EQ(painted("R", 7), box);

  // A circle of radius 0.4 rounds to 0: one outline point, nothing filled.
  a = canvas("C", 20, 20);
  gen_fill_circle(a, 20, 20, 10, 10, 0.4);
  EXPECT_TRUE(painted("C", 7).empty());
  gen_fill_circle(a, 20, 20, 10, 10, 3);
  // This test sets no fill colour on C; 200 is the red set on T, the selected target. The paint
  // comes from the registers, not from the array drawn into.
  EXPECT_EQ(px("C", 10, 10, 0), 200);
  EXPECT_EQ(px("C", 8, 8, 0), 200);
  EXPECT_EQ(px("C", 14, 10, 3), 7);
  EXPECT_EQ(px("C", 10, 14, 3), 7);
}

TEST_F(ShapeHelpers, StrokedShapesUseTheStrokePaint) {
  ArrayDesc* a = canvas("T", 12, 10);
  cmd_draw_penset("T", 9, 8, 7, 255);
  draw_select_target("T");
  // The outline passes through both corners (2, 2) and (7, 5), so it is 6 x 4 pixels for a size of
  // 5 x 3. The filled box stops one pixel short of x + width instead.
  gen_stroke_rect(a, 12, 10, 2, 2, 5, 3);
  PixelSet ring;
  for (int32_t x = 2; x <= 7; ++x) ring.insert({x, 2}), ring.insert({x, 5});
  for (int32_t y = 2; y <= 5; ++y) ring.insert({2, y}), ring.insert({7, y});
  EXPECT_EQ(painted("T", 7), ring);
  EXPECT_EQ(px("T", 7, 5, 0), 9);
  gen_stroke_rect(a, 12, 10, 0, 0, 0, 4);
  EXPECT_EQ(painted("T", 7), ring);

  // Radius 2 outline of width 1: the 12 outline pixels.
  a = canvas("C", 20, 20);
  draw_select_target("T");
  gen_stroke_circle(a, 20, 20, 10, 10, 2);
  PixelSet outline{{10, 8}, {11, 8}, {12, 9}, {12, 10}, {12, 11}, {11, 12},
                   {10, 12}, {9, 12}, {8, 11}, {8, 10}, {8, 9}, {9, 8}};
  EXPECT_EQ(painted("C", 7), outline);
  // Radius 0: one pen dot.
  a = canvas("C", 20, 20);
  gen_stroke_circle(a, 20, 20, 3.4, 4.6, 0);
  // The centre is rounded to the nearest pixel, 3.4 to 3 and 4.6 to 5.
  EXPECT_EQ(painted("C", 7), (PixelSet{{3, 5}}));
  gen_stroke_circle(a, 20, 20, 3, 4, -1);
  EXPECT_EQ(painted("C", 7), (PixelSet{{3, 5}}));
  // A wider pen draws the ring by spans: radius 5 with pen 3 covers radii 4 to 6.
  a = canvas("W", 30, 30);
  // The width is set on W and the colour comes from T: the pen width belongs to the array drawn
  // into, the paint to the selected target.
  cmd_draw_width("W", 3);
  draw_select_target("T");
  gen_stroke_circle(a, 30, 30, 15, 15, 5);
  EXPECT_EQ(px("W", 15, 15, 3), 7);
  EXPECT_EQ(px("W", 20, 15, 0), 9);
  // Row 9 is 6 above the centre and still in the ring; row 8 is 7 above and out.
  EXPECT_EQ(px("W", 15, 9, 0), 9);
  EXPECT_EQ(px("W", 15, 8, 3), 7);

  a = canvas("S", 10, 10);
  gen_draw_segment(a, 10, 10, 1, 1, 4, 1);
  EXPECT_EQ(painted("S", 7), (PixelSet{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
}

TEST_F(ShapeHelpers, DiscInAColourRestoresTheRegisters) {
  ArrayDesc* a = canvas("T", 20, 20);
  cmd_draw_penset("T", 1, 2, 3, 255);
  draw_select_target("T");
  PaintRegisters* regs = paint_registers();
  // Set before the call so that the checks afterwards cover the tile mode as well as the paint.
  regs->strokeTileMode = kTileLocal;
  Paint before = regs->stroke;
  Paint red = gen_make_rgba_color(255, 0, 0, 255);
  gen_fill_disc_with_color(a, 20, 20, 10, 10, 2, &red);
  EXPECT_EQ(px("T", 10, 10, 0), 255);
  // Pixel centres within 2.25 of (10, 10): (11.5, 10.5) is, (12.5, 10.5) is not.
  EXPECT_EQ(px("T", 11, 10, 0), 255);
  // The distances are sqrt(1.5^2 + 0.5^2) = 1.58 and sqrt(2.5^2 + 0.5^2) = 2.55, one on each side
  // of 2.25.
  EXPECT_EQ(px("T", 12, 10, 3), 7);
  EXPECT_EQ(regs->stroke.r, before.r);
  EXPECT_EQ(regs->stroke.g, before.g);
  EXPECT_EQ(regs->strokeTileMode, kTileLocal);
  // No colour: the current stroke paint.
  gen_fill_disc_with_color(a, 20, 20, 3, 3, 1, nullptr);
  EXPECT_EQ(px("T", 3, 3, 0), 1);
  a = canvas("U", 5, 5);
  // Radius 0 draws nothing here, unlike gen_stroke_circle, which leaves one dot.
  gen_fill_disc_with_color(a, 5, 5, 2, 2, 0, &red);
  EXPECT_TRUE(painted("U", 7).empty());
}

TEST_F(ShapeHelpers, DescartesStep) {
  // The fields are centre x, centre y, radius and curvature; the outer circle has curvature -1
  // because it encloses the others.
  GasketCircle outer{0, 0, 1, -1};
  GasketCircle left{-0.5, 0, 0.5, 2};
  GasketCircle right{0.5, 0, 0.5, 2};
  GasketCircle below{0, -2.0 / 3, 1.0 / 3, 3};
  GasketCircle out{};
  // The circle passed fourth is the one replaced: k = 2 * (-1 + 2 + 2) - 3 = 3. The centre follows
  // the same rule on k times y: 2 * 0 - 3 * (-2/3) = 2, and 2 / 3 is the new y.
  ASSERT_EQ(gen_descartes_circle(outer, left, right, below, &out), 1);
  EXPECT_DOUBLE_EQ(out.k, 3);
  EXPECT_DOUBLE_EQ(out.x, 0);
  EXPECT_DOUBLE_EQ(out.y, 2.0 / 3);
  EXPECT_DOUBLE_EQ(out.r, 1.0 / 3);
  // A curvature sum of 0 gives no circle.
  GasketCircle flat{0, 0, 1, 0};
  EXPECT_EQ(gen_descartes_circle(flat, flat, flat, flat, &out), 0);
  GasketCircle huge{1e308, 0, 1, 1e10};
  // The product of centre and curvature, 1e308 * 1e10, overflows to infinity, and a result that is
  // not finite is reported as no circle.
  EXPECT_EQ(gen_descartes_circle(huge, left, right, below, &out), 0);
}

TEST_F(ShapeHelpersDeath, Failures) {
  ArrayDesc* a = canvas("T", 10, 10);
  // EXPECT_EXIT runs the call in a child process, so the same array serves every case. A radius of
  // 1e9 still fits an int32_t, and what stops it is the number of outline points.
  EXPECT_EXIT(gen_fill_circle(a, 10, 10, 5, 5, 1e9), testing::ExitedWithCode(1),
              fatal(kGenMsgPointBuffer));
  EXPECT_EXIT(gen_stroke_circle(a, 10, 10, 5, 5, 1e9), testing::ExitedWithCode(1),
              fatal(kGenMsgPointBuffer));
  // 3e9 is above 2147483647, the largest int32_t, so the conversion of the coordinate is refused
  // before drawing.
  EXPECT_EXIT(gen_fill_triangle(a, 10, 10, 0, 0, 3e9, 0, 0, 4, 1, 1, 1, 1),
              testing::ExitedWithCode(1), fatal(kGenMsgIntRange));
  EXPECT_EXIT(gen_stroke_rect(a, 10, 10, 0, 0, 3e9, 4), testing::ExitedWithCode(1),
              fatal(kGenMsgIntRange));
}
