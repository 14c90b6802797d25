// The CREATEIMAGE line figures: dragon, Hilbert, PEANO, Koch, Levy C, Gosper and the Koch
// snowflake, each made by its point generator and stroked as one open polyline in the
// current stroke paint with the target's own pen.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

inline constexpr int32_t kLevyCLevelCap = 18;

// 2^level + 1 points of the Levy C curve from (x1, y1) to (x2, y2); a level below 0 counts
// as 0, one above 18 becomes 18 with the DRAW level note naming name (LEVYC when null).
// The list is tracked memory, freed by the caller with mem_free.
IntPoint* gen_levy_c_points(const char* name, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t level, int32_t* count);

// The seven modes. Every failure is fatal; the target gets the figure and the used count
// width x height x 4.
void cmd_createimage_dragon(const char* name, double x1, double y1, double x2, double y2,
                            double level);
void cmd_createimage_hilbert(const char* name, double x, double y, double width, double height,
                             double level);
void cmd_createimage_peano(const char* name, double x, double y, double width, double height,
                           double level);
void cmd_createimage_koch(const char* name, double x1, double y1, double x2, double y2,
                          double level);
void cmd_createimage_levy_c(const char* name, double x1, double y1, double x2, double y2,
                            double level);
void cmd_createimage_gosper(const char* name, double x, double y, double size, double level);
void cmd_createimage_koch_snowflake(const char* name, double cx, double cy, double size,
                                    double level);
