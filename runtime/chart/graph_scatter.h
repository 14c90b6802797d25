// GRAPH SCATTER: one filled disc (raster) or circle (SVG) per accepted pair of two number
// arrays, over background, grid and axes; the raster forms draw no text. Four forms: new
// image, canvas, SVG element hash and #n. Every failure is fatal.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_messages.h"

struct ArrayDesc;

void cmd_graph_scatter_image(const char* target, const char* x, const char* y, const char* info);
void cmd_graph_scatter_canvas(const char* target, const char* x, const char* y, const char* info);
void cmd_graph_scatter_svg(const char* hash, const char* x, const char* y, const char* info);
// The SVG form into "__scatter_graph_output_%d", delivered as graph_output_to_index does.
void cmd_graph_scatter_file(int32_t n, const char* x, const char* y, const char* info, int32_t line);
// The raster body: canvas false makes a new image, true draws on the existing pixel array.
void graph_render_scatter(const char* target, const char* x, const char* y, const char* info,
                          bool canvas);
// The pair count: the usable element count of x, fatal when y's differs.
int32_t graph_check_xy_lengths(const char* x, const char* y);
// Pair i (from 0): 0 when either element is NULL (or beyond the storage); fatal for a text
// or an infinity; else 1 with the numbers stored through the outputs that are given.
int32_t graph_scatter_value(ArrayDesc* x, ArrayDesc* y, int32_t i, double* outX, double* outY);
// The accepted pairs' range (0..1 without any; widened by 1 each side when flat).
void graph_scatter_data_range(const char* x, const char* y, double* xmin, double* xmax,
                              double* ymin, double* ymax);
// With "autoscale" off the bound options ("min"/"max" before "ymin"/"ymax") replace the
// range; fatal unless xmin < xmax and ymin < ymax. Returns the autoscale flag.
bool graph_scatter_bounds(const char* info, double* xmin, double* xmax, double* ymin, double* ymax);
