// The shape point generators: circle and ellipse rings, corner and rounded lists, arc
// samples, direction words, sweeps and the angle test, and the 64-bit list capacities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shapes_messages.h"
#include "support/runtime_fixture.h"

namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// The tests use this target for its transform and coordinate mode. The generators write their
// points into a list, so no pixel is read back.
ArrayDesc* target(const char* name, int32_t w = 64, int32_t h = 64) {
  return cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
}

// Turns a generator's list into a vector so that whole rings compare with one EXPECT_EQ. A count
// of 0 or below gives an empty vector.
Points to_points(const IntPoint* list, int32_t n) {
  Points out;
  for (int32_t i = 0; i < n; ++i) out.push_back({list[i].x, list[i].y});
  return out;
}

// Samples of a ring rounded half away from zero, consecutive repeats dropped, closed on the
// first point: an independent model of the generators on an untransformed target.
Points model_ring(double cx, double cy, double rx, double ry, int64_t n) {
  Points out;
  // Running to i == n takes n + 1 samples, the last a full turn after the first, so the ring comes
  // back to its start.
  for (int64_t i = 0; i <= n; ++i) {
    // The quarter turn taken off starts the ring at the top, since y grows downward: centre (30,
    // 31) with radius 10 starts at (30, 21).
    double a = 2 * M_PI * static_cast<double>(i) / static_cast<double>(n) - M_PI / 2;
    std::pair<int32_t, int32_t> p{static_cast<int32_t>(std::round(cx + rx * std::cos(a))),
                                  static_cast<int32_t>(std::round(cy + ry * std::sin(a)))};
    if (out.empty() || out.back() != p) out.push_back(p);
  }
  // The last sample can miss the first point by a rounding error. With centre and radius 4.5 the
  // first x is 4.5 and rounds to 5, but the cosine a full turn later is about -1.8e-16, which
  // gives just under 4.5 and rounds to 4. The first point is then added again to close the ring.
  if (out.size() > 1 && out.back() != out.front()) out.push_back(out.front());
  return out;
}

// Compares neighbours only, so a closed ring passes although its first and last points are equal.
// Lists of no or one point pass too.
bool no_consecutive_repeats(const Points& p) {
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] == p[i - 1]) return false;
  }
  return true;
}

}  // namespace

using ShapePoints = orvtest::RuntimeTest;

TEST_F(ShapePoints, CircleRings) {
  ArrayDesc* t = target("T");
  // The expected segment counts are 16 per pixel of radius, except that radius 1 has 24 instead of
  // 16.
  struct Case {
    int32_t r;
    int64_t n;  // segments evaluated
  } cases[] = {{1, 24}, {2, 32}, {10, 160}, {25, 400}};
  for (const Case& c : cases) {
    int32_t cap = shape_circle_capacity(c.r);
    EXPECT_EQ(cap, 16 * c.r + 32);
    std::vector<IntPoint> list(static_cast<size_t>(cap));
    int32_t n = shape_circle_points(t, 30, 31, c.r, list.data(), cap);
    Points got = to_points(list.data(), n);
    EXPECT_EQ(got, model_ring(30, 31, c.r, c.r, c.n)) << c.r;
    // Comparing with the model already implies this, but naming the top point pins the start even
    // if the model changes.
    EXPECT_EQ(got.front(), std::make_pair(30, 31 - c.r));
    EXPECT_EQ(got.back(), got.front());
    EXPECT_TRUE(no_consecutive_repeats(got));
  }
  std::vector<IntPoint> list(64);
  // Radius 0 is a valid circle of one point, its centre. A negative radius, a null list or no
  // capacity returns 0 instead.
  EXPECT_EQ(shape_circle_points(t, 5, 6, 0, list.data(), 64), 1);
  EXPECT_EQ(list[0].x, 5);
  EXPECT_EQ(list[0].y, 6);
  EXPECT_EQ(shape_circle_points(t, 5, 6, -1, list.data(), 64), 0);
  EXPECT_EQ(shape_circle_points(t, 5, 6, 3, nullptr, 64), 0);
  EXPECT_EQ(shape_circle_points(t, 5, 6, 3, list.data(), 0), 0);
  // A small capacity lowers the segment count to capacity - 2, never below 4.
  int32_t n = shape_circle_points(t, 20, 20, 10, list.data(), 12);
  // Ten segments need 11 samples and perhaps a closing point, which is exactly the 12 entries
  // offered.
  EXPECT_EQ(to_points(list.data(), n), model_ring(20, 20, 10, 10, 10));
  n = shape_circle_points(t, 20, 20, 10, list.data(), 6);
  // Six entries leave 4 segments, a diamond: (20, 10), (30, 20), (20, 30), (10, 20) and back to
  // (20, 10).
  EXPECT_EQ(to_points(list.data(), n), model_ring(20, 20, 10, 10, 4));
}

