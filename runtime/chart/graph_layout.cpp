// Margins, ranges and value maps of the axis charts.
#include "runtime/chart/graph_layout.h"

#include <algorithm>
#include <cmath>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"

namespace {

// Half away from zero into int32, saturating (NaN gives 0).

}  // namespace

bool graph_element_is_number(const Value* element) {
  return element != nullptr && !elem_is_string(element) && !elem_is_null(element);
}

int32_t graph_array_count(const char* name) {
  int32_t n = pix_usable_element_count(array_find_or_error(name));
  return n < 0 ? 0 : n;
}

bool graph_array_number(const char* name, int32_t j, double* out) {
  // The name is looked up again on each call, so a loop over the elements repeats the search.
  ArrayDesc* a = array_find_or_error(name);
  int64_t slot = static_cast<int64_t>(array_option_base()) + j;
  // The negative test is needed because with option base 1 an index of -1 would reach slot 0. On
  // false, *out keeps its old value.
  if (j < 0 || slot >= array_slot_count(a)) return false;
  Value v = array_slot_peek(a, slot);
  if (!graph_element_is_number(&v)) return false;
  *out = elem_to_number(&v);
  return true;
}

// Unlike graph_array_number, this stops the program on text instead of passing over it. Only the
// upper end is tested, so i must be 0 or more.
bool graph_array_value(const ArrayDesc* a, int32_t i, double* value, const char* textMessage) {
  int64_t slot = static_cast<int64_t>(array_option_base()) + i;
  if (slot >= array_slot_count(a)) return false;
  Value v = array_slot_peek(a, slot);
  if (elem_is_string(&v)) rt_raise_error(textMessage);
  if (elem_is_null(&v)) return false;
  *value = elem_to_number(&v);
  return true;
}

// Text and NULL are passed over and not counted: 5, NULL, 5 with autoscale gives the range 4 to 6
// and a count of 2.
int32_t graph_value_range(const char* name, bool autoscale, double* min, double* max,
                          int32_t* count) {
  int32_t n = graph_array_count(name);
  double lo = 0, hi = 1;
  int32_t found = 0;
  for (int32_t j = 0; j < n; ++j) {
    double v = 0;
    if (!graph_array_number(name, j, &v)) continue;
    // The first number sets both ends, so the starting 0 and 1 do not stretch the range of data
    // that lies elsewhere.
    if (found++ == 0) {
      lo = hi = v;
    } else {
      if (lo > v) lo = v;
      if (v > hi) hi = v;
    }
  }
  if (found == 0) {
    lo = 0;
    hi = 1;
  } else if (autoscale && std::fabs(hi - lo) <= 1e-12) {
    // graph_map_x and graph_map_y need max above min; widening evenly puts a flat series in the
    // middle of the plot instead of on its edge.
    lo -= 1;
    hi += 1;
  }
  // Each result pointer may be null when the caller does not need it.
  if (min != nullptr) *min = lo;
  if (max != nullptr) *max = hi;
  if (count != nullptr) *count = found;
  return found;
}

int32_t graph_axis_hash_count(const char* hash, char letter) {
  if (hash == nullptr || hash[0] == '\0') return 0;
  HashVar* h = frame_find_hash(frame_find_hash_owner(hash), hash);
  if (h == nullptr) return 0;
  int32_t n = 0;
  for (HashEntry* e = h->entries; e != nullptr; e = e->next) {
    const char* k = e->key;
    // Subtracting 32 gives the ASCII capital, so the letter must be passed in lower case. "X,3"
    // counts for 'x' and "x3" does not. The second character is read only after the first has
    // matched, so an empty key is not read past its end.
    if (k != nullptr && (k[0] == letter || k[0] == letter - 32) && k[1] == ',') ++n;
  }
  return n;
}

// Large pictures get fixed margins, middling ones a quarter of the side at the left, top and
// bottom, tiny ones a few pixels. W 100 gives 25 on the left and 20 on the right.
void graph_default_margins(int32_t W, int32_t H, int32_t* L, int32_t* R, int32_t* T, int32_t* B) {
  int32_t l = W >= 120 ? 60 : (W < 48 ? 8 : W / 4);
  int32_t r = W >= 80 ? 20 : 6;
  int32_t t = H >= 120 ? 40 : (H < 48 ? 8 : H / 4);
  int32_t b = H >= 120 ? 50 : (H < 48 ? 8 : H / 4);
  // Margins that leave 4 pixels or fewer shrink to a fifth and a tenth: W 16 starts with 8 and 6,
  // falls back to 3 and 1, and the right one is then raised to 2.
  if (l + r >= W - 4) {
    l = W / 5;
    r = W / 10;
  }
  if (t + b >= H - 4) {
    t = H / 5;
    b = H / 10;
  }
  if (L != nullptr) *L = std::max(l, 2);
  if (R != nullptr) *R = std::max(r, 2);
  if (T != nullptr) *T = std::max(t, 2);
  if (B != nullptr) *B = std::max(b, 2);
}

