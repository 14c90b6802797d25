// The golden spiral's subdivision, its arcs and its guide figure.
#include "runtime/shapes/golden_spiral.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/strokes.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/shapes_messages.h"
#include "runtime/shapes/text_layout.h"

namespace {

// Cuts a rectangle into successive squares, strings a quarter arc through each into one point
// list, and can record the line that separates each square from the rest. The generator works as
// if starting at the top left and mirrors points and records together at the end for the other
// corners. The guide painter later takes those records, temporarily changes the shared stroke
// paint and font state, and restores both. One function decides which squares get a label and how
// wide it is.
constexpr double kPi = 3.141592653589793;
constexpr size_t kNoteBytes = 256;
// A rectangle side at or below this ends the subdivision.
constexpr double kSmallestSide = 0.5;
// Labels: only squares from this side up, on lines at least this much longer than the text.
constexpr int32_t kLabelMinSide = 16;
constexpr int32_t kLabelMargin = 8;

// v rounded half away from zero; NULL and infinities give 0, the rest saturates to int32.
int32_t round_or_zero(double v) { return num_round_int32(v); }

// Spiral and figure lists: 128 points first, then doubling, consecutive equal points once.
struct Growable {
  // There is no destructor: the list must be handed on to a caller or released with mem_free.
  IntPoint* points = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
  void add_unique(int32_t x, int32_t y) { curve_add_point_unique_growable(&points, &count, &capacity, x, y); }
};

void arc_points(Growable* list, double cx, double cy, double r, double start_deg, double end_deg) {
  // Written as a negation so that a NaN radius is refused as well.
  if (!(r > 0)) return;
  double span = end_deg - start_deg;
  // The number of steps grows with angle in degrees times radius, with at least 8: 90 degrees at
  // radius 100 gives 1125. Steps that round to the same pixel are dropped by add_unique, and the
  // 1e9 limit keeps the cast in range.
  double k_real = std::ceil(std::fabs(span) * r / 8);
  int64_t k = k_real < 8 ? 8 : static_cast<int64_t>(std::fmin(k_real, 1e9));
  // Both ends are included, so an arc starts on the point where the previous one stopped and the
  // repeat is dropped.
  for (int64_t i = 0; i <= k; ++i) {
    double theta = kPi * (start_deg + span * static_cast<double>(i) / static_cast<double>(k)) / 180;
    list->add_unique(round_or_zero(std::cos(theta) * r + cx), round_or_zero(std::sin(theta) * r + cy));
  }
}

// The note of an unknown word (note: its text, naming the label).
void note_word(const char* note, const char* label) {
  char text[kNoteBytes];
  std::snprintf(text, sizeof text, note, label);
  log_note(text);
}

// +1 clockwise, -1 counter-clockwise.
int32_t parse_direction(const char* word, const char* label) {
  if (word == nullptr || word[0] == '\0') return 1;
  // The match is exact, so a mixed form such as "Cw" falls through to the note and the default.
  for (const char* w : {"CW", "cw", "時計回り"}) {
    if (std::strcmp(word, w) == 0) return 1;
  }
  for (const char* w : {"CCW", "ccw", "反時計回り"}) {
    if (std::strcmp(word, w) == 0) return -1;
  }
  note_word(kGoldenSpiralNoteDir, label);
  return 1;
}

// 0 TL, 1 TR, 2 BR, 3 BL.
int32_t parse_start_corner(const char* word, const char* label) {
  if (word == nullptr || word[0] == '\0') return 0;
  static constexpr const char* kWords[4][2] = {{"TL", "tl"}, {"TR", "tr"}, {"BR", "br"}, {"BL", "bl"}};
  for (int32_t i = 0; i < 4; ++i) {
    if (std::strcmp(word, kWords[i][0]) == 0 || std::strcmp(word, kWords[i][1]) == 0) return i;
  }
  note_word(kGoldenSpiralNoteStartCorner, label);
  return 0;
}

// The guard in front of the generator's arithmetic: NULL, NaN and infinities all fail.
bool finite_number(double v) { return !rt_is_null(v) && std::isfinite(v); }

uint8_t channel_byte(double v) {
  return static_cast<uint8_t>(round_or_zero(draw_clamp_channel(v)));
}

// A figure point: through the transform, or rounded as a pixel.
void add_figure_point(Growable* list, const ArrayDesc* target, double x, double y, int32_t transformed) {
  // draw_user_to_pixel takes whole numbers, so the coordinates are rounded before the transform.
  if (transformed) {
    int32_t px = 0, py = 0;
    draw_user_to_pixel(&target->draw, round_or_zero(x), round_or_zero(y), &px, &py);
    list->add_unique(px, py);
  } else {
    list->add_unique(round_or_zero(x), round_or_zero(y));
  }
}

}  // namespace

