// BOUNDINGBOX of large rings from the samples that can widen the box: to the bit the box of
// the whole point list (circles, ellipses, arcs and pies, outlines and fills, pens thin and
// wide with every cap and join, transforms that keep the axes apart and that mix them, MATH
// mode), on a table and on random cases, and hostile radii that end at once.
#include "runtime/shapes/ring_extents.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/shapes/boundingbox.h"
#include "runtime/shapes/shape_points.h"
#include "runtime/shapes/shapes_messages.h"
#include "shapes/shape_canvas.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using shapetest::black_canvas;
using RingExtents = orvtest::RuntimeTest;

constexpr double kPi = 3.141592653589793;
// The flag is compared along with the six measurements, so two results that agree in size but
// differ in their flag still fail.
constexpr const char* kKeys[7] = {"flag", "xMin", "yMin", "xMax", "yMax", "width", "height"};

// The result hashes a and b hold the same seven numbers, bit for bit.
void expect_same_box(const char* a, const char* b) {
  for (const char* key : kKeys) {
    // Comparing the bits is stricter than comparing doubles: 0.0 and -0.0 count as different,
    // while two NaNs with the same bits count as equal. EXPECT rather than ASSERT lets one failure
    // report each key that differs.
    const double x = hash_get_number(a, key), y = hash_get_number(b, key);
    EXPECT_EQ(std::bit_cast<uint64_t>(x), std::bit_cast<uint64_t>(y)) << key << ": " << x << " vs " << y;
  }
}

// The random test casts a number from 0 to 5 to this type, so the values must stay contiguous from
// 0, and a new shape needs that range widened as well.
enum class Shape { kCircle, kCircleFilled, kEllipse, kEllipseFilled, kArc, kPie };

// One shape in user coordinates, with the meaning of v depending on the shape. A circle or arc
// leaves v[3] unused.
struct ShapeCase {
  Shape shape;
  int32_t v[4];  // circle and arc: cx, cy, r; ellipse: x, y, w, h
  // Angles in degrees, read for arcs and pies alone, as is dir. Other shapes may leave them zero,
  // and dir empty or null.
  double start, end;
  const char* dir;
};

// The box of the shape through BOUNDINGBOX into "r".
void boundingbox_of(const char* target, const ShapeCase& c) {
  const int32_t* v = c.v;
  switch (c.shape) {
    case Shape::kCircle:
      boundingbox_circle("r", target, v[0], v[1], v[2]);
      break;
    case Shape::kCircleFilled:
      boundingbox_circle_filled("r", target, v[0], v[1], v[2]);
      break;
    case Shape::kEllipse:
      boundingbox_ellipse("r", target, v[0], v[1], v[2], v[3]);
      break;
    case Shape::kEllipseFilled:
      boundingbox_ellipse_filled("r", target, v[0], v[1], v[2], v[3]);
      break;
    // An arc and a pie differ just in the last argument, which asks for the two radii to the
    // centre.
    case Shape::kArc:
    case Shape::kPie:
      boundingbox_arc("r", target, v[0], v[1], v[2], c.start, c.end, c.dir, c.shape == Shape::kPie);
      break;
  }
}