int32_t graph_margin_option(const char* info, const char* key, int32_t fallback) {
  if (!graph_option_present(info, key)) return fallback;
  double v = graph_option_number(info, key, 0);
  if (!std::isfinite(v) || v < 0) rt_raise_error(kGraphMsgMarginValue);
  // An explicit 0 is kept, although the defaults do not go below 2.
  return graph_round_int32(v);
}

void graph_compute_margins(const char* info, int32_t W, int32_t H, TickLabelMode xMode,
                           TickLabelMode yMode, double xTickAngle, int32_t tickFontSize,
                           int32_t* L, int32_t* R, int32_t* T, int32_t* B) {
  if (!std::isfinite(xTickAngle)) rt_raise_error(kGraphMsgTickFontAngle);
  int32_t l = 0, r = 0, t = 0, b = 0;
  graph_default_margins(W, H, &l, &r, &t, &b);
  if (yMode != kTickOff && l < 72) l = 72;
  if (xMode != kTickOff) {
    // Slanted labels hang lower, so the bottom margin grows with the sine of the angle. At 45
    // degrees and size 12 it needs 12 + 10 + 57 = 79 rows; at 0 degrees only 22, so a default of
    // 50 stands.
    double s = std::fabs(std::sin(std::fabs(xTickAngle) * M_PI / 180.0));
    int64_t m = static_cast<int64_t>(tickFontSize) + 10 + static_cast<int64_t>(std::ceil(s * 80));
    b = std::max(b, num_clamp_int32(m));
  }
  // The options come last and replace the computed margins, even with smaller ones.
  l = graph_margin_option(info, "marginleft", l);
  r = graph_margin_option(info, "marginright", r);
  t = graph_margin_option(info, "margintop", t);
  b = graph_margin_option(info, "marginbottom", b);
  // At least 2 pixels must remain each way. The sums are made in 64 bits because the options can
  // be as large as an int32.
  if (static_cast<int64_t>(l) + r > static_cast<int64_t>(W) - 2 ||
      static_cast<int64_t>(t) + b > static_cast<int64_t>(H) - 2) {
    rt_raise_error(kGraphMsgMarginArea);
  }
  if (L != nullptr) *L = l;
  if (R != nullptr) *R = r;
  if (T != nullptr) *T = t;
  if (B != nullptr) *B = b;
}

// A 400 x 300 chart gets left 60, top 40, width 320 and height 210, so its last row is 249 and its
// last column 379.
GraphPlotBox graph_default_plot(int32_t W, int32_t H) {
  int32_t L = 0, R = 0, T = 0, B = 0;
  graph_default_margins(W, H, &L, &R, &T, &B);
  GraphPlotBox p{L, T, graph_plot_width(W, L, R), graph_plot_height(H, T, B), 0, 0};
  p.bottom = num_clamp_int32(static_cast<int64_t>(p.top) + p.height - 1);
  p.right = num_clamp_int32(static_cast<int64_t>(p.left) + p.width - 1);
  return p;
}

int32_t graph_plot_width(int32_t W, int32_t L, int32_t R) {
  // Never below 1, so the maps can use width - 1 as a span without it going negative.
  return num_clamp_int32(std::max<int64_t>(1, static_cast<int64_t>(W) - L - R));
}

int32_t graph_plot_height(int32_t H, int32_t T, int32_t B) {
  return num_clamp_int32(std::max<int64_t>(1, static_cast<int64_t>(H) - T - B));
}

namespace {
double clamp01(double t) {
  if (t < 0) return 0;
  if (t > 1) return 1;
  return t;  // NaN passes
}
}  // namespace

// A value outside the range sticks to the nearer edge, and an empty or NaN range gives the left
// column. With left 60 and width 101, 5 in 0 to 10 lands on column 110.
int32_t graph_map_x(double v, double min, double max, int32_t left, int32_t width) {
  if (!(max > min)) return left;
  double t = clamp01((v - min) / (max - min));
  return num_clamp_int32(static_cast<int64_t>(left) + graph_round_int32(t * (width - 1)));
}

// Rows grow downwards, so the fraction is turned round: max lands on the top row and min on the
// last one, where an empty range goes too.
int32_t graph_map_y(double v, double min, double max, int32_t top, int32_t height) {
  if (!(max > min)) return num_clamp_int32(static_cast<int64_t>(top) + height - 1);
  double t = clamp01((v - min) / (max - min));
  // A NaN maps to the top row, as round gives 0 for it.
  return num_clamp_int32(static_cast<int64_t>(top) + graph_round_int32((1 - t) * (height - 1)));
}

// The first position falls on the first pixel and the last on the last: 2 of 5 over 101 pixels
// from 60 gives 110. A single position goes in the middle, which also avoids dividing by n - 1 =
// 0.
int32_t graph_tick_position(int32_t i, int32_t n, int32_t start, int32_t length) {
  if (n <= 1) return num_clamp_int32(static_cast<int64_t>(start) + length / 2);
  double p = static_cast<double>(i) * (static_cast<double>(length) - 1) / (static_cast<double>(n) - 1);
  return num_clamp_int32(static_cast<int64_t>(start) + graph_round_int32(p));
}

