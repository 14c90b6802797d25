// The DRAW entries of KOCH, KOCHSNOWFLAKE, DRAGON, HILBERT, PEANO and GOSPER: each figure's
// generator (figure_curves.h) handed to the raster, point-array or SVG form of the curve
// framework. Raster: the target's name first; point array: the result array's, then the
// target's; SVG: the hash's, then the target's. The generator's checks come first.
#pragma once

#include <cstdint>

// Points are in the target's user space; the form applies the target's transform when it draws, so
// callers pass coordinates that are not yet mapped.
void cmd_draw_koch(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level);
// The result array is re-created, so its earlier contents and size are lost. A curve that comes
// down to one point leaves it empty.
void cmd_draw_koch_array(const char* result, const char* target, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, int32_t level);
// Both names are plain strings, so swapping the hash and the target still compiles.
void cmd_draw_koch_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                       int32_t x2, int32_t y2, int32_t level);
// The size is a whole number here, unlike GOSPER's: a caller passing 2.5 has it cut to 2 by the
// implicit conversion.
void cmd_draw_kochsnowflake(const char* target, int32_t cx, int32_t cy, int32_t size, int32_t level);
void cmd_draw_kochsnowflake_array(const char* result, const char* target, int32_t cx, int32_t cy,
                                  int32_t size, int32_t level);
void cmd_draw_kochsnowflake_svg(const char* hash_name, const char* target, int32_t cx, int32_t cy,
                                int32_t size, int32_t level);
void cmd_draw_dragon(const char* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t level);
void cmd_draw_dragon_array(const char* result, const char* target, int32_t x1, int32_t y1,
                           int32_t x2, int32_t y2, int32_t level);
void cmd_draw_dragon_svg(const char* hash_name, const char* target, int32_t x1, int32_t y1,
                         int32_t x2, int32_t y2, int32_t level);
// The third and fourth numbers are a width and a height, where KOCH and DRAGON take a second
// point. The types match, so mixing them up compiles without an error.
void cmd_draw_hilbert(const char* target, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t level);
// Unlike the KOCH array entry, a curve of one point still gives its X,Y pair, so the result is not
// empty then.
void cmd_draw_hilbert_array(const char* result, const char* target, int32_t x, int32_t y,
                            int32_t width, int32_t height, int32_t level);
void cmd_draw_hilbert_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t level);
void cmd_draw_peano(const char* target, int32_t x, int32_t y, int32_t width, int32_t height,
                    int32_t level);
void cmd_draw_peano_array(const char* result, const char* target, int32_t x, int32_t y,
                          int32_t width, int32_t height, int32_t level);
void cmd_draw_peano_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                        int32_t width, int32_t height, int32_t level);
// Only one size is taken, in place of the width and height of HILBERT and PEANO.
void cmd_draw_gosper(const char* target, int32_t x, int32_t y, double size, int32_t level);
void cmd_draw_gosper_array(const char* result, const char* target, int32_t x, int32_t y,
                           double size, int32_t level);
void cmd_draw_gosper_svg(const char* hash_name, const char* target, int32_t x, int32_t y,
                         double size, int32_t level);