TEST_F(ShapePoints, CircleRingThroughTheTransform) {
  ArrayDesc* t = target("T");
  cmd_draw_scale("T", 2, 2);
  std::vector<IntPoint> list(static_cast<size_t>(shape_circle_capacity(5)));
  int32_t n = shape_circle_points(t, 10, 10, 5, list.data(), shape_circle_capacity(5));
  // The scale of 2 takes the centre to (20, 20) and the radius to 10 pixels, yet the ring has 80
  // segments, not 160: the count follows the user radius, 16 * 5.
  EXPECT_EQ(to_points(list.data(), n), model_ring(20, 20, 10, 10, 80));
}

TEST_F(ShapePoints, EllipseRings) {
  ArrayDesc* t = target("T");
  struct Case {
    int32_t x, y, w, h;
    int64_t n;
  } cases[] = {{0, 0, 10, 5, 56}, {3, 4, 3, 1, 12}, {0, 0, 2, 2, 12}, {1, 1, 41, 21, 251}};
  // The counts in the table equal 4 pi times the larger half axis, cut to a whole number, with 12
  // as the least: a half axis of 4.5 gives 56, 20 gives 251, and the 2 x 2 box gives 12.
  for (const Case& c : cases) {
    std::vector<IntPoint> list(static_cast<size_t>(shape_ellipse_capacity(c.w, c.h)));
    // Starting from -1 shows that the call stores the count: left as it is, it would give an empty
    // list and fail the comparison.
    int32_t n = -1;
    shape_ellipse_points(t, c.x, c.y, c.w, c.h, list.data(), &n);
    // Radii run between the centres of the outer pixels: 10 pixels from x 0 end at 9, so centre
    // and radius are both 4.5. Dividing by 2.0 keeps that half, which integer division would lose.
    double rx = (c.w - 1) / 2.0, ry = (c.h - 1) / 2.0;
    EXPECT_EQ(to_points(list.data(), n), model_ring(c.x + rx, c.y + ry, rx, ry, c.n)) << c.w;
  }
  // 3 x 1: a flat ring along the middle row.
  std::vector<IntPoint> list(256);
  int32_t n = 0;
  shape_ellipse_points(t, 3, 4, 3, 1, list.data(), &n);
  // With a vertical radius of 0 the ring goes right, back through the middle, left and back again.
  // (4, 4) stays in the list three times because only consecutive repeats are dropped.
  EXPECT_EQ(to_points(list.data(), n), (Points{{4, 4}, {5, 4}, {4, 4}, {3, 4}, {4, 4}}));
  shape_ellipse_points(t, 3, 4, 1, 1, list.data(), &n);
  EXPECT_EQ(to_points(list.data(), n), (Points{{3, 4}}));
  // The count still holds 1 from the call before, so an empty box has to store 0 and not merely
  // return.
  shape_ellipse_points(t, 3, 4, 0, 5, list.data(), &n);
  EXPECT_EQ(n, 0);
  shape_ellipse_points(t, 3, 4, 5, -1, list.data(), &n);
  EXPECT_EQ(n, 0);
  // A null count pointer must be tolerated. There is no result to compare, so the check is that
  // the call returns.
  shape_ellipse_points(t, 3, 4, 5, 5, list.data(), nullptr);
}

