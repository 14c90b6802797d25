// Stroke extents without rasterising: every piece of a stroke adds the few outline points
// that bound it, mapped back to user space. All geometry is in pixel space with the pen
// settings of the target's drawing state.
#include "runtime/shapes/stroke_extents.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Shear determinants and scales at or below this are not undone.
constexpr double kInverseEpsilon = 1e-12;

// The pen as the measurer reads it from the target at each measurement.
struct Pen {
  double w;   // max(1, penWidth)
  double hw;  // (w - 1) / 2: the stroke covers pixel centres within hw of its centre line
  int32_t cap, dash_cap, join;
  double miter_limit;
};

Pen pen_of(const ArrayDesc* t) {
  Pen p{1, 0, kCapButt, kCapButt, kJoinMiter, kDefaultMiterLimit};
  if (!t) return p;
  const DrawState& s = t->draw;
  p.w = s.penWidth > 1 ? s.penWidth : 1;
  p.hw = (p.w - 1) / 2;
  p.cap = s.penCap;
  p.dash_cap = s.dashCap;
  p.join = s.penJoin;
  p.miter_limit = s.penMiterLimit >= 1 ? s.penMiterLimit : kDefaultMiterLimit;
  return p;
}

bool dash_active(const ArrayDesc* t) { return t && draw_is_dash_active(&t->draw); }

// The pixel painted for an edge at pixel-space (x, y): pixel centres lie half a pixel past
// the index, so the edge covers the centre of pixel ceil(x - 0.5), which lies up to half a
// pixel below x. Only that lower side is added: towards larger indices no painted pixel
// passes the edge, so each coordinate is kept at most (cap_x, cap_y).
void add_grid_pixel(const ArrayDesc* t, BBox* box, double x, double y, double cap_x,
                    double cap_y) {
  const double gx = std::min(std::ceil(x - 0.5), cap_x);
  const double gy = std::min(std::ceil(y - 0.5), cap_y);
  double ux = 0, uy = 0;
  bbox_pixel_to_user(t, gx, gy, &ux, &uy);
  bbox_extend(box, ux, uy);
}

// A point of a wide pen's outline: polygons and discs paint the pixels whose centres they
// cover, so with the box's pixelGrid set the pixel of the grid below the point counts too.
void add_pen_point(const ArrayDesc* t, BBox* box, double x, double y) {
  bbox_add_pixel_point(t, box, x, y);
  if (box && box->pixelGrid) add_grid_pixel(t, box, x, y, x, y);
}

void add_cap(const ArrayDesc* t, BBox* box, const Pen& pen, int32_t cap, double ex, double ey,
             double nx, double ny) {
  if (pen.w <= 1 || cap == kCapButt) return;
  if (cap == kCapRound) {
    bbox_add_circle(t, box, ex, ey, pen.hw);
    return;
  }
  if (cap != kCapSquare) return;
  const double dx = nx - ex, dy = ny - ey;
  const double length = std::hypot(dx, dy);
  if (length <= kBboxEpsilon) {
    bbox_add_circle(t, box, ex, ey, pen.hw);
    return;
  }
  const double ux = dx / length, uy = dy / length;
  const double h = pen.hw;
  const double nrx = -uy * h, nry = ux * h;  // the normal, scaled
  const double vx = -ux * h, vy = -uy * h;   // outwards, away from the neighbour
  add_pen_point(t, box, ex + nrx, ey + nry);
  add_pen_point(t, box, ex - nrx, ey - nry);
  add_pen_point(t, box, ex - nrx + vx, ey - nry + vy);
  add_pen_point(t, box, ex + nrx + vx, ey + nry + vy);
}

// The run of the stroked path: a growable list whose growth failure is BOUNDINGBOX's.
struct Run {
  IntPoint* points = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  ~Run() { mem_free(points); }
  void push(int32_t x, int32_t y) {
    if (count >= capacity) {
      const int64_t grown = capacity <= 0 ? 16 : 2 * static_cast<int64_t>(capacity);
      if (grown > INT32_MAX) rt_raise_error(kBoundingBoxMsgOutOfMemory);
      auto* bigger = static_cast<IntPoint*>(mem_realloc(points, static_cast<size_t>(grown) * sizeof(IntPoint)));
      if (!bigger) rt_raise_error(kBoundingBoxMsgOutOfMemory);
      points = bigger;
      capacity = static_cast<int32_t>(grown);
    }
    points[count++] = {x, y};
  }
};

}  // namespace

