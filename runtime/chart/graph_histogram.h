// GRAPH HISTOGRAM: the numbers of one array counted into equal-width bins over a value
// range (two passes over the data), drawn as one bar per bin with value labels under the
// axis, onto a new pixel array, a canvas, an SVG element hash or a file (#n).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/chart/graph_messages.h"

// Bin limits: "bins" from 1 to 1000, an integer within 1e-9; the default (the square root
// of the value count, rounded up) held to 1 .. 50.
inline constexpr int32_t kHistogramMaxBins = 1000;
inline constexpr int32_t kHistogramMaxDefaultBins = 50;
inline constexpr double kHistogramBinsTolerance = 1e-9;

struct HistogramBins {
  int32_t bin_count;
  int32_t value_count;    // numeric (non-NULL) elements, those outside the range included
  int32_t largest_count;  // the highest bin count, at least 1
  int32_t* counts;        // tracked, one per bin
  double lower;
  double upper;
};

// Counts the data array's numbers into bins by the info hash ("autoscale", "min", "max",
// "bins"). Fatal: a missing array, a text or infinite value, no number, bad bounds or bins.
void graph_histogram_bins(const char* data, const char* info, HistogramBins* out);
// Frees the counts and clears the pointer; nothing for a record without counts.
void graph_free_histogram(HistogramBins* bins);
// The value with "%.5g" in the "C" locale; nothing without a buffer or room.
void graph_format_g5(double value, char* buffer, size_t size);

// The raster body: onCanvas 0 makes target a new picture, 1 draws on the pixel array.
void graph_render_histogram(const char* target, const char* data, const char* info, int32_t onCanvas);
void cmd_graph_histogram_image(const char* target, const char* data, const char* info);
void cmd_graph_histogram_canvas(const char* target, const char* data, const char* info);
// Clears the SVG hash and writes the chart's elements under keys counted from 1.
void cmd_graph_histogram_svg(const char* svgHash, const char* data, const char* info);
// The chart as SVG or PDF to argument n (#0: the SVG document on standard output) through
// the working hash "__histogram_graph_output_%d"; line goes to the savers' logs.
void cmd_graph_histogram_file(int32_t n, const char* data, const char* info, int32_t line);