TEST_F(ShapePoints, CornerListsAndRadiusClamp) {
  ArrayDesc* t = target("T");
  IntPoint list[8];
  int32_t n = 0;
  // Corners are inclusive: 3 x 2 at (1, 2) reaches (1 + 3 - 1, 2 + 2 - 1) = (3, 3). A box one
  // pixel wide or high shrinks to a line there and back, a single pixel to one point, and a side
  // of 0 or less to nothing.
  struct Case {
    int32_t x, y, w, h;
    Points want;
  } cases[] = {
      {1, 2, 3, 2, {{1, 2}, {3, 2}, {3, 3}, {1, 3}, {1, 2}}},
      {1, 2, 1, 4, {{1, 2}, {1, 5}, {1, 2}}},
      {1, 2, 4, 1, {{1, 2}, {4, 2}, {1, 2}}},
      {1, 2, 1, 1, {{1, 2}}},
      {1, 2, 0, 4, {}},
      {1, 2, 4, -1, {}},
  };
  for (const Case& c : cases) {
    shape_rect_corner_points(t, c.x, c.y, c.w, c.h, list, &n);
    EXPECT_EQ(to_points(list, n), c.want) << c.w << "x" << c.h;
  }
  // Each radius is held between 0 and half its own side in whole pixels: side 7 allows 3, side 4
  // allows 2. If either side is 0 or less, both radii become 0.
  struct Clamp {
    int32_t w, h, rx, ry, want_rx, want_ry;
  } clamps[] = {{7, 20, 10, 4, 3, 4}, {7, 7, -2, 2, 0, 2}, {0, 7, 2, 2, 0, 0},
                {9, -1, 2, 2, 0, 0},  {11, 11, 2, 2, 2, 2}, {4, 5, 5, 5, 2, 2}};
  for (const Clamp& c : clamps) {
    int32_t rx = c.rx, ry = c.ry;
    shape_clamp_corner_radii(c.w, c.h, &rx, &ry);
    EXPECT_EQ(rx, c.want_rx);
    EXPECT_EQ(ry, c.want_ry);
  }
}

TEST_F(ShapePoints, RoundedListsInPixelAndUserSpace) {
  ArrayDesc* t = target("T");
  std::vector<IntPoint> list(static_cast<size_t>(shape_roundrect_capacity(11, 11, 2, 2)));
  int32_t n = 0;
  shape_roundrect_pixel_points(0, 0, 11, 11, 2, 2, list.data(), &n);
  Points got = to_points(list.data(), n);
  // Model: the edges pixel by pixel and four corner arcs of 8 segments each.
  Points want;
  // Edges and arcs share their end points, so the model drops a point equal to the one before it,
  // as the generator must.
  auto add = [&](int32_t x, int32_t y) {
    if (want.empty() || want.back() != std::make_pair(x, y)) want.push_back({x, y});
  };
  // Angles are in degrees and grow clockwise on the screen because y grows downward: -90 is the
  // top and 0 the right. The first corner, centred on (8, 2), thus runs from (8, 0) to (10, 2).
  auto arc = [&](int32_t cx, int32_t cy, double from, double to) {
    for (int i = 0; i <= 8; ++i) {
      double a = (from + (to - from) * i / 8) * M_PI / 180;
      add(static_cast<int32_t>(std::round(cx + 2 * std::cos(a))),
          static_cast<int32_t>(std::round(cy + 2 * std::sin(a))));
    }
  };
  for (int32_t i = 2; i <= 8; ++i) add(i, 0);
  arc(8, 2, -90, 0);
  for (int32_t j = 2; j <= 8; ++j) add(10, j);
  arc(8, 8, 0, 90);
  for (int32_t i = 8; i >= 2; --i) add(i, 10);
  arc(2, 8, 90, 180);
  for (int32_t j = 8; j >= 2; --j) add(0, j);
  arc(2, 2, 180, 270);
  // The last arc already ends on (2, 0), so this adds nothing here. It states that the outline
  // must be closed.
  add(want.front().first, want.front().second);
  EXPECT_EQ(got, want);
  EXPECT_TRUE(no_consecutive_repeats(got));
  EXPECT_EQ(got.back(), got.front());

  // In user space without a transform the same outline has the same vertices, the straight
  // sides given by their ends only.
  int32_t m = 0;
  std::vector<IntPoint> user(list.size());
  shape_roundrect_user_points(t, 0, 0, 11, 11, 2, 2, user.data(), &m);
  Points corners;
  for (const auto& p : to_points(user.data(), m)) corners.push_back(p);
  // Checks membership, not order: each user space vertex must lie somewhere on the pixel outline.
  for (const auto& p : corners) EXPECT_NE(std::find(want.begin(), want.end(), p), want.end());
  EXPECT_EQ(corners.front(), std::make_pair(2, 0));
  EXPECT_EQ(corners.back(), corners.front());
  // Under a scale of 3 the sides' ends are the user points times 3, the arcs sampled in
  // user space.
  cmd_draw_scale("T", 3, 3);
  shape_roundrect_user_points(t, 0, 0, 11, 11, 2, 2, user.data(), &m);
  Points scaled = to_points(user.data(), m);
  EXPECT_EQ(scaled[0], std::make_pair(6, 0));
  EXPECT_EQ(scaled[1], std::make_pair(24, 0));
  EXPECT_EQ(scaled.back(), scaled.front());
  // (30, 6) is user point (10, 2) times 3, where the top right arc meets the right side.
  EXPECT_NE(std::find(scaled.begin(), scaled.end(), std::make_pair(30, 6)), scaled.end());
  // No radius: the corner list.
  shape_roundrect_user_points(t, 1, 1, 4, 4, 0, -3, user.data(), &m);
  // The negative radius counts as 0. The box covers user coordinates 1 to 4, and the scale of 3
  // still in force makes them 3 to 12.
  EXPECT_EQ(to_points(user.data(), m), (Points{{3, 3}, {12, 3}, {12, 12}, {3, 12}, {3, 3}}));
  shape_roundrect_pixel_points(0, 0, 0, 5, 2, 2, list.data(), &n);
  EXPECT_EQ(n, 0);
  // rx 5, ry 0 still rounds: the corners become straight runs along x.
  shape_roundrect_pixel_points(0, 0, 12, 6, 5, 0, list.data(), &n);
  EXPECT_TRUE(no_consecutive_repeats(to_points(list.data(), n)));
  EXPECT_EQ(to_points(list.data(), n).front(), std::make_pair(5, 0));
}