void bbox_reset(BBox* box) {
  if (!box) return;
  *box = BBox{0, 0, 0, 0, 0, box->pixelGrid};
}

void bbox_extend(BBox* box, double x, double y) {
  if (!box) return;
  if (!box->hasPoint) {
    *box = BBox{1, x, y, x, y, box->pixelGrid};
    return;
  }
  if (x < box->xMin) box->xMin = x;
  if (y < box->yMin) box->yMin = y;
  if (x > box->xMax) box->xMax = x;
  if (y > box->yMax) box->yMax = y;
}

void bbox_pixel_to_user(const ArrayDesc* target, double x, double y, double* ux, double* uy) {
  if (target) {
    const DrawState& s = target->draw;
    const bool math = draw_is_math_mode(&s);
    x -= s.originX;
    y -= s.originY;
    x -= s.translateX;
    y += math ? static_cast<double>(s.translateY) : -static_cast<double>(s.translateY);
    const double theta = kPi * (math ? s.rotate : -s.rotate) / 180.0;
    const double c = std::cos(-theta), sn = std::sin(-theta);
    const double xr = x * c - y * sn;
    const double yr = x * sn + y * c;
    x = xr;
    y = yr;
    const double kx = std::tan(kPi * s.shearX / 180.0);
    const double ky = std::tan(kPi * s.shearY / 180.0);
    const double det = 1 - kx * ky;
    if (std::fabs(det) > kInverseEpsilon) {
      const double xs = (x - kx * y) / det;
      const double ys = (y - ky * x) / det;
      x = xs;
      y = ys;
    }
    x = std::fabs(s.scaleX) > kInverseEpsilon ? x / s.scaleX : 0;
    y = std::fabs(s.scaleY) > kInverseEpsilon ? y / s.scaleY : 0;
    if (math) y = -y;
  }
  if (ux) *ux = x;
  if (uy) *uy = y;
}

bool bbox_pixel_box_to_user(const ArrayDesc* target, double x0, double y0, double x1, double y1,
                            double* out) {
  const DrawState* s = target ? &target->draw : nullptr;
  double slack = 0;
  if (s && (s->rotate != 0 || s->shearX != 0 || s->shearY != 0)) {
    // The exact affine map takes its extremes at the corners; every computed image lies
    // within a few units in the last place of the largest term on its way, bounded here,
    // taken twice (the corner's image and the inner point's).
    const double tx = std::max(std::fabs(x0), std::fabs(x1)) +
                      std::fabs(static_cast<double>(s->originX)) +
                      std::fabs(static_cast<double>(s->translateX));
    const double ty = std::max(std::fabs(y0), std::fabs(y1)) +
                      std::fabs(static_cast<double>(s->originY)) +
                      std::fabs(static_cast<double>(s->translateY));
    const double turned = tx + ty;
    const double kx = std::tan(kPi * s->shearX / 180.0);
    const double ky = std::tan(kPi * s->shearY / 180.0);
    const double det = std::fabs(1 - kx * ky);
    const bool sheared = det > kInverseEpsilon;
    const double sx = sheared ? turned * (1 + std::fabs(kx)) / det : turned;
    const double sy = sheared ? turned * (1 + std::fabs(ky)) / det : turned;
    const double ux = std::fabs(s->scaleX) > kInverseEpsilon ? sx / std::fabs(s->scaleX) : 0;
    const double uy = std::fabs(s->scaleY) > kInverseEpsilon ? sy / std::fabs(s->scaleY) : 0;
    slack = 2 * kBboxAffineSlack * (ux + uy);
  }
  return bbox_corner_images(x0, y0, x1, y1, slack,
                            [&](double x, double y, double* ux, double* uy) {
                              bbox_pixel_to_user(target, x, y, ux, uy);
                            },
                            out);
}

void bbox_add_pixel_point(const ArrayDesc* target, BBox* box, double x, double y) {
  double ux = 0, uy = 0;
  bbox_pixel_to_user(target, x, y, &ux, &uy);
  bbox_extend(box, ux, uy);
}

void bbox_add_int_points(const ArrayDesc* target, BBox* box, const IntPoint* list, int32_t count) {
  if (!list || count <= 0) return;
  for (int32_t i = 0; i < count; ++i) bbox_add_pixel_point(target, box, list[i].x, list[i].y);
}

