// The element texts the SVG forms of GRAPH store in an SVG element hash under "%012d" keys
// counted by the chart: lines, rectangles, plain and rotated texts, the XML escaping of
// label texts, and the category, automatic and axis-hash label writers of the axis charts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_options.h"
#include "runtime/chart/graph_target.h"
#include "runtime/core/arrays.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"

// Buffer sizes of the escaped label texts (a longer text is cut between characters).
inline constexpr size_t kGraphTextEscapeBytes = 1024;
inline constexpr size_t kGraphRotatedEscapeBytes = 2048;
inline constexpr size_t kGraphTickTextBytes = 128;

// Stores a copy of element under the key "%012d" of the target's counter, then counts on;
// nothing without a hash or an element.
void graph_svg_append(GraphTarget* t, const char* element);
// Stops the program at once with the memory limit's fatal report when `count` more elements,
// each with a text of at least textBytes bytes, cannot all be stored from key *counter on:
// together with their keys and entries they would pass the active memory limit, or their
// keys would run past the largest counter (then the size-overflow report). Storing them
// would have ended the same way, only after building every element that fits; nothing is
// checked for a count of 0 or less.
void graph_svg_reserve(int32_t counter, int64_t count, size_t textBytes);
// graph_svg_reserve for the grid lines of counts (one line element each).
void graph_svg_reserve_grid(int32_t counter, GraphGridCounts counts);
// source into destination (size bytes with the terminator) with & < > and the double
// quote as entities; ill-formed UTF-8 becomes U+FFFD and C0 controls other than TAB, LF
// and CR are dropped. Cut before a character (or entity) when fewer than 9 bytes would
// remain. A null source gives "".
void graph_xml_escape(const char* source, char* destination, size_t size);
// The paint of an element: "rgba(r,g,b,opacity)" with the opacity as "%.6g", in a buffer of
// kGraphPaintBytes ("rgba(255,255,255,0.00392157)" with room to spare).
inline constexpr size_t kGraphPaintBytes = 48;
void graph_svg_rgba(char* buffer, size_t size, GraphColor c);
void graph_svg_line(GraphTarget* t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphColor c,
                    int32_t width);
// Nothing when width or height is below 1.
void graph_svg_rect(GraphTarget* t, int32_t x, int32_t y, int32_t width, int32_t height, GraphColor c);
// With a graph font set, graph_svg_font_text; else one plain text element.
void graph_svg_text(GraphTarget* t, int32_t x, int32_t y, int32_t size, GraphColor c, const char* text);
// One text element per script run in its graph font, x moving on by each run's width.
void graph_svg_font_text(GraphTarget* t, int32_t x, int32_t y, int32_t size, GraphColor c,
                         const char* text);
// Rotated text (never a font family); a NULL or infinite angle is the fatal tick
// font/angle error; anchor null means "middle".
void graph_svg_rotated_text(GraphTarget* t, int32_t x, int32_t y, int32_t size, double angle,
                            GraphColor c, const char* text, const char* anchor);
// <polygon points="x,y x,y ... " attributes /> under the next key.
void graph_svg_polygon(GraphTarget* t, const int32_t* xs, const int32_t* ys, int32_t n,
                       const char* attributes);
// The smaller of the two arrays' usable counts; 0 when either name is null.
int32_t graph_label_pair_count(const char* positions, const char* labels);

// Calls label(centre, text) for the category names both forms draw: label element i at the
// tick of position element i (rounded), for each pair with a number and a text that is not
// empty; the centre is a column, or with categoriesDown the middle row of that category's
// slot. Nothing when either array name is null.
template <typename Label>
void graph_each_category_label(const GraphAxisFrame& f, const char* positions, const char* labels, Label&& label) {
  if (positions == nullptr || labels == nullptr) return;
  int32_t pairs = graph_label_pair_count(positions, labels);
  ArrayDesc* pa = array_find_or_error(positions);
  ArrayDesc* la = array_find_or_error(labels);
  const int64_t base = array_option_base();
  for (int32_t i = 0; i < pairs; ++i) {
    if (base + i >= array_slot_count(pa) || base + i >= array_slot_count(la)) break;
    Value p = array_slot_peek(pa, base + i);
    Value l = array_slot_peek(la, base + i);
    const char* text = elem_to_byte_text(&l);
    if (!graph_element_is_number(&p) || text == nullptr || text[0] == '\0') continue;
    const int32_t j = graph_round_int32(elem_to_number(&p));
    label(f.categoriesDown ? num_clamp_int32(graph_category_row(j, f)) : graph_tick_position(j, f.count, f.left, f.width),
          text);
  }
}

struct GraphAxisLabel {
  double position;
  char* text;  // tracked, owned by the item
};
// The axis hash's labels of the letter ("x" or "y"), sorted by position (equal positions
// in the hash's order); a key whose rest is not a whole finite number in the "C" locale is
// the fatal key error. Free with graph_free_axis_labels.
int32_t graph_axis_hash_labels(const char* axisHash, char letter, GraphAxisLabel** items);
void graph_free_axis_labels(GraphAxisLabel* items, int32_t count);
int graph_compare_axis_labels(const GraphAxisLabel& a, const GraphAxisLabel& b);

// The SVG forms of the axis labels (graph_labels.h has the raster ones): category names on
// row bottom + 16 (H - 2 when that leaves the picture), the AUTO tick labels, and the
// axis hash's labels, rotated by the tick angles. An axis with up to one AUTO tick per pixel
// of its plot side (graph_svg_grid_limit) labels every tick; beyond it each run of ticks
// sharing an anchor gets one label (graph_each_tick_label), so at most one per pixel, and a
// note names the option, the side and the labels written.
void graph_svg_category_labels(GraphTarget* t, const GraphAxisFrame& f, const char* positions,
                               const char* labels, GraphColor c);
void graph_svg_tick_labels(GraphTarget* t, const GraphAxisFrame& f, const char* info, TickLabelMode xMode,
                           TickLabelMode yMode, GraphColor c);
void graph_svg_axis_labels(GraphTarget* t, const GraphAxisFrame& f, const char* info,
                           const char* axisHash, GraphColor c);
