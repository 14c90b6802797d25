// Generator, form, free: the three entries of each recursive line figure. Each figure's
// generator call is written once, as a List, and handed to the form of its entry.
#include "runtime/shapes/figure_curve_forms.h"

#include "runtime/core/memory.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/figure_curves.h"

namespace {

// A generator's point list and its length.
struct List {
  // Owned by whoever holds the List, yet the struct has no destructor and a copy shares the
  // pointer. Each list therefore has to reach exactly one of raster, point_array or svg: none
  // leaks it, two would free it twice.
  IntPoint* points = nullptr;
  // Filled by the generator through a pointer; it stays 0 if the generator leaves it unwritten.
  int32_t count = 0;
};

// The list goes to the raster form (factor 1), freed afterwards.
void raster(const char* target, List list) {
  // A factor of 1 strokes straight onto the target, so no finer canvas is built and the size limit
  // of supersampling never comes into play.
  draw_polyline_aa_supersampled(target, list.points, list.count, 1);
  mem_free(list.points);
}

// keep_single: a one-point list gives its X,Y pair rather than the empty result.
void point_array(const char* result, const char* target, List list, int32_t keep_single) {
  // The result holds the pixels along the line, not the vertices: under an identity transform a
  // list of (0,0) and (3,0) gives four pairs, not two.
  curve_form_point_array(result, target, list.points, list.count, keep_single);
  // The form reads the list in place, so it can be freed only once the form has returned.
  mem_free(list.points);
}

// Takes over the list as the other two forms do. The target is still needed here, since the form
// also draws the raster copy there unless the output mode is VECTOR.
void svg(const char* hash_name, const char* target, List list) {
  curve_form_svg(hash_name, target, list.points, list.count);
  mem_free(list.points);
}

// The wrapper passes its numbers on unchanged and adds no check of its own; what is accepted is up
// to the generator. The returned List carries the duty to free.
List koch(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  List l;
  l.points = curve_koch_points("KOCH", x1, y1, x2, y2, level, &l.count);
  return l;
}
// The raster form strokes an open polyline and adds no closing segment, so the outline closes only
// if the generator's list ends on its first point.
List kochsnowflake(int32_t cx, int32_t cy, int32_t size, int32_t level) {
  List l;
  l.points = curve_koch_snowflake_points("KOCHSNOWFLAKE", cx, cy, size, level, &l.count);
  return l;
}
List dragon(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  List l;
  l.points = curve_dragon_points("DRAGON", x1, y1, x2, y2, level, &l.count);
  return l;
}
List hilbert(int32_t x, int32_t y, int32_t width, int32_t height, int32_t level) {
  List l;
  l.points = curve_hilbert_points("HILBERT", x, y, width, height, level, &l.count);
  return l;
}
List peano(int32_t x, int32_t y, int32_t width, int32_t height, int32_t level) {
  List l;
  l.points = curve_peano_points("PEANO", x, y, width, height, level, &l.count);
  return l;
}
// The size stays a double all the way to the generator, so a fraction such as 2.5 is kept.
List gosper(int32_t x, int32_t y, double size, int32_t level) {
  List l;
  l.points = curve_gosper_points("GOSPER", x, y, size, level, &l.count);
  return l;
}

}  // namespace

void cmd_draw_koch(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  // The generator runs while the argument is evaluated, before the form touches the target; an
  // argument it rejects by stopping therefore leaves the drawing as it was.
  raster(target, koch(x1, y1, x2, y2, level));
}
void cmd_draw_koch_array(const char* result, const char* target, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, int32_t level) {
  // The 0 means that a list of a single point gives the empty result; DRAGON and KOCHSNOWFLAKE
  // share this choice.
  point_array(result, target, koch(x1, y1, x2, y2, level), 0);
}
void cmd_draw_koch_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, int32_t level) {
  svg(hash_name, target, koch(x1, y1, x2, y2, level));
}

void cmd_draw_kochsnowflake(const char* target, int32_t cx, int32_t cy, int32_t size, int32_t level) {
  raster(target, kochsnowflake(cx, cy, size, level));
}
void cmd_draw_kochsnowflake_array(const char* result, const char* target, int32_t cx, int32_t cy,
                                  int32_t size, int32_t level) {
  point_array(result, target, kochsnowflake(cx, cy, size, level), 0);
}
void cmd_draw_kochsnowflake_svg(const char* hash_name, const char* target, int32_t cx, int32_t cy,
                                int32_t size, int32_t level) {
  svg(hash_name, target, kochsnowflake(cx, cy, size, level));
}

void cmd_draw_dragon(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  raster(target, dragon(x1, y1, x2, y2, level));
}
void cmd_draw_dragon_array(const char* result, const char* target, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2, int32_t level) {
  point_array(result, target, dragon(x1, y1, x2, y2, level), 0);
}
void cmd_draw_dragon_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, int32_t level) {
  svg(hash_name, target, dragon(x1, y1, x2, y2, level));
}

void cmd_draw_hilbert(const char* target, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t level) {
  raster(target, hilbert(x, y, width, height, level));
}
void cmd_draw_hilbert_array(const char* result, const char* target, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t level) {
  // The 1 keeps a list of a single point as one X,Y pair. PEANO and GOSPER pass the same, so
  // changing it for one of them makes the three differ.
  point_array(result, target, hilbert(x, y, width, height, level), 1);
}
void cmd_draw_hilbert_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t level) {
  svg(hash_name, target, hilbert(x, y, width, height, level));
}

void cmd_draw_peano(const char* target, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t level) {
  raster(target, peano(x, y, width, height, level));
}
void cmd_draw_peano_array(const char* result, const char* target, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t level) {
  point_array(result, target, peano(x, y, width, height, level), 1);
}
void cmd_draw_peano_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t level) {
  svg(hash_name, target, peano(x, y, width, height, level));
}

void cmd_draw_gosper(const char* target, int32_t x, int32_t y, double size, int32_t level) {
  raster(target, gosper(x, y, size, level));
}
void cmd_draw_gosper_array(const char* result, const char* target, int32_t x, int32_t y,
                           double size, int32_t level) {
  point_array(result, target, gosper(x, y, size, level), 1);
}
void cmd_draw_gosper_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                         double size, int32_t level) {
  svg(hash_name, target, gosper(x, y, size, level));
}