// The box of the shape through BOUNDINGBOX into "r", and through the whole point list of its
// generator, measured as before, into "p".
void measure_both(const char* target, const ShapeCase& c) {
  boundingbox_of(target, c);
  const int32_t* v = c.v;
  // The generators below work in the target's own transform and mode, so the target must have its
  // look and pen before this function is called.
  const ArrayDesc* t = draw_select_target(target);
  int32_t capacity = 0;
  switch (c.shape) {
    case Shape::kCircle:
    case Shape::kCircleFilled:
      capacity = shape_circle_capacity(v[2]);
      break;
    case Shape::kEllipse:
    case Shape::kEllipseFilled:
      capacity = shape_ellipse_capacity(v[2], v[3]);
      break;
    default:
      capacity = shape_arc_capacity(v[2]);
      break;
  }
  // The capacity has to come from the function matching the shape. The ellipse generator is given
  // no capacity to check against, so too small a list would be overrun. The list is not released
  // here but handed on to bbox_measure_points_owned.
  IntPoint* list = shape_point_list_new(capacity);
  int32_t count = 0;
  // Stays 1 for outlines, arcs and pies, whose pen widens the box. The filled cases set it to 0
  // and then fall through, because a fill uses the same points as its outline.
  int32_t stroke = 1;
  switch (c.shape) {
    case Shape::kCircleFilled:
      stroke = 0;
      [[fallthrough]];
    case Shape::kCircle:
      count = shape_circle_points(t, v[0], v[1], v[2], list, capacity);
      break;
    case Shape::kEllipseFilled:
      stroke = 0;
      [[fallthrough]];
    case Shape::kEllipse:
      shape_ellipse_points(t, v[0], v[1], v[2], v[3], list, &count);
      break;
    default:
      count = shape_arc_points(t, v[0], v[1], v[2], c.start, c.end, c.dir, c.shape == Shape::kPie,
                               list, capacity);
      break;
  }
  // This result, "p", is the reference: it looks at each point of the list, while the ring route
  // below works from a description of the samples.
  bbox_measure_points_owned("p", t, list, count, stroke, 0);
  // The ring's own route, called directly: it must hold for these rings, not fall back.
  ShapeRing ring{};
  IntPoint centre{};
  // For an ellipse v[0], v[1] is a corner of its box and not a centre. That does no harm, since
  // the pixel is passed on for pies alone.
  draw_user_to_pixel(&t->draw, v[0], v[1], &centre.x, &centre.y);
  switch (c.shape) {
    case Shape::kCircle:
    case Shape::kCircleFilled:
      ring = shape_circle_ring_samples(t, v[0], v[1], v[2]);
      break;
    case Shape::kEllipse:
    case Shape::kEllipseFilled:
      ring = shape_ellipse_ring_samples(t, v[0], v[1], v[2], v[3]);
      break;
    default:
      // The sampler takes a start and a signed span instead of two angles, so the end and the
      // direction are first folded into a span, which also depends on the target's mode.
      ring = shape_arc_ring_samples(t, v[0], v[1], v[2], c.start, shape_arc_span(t, c.start, c.end, c.dir));
      break;
  }
  const bool arc = c.shape == Shape::kArc || c.shape == Shape::kPie;
  BBox box{};
  box.pixelGrid = 1;
  // A ring below the threshold would prove nothing about the route, so it fails the test. ASSERT
  // leaves this function only: the caller carries on, with "d" not written for this shape.
  ASSERT_GE(ring.n, kShapeRingNearMin);
  // Circles and ellipses are measured as closed. An arc stays open with a null centre, and a pie
  // gets the centre's pixel, which adds the corner where its two radii meet.
  ASSERT_TRUE(bbox_ring_extents(t, &box, ring, !arc, c.shape == Shape::kPie ? &centre : nullptr, stroke));
  bbox_write_result("d", &box);
  expect_same_box("d", "p");
}

// A named change to a canvas. The name ends up in the failure trace, and apply receives the
// target's name and expects a newly made canvas, as its settings add to what is there.
struct Look {
  const char* what;
  std::function<void(const char*)> apply;
};

// Transforms that keep the axes apart (each output follows one input) and that mix them.
const std::vector<Look>& looks() {
  static const std::vector<Look> all = {
      {"plain", [](const char*) {}},
      {"scaled", [](const char* t) { cmd_draw_scale(t, 2, 0.5); }},
      {"scaled small", [](const char* t) { cmd_draw_scale(t, 0.013, 0.02); }},
      {"mirrored", [](const char* t) { cmd_draw_scale(t, -1.5, 3); }},
      {"origin and translate", [](const char* t) {
         cmd_draw_origin(t, 50, 40);
         cmd_draw_translate(t, 7, -3);
       }},
      {"math mode", [](const char* t) {
         cmd_draw_mode(t, "MATH");
         cmd_draw_origin(t, 30, 60);
       }},
      {"rotated 30", [](const char* t) { cmd_draw_rotate(t, 30); }},
      {"rotated 90", [](const char* t) { cmd_draw_rotate(t, 90); }},
      {"sheared", [](const char* t) { cmd_draw_shear(t, 15, -10); }},
      {"everything in MATH mode", [](const char* t) {
         cmd_draw_mode(t, "MATH");
         // Rotation and uneven scaling do not commute, so the order of these calls is part of the
         // case.
         cmd_draw_rotate(t, 33);
         cmd_draw_scale(t, 1.7, 0.6);
         cmd_draw_shear(t, 5, 0);
         cmd_draw_translate(t, -11, 4);
       }},
  };
  return all;
}