GraphTickAxis graph_tick_axis(const char* info, char letter, TickLabelMode mode) {
  const bool x = letter == 'x';
  GraphTickAxis a{graph_option_int(info, x ? "xgridcount" : "ygridcount", x ? 6 : 5), 0, nullptr};
  // Returning here leaves the angle unread, so a bad one is not fatal when no labels are due. A
  // count above 0 therefore promises at least two ticks, which the tick maps need for dividing by
  // n - 1.
  if (mode != kTickAuto || a.n < 2) {
    a.n = 0;
    return a;
  }
  a.angle = graph_option_angle(info, x ? "xtickangle" : "ytickangle");
  a.format = graph_option_text(info, x ? "xtickformat" : "ytickformat", "%.15g");
  return a;
}

// Integer division shares out the remainder without gaps: 3 slots over 10 pixels are 0 to 2, 3 to
// 5 and 6 to 9. With more slots than pixels some come out empty and are raised to one pixel,
// shared with a neighbour. The count must not be 0.
GraphSlotSpan graph_slot_span(int64_t j, int32_t count, int32_t start, int32_t length) {
  GraphSlotSpan s{start + (j * length) / count, start + ((j + 1) * length) / count - 1};
  if (s.hi < s.lo) s.hi = s.lo;
  return s;
}

int64_t graph_category_row(int64_t j, const GraphAxisFrame& f) {
  // Keeps a frame without categories away from the division by the count.
  if (f.count < 1) return f.top;
  GraphSlotSpan s = graph_slot_span(j, f.count, f.top, f.height);
  return (s.lo + s.hi) / 2;
}

namespace {

// Tick i of n as a category number (0 .. count - 1) and as a value (min .. max).
double tick_category(int64_t i, const GraphAxisFrame& f, int32_t n) {
  // The number may be fractional: with 12 categories and 6 ticks, tick 1 is 2.2. The x label's
  // column is taken from the rounded category, 2.
  return static_cast<double>(i) * (static_cast<double>(f.count) - 1) / (static_cast<double>(n) - 1);
}
double tick_value_up(int64_t i, const GraphAxisFrame& f, int32_t n) {
  return f.min + (f.max - f.min) * static_cast<double>(i) / (n - 1);
}

}  // namespace

double graph_tick_x_value(int64_t i, const GraphAxisFrame& f, int32_t n) {
  return f.categoriesDown ? tick_value_up(i, f, n) : tick_category(i, f, n);
}

int32_t graph_tick_column(int64_t i, const GraphAxisFrame& f, int32_t n) {
  if (f.categoriesDown) return graph_map_x(tick_value_up(i, f, n), f.min, f.max, f.left, f.width);
  return graph_tick_position(graph_round_int32(tick_category(i, f, n)), f.count, f.left, f.width);
}

double graph_tick_y_value(int64_t i, const GraphAxisFrame& f, int32_t n) {
  if (f.categoriesDown) return tick_category(i, f, n);
  // Counts down from max because rows grow downwards, which matches graph_tick_row.
  return f.max - (f.max - f.min) * static_cast<double>(i) / (n - 1);
}

int64_t graph_tick_row(int64_t i, const GraphAxisFrame& f, int32_t n) {
  if (f.categoriesDown) return graph_category_row(graph_round_int64(tick_category(i, f, n)), f);
  // Truncates where graph_map_y rounds: with height 210 and 5 ticks, tick 2 falls at 104.5 and is
  // placed 104 rows below the top.
  return static_cast<int64_t>(f.top) + (i * (f.height - 1)) / (n - 1);
}

namespace {

// With no categories the upper limit is -1, so no position passes; a NaN fails as well.
bool in_categories(double p, const GraphAxisFrame& f) { return p >= 0 && p <= static_cast<double>(f.count) - 1; }
bool in_values(double p, const GraphAxisFrame& f) { return p >= f.min && p <= f.max; }

}  // namespace

bool graph_x_position_in_range(double p, const GraphAxisFrame& f) {
  return f.categoriesDown ? in_values(p, f) : in_categories(p, f);
}

int32_t graph_x_position_column(double p, const GraphAxisFrame& f) {
  if (f.categoriesDown) return graph_map_x(p, f.min, f.max, f.left, f.width);
  // Fractional positions are accepted and snap to a category, so 2.4 is labelled at category 2.
  return graph_tick_position(graph_round_int32(p), f.count, f.left, f.width);
}

bool graph_y_position_in_range(double p, const GraphAxisFrame& f) {
  return f.categoriesDown ? in_categories(p, f) : in_values(p, f);
}

int64_t graph_y_position_row(double p, const GraphAxisFrame& f) {
  if (f.categoriesDown) return graph_category_row(graph_round_int32(p), f);
  // The map would clamp a value outside the range to an edge, so callers that must refuse such a
  // value test it with graph_y_position_in_range first.
  return graph_map_y(p, f.min, f.max, f.top, f.height);
}