void bbox_add_points(const ArrayDesc* target, BBox* box, const double* xy, int32_t count) {
  if (!xy || count <= 0) return;
  for (int32_t i = 0; i < count; ++i) bbox_add_pixel_point(target, box, xy[2 * i], xy[2 * i + 1]);
}

void bbox_add_filled_corners(const ArrayDesc* target, BBox* box, const double* xy,
                             int32_t count) {
  bbox_add_points(target, box, xy, count);
  if (!xy || count <= 0 || !box || !box->pixelGrid) return;
  const auto on_centre = [](double v) { return v - 0.5 == std::floor(v - 0.5); };
  for (int32_t i = 0; i < count; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    bool level_x = on_centre(x) && on_centre(y), level_y = level_x;
    for (int32_t j = 0; j < count; ++j) {
      if (j == i) continue;
      if (xy[2 * j] == x && xy[2 * j + 1] != y) level_x = true;
      if (xy[2 * j + 1] == y && xy[2 * j] != x) level_y = true;
    }
    // A centre level with a lone corner is the corner itself, off the pixel centres.
    const double gx = on_centre(x) && !level_x ? x : std::min(std::ceil(x - 0.5), x);
    const double gy = on_centre(y) && !level_y ? y : std::min(std::ceil(y - 0.5), y);
    double ux = 0, uy = 0;
    bbox_pixel_to_user(target, gx, gy, &ux, &uy);
    bbox_extend(box, ux, uy);
  }
}

void bbox_add_circle(const ArrayDesc* target, BBox* box, double cx, double cy, double r) {
  if (r <= kBboxRadiusEpsilon) {
    add_pen_point(target, box, cx, cy);
    return;
  }
  for (int32_t i = 0; i < kBboxCirclePoints; ++i) {
    const double a = 2 * kPi * i / kBboxCirclePoints;
    const double x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    add_pen_point(target, box, x, y);
    // The painted disc takes its pixel centres with a margin: on the lower side its pixels
    // reach past the circle's, never past the circle's own point on the upper side.
    if (box && box->pixelGrid) {
      const double m = r + kStrokeDiscMargin;
      add_grid_pixel(target, box, cx + m * std::cos(a), cy + m * std::sin(a), x, y);
    }
  }
}

void bbox_add_segment(const ArrayDesc* target, BBox* box, double x0, double y0, double x1,
                      double y1, double start_extension, double end_extension) {
  const Pen pen = pen_of(target);
  if (pen.w <= 1) {
    bbox_add_pixel_point(target, box, x0, y0);
    bbox_add_pixel_point(target, box, x1, y1);
    return;
  }
  const double dx = x1 - x0, dy = y1 - y0;
  const double length = std::hypot(dx, dy);
  if (length <= kBboxEpsilon) {
    bbox_add_circle(target, box, x0, y0, pen.hw);
    return;
  }
  const double ux = dx / length, uy = dy / length;
  const double nx = -uy * pen.hw, ny = ux * pen.hw;
  const double sx = x0 - ux * start_extension, sy = y0 - uy * start_extension;
  const double ex = x1 + ux * end_extension, ey = y1 + uy * end_extension;
  add_pen_point(target, box, sx + nx, sy + ny);
  add_pen_point(target, box, ex + nx, ey + ny);
  add_pen_point(target, box, ex - nx, ey - ny);
  add_pen_point(target, box, sx - nx, sy - ny);
}

void bbox_add_join(const ArrayDesc* target, BBox* box, double px, double py, double vx,
                   double vy, double nx, double ny) {
  const Pen pen = pen_of(target);
  if (pen.w <= 1) return;
  const double l1 = std::hypot(vx - px, vy - py);
  const double l2 = std::hypot(nx - vx, ny - vy);
  if (l1 <= kBboxEpsilon || l2 <= kBboxEpsilon) return;
  const double u1x = (vx - px) / l1, u1y = (vy - py) / l1;
  const double u2x = (nx - vx) / l2, u2y = (ny - vy) / l2;
  const double cross = u1x * u2y - u1y * u2x;
  if (std::fabs(cross) <= kBboxEpsilon) {
    if (pen.join == kJoinRound) bbox_add_circle(target, box, vx, vy, pen.hw);
    return;
  }
  if (pen.join == kJoinRound) {
    bbox_add_circle(target, box, vx, vy, pen.hw);
    return;
  }
  // The outer side of the turn carries the wedge.
  const double o = cross > 0 ? -1.0 : 1.0;
  const double ax = vx + o * pen.hw * -u1y, ay = vy + o * pen.hw * u1x;
  const double bx = vx + o * pen.hw * -u2y, by = vy + o * pen.hw * u2x;
  add_pen_point(target, box, vx, vy);
  add_pen_point(target, box, ax, ay);
  add_pen_point(target, box, bx, by);
  if (pen.join != kJoinMiter) return;
  double mx = 0, my = 0;
  if (!drawpath_line_intersection(ax, ay, u1x, u1y, bx, by, u2x, u2y, &mx, &my)) return;
  const double half = pen.hw > kBboxEpsilon ? pen.hw : 1;
  if (pen.miter_limit >= std::hypot(mx - vx, my - vy) / half) add_pen_point(target, box, mx, my);
}