TEST_F(ShapePoints, DirectionWordsAndSweeps) {
  ArrayDesc* t = target("T");
  // The span is the signed sweep in the mode's own angles. On the screen CW from 0 to 90 is +90
  // and CCW goes the long way, -270; MATH angles grow the other way, which swaps the two. Across
  // 0, CW from 350 to 10 is 20. Angles whole turns apart, such as -30 and 690, give 0, and so do
  // NaN and infinities.
  struct Case {
    const char* dir;
    bool math;
    double start, end, span;
  } cases[] = {
      {"CW", false, 0, 90, 90},       {"CCW", false, 0, 90, -270},  {"cw", false, 0, 90, 90},
      {"ccw", false, 0, 90, -270},    {"", false, 0, 90, 90},        {nullptr, false, 0, 90, 90},
      {"時計回り", false, 0, 90, 90}, {"反時計回り", false, 0, 90, -270},
      {"CW", true, 0, 90, -270},      {"CCW", true, 0, 90, 90},      {"CW", false, 0, 360, 0},
      {"CW", false, 45, 45, 0},       {"CW", false, -30, 690, 0},    {"CW", false, 350, 10, 20},
      {"CCW", false, 10, 350, -20},   {"CW", false, NAN, 90, 0},     {"CW", false, 0, INFINITY, 0},
      {"CW", false, -INFINITY, 0, 0},
  };
  for (const Case& c : cases) {
    t->draw.coordMode = c.math ? kCoordMath : kCoordScreen;
    EXPECT_DOUBLE_EQ(shape_arc_span(t, c.start, c.end, c.dir), c.span)
        << (c.dir ? c.dir : "(none)") << " " << c.start << ".." << c.end << " math " << c.math;
  }
  t->draw.coordMode = kCoordScreen;
  EXPECT_EQ(shape_arc_direction(t, "Cw"), 1);
  EXPECT_EQ(shape_arc_direction(t, "cCw"), -1);
  // The result lies in [0, 360): two whole turns come out as 0, not 360.
  EXPECT_DOUBLE_EQ(shape_normalize_degrees(-90), 270);
  EXPECT_DOUBLE_EQ(shape_normalize_degrees(720), 0);
  EXPECT_DOUBLE_EQ(shape_normalize_degrees(365), 5);
  // Both ends of a sweep belong to it, and angles compare modulo a turn: 5 lies 15 degrees into
  // the sweep of 20 from 350. A sweep of -270 from 0 runs back to 90, so it holds 180 but not 45.
  // A span of 0 holds its start.
  struct Sweep {
    double start, span, angle;
    bool in;
  } sweeps[] = {{0, 90, 45, true},     {0, 90, 90, true},    {0, 90, 91, false},
                {350, 20, 5, true},    {350, 20, 340, false}, {0, -270, 180, true},
                {0, -270, 45, false},  {0, -270, -270, true}, {90, 0, 90, true}};
  for (const Sweep& s : sweeps) {
    EXPECT_EQ(shape_angle_in_sweep(t, s.start, s.span, s.angle), s.in)
        << s.start << " " << s.span << " " << s.angle;
  }
}

