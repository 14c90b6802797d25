// The element texts the SVG forms of GRAPH store in an SVG element hash under "%012d" keys
// counted by the chart: lines, rectangles, plain and rotated texts, the XML escaping of
// label texts, and the category, automatic and axis-hash label writers of the axis charts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/chart/graph_grid.h"
#include "runtime/chart/graph_messages.h"
#include "runtime/chart/graph_options.h"

struct HashVar;

// Buffer sizes of the escaped label texts (a longer text is cut between characters).
inline constexpr size_t kGraphTextEscapeBytes = 1024;
inline constexpr size_t kGraphRotatedEscapeBytes = 2048;
inline constexpr size_t kGraphTickTextBytes = 128;

// Stores a copy of element under the key "%012d" of *counter, then counts on; nothing when
// any of them is missing.
void graph_svg_append(HashVar* hash, const char* hashName, int32_t* counter, const char* element);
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
void graph_svg_line(HashVar* hash, const char* hashName, int32_t* counter, int32_t x1, int32_t y1,
                    int32_t x2, int32_t y2, uint8_t R, uint8_t G, uint8_t B, uint8_t A,
                    int32_t width);
void graph_svg_rect(HashVar* hash, const char* hashName, int32_t* counter, int32_t x, int32_t y,
                    int32_t width, int32_t height, uint8_t R, uint8_t G, uint8_t B, uint8_t A);
// With a graph font set, graph_svg_font_text; else one plain text element.
void graph_svg_text(HashVar* hash, const char* hashName, int32_t* counter, int32_t x, int32_t y,
                    int32_t size, uint8_t R, uint8_t G, uint8_t B, uint8_t A, const char* text);
// One text element per script run in its graph font, x moving on by each run's width.
void graph_svg_font_text(HashVar* hash, const char* hashName, int32_t* counter, int32_t x,
                         int32_t y, int32_t size, uint8_t R, uint8_t G, uint8_t B, uint8_t A,
                         const char* text);
// Rotated text (never a font family); a NULL or infinite angle is the fatal tick
// font/angle error; anchor null means "middle".
void graph_svg_rotated_text(HashVar* hash, const char* hashName, int32_t* counter, int32_t x,
                            int32_t y, int32_t size, double angle, uint8_t R, uint8_t G,
                            uint8_t B, uint8_t A, const char* text, const char* anchor);
// The smaller of the two arrays' usable counts; 0 when either name is null.
int32_t graph_label_pair_count(const char* positions, const char* labels);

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

void graph_svg_category_labels(HashVar* hash, const char* hashName, int32_t* counter, int32_t W,
                               int32_t H, int32_t left, int32_t top, int32_t plotWidth,
                               int32_t bottom, int32_t count, const char* positions,
                               const char* labels, uint8_t R, uint8_t G, uint8_t B, uint8_t A);
void graph_svg_tick_labels(HashVar* hash, const char* hashName, int32_t* counter, int32_t left,
                           int32_t top, int32_t plotWidth, int32_t plotHeight, int32_t count,
                           double min, double max, const char* info, TickLabelMode xMode,
                           TickLabelMode yMode, uint8_t R, uint8_t G, uint8_t B, uint8_t A);
void graph_svg_axis_labels(HashVar* hash, const char* hashName, int32_t* counter, int32_t left,
                           int32_t top, int32_t plotWidth, int32_t plotHeight, int32_t count,
                           double min, double max, const char* info, const char* axisHash,
                           uint8_t R, uint8_t G, uint8_t B, uint8_t A);