// Kept apart from Look so that the table test can cross each pen with each transform.
struct Pen {
  const char* what;
  std::function<void(const char*)> apply;
};

const std::vector<Pen>& pens() {
  static const std::vector<Pen> all = {
      {"one pixel", [](const char*) {}},
      {"5, miter", [](const char* t) { cmd_draw_width(t, 5); }},
      {"6, round joins and caps", [](const char* t) {
         cmd_draw_width(t, 6);
         cmd_draw_join(t, "ROUND");
         cmd_draw_cap(t, "ROUND");
       }},
      {"7, square caps, bevel joins", [](const char* t) {
         cmd_draw_width(t, 7);
         cmd_draw_join(t, "BEVEL");
         cmd_draw_cap(t, "SQUARE");
       }},
      {"4, square caps, miter limit 1.1", [](const char* t) {
         cmd_draw_width(t, 4);
         cmd_draw_cap(t, "SQUARE");
         cmd_draw_miterlimit(t, 1.1);
       }},
  };
  return all;
}

TEST_F(RingExtents, BoxesAreTheWholeListsToTheBit) {
  // Every ring takes at least 4096 samples (the route's threshold), some far more, in
  // either direction of turning (MATH mode turns the other way).
  const ShapeCase shapes[] = {
      {Shape::kCircle, {20, 20, 256, 0}, 0, 0, ""},
      {Shape::kCircle, {-70001, 90003, 700, 0}, 0, 0, ""},
      {Shape::kCircleFilled, {7, -5, 400, 0}, 0, 0, ""},
      {Shape::kEllipse, {5, 5, 701, 300}, 0, 0, ""},
      {Shape::kEllipse, {-3000, 100, 300, 701}, 0, 0, ""},
      {Shape::kEllipse, {0, 0, 1, 900}, 0, 0, ""},
      {Shape::kEllipseFilled, {40, -40, 733, 377}, 0, 0, ""},
      {Shape::kArc, {20, 20, 200, 0}, 10, 200, "CW"},
      {Shape::kArc, {-500, 900, 500, 0}, -720.25, 100, ""},
      {Shape::kArc, {3, 4, 300, 0}, 1e7, 1e7 + 200, "CCW"},
      {Shape::kPie, {20, 20, 300, 0}, 45, 200, "CW"},
      {Shape::kPie, {100, -100, 400, 0}, 200, 100, "CW"},
  };

  // Ten looks, five pens and twelve shapes give 600 comparisons.
  for (const Look& look : looks()) {
    for (const Pen& pen : pens()) {
      black_canvas("T", 60, 40);
      look.apply("T");
      pen.apply("T");
      for (size_t i = 0; i < std::size(shapes); ++i) {
        // Shapes have no name of their own, so the trace gives their index in the table above.
        SCOPED_TRACE(std::string(look.what) + ", pen " + pen.what + ", shape " + std::to_string(i));
        measure_both("T", shapes[i]);
        // measure_both has already matched the direct route "d" with "p". This adds the public
        // BOUNDINGBOX result "r", so all three must agree.
        expect_same_box("r", "p");
      }
    }
  }
}