void bbox_add_cap(const ArrayDesc* target, BBox* box, double ex, double ey, double nx,
                  double ny, int32_t is_start) {
  (void)is_start;  // the outward direction is away from the neighbour at either end
  const Pen pen = pen_of(target);
  add_cap(target, box, pen, pen.cap, ex, ey, nx, ny);
}

void bbox_add_solid_polyline(const ArrayDesc* target, BBox* box, const IntPoint* list,
                             int32_t count, int32_t closed, int32_t cap) {
  if (!list || count <= 0) return;
  const Pen pen = pen_of(target);
  if (count == 1) {
    if (pen.w > 1) {
      bbox_add_circle(target, box, list[0].x, list[0].y, pen.hw);
    } else {
      bbox_add_pixel_point(target, box, list[0].x, list[0].y);
    }
    return;
  }
  if (pen.w <= 1) {
    bbox_add_int_points(target, box, list, count);
    return;
  }
  const bool square_ends = !closed && cap == kCapSquare;
  for (int32_t i = 1; i < count; ++i) {
    const double start = square_ends && i == 1 ? pen.hw : 0;
    const double end = square_ends && i == count - 1 ? pen.hw : 0;
    bbox_add_segment(target, box, list[i - 1].x, list[i - 1].y, list[i].x, list[i].y, start, end);
  }
  if (closed) {
    bbox_add_segment(target, box, list[count - 1].x, list[count - 1].y, list[0].x, list[0].y, 0, 0);
  }
  for (int32_t i = 1; i + 1 < count; ++i) {
    bbox_add_join(target, box, list[i - 1].x, list[i - 1].y, list[i].x, list[i].y,
                  list[i + 1].x, list[i + 1].y);
  }
  if (closed && count >= 3) {
    bbox_add_join(target, box, list[count - 2].x, list[count - 2].y, list[count - 1].x,
                  list[count - 1].y, list[0].x, list[0].y);
    bbox_add_join(target, box, list[count - 1].x, list[count - 1].y, list[0].x, list[0].y,
                  list[1].x, list[1].y);
  } else {
    add_cap(target, box, pen, cap, list[0].x, list[0].y, list[1].x, list[1].y);
    add_cap(target, box, pen, cap, list[count - 1].x, list[count - 1].y, list[count - 2].x,
            list[count - 2].y);
  }
}

void bbox_add_dash_piece(const ArrayDesc* target, BBox* box, double x0, double y0, double x1,
                         double y1) {
  bbox_add_segment(target, box, x0, y0, x1, y1, 0, 0);
  const Pen pen = pen_of(target);
  if (pen.w <= 1 && box && box->pixelGrid) {
    // The one-pixel dash is drawn between its ends rounded half away from zero.
    bbox_add_pixel_point(target, box, num_round_int32(x0), num_round_int32(y0));
    bbox_add_pixel_point(target, box, num_round_int32(x1), num_round_int32(y1));
  }
  if (pen.w > 1 && pen.dash_cap == kCapRound) {
    bbox_add_circle(target, box, x0, y0, pen.hw);
    bbox_add_circle(target, box, x1, y1, pen.hw);
  }
}