IntPoint* curve_golden_spiral_points(const char* label, double x, double y, double w, double h,
                                     double steps, const char* dir, const char* start_corner,
                                     int32_t* count, GoldenGuide** guides, int32_t* guide_count) {
  *count = 0;
  // The outputs are cleared before the first check, so they are defined whichever check fails.
  if (guides != nullptr) *guides = nullptr;
  if (guide_count != nullptr) *guide_count = 0;
  if (!finite_number(x) || !finite_number(y)) {
    rt_raise_error(kGoldenSpiralMsgCorner);
  }
  if (!finite_number(w) || w <= 0) {
    rt_raise_error(kGoldenSpiralMsgWidth);
  }
  if (!finite_number(h) || h <= 0) {
    rt_raise_error(kGoldenSpiralMsgHeight);
  }
  if (!finite_number(steps) || steps < 1) {
    rt_raise_error(kGoldenSpiralMsgSteps);
  }
  // steps is at least 1 here; 2.5 becomes 3, and huge values saturate at the int32 limit.
  int32_t n = round_or_zero(steps);
  if (n < 1) n = 1;
  const char* name = label != nullptr ? label : kGoldenSpiralNoteLabel;
  // Called for the note an unknown word causes; the result is dropped.
  parse_direction(dir, name);  // both directions give the same spiral
  int32_t corner = parse_start_corner(start_corner, name);
  GoldenGuide* records = nullptr;
  if (guides != nullptr) {
    // Zeroed memory matters: records of steps that never run keep side 0, which the readers use to
    // skip them.
    records = static_cast<GoldenGuide*>(mem_calloc(static_cast<size_t>(n), sizeof(GoldenGuide)));
  }

  Growable list;
  double rx = x, ry = y, rw = w, rh = h;
  // s is the corner of the remaining rectangle where the spiral currently ends, numbered 0 top
  // left, 1 top right, 2 bottom right, 3 bottom left. Every branch below must keep this true or
  // the arcs no longer join.
  int32_t s = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (!(rw > kSmallestSide) || !(rh > kSmallestSide)) break;
    double side = rh > rw ? rw : rh;
    // p is the end the square is cut from: 0 left, 1 top, 2 right, 3 bottom. The longer side picks
    // the axis and s picks the end that holds the current corner. A 100 x 60 rectangle gives a 60
    // square at the left, then a 40 square at the bottom, then a 20 square at the right.
    int32_t p = rw >= rh ? ((s == 0 || s == 3) ? 0 : 2) : ((s == 0 || s == 1) ? 1 : 3);
    double sx = p == 2 ? rx + rw - side : rx;
    double sy = p == 3 ? ry + rh - side : ry;
    if (records != nullptr) {
      GoldenGuide& g = records[i];
      // The record holds the edge shared by the square and the remainder, so it must be taken
      // before the rectangle shrinks below.
      if (p == 0) g = {sx + side, ry, sx + side, ry + rh, side};
      if (p == 2) g = {sx, ry, sx, ry + rh, side};
      if (p == 1) g = {rx, sy + side, rx + rw, sy + side, side};
      if (p == 3) g = {rx, sy, rx + rw, sy, side};
    }
    // The arc starts at the old corner, while s already describes the next rectangle by the time
    // the arc is built.
    int32_t before = s;
    if (p == 0) {
      rx += side;
      rw -= side;
      s = s == 0 ? 3 : 0;
    } else if (p == 2) {
      rw -= side;
      s = s == 1 ? 2 : 1;
    } else if (p == 1) {
      ry += side;
      rh -= side;
      s = s == 0 ? 1 : 0;
    } else {
      rh -= side;
      s = s == 3 ? 2 : 3;
    }
    const double corners[4][2] = {{sx, sy}, {sx + side, sy}, {sx + side, sy + side}, {sx, sy + side}};
    const double* from = corners[before];
    // The centre is the next corner of the square, so the quarter turn ends at the corner opposite
    // the start. In the first square of a wide rectangle it runs from the top left around the top
    // right to the bottom right.
    const double* centre = corners[(before + 1) % 4];
    double start_deg = std::atan2(from[1] - centre[1], from[0] - centre[0]) * 180 / kPi;
    arc_points(&list, centre[0], centre[1], side, start_deg, start_deg - 90);
  }

  // The other corners mirror the figure inside the rectangle.
  bool mirror_x = corner == 1 || corner == 2;
  bool mirror_y = corner == 2 || corner == 3;
  for (int32_t i = 0; i < list.count; ++i) {
    // Reflects about the middle of the rectangle: with x = 0 and w = 100, 10 becomes 90.
    if (mirror_x) list.points[i].x = round_or_zero((x + (x + w)) - list.points[i].x);
    if (mirror_y) list.points[i].y = round_or_zero((y + (y + h)) - list.points[i].y);
  }
  for (int32_t i = 0; records != nullptr && i < n; ++i) {
    GoldenGuide& g = records[i];
    // Unused records are all zero and must stay so; mirroring would give them coordinates.
    if (!(g.side > 0)) continue;
    if (mirror_x) {
      g.x0 = (x + (x + w)) - g.x0;
      g.x1 = (x + (x + w)) - g.x1;
    }
    if (mirror_y) {
      g.y0 = (y + (y + h)) - g.y0;
      g.y1 = (y + (y + h)) - g.y1;
    }
  }
  *count = list.count;
  if (guides != nullptr) *guides = records;
  // The count is the number of records allocated, not of squares cut, so readers must still test
  // side.
  if (guide_count != nullptr) *guide_count = records != nullptr ? n : 0;
  return list.points;
}

