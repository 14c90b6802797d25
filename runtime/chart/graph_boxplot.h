// GRAPH BOX PLOT: a box-and-whisker figure for each of up to eight series named in a
// "|"-separated list, boxes side by side (vertical) or one above the other (horizontal),
// on a new pixel array or an existing one. The SVG and #n forms stop at once.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_target.h"
#include "runtime/core/memory.h"

struct ArrayDesc;

// The series list is shorter than this many bytes.
inline constexpr size_t kGraphBoxPlotListBytes = 4096;
// Series one chart draws.
inline constexpr int32_t kGraphBoxPlotMaxSeries = 8;

// The figures of one series; outliers ascending.
struct BoxPlotStats {
  double whiskerLow = 0;
  double q1 = 0;
  double median = 0;
  double q3 = 0;
  double whiskerHigh = 0;
  rt::vector<double> outliers;
  int32_t outlierCount = 0;
};

// -1, 1 or 0 as a is below, above or neither of b.
int graph_compare_doubles(double a, double b);
// Median of the sorted values[start .. end - 1]: 0 for an empty range, the middle one for
// an odd length, else the mean of the two middle ones.
double graph_median_of_range(const double* values, int32_t start, int32_t end);
// The figures of the array's usable elements (NULL skipped; a text or non-finite value,
// or fewer than two numbers, is fatal). Quartiles are the medians of the lower and upper
// halves (for an odd count the middle value belongs to neither); with whisker k > 0 the
// values strictly outside q1 - k IQR .. q3 + k IQR are outliers and the whiskers end at the
// extreme values inside; with k = 0 the whiskers end at the extremes and none is an outlier.
void graph_boxplot_stats(const ArrayDesc* array, BoxPlotStats* stats, double whisker);
// Splits the list at "|" (a trailing one ignored; an empty name is fatal "Array not
// found"), refuses a series beyond maxSeries before looking it up, checks the labels
// count, then computes each series' figures. Returns the series count.
int32_t graph_parse_boxplot_series(const char* seriesList, ArrayDesc** arrays, BoxPlotStats* stats,
                                   int32_t maxSeries, double whisker, const char* labels);
// The value range over every whisker end and outlier, widened by 1 on each side when
// narrower than 1e-12.
void graph_boxplot_range(const BoxPlotStats* stats, int32_t count, double* min, double* max);
// A filled rectangle (corners in either order) with a one-pixel outline.
void graph_draw_box(GraphTarget* t, int32_t x0, int32_t y0, int32_t x1, int32_t y1, GraphColor fill,
                    GraphColor line);
// Releases the outliers; a null record is ignored.
void graph_free_box_values(BoxPlotStats* stats);

void graph_render_boxplot(const char* target, const char* seriesList, const char* info,
                          const char* labels, bool onCanvas);
void cmd_graph_boxplot_image(const char* target, const char* seriesList, const char* info,
                             const char* labels);
void cmd_graph_boxplot_canvas(const char* target, const char* seriesList, const char* info,
                              const char* labels);
// Always fatal with their "not available yet" texts; no argument is read.
[[noreturn]] void cmd_graph_boxplot_svg(const char* hash, const char* seriesList, const char* info,
                                        const char* labels);
[[noreturn]] void cmd_graph_boxplot_file(int32_t fileIndex, const char* seriesList,
                                         const char* info, const char* labels, int32_t line);