TEST_F(ShapePoints, OtherDirectionWordsStop) {
  ArrayDesc* t = target("T");
  const std::string message =
      "DRAW ARC failed: dir must be CW or CCW / 【DRAW】ARC の方向には CW / CCW / 時計回り / "
      "反時計回り を指定してください。";
  // The whole word has to match: a blank inside or after it is refused, although letter case is
  // ignored. Each call ends the process, so EXPECT_EXIT runs it in a child.
  for (const char* word : {"CLOCKWISE", "C W", "cw ", "じけいまわり"}) {
    EXPECT_EXIT(shape_arc_span(t, 0, 90, word), ::testing::ExitedWithCode(1), message) << word;
  }
  // The word is checked for equal angles and radius 0 too.
  IntPoint list[4];
  // The word must be checked before any early return for radius 0 or an empty sweep, or a misspelt
  // one would go unnoticed here.
  EXPECT_EXIT(shape_arc_points(t, 5, 5, 0, 0, 0, "X", 0, list, 4), ::testing::ExitedWithCode(1),
              message);
}

TEST_F(ShapePoints, ArcAndPieLists) {
  ArrayDesc* t = target("T");
  std::vector<IntPoint> list(static_cast<size_t>(shape_arc_capacity(10)));
  // 1296 is 128 * 10 + 16. The capacities 144 and 656 passed further down follow the same rule for
  // radii 1 and 5.
  EXPECT_EQ(shape_arc_capacity(10), 1296);
  EXPECT_EQ(shape_arc_capacity(0), 4);
  // r 10 over 90 degrees: 113 segments, their rounded points deduplicated.
  int32_t n = shape_arc_points(t, 20, 20, 10, 0, 90, "CW", 0, list.data(), 1296);
  Points want;
  for (int i = 0; i <= 113; ++i) {
    double a = 90.0 * i / 113 * M_PI / 180;
    std::pair<int32_t, int32_t> p{static_cast<int32_t>(std::round(20 + 10 * std::cos(a))),
                                  static_cast<int32_t>(std::round(20 + 10 * std::sin(a)))};
    if (want.empty() || want.back() != p) want.push_back(p);
  }
  EXPECT_EQ(to_points(list.data(), n), want);
  EXPECT_EQ(want.front(), std::make_pair(30, 20));  // right ...
  EXPECT_EQ(want.back(), std::make_pair(20, 30));   // ... to bottom
  // r 1 over 10 degrees: the minimum of 8 segments, all rounding to one point.
  n = shape_arc_points(t, 20, 20, 1, 0, 10, "CW", 0, list.data(), 144);
  // The far end of the arc is about (20.98, 20.17), which still rounds to (21, 20), so all nine
  // samples merge into one point.
  EXPECT_EQ(to_points(list.data(), n), (Points{{21, 20}}));
  // A pie starts and ends at the centre.
  n = shape_arc_points(t, 20, 20, 10, 0, 90, "CCW", 1, list.data(), 1296);
  // Stops the test before entry 1 is read from a list too short to have it.
  ASSERT_GE(n, 3);
  EXPECT_EQ(to_points(list.data(), 1).front(), std::make_pair(20, 20));
  EXPECT_EQ(to_points(list.data(), n).back(), std::make_pair(20, 20));
  EXPECT_EQ(to_points(list.data(), n)[1], std::make_pair(30, 20));
  // r = 0: the centre whatever the sweep; empty sweeps and bad input: nothing.
  EXPECT_EQ(shape_arc_points(t, 7, 8, 0, 0, 0, "CW", 1, list.data(), 4), 1);
  EXPECT_EQ(list[0].x, 7);
  // From 0 to 360 is an empty sweep, not a full circle, and even a pie then leaves out its centre.
  EXPECT_EQ(shape_arc_points(t, 7, 8, 5, 0, 360, "CW", 1, list.data(), 656), 0);
  EXPECT_EQ(shape_arc_points(t, 7, 8, 5, NAN, 90, "CW", 0, list.data(), 656), 0);
  EXPECT_EQ(shape_arc_points(t, 7, 8, 5, 0, INFINITY, "CW", 0, list.data(), 656), 0);
  EXPECT_EQ(shape_arc_points(t, 7, 8, -1, 0, 90, "CW", 0, list.data(), 656), 0);
  EXPECT_EQ(shape_arc_points(t, 7, 8, 5, 0, 90, "CW", 0, nullptr, 656), 0);
  // MATH mode: CW still runs clockwise on the screen, from screen right to screen bottom.
  t->draw.coordMode = kCoordMath;
  n = shape_arc_points(t, 20, 20, 10, 0, 90, "CW", 0, list.data(), 1296);
  int32_t px = 0, py = 0;
  // MATH mode maps y differently, so the centre's pixel is asked for instead of assumed to be (20,
  // 20).
  draw_user_to_pixel(&t->draw, 20, 20, &px, &py);
  ASSERT_GE(n, 2);
  EXPECT_EQ(list[0].x, px + 10);
  EXPECT_EQ(list[0].y, py);
  EXPECT_EQ(list[n - 1].x, px);
  // The span is -270, so the arc goes from the right through the bottom and the left and ends at
  // the top, 10 pixels above the centre.
  EXPECT_EQ(list[n - 1].y, py - 10);  // user angle -270 = +90 on screen, y upward
  for (int32_t i = 1; i < n; ++i) EXPECT_GE(list[i].y, py - 10);
}

