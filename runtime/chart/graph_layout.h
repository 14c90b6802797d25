// Plot layout of the axis charts: usable values of data arrays, the value range, the axis
// hash's keys per axis, default and option margins, the plot rectangle, and the maps from
// values and category numbers to pixel columns and rows (x right, y down).
#pragma once

#include <cstdint>

#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_options.h"

struct ArrayDesc;
struct Value;

// True for an element that exists and holds a number that is not NULL.
bool graph_element_is_number(const Value* element);
// The usable element count of the named array (fatal "Array not found"), 0 when negative.
int32_t graph_array_count(const char* name);
// Element j (from 0) of the named array as a number through *out; false when it is not a
// usable number (text, NULL, beyond the storage).
bool graph_array_number(const char* name, int32_t j, double* out);
// Element i (from 0) of the array through *value: false for NULL or a slot beyond the
// storage; a text is fatal with textMessage.
bool graph_array_value(const ArrayDesc* a, int32_t i, double* value, const char* textMessage);
// Range of the array's numbers: 0..1 with count 0 without any; widened by 1 on each side
// when autoscale is on and the range is at most 1e-12 wide. Returns the count.
int32_t graph_value_range(const char* name, bool autoscale, double* min, double* max,
                          int32_t* count);
// Keys of the axis hash beginning with the letter (either case) and a comma; 0 without
// such a hash.
int32_t graph_axis_hash_count(const char* hash, char letter);
void graph_default_margins(int32_t W, int32_t H, int32_t* L, int32_t* R, int32_t* T, int32_t* B);
// The margin option rounded; absent gives fallback; not finite or below 0 is fatal.
int32_t graph_margin_option(const char* info, const char* key, int32_t fallback);
// Margins of the basic axis charts; a NULL or infinite angle is the fatal tick font/angle
// error, margins leaving no area the fatal margin-area error.
void graph_compute_margins(const char* info, int32_t W, int32_t H, TickLabelMode xMode,
                           TickLabelMode yMode, double xTickAngle, int32_t tickFontSize,
                           int32_t* L, int32_t* R, int32_t* T, int32_t* B);
// The plot of a W x H chart with the default margins: its left column, top row, width and
// height, and its last row and column.
struct GraphPlotBox {
  int32_t left, top, width, height, bottom, right;
};
GraphPlotBox graph_default_plot(int32_t W, int32_t H);
int32_t graph_plot_width(int32_t W, int32_t L, int32_t R);
int32_t graph_plot_height(int32_t H, int32_t T, int32_t B);
int32_t graph_map_x(double v, double min, double max, int32_t left, int32_t width);
int32_t graph_map_y(double v, double min, double max, int32_t top, int32_t height);
int32_t graph_tick_position(int32_t i, int32_t n, int32_t start, int32_t length);

// An axis chart's plot as its label writers see it: the plot rectangle (left, top, width,
// height) with its last row, the category count and the value range. The categories run
// along x and the values along y, unless categoriesDown is set (HBAR): then the values run
// along x from min at the left and the categories down y, one slot of rows per bar.
struct GraphAxisFrame {
  int32_t left, top, width, height, bottom;
  int32_t count;
  double min, max;
  bool categoriesDown = false;
};

// Slot j of count along `length` pixels from `start`: its first and last pixel (the last
// raised to the first), as the bars fill them.
struct GraphSlotSpan {
  int64_t lo, hi;
};
GraphSlotSpan graph_slot_span(int64_t j, int32_t count, int32_t start, int32_t length);
// The middle row of category j's slot in a frame whose categories run down y.
int64_t graph_category_row(int64_t j, const GraphAxisFrame& f);

// One axis of AUTO tick labels as both forms read it: "xgridcount" (6) or "ygridcount" (5)
// ticks, none (n 0) unless the mode is AUTO and there are at least two; then the angle
// ("xtickangle"/"ytickangle", fatal when NULL or infinite) and the format
// ("xtickformat"/"ytickformat", "%.15g").
struct GraphTickAxis {
  int32_t n;
  double angle;
  const char* format;
};
GraphTickAxis graph_tick_axis(const char* info, char letter, TickLabelMode mode);
// Tick i of n along x: its number (a category number, or with categoriesDown a value from
// min up) and the column of its label; along y: its number (a value from max down, or with
// categoriesDown a category number from the top bar down) and the row of its label. Columns
// and rows never decrease as i grows.
double graph_tick_x_value(int64_t i, const GraphAxisFrame& f, int32_t n);
int32_t graph_tick_column(int64_t i, const GraphAxisFrame& f, int32_t n);
double graph_tick_y_value(int64_t i, const GraphAxisFrame& f, int32_t n);
int64_t graph_tick_row(int64_t i, const GraphAxisFrame& f, int32_t n);
// A position of the axis hash's "x,position" keys: whether it lies on the x axis (a
// category number 0 .. count - 1, or with categoriesDown a value min .. max) and the column
// of its label; likewise of the "y,position" keys along y (a value, or with categoriesDown
// a category number, placed on that category's middle row).
bool graph_x_position_in_range(double p, const GraphAxisFrame& f);
int32_t graph_x_position_column(double p, const GraphAxisFrame& f);
bool graph_y_position_in_range(double p, const GraphAxisFrame& f);
int64_t graph_y_position_row(double p, const GraphAxisFrame& f);