TEST_F(RingExtents, RandomRingsAreTheWholeListsToTheBit) {
  // The fixed seed makes a failing round repeatable. The rounds share one generator, so adding or
  // removing a draw changes all the cases after it.
  std::mt19937 rng(20261215);
  // Both ends are included: pick(0, 3) == 0 holds about one time in four.
  auto pick = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
  auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
  const char* joins[] = {"MITER", "ROUND", "BEVEL"};
  const char* caps[] = {"BUTT", "ROUND", "SQUARE"};
  const char* dirs[] = {"CW", "CCW"};
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    black_canvas("T", 50, 50);
    if (pick(0, 3) == 0) cmd_draw_mode("T", "MATH");
    if (pick(0, 1)) cmd_draw_scale("T", real(-3, 3), real(-3, 3));
    // Half of the rotations are whole quarter turns, from -360 to 360 degrees, which keep the axes
    // apart. Arbitrary angles would practically never hit that case.
    if (pick(0, 2) == 0) cmd_draw_rotate("T", pick(0, 1) ? real(-360, 360) : 90.0 * pick(-4, 4));
    if (pick(0, 3) == 0) cmd_draw_shear("T", real(-40, 40), real(-40, 40));
    if (pick(0, 2) == 0) cmd_draw_origin("T", pick(-500, 500), pick(-500, 500));
    if (pick(0, 2) == 0) cmd_draw_translate("T", pick(-500, 500), pick(-500, 500));
    cmd_draw_width("T", pick(0, 2) == 0 ? 1 : pick(2, 12));
    cmd_draw_join("T", joins[pick(0, 2)]);
    cmd_draw_cap("T", caps[pick(0, 2)]);
    if (pick(0, 2) == 0) cmd_draw_miterlimit("T", real(1, 20));
    ShapeCase c{};
    c.shape = static_cast<Shape>(pick(0, 5));
    const int32_t cx = pick(-100000, 100000), cy = pick(-100000, 100000);
    if (c.shape == Shape::kEllipse || c.shape == Shape::kEllipseFilled) {
      c.v[0] = cx;
      c.v[1] = cy;
      // The width may be as small as 1, so the height alone has to bring the ring up to the sample
      // threshold that measure_both asserts.
      c.v[2] = pick(1, 1500);
      c.v[3] = pick(660, 1500);
    } else {
      c.v[0] = cx;
      c.v[1] = cy;
      // The lower limits on radius and sweep belong together. With samples growing as radius times
      // degrees over 8, the smallest arc has 256 * 130 / 8 = 4160, just past 4096. Lowering either
      // limit can trip the assertion in measure_both.
      c.v[2] = pick(256, 1500);
      c.start = real(-1000, 1000);
      c.end = c.start + real(130, 359);
      // The direction that sweeps the long way round.
      c.dir = dirs[0];
      // With an end 300 degrees past the start, one direction sweeps 300 and the other 60, so a CW
      // span of 60 is swapped for CCW. With 200 degrees the choices are 200 and 160, both long
      // enough, and CW stays. The mode must already be set, as it decides which way CW turns.
      if (std::fabs(shape_arc_span(draw_select_target("T"), c.start, c.end, c.dir)) < 130) c.dir = dirs[1];
    }
    measure_both("T", c);
    expect_same_box("r", "p");
  }
}