bool curve_golden_guide_label(const GoldenGuide& g, GoldenLabel* label) {
  const int32_t v = round_or_zero(g.side);
  std::snprintf(label->text, sizeof label->text, "%d", v);
  label->width = kGlyphAdvance * static_cast<int32_t>(std::strlen(label->text)) - 1;
  if (label->width < 3) label->width = 3;
  // Dividing lines run along an axis, so nearly equal x values mean a vertical one.
  label->vertical = std::fabs(g.x0 - g.x1) < 0.5;
  const double length = label->vertical ? std::fabs(g.y1 - g.y0) : std::fabs(g.x1 - g.x0);
  // A side of 55 has a label 7 wide and needs a line of at least 15. The label is filled in even
  // when the answer is false.
  return v >= kLabelMinSide && length >= label->width + kLabelMargin;
}

void curve_golden_spiral_guides(ArrayDesc* target, int32_t width, int32_t height, double x,
                                double y, double w, double h, const GoldenGuide* guides,
                                int32_t count, int32_t transformed, int32_t guide_colour_set,
                                double guide_r, double guide_g, double guide_b, double guide_a,
                                int32_t label_colour_set, double label_r, double label_g,
                                double label_b, double label_a) {
  if (target == nullptr || guides == nullptr || count < 1) return;
  PaintRegisters* regs = paint_registers();
  // Both states are shared by later drawing, so they are copied before the first change.
  Paint saved_stroke = regs->stroke;
  FontState saved_font = *font_state();
  FontState* font = font_state();
  if (guide_colour_set) {
    Paint& stroke = regs->stroke;
    stroke.kind = kPaintSolid;
    stroke.image = nullptr;
    stroke.imageName[0] = '\0';
    stroke.r = channel_byte(guide_r);
    stroke.g = channel_byte(guide_g);
    stroke.b = channel_byte(guide_b);
    stroke.a = channel_byte(guide_a);
  }
  if (label_colour_set) {
    font->r = channel_byte(label_r);
    font->g = channel_byte(label_g);
    font->b = channel_byte(label_b);
    font->a = channel_byte(label_a);
  } else if (guide_colour_set) {
    // Without a label colour the labels reuse the guide bytes just stored in the stroke; with
    // neither colour set, the font keeps its own.
    font->r = regs->stroke.r;
    font->g = regs->stroke.g;
    font->b = regs->stroke.b;
    font->a = regs->stroke.a;
  }

  Growable outline;
  // The first corner is repeated to close the outline. add_unique compares neighbours, so it
  // survives.
  const double corners[5][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
  for (const auto& c : corners) add_figure_point(&outline, target, c[0], c[1], transformed);
  draw_polyline_raster(target, width, height, outline.points, outline.count, 0);
  mem_free(outline.points);

  for (int32_t i = 0; i < count; ++i) {
    const GoldenGuide& g = guides[i];
    if (!(g.side > 0)) continue;
    Growable line;
    add_figure_point(&line, target, g.x0, g.y0, transformed);
    add_figure_point(&line, target, g.x1, g.y1, transformed);
    draw_polyline_raster(target, width, height, line.points, line.count, 0);
    mem_free(line.points);

    GoldenLabel label;
    // The dividing line is already drawn, so a small square loses just its number.
    if (!curve_golden_guide_label(g, &label)) continue;
    const int32_t tw = label.width;
    const bool vertical = label.vertical;
    int32_t lx = 0, ly = 0;
    if (vertical) {
      lx = round_or_zero(g.x0) + 2;
      // Starting 2 above the middle centres the 5-high digits on the line's midpoint.
      ly = round_or_zero((g.y0 + g.y1) * 0.5) - 2;
    } else {
      lx = round_or_zero((g.x0 + g.x1) * 0.5) - tw / 2;
      ly = round_or_zero(g.y0) + 2;
    }
    font_draw_bitmap_run(target, width, height, lx, ly, label.text, transformed);
  }
  // The one early return comes before the states are saved, so every path that changes them gets
  // here.
  regs->stroke = saved_stroke;
  *font_state() = saved_font;
}
