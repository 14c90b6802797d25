// Generator, form, free: the three entries of each recursive line figure.
#include "runtime/shapes/figure_curve_forms.h"

#include "runtime/core/memory.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/figure_curves.h"

namespace {

// The list goes to the raster form (factor 1), freed afterwards.
void raster(const char* target, IntPoint* list, int32_t count) {
  draw_polyline_aa_supersampled(target, list, count, 1);
  mem_free(list);
}

// keep_single: a one-point list gives its X,Y pair rather than the empty result.
void point_array(const char* result, const char* target, IntPoint* list, int32_t count,
                 int32_t keep_single) {
  curve_form_point_array(result, target, list, count, keep_single);
  mem_free(list);
}

void svg(const char* hash_name, const char* target, IntPoint* list, int32_t count) {
  curve_form_svg(hash_name, target, list, count);
  mem_free(list);
}

}  // namespace

void cmd_draw_koch(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_koch_points("KOCH", x1, y1, x2, y2, level, &n);
  raster(target, list, n);
}
void cmd_draw_koch_array(const char* result, const char* target, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_koch_points("KOCH", x1, y1, x2, y2, level, &n);
  point_array(result, target, list, n, 0);
}
void cmd_draw_koch_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_koch_points("KOCH", x1, y1, x2, y2, level, &n);
  svg(hash_name, target, list, n);
}

void cmd_draw_kochsnowflake(const char* target, int32_t cx, int32_t cy, int32_t size, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_koch_snowflake_points("KOCHSNOWFLAKE", cx, cy, size, level, &n);
  raster(target, list, n);
}
void cmd_draw_kochsnowflake_array(const char* result, const char* target, int32_t cx, int32_t cy,
                                  int32_t size, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_koch_snowflake_points("KOCHSNOWFLAKE", cx, cy, size, level, &n);
  point_array(result, target, list, n, 0);
}
void cmd_draw_kochsnowflake_svg(const char* hash_name, const char* target, int32_t cx, int32_t cy,
                                int32_t size, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_koch_snowflake_points("KOCHSNOWFLAKE", cx, cy, size, level, &n);
  svg(hash_name, target, list, n);
}

void cmd_draw_dragon(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_dragon_points("DRAGON", x1, y1, x2, y2, level, &n);
  raster(target, list, n);
}
void cmd_draw_dragon_array(const char* result, const char* target, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_dragon_points("DRAGON", x1, y1, x2, y2, level, &n);
  point_array(result, target, list, n, 0);
}
void cmd_draw_dragon_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_dragon_points("DRAGON", x1, y1, x2, y2, level, &n);
  svg(hash_name, target, list, n);
}

void cmd_draw_hilbert(const char* target, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_hilbert_points("HILBERT", x, y, width, height, level, &n);
  raster(target, list, n);
}
void cmd_draw_hilbert_array(const char* result, const char* target, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_hilbert_points("HILBERT", x, y, width, height, level, &n);
  point_array(result, target, list, n, 1);
}
void cmd_draw_hilbert_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_hilbert_points("HILBERT", x, y, width, height, level, &n);
  svg(hash_name, target, list, n);
}

void cmd_draw_peano(const char* target, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_peano_points("PEANO", x, y, width, height, level, &n);
  raster(target, list, n);
}
void cmd_draw_peano_array(const char* result, const char* target, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_peano_points("PEANO", x, y, width, height, level, &n);
  point_array(result, target, list, n, 1);
}
void cmd_draw_peano_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_peano_points("PEANO", x, y, width, height, level, &n);
  svg(hash_name, target, list, n);
}

void cmd_draw_gosper(const char* target, int32_t x, int32_t y, double size, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_gosper_points("GOSPER", x, y, size, level, &n);
  raster(target, list, n);
}
void cmd_draw_gosper_array(const char* result, const char* target, int32_t x, int32_t y,
                           double size, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_gosper_points("GOSPER", x, y, size, level, &n);
  point_array(result, target, list, n, 1);
}
void cmd_draw_gosper_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                         double size, int32_t level) {
  int32_t n = 0;
  IntPoint* list = curve_gosper_points("GOSPER", x, y, size, level, &n);
  svg(hash_name, target, list, n);
}