// The products have to be formed in 64 bits: for INT32_MAX, 16 * r + 32 is 2^35 + 16, which would
// wrap to a capacity of 16 in 32 bits.
TEST_F(ShapePoints, CapacitiesCountInSixtyFourBits) {
  const std::string kOverflow = orvtest::exact(kDrawMsgCurveOutOfMemory);
  // Negative sizes count as 0 and leave the fixed part: 32 entries for a circle of radius -5.
  EXPECT_EQ(shape_circle_capacity(-5), 32);
  EXPECT_EQ(shape_ellipse_capacity(-3, 7), 16 * 7 + 64);
  // The last term is four corner arcs of 8 segments, 9 points each. The whole comes to 44 + 8 + 36
  // = 88 entries.
  EXPECT_EQ(shape_roundrect_capacity(11, 11, 2, 2), 2 * 22 + 8 + 4 * 9);
  // Beyond what a list can hold: the point list's refusal, never a wrapped small count nor
  // an allocation of a saturated size.
  EXPECT_EXIT(shape_circle_capacity(INT32_MAX), ::testing::ExitedWithCode(1), kOverflow);
  // A radius well below INT32_MAX is refused too: 16 * 200000000 + 32 is 3200000032, more than an
  // int32_t count can hold.
  EXPECT_EXIT(shape_circle_capacity(200000000), ::testing::ExitedWithCode(1), kOverflow);
  EXPECT_EXIT(shape_ellipse_capacity(INT32_MAX, 3), ::testing::ExitedWithCode(1), kOverflow);
  // Arcs reach the limit at smaller radii, with 128 entries per pixel of radius: 128 * 20000000 +
  // 16 is 2560000016.
  EXPECT_EXIT(shape_arc_capacity(20000000), ::testing::ExitedWithCode(1), kOverflow);
  EXPECT_EXIT(shape_roundrect_capacity(INT32_MAX, INT32_MAX, 5, 5), ::testing::ExitedWithCode(1), kOverflow);
}
