// SVG element texts of the charts. Each element is built in a growable string (an escaped
// label is bounded by its own buffer, never the element), so nothing is cut mid-element.
#include "runtime/chart/graph_svg.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>

#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/c_numbers.h"
#include "runtime/text/utf8_clean.h"

namespace {

void append_format(rt::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void append_format(rt::string* out, const char* format, ...) {
  char small[512];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (static_cast<size_t>(n) < sizeof small) {
    out->append(small, static_cast<size_t>(n));
    return;
  }
  size_t at = out->size();
  out->resize(at + static_cast<size_t>(n) + 1);
  va_start(args, format);
  std::vsnprintf(out->data() + at, static_cast<size_t>(n) + 1, format, args);
  va_end(args);
  out->resize(at + static_cast<size_t>(n));
}

double opacity(uint8_t a) { return a / 255.0; }



bool axis_key_matches(const char* key, char letter) {
  return key != nullptr && (key[0] == letter || key[0] == letter - 32) && key[1] == ',';
}

// The whole rest of the key as a finite number in the "C" locale, else the key error.
double parse_axis_position(const char* rest, GraphAxisLabel* items, int32_t count) {
  char* end = nullptr;
  double v = plat_strtod_c(rest, &end);
  if (end == rest || *end != '\0' || !std::isfinite(v)) {
    graph_free_axis_labels(items, count);
    rt_raise_error(kGraphMsgAxisKey);
  }
  return v;
}

}  // namespace

void graph_svg_append(GraphTarget* t, const char* element) {
  if (t == nullptr || t->hash == nullptr || t->name == nullptr || element == nullptr) return;
  char key[32];
  std::snprintf(key, sizeof key, "%012d", t->counter);
  hash_set_string(t->name, key, element);
  t->counter += 1;
}

namespace {

// The shortest element of each kind the grid and the tick labels write: every number one
// digit, the shortest anchor, no text.
constexpr size_t kShortestLineBytes =
    sizeof("<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"0\" stroke=\"rgba(0,0,0,0)\" stroke-width=\"1\" />") - 1;
constexpr size_t kShortestRotatedTextBytes =
    sizeof("<text x=\"0\" y=\"0\" font-size=\"0\" text-anchor=\"end\" fill=\"rgba(0,0,0,0)\" "
           "transform=\"rotate(0 0 0)\"></text>") - 1;
// The key "%012d" of a positive int32 counter, without its terminator.
constexpr size_t kElementKeyBytes = 12;

}  // namespace

void graph_svg_reserve(int32_t counter, int64_t count, size_t textBytes) {
  if (count <= 0) return;
  // What one element holds at the least: its text and its key, each with a terminator, and
  // its hash entry.
  const uint64_t each = static_cast<uint64_t>(textBytes) + 1 + kElementKeyBytes + 1 + sizeof(HashEntry);
  uint64_t bytes = 0;
  if (mem_mul_overflows(static_cast<uint64_t>(count), each, &bytes)) rt_fatal_memory_error(3, UINT64_MAX);
  check_memory_limit(bytes);
  // The counter moves on past the last key, so it must stay within int32 too.
  if (static_cast<int64_t>(counter) + count > INT32_MAX) rt_fatal_memory_error(3, bytes);
}

void graph_svg_reserve_grid(int32_t counter, GraphGridCounts counts) {
  graph_svg_reserve(counter, static_cast<int64_t>(counts.rows) + counts.columns, kShortestLineBytes);
}

namespace {

// Calls sink with the escaped pieces of source (each a character or an entity).
template <typename Sink>
void xml_escape_pieces(const char* source, Sink&& sink) {
  utf8_clean_xml_each(source, std::strlen(source), sink);
}

// The whole escaped text appended to out (element texts are never cut).
void xml_escape_append(rt::string* out, const char* source) {
  if (source == nullptr) return;
  xml_escape_pieces(source, [&](const char* piece, size_t n) { out->append(piece, n); });
}

}  // namespace

void graph_xml_escape(const char* source, char* destination, size_t size) {
  if (destination == nullptr || size == 0) return;
  size_t o = 0;
  destination[0] = '\0';
  if (source == nullptr) return;
  bool full = false;
  xml_escape_pieces(source, [&](const char* piece, size_t n) {
    // Stop before a character when fewer than 9 bytes would remain after it.
    if (full || o + n + 9 > size) {
      full = true;
      return;
    }
    std::memcpy(destination + o, piece, n);
    o += n;
  });
  destination[o] = '\0';
}

void graph_svg_rgba(char* buffer, size_t size, GraphColor c) {
  std::snprintf(buffer, size, "rgba(%u,%u,%u,%.6g)", c.r, c.g, c.b, opacity(c.a));
}

void graph_svg_line(GraphTarget* t, int32_t x1, int32_t y1, int32_t x2, int32_t y2, GraphColor c,
                    int32_t width) {
  // One format for the whole element: the grid and the bars write one line per pixel row.
  rt::string e;
  append_format(&e,
                "<line x1=\"%d\" y1=\"%d\" x2=\"%d\" y2=\"%d\" stroke=\"rgba(%u,%u,%u,%.6g)\" "
                "stroke-width=\"%d\" />",
                x1, y1, x2, y2, c.r, c.g, c.b, opacity(c.a), std::max(width, 1));
  graph_svg_append(t, e.c_str());
}

void graph_svg_rect(GraphTarget* t, int32_t x, int32_t y, int32_t width, int32_t height, GraphColor c) {
  if (width < 1 || height < 1) return;
  rt::string e;
  append_format(&e, "<rect x=\"%d\" y=\"%d\" width=\"%d\" height=\"%d\" fill=\"rgba(%u,%u,%u,%.6g)\" />", x,
                y, width, height, c.r, c.g, c.b, opacity(c.a));
  graph_svg_append(t, e.c_str());
}

void graph_svg_text(GraphTarget* t, int32_t x, int32_t y, int32_t size, GraphColor c, const char* text) {
  if (graph_font_is_set()) {
    graph_svg_font_text(t, x, y, size, c, text);
    return;
  }
  if (!text_given(text)) return;
  char escaped[kGraphTextEscapeBytes];
  graph_xml_escape(text, escaped, sizeof escaped);
  rt::string e;
  append_format(&e, "<text x=\"%d\" y=\"%d\" font-size=\"%d\" fill=\"rgba(%u,%u,%u,%.6g)\">", x, y, size, c.r,
                c.g, c.b, opacity(c.a));
  e.append(escaped);
  e.append("</text>");
  graph_svg_append(t, e.c_str());
}

void graph_svg_font_text(GraphTarget* t, int32_t x, int32_t y, int32_t size, GraphColor c,
                         const char* text) {
  if (text == nullptr) return;
  double pen = 0.0;
  const char* cursor = text;
  bool japanese = false;
  while (char* run = graph_next_script_run(&cursor, &japanese)) {
    // The family value: the name quoted with its quotes and backslashes escaped, then
    // escaped for XML as a whole.
    rt::string family = "\"";
    for (const char* p = graph_font_for_script(japanese); *p != '\0'; ++p) {
      if (*p == '"' || *p == '\\') family.push_back('\\');
      family.push_back(*p);
    }
    family.push_back('"');
    char family_escaped[3200];
    graph_xml_escape(family.c_str(), family_escaped, sizeof family_escaped);
    rt::string e;
    append_format(&e,
                  "<text x=\"%.12g\" y=\"%d\" font-family=\"%s\" font-size=\"%d\" "
                  "xml:space=\"preserve\" data-graph-font=\"1\" fill=\"rgba(%u,%u,%u,%.9g)\">",
                  x + pen, y, family_escaped, size, c.r, c.g, c.b, opacity(c.a));
    xml_escape_append(&e, run);
    e.append("</text>");
    graph_svg_append(t, e.c_str());
    pen += graph_measure_run(run, japanese, size, nullptr);
    mem_free(run);
  }
}

void graph_svg_rotated_text(GraphTarget* t, int32_t x, int32_t y, int32_t size, double angle,
                            GraphColor c, const char* text, const char* anchor) {
  if (!text_given(text)) return;
  if (!std::isfinite(angle)) rt_raise_error(kGraphMsgTickFontAngle);
  char escaped[kGraphRotatedEscapeBytes];
  graph_xml_escape(text, escaped, sizeof escaped);
  rt::string e;
  append_format(&e,
                "<text x=\"%d\" y=\"%d\" font-size=\"%d\" text-anchor=\"%s\" "
                "fill=\"rgba(%u,%u,%u,%.6g)\" transform=\"rotate(%.12g %d %d)\">",
                x, y, size, anchor != nullptr ? anchor : "middle", c.r, c.g, c.b, opacity(c.a), angle, x, y);
  e.append(escaped);
  e.append("</text>");
  graph_svg_append(t, e.c_str());
}

void graph_svg_polygon(GraphTarget* t, const int32_t* xs, const int32_t* ys, int32_t n,
                       const char* attributes) {
  if (xs == nullptr || ys == nullptr || n < 0) return;
  rt::string e = "<polygon points=\"";
  char point[32];
  for (int32_t i = 0; i < n; ++i) {
    int len = std::snprintf(point, sizeof point, "%d,%d ", xs[i], ys[i]);
    e.append(point, static_cast<size_t>(len));
  }
  e.append("\" ");
  e.append(attributes != nullptr ? attributes : "");
  e.append(" />");
  graph_svg_append(t, e.c_str());
}

int32_t graph_label_pair_count(const char* positions, const char* labels) {
  if (positions == nullptr || labels == nullptr) return 0;
  int32_t a = std::max(0, pix_usable_element_count(array_find_or_error(positions)));
  int32_t b = std::max(0, pix_usable_element_count(array_find_or_error(labels)));
  return std::min(a, b);
}

int graph_compare_axis_labels(const GraphAxisLabel& a, const GraphAxisLabel& b) {
  if (a.position < b.position) return -1;
  if (a.position > b.position) return 1;
  return 0;
}

void graph_free_axis_labels(GraphAxisLabel* items, int32_t count) {
  if (items == nullptr) return;
  for (int32_t i = 0; i < count; ++i) mem_free(items[i].text);
  mem_free(items);
}

int32_t graph_axis_hash_labels(const char* axisHash, char letter, GraphAxisLabel** items) {
  *items = nullptr;
  int32_t n = graph_axis_hash_count(axisHash, letter);
  if (n <= 0) return 0;
  HashVar* h = frame_find_hash(frame_find_hash_owner(axisHash), axisHash);
  auto* out = static_cast<GraphAxisLabel*>(mem_calloc(static_cast<size_t>(n), sizeof(GraphAxisLabel)));
  // The entry list runs newest first; the labels are taken in insertion order.
  rt::vector<HashEntry*> entries;
  for (HashEntry* e = h->entries; e != nullptr; e = e->next) {
    if (axis_key_matches(e->key, letter)) entries.push_back(e);
  }
  std::reverse(entries.begin(), entries.end());
  int32_t k = 0;
  for (HashEntry* e : entries) {
    if (k >= n) break;
    out[k].position = parse_axis_position(e->key + 2, out, k);
    out[k].text = mem_strdup(hash_value_to_text(&e->value));
    ++k;
  }
  std::stable_sort(out, out + k, [](const GraphAxisLabel& a, const GraphAxisLabel& b) {
    return graph_compare_axis_labels(a, b) < 0;
  });
  *items = out;
  return k;
}

void graph_svg_category_labels(GraphTarget* t, const GraphAxisFrame& f, const char* positions,
                               const char* labels, GraphColor c) {
  auto half_width = [](const char* text) {
    return graph_font_is_set() ? graph_measure_text(text, 12) / 2 : 3 * static_cast<int64_t>(std::strlen(text));
  };
  if (f.categoriesDown) {
    // Left of the plot, ending 8 columns before it, the baseline a third of the size below
    // the category's row (as the tick labels of the value axes stand).
    graph_each_category_label(f, positions, labels, [&](int32_t row, const char* text) {
      int64_t x = std::max<int64_t>(0, static_cast<int64_t>(f.left) - 8 - 2 * half_width(text));
      graph_svg_text(t, num_clamp_int32(x), num_clamp_int32(static_cast<int64_t>(row) + 12 / 3), 12, c, text);
    });
    return;
  }
  int32_t y = static_cast<int64_t>(f.bottom) + 16 >= t->height ? t->height - 2 : f.bottom + 16;
  graph_each_category_label(f, positions, labels, [&](int32_t centre, const char* text) {
    graph_svg_text(t, num_clamp_int32(std::max<int64_t>(0, centre - half_width(text))), y, 12, c, text);
  });
}

namespace {

// Before the first of n tick labels is written: a checked tick format either gives every
// tick a text or gives none any (the literal bytes are the same for all, and a conversion
// never prints nothing), and every tick with a text is one element.
void reserve_tick_labels(int32_t counter, int64_t n, const char* firstText) {
  if (firstText[0] != '\0') graph_svg_reserve(counter, n, kShortestRotatedTextBytes);
}

// The AUTO labels of one axis of n ticks along a plot side of `side` pixels: up to
// graph_svg_grid_limit(side) ticks every tick is an element of its own; beyond it the ticks
// graph_each_tick_label keeps (one per anchor, the last run by its last tick), reserved at
// once, and a note naming the option, the side and the labels written. format(i) puts tick
// i's text in text; write(i) writes it.
template <typename Anchor, typename Format, typename Write>
void svg_tick_axis(GraphTarget* t, int32_t n, int32_t side, const char* option, const char* text,
                   Anchor&& anchor, Format&& format, Write&& write) {
  if (n < 2) return;
  const bool over = n > graph_svg_grid_limit(side);
  int64_t labels = n;
  if (over) {
    labels = 0;
    graph_each_tick_label(n, side, anchor, [&](int32_t) { ++labels; });
  }
  int64_t written = 0;
  bool first = true;
  graph_each_tick_label(n, side, anchor, [&](int32_t i) {
    format(i);
    if (first) reserve_tick_labels(t->counter, labels, text);
    first = false;
    if (text[0] != '\0') ++written;
    write(i);
  });
  if (!over) return;
  char note[kGraphNoteBytes];
  std::snprintf(note, sizeof note, kGraphNoteSvgTickLabelCount, option, side, static_cast<long long>(written));
  log_note(note);
}

}  // namespace

void graph_svg_tick_labels(GraphTarget* t, const GraphAxisFrame& f, const char* info, TickLabelMode xMode,
                           TickLabelMode yMode, GraphColor c) {
  int32_t size = graph_option_tick_font_size(info);
  char text[kGraphTickTextBytes];
  const GraphTickAxis xs = graph_tick_axis(info, 'x', xMode);
  int32_t y = num_clamp_int32(static_cast<int64_t>(f.top) + f.height + size + 3);
  svg_tick_axis(
      t, xs.n, f.width, "xgridcount", text, [&](int64_t i) { return graph_tick_column(i, f, xs.n); },
      [&](int32_t i) { graph_check_tick_format(text, sizeof text, graph_tick_x_value(i, f, xs.n), xs.format); },
      [&](int32_t i) { graph_svg_rotated_text(t, graph_tick_column(i, f, xs.n), y, size, xs.angle, c, text, "middle"); });
  const GraphTickAxis ys = graph_tick_axis(info, 'y', yMode);
  svg_tick_axis(
      t, ys.n, f.height, "ygridcount", text, [&](int64_t i) { return graph_tick_row(i, f, ys.n); },
      [&](int32_t i) { graph_check_tick_format(text, sizeof text, graph_tick_y_value(i, f, ys.n), ys.format); },
      [&](int32_t i) {
        int64_t row = graph_tick_row(i, f, ys.n) + size / 3;
        graph_svg_rotated_text(t, f.left - 8, num_clamp_int32(row), size, ys.angle, c, text, "end");
      });
}

void graph_svg_axis_labels(GraphTarget* t, const GraphAxisFrame& f, const char* info,
                           const char* axisHash, GraphColor c) {
  const int32_t left = f.left, top = f.top, plotHeight = f.height;
  int32_t size = graph_option_tick_font_size(info);
  GraphAxisLabel* items = nullptr;
  int32_t n = graph_axis_hash_labels(axisHash, 'x', &items);
  if (n > 0) {
    double angle = graph_option_angle(info, "xtickangle");
    int32_t y = num_clamp_int32(static_cast<int64_t>(top) + plotHeight + size + 3);
    for (int32_t i = 0; i < n; ++i) {
      double p = items[i].position;
      if (!graph_x_position_in_range(p, f)) {
        graph_free_axis_labels(items, n);
        rt_raise_error(kGraphMsgXLabelRange);
      }
      int32_t x = graph_x_position_column(p, f);
      graph_svg_rotated_text(t, x, y, size, angle, c, items[i].text, "middle");
    }
  }
  graph_free_axis_labels(items, n);
  n = graph_axis_hash_labels(axisHash, 'y', &items);
  if (n > 0) {
    double angle = graph_option_angle(info, "ytickangle");
    for (int32_t i = 0; i < n; ++i) {
      double p = items[i].position;
      if (!graph_y_position_in_range(p, f)) {
        graph_free_axis_labels(items, n);
        rt_raise_error(kGraphMsgYLabelRange);
      }
      int64_t y = graph_y_position_row(p, f) + size / 3;
      graph_svg_rotated_text(t, left - 8, num_clamp_int32(y), size, angle, c, items[i].text, "end");
    }
  }
  graph_free_axis_labels(items, n);
}
