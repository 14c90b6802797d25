// GRAPH BUTTERFLY: two series of one length as horizontal bars growing left and right from
// a common centre axis, one row per element, with optional labels on the axis; on a new
// pixel array or an existing one. The SVG and #n forms stop at once.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_messages.h"

// Both arrays must exist ("Array not found") with the same usable count n >= 1, the labels
// (when given) n as well; every non-NULL value finite and at least 0. *count = n, *max =
// the largest value, or 1 when that is 0.
void graph_check_butterfly_data(const char* left, const char* right, const char* labels,
                                int32_t* count, double* max);
// The raster renderer. A bar end beyond the canvas (a value far above "max" with
// "autoscale" 0) is held to the canvas edge before it becomes an integer, and only columns
// on the canvas are visited.
void graph_render_butterfly(const char* target, const char* left, const char* right,
                            const char* info, const char* labels, bool onCanvas);
void cmd_graph_butterfly_image(const char* target, const char* left, const char* right,
                               const char* info, const char* labels);
void cmd_graph_butterfly_canvas(const char* target, const char* left, const char* right,
                                const char* info, const char* labels);
// Always fatal with their "not available yet" texts; no argument is read.
[[noreturn]] void cmd_graph_butterfly_svg(const char* hash, const char* left, const char* right,
                                          const char* info, const char* labels);
[[noreturn]] void cmd_graph_butterfly_file(int32_t fileIndex, const char* left, const char* right,
                                           const char* info, const char* labels, int32_t line);