void bbox_add_dashed_polyline(const ArrayDesc* target, BBox* box, const IntPoint* list,
                              int32_t count, int32_t closed) {
  if (!list || count < 2 || !dash_active(target)) return;
  const double* dash = target->draw.dashPattern;
  const int32_t lengths = target->draw.dashCount;
  // A pattern whose dashes are all too short to measure adds nothing. An endless length
  // (or a sum past the largest number) is walked piece by piece: it ends the walk by itself.
  const DashPeriod shape = draw_dash_period(&target->draw);
  const double period = shape.length;
  if (!shape.draws || !(period > 0)) return;

  int32_t j = 0;
  double remaining = dash[0];
  const int32_t segments = closed ? count : count - 1;
  for (int32_t i = 0; i < segments; ++i) {
    const IntPoint& a = list[i];
    const IntPoint& b = list[(i + 1) % count];
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const double length = std::hypot(dx, dy);
    if (length <= kBboxEpsilon) continue;
    if (shape.fine) {
      // Far below a pixel per period: the whole periods are passed at once (the stretch they
      // cover is measured as one piece), the rest is walked piece by piece.
      draw_dash_walk_fine(&target->draw, shape, length, &j, &remaining, [&](double from, double to) {
        const double f0 = from / length, f1 = std::min(to, length) / length;
        bbox_add_dash_piece(target, box, a.x + dx * f0, a.y + dy * f0, a.x + dx * f1,
                            a.y + dy * f1);
      });
      continue;
    }
    double position = 0;
    bool measured = false;
    while (position < length - kBboxEpsilon) {
      // The pieces of one segment lie on one line, so those between its first and its
      // last piece never widen the box: once one is measured, whole periods are skipped
      // (the phase is unchanged), leaving two periods to reach the last piece.
      if (measured && length - position > 3 * period) {
        const double skip = std::floor((length - position) / period) - 2;
        if (skip > 0) position += skip * period;
      }
      const double step = std::min(remaining, length - position);
      if (j % 2 == 0 && step > kBboxEpsilon) {
        const double f0 = position / length, f1 = (position + step) / length;
        bbox_add_dash_piece(target, box, a.x + dx * f0, a.y + dy * f0, a.x + dx * f1,
                            a.y + dy * f1);
        measured = true;
      }
      remaining -= step;
      if (remaining <= kBboxEpsilon) {
        j = (j + 1) % lengths;
        remaining = dash[j];
      }
      position += step;
    }
  }
}

void bbox_add_stroked_polyline(const ArrayDesc* target, BBox* box, const IntPoint* list,
                               int32_t count, int32_t closed) {
  if (dash_active(target)) {
    bbox_add_dashed_polyline(target, box, list, count, closed);
  } else {
    bbox_add_solid_polyline(target, box, list, count, closed, pen_of(target).cap);
  }
}

void bbox_of_path_stroked(const ArrayDesc* target, BBox* box) {
  if (!target || !box || !target->draw.pathSegments || target->draw.pathCount <= 0) return;
  const PathSegment* segments = target->draw.pathSegments;
  const int32_t n = target->draw.pathCount;
  Run run;
  int32_t closed = 0;
  bool has_current = false, has_start = false;
  int32_t cx = 0, cy = 0, sx = 0, sy = 0;
  auto flush = [&](int32_t as_closed) {
    if (run.count > 0) bbox_add_stroked_polyline(target, box, run.points, run.count, as_closed);
  };
  auto begin_at = [&](int32_t x, int32_t y) {
    run.count = 0;
    run.push(x, y);
    cx = sx = x;
    cy = sy = y;
    has_current = has_start = true;
  };
  for (int32_t i = 0; i < n; ++i) {
    const PathSegment& s = segments[i];
    switch (s.type) {
      case kPathMoveTo:
        flush(closed);
        closed = 0;
        begin_at(s.x, s.y);
        break;
      case kPathLineTo:
        if (!has_current) {
          begin_at(s.x, s.y);
        } else {
          run.push(s.x, s.y);
          cx = s.x;
          cy = s.y;
        }
        break;
      case kPathCurveTo: {
        if (!has_current) {
          begin_at(s.x, s.y);
          break;
        }
        const int32_t steps = drawpath_bezier_steps(cx, cy, s.x, s.y, s.x2, s.y2, s.x3, s.y3);
        for (int32_t k = 1; k <= steps; ++k) {
          double x = 0, y = 0;
          drawpath_bezier_point(static_cast<double>(k) / steps, cx, cy, s.x, s.y, s.x2, s.y2,
                                s.x3, s.y3, &x, &y);
          const int32_t rx = num_round_int32(x), ry = num_round_int32(y);
          if (run.count > 0 && run.points[run.count - 1].x == rx && run.points[run.count - 1].y == ry) continue;
          run.push(rx, ry);
        }
        cx = s.x3;
        cy = s.y3;
        break;
      }
      case kPathClosePath:
        closed = 1;
        flush(1);
        run.count = 0;
        if (has_start) {
          cx = sx;
          cy = sy;
        }
        break;
      default:
        break;
    }
  }
  flush(closed);
}
