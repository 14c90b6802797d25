// GRAPH STACKEDBAR, STACKEDHBAR, STACKEDBAR100 and STACKEDHBAR100: one bar per category made
// of one segment per series, positive values stacked away from the zero line on one side
// and negative ones on the other (the 100 % kinds scale each category to 100 on a fixed
// 0 .. 100 axis). Four forms: new pixel array, canvas, SVG element hash and #n. The same
// entry points hand the kind "STACKEDLINE" to the stacked line chart at once.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_messages.h"

// The raster body: onCanvas 0 makes target a new picture, 1 draws on the pixel array.
// categoryLabels (N elements) and seriesLabels (S elements) may be null.
void graph_render_stacked(const char* kind, const char* target, const char* seriesList,
                          const char* info, const char* categoryLabels, const char* seriesLabels,
                          int32_t onCanvas);
void cmd_graph_stacked_image(const char* kind, const char* target, const char* seriesList,
                             const char* info, const char* categoryLabels, const char* seriesLabels);
void cmd_graph_stacked_canvas(const char* kind, const char* target, const char* seriesList,
                              const char* info, const char* categoryLabels, const char* seriesLabels);
// Clears the SVG hash and writes the chart's elements under keys counted from 1.
void cmd_graph_stacked_svg(const char* kind, const char* svgHash, const char* seriesList,
                           const char* info, const char* categoryLabels, const char* seriesLabels);
// The chart as SVG or PDF to argument n (#0: standard output) through the working hash
// "__stacked_graph_output_%d"; basicLine goes to the savers' logs.
void cmd_graph_stacked_file(const char* kind, int32_t n, const char* seriesList, const char* info,
                            const char* categoryLabels, const char* seriesLabels, int32_t basicLine);