TEST_F(RingExtents, HostileRadiiEndAtOnce) {
  constexpr int32_t k30 = 1 << 30;
  constexpr int32_t kBig = INT32_MAX;
  // The expected edges are worked out by geometry instead of being measured from a point list,
  // which for radii such as 2^30 could not be held.
  struct Case {
    const char* what;
    ShapeCase shape;
    int32_t width;
    // These act on the target, yet the wanted box stays in user units: the circle scaled by 0.001
    // still expects edges at 2^30, and a turned circle or pie expects the same box as an unturned
    // one.
    double rotate, scale;
    // With y growing downwards, the arc from 10 to 200 degrees passes 90 and 180, so yMax is r and
    // xMin is -r. Its ends give the rest: xMax is cos 10 * r and yMin is -sin 20 * r. The pie from
    // 100 round to 80 misses the bottom, so its yMax is sin 80 * r. An ellipse of width w spans 0
    // to w - 1.
    double want[4];  // xMin, yMin, xMax, yMax, each within a pen of the box
  } cases[] = {
      {"outline of radius 2^30", {Shape::kCircle, {0, 0, k30, 0}, 0, 0, ""}, 1, 0, 1, {-k30, -k30, k30, k30}},
      {"filled, radius 2^30", {Shape::kCircleFilled, {5, 5, k30, 0}, 0, 0, ""}, 1, 0, 1, {5.0 - k30, 5.0 - k30, 5.0 + k30, 5.0 + k30}},
      {"scaled down, radius 2^30", {Shape::kCircle, {0, 0, k30, 0}, 0, 0, ""}, 1, 0, 0.001, {-k30, -k30, k30, k30}},
      {"largest ellipse", {Shape::kEllipse, {0, 0, kBig, 21, }, 0, 0, ""}, 1, 0, 1, {0, 0, kBig - 1.0, 20}},
      {"largest ellipse filled", {Shape::kEllipseFilled, {0, 0, kBig, kBig, }, 0, 0, ""}, 1, 0, 1, {0, 0, kBig - 1.0, kBig - 1.0}},
      {"arc of radius 2^30", {Shape::kArc, {0, 0, k30, 0}, 10, 200, "CW"}, 1, 0, 1, {-k30, -std::sin(kPi / 9) * k30, std::cos(kPi / 18) * k30, k30}},
      {"pie of radius 2^30", {Shape::kPie, {0, 0, k30, 0}, 100, 80, "CW"}, 1, 0, 1, {-k30, -k30, k30, std::sin(kPi * 4 / 9) * k30}},
      {"turned outline, radius 2^26", {Shape::kCircle, {0, 0, 1 << 26, 0}, 0, 0, ""}, 1, 30, 1, {-(1 << 26), -(1 << 26), 1 << 26, 1 << 26}},
      {"wide outline, radius 1e7", {Shape::kCircle, {0, 0, 10000000, 0}, 0, 0, ""}, 9, 0, 1, {-1e7 - 4, -1e7 - 4, 1e7 + 4, 1e7 + 4}},
      {"wide turned pie, radius 1e7", {Shape::kPie, {0, 0, 10000000, 0}, 100, 80, "CW"}, 3, 30, 1, {-1e7, -1e7, 1e7, std::sin(kPi * 4 / 9) * 1e7}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    black_canvas("T", 100, 100);
    cmd_draw_width("T", c.width);
    if (c.rotate != 0) cmd_draw_rotate("T", c.rotate);
    if (c.scale != 1) cmd_draw_scale("T", c.scale, c.scale);
    // Calls BOUNDINGBOX alone. measure_both would also build the whole list, which is what these
    // radii rule out.
    boundingbox_of("T", c.shape);
    EXPECT_EQ(hash_get_number("r", "flag"), -1);
    // Within the pen's miters (10 half pens) and the rounding, in pixels turned into user units.
    const double slack = (5 * c.width + 1) / c.scale;
    // The slack is 6000 units for a pen of 1 at scale 0.001 and 46 for a pen of 9 at scale 1, both
    // tiny beside the radii tested.
    EXPECT_NEAR(hash_get_number("r", "xMin"), c.want[0], slack);
    EXPECT_NEAR(hash_get_number("r", "yMin"), c.want[1], slack);
    EXPECT_NEAR(hash_get_number("r", "xMax"), c.want[2], slack);
    EXPECT_NEAR(hash_get_number("r", "yMax"), c.want[3], slack);
  }
  // A dashed stroke walks its whole list, and keeps that list's refusal; so does a wide pen,
  // whose pieces reach past the samples.
  black_canvas("T", 100, 100);
  const double dash[2] = {4, 2};
  cmd_draw_dash("T", 2, dash);
  // EXPECT_EXIT runs the call in a child process, so the exit does not end this test and the
  // canvas here keeps its settings for the next checks.
  EXPECT_EXIT(boundingbox_circle("r", "T", 0, 0, 1000000000), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveOutOfMemory));
  // The canvas is reused, so the dash has to go first. Otherwise the refusals below could come
  // from the dash and not from the wide pen.
  cmd_draw_dash_off("T");
  cmd_draw_width("T", 3);
  EXPECT_EXIT(boundingbox_circle("r", "T", 0, 0, k30), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveOutOfMemory));
  // The same ellipse is measured without trouble in the table above with a pen of 1. The pen of 3
  // is what makes the difference here.
  EXPECT_EXIT(boundingbox_ellipse("r", "T", 0, 0, kBig, 21), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveOutOfMemory));
  EXPECT_EXIT(boundingbox_arc("r", "T", 0, 0, k30, 0, 90, "CW", 1), ::testing::ExitedWithCode(1),
              orvtest::exact(kDrawMsgCurveOutOfMemory));
}

}  // namespace
