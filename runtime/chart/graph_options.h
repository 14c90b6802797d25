// GRAPH options: how an option of the info hash is read, the colour syntax, the series
// colours, the tick-label modes and the tick number formats. Every default of the keys the
// axis charts share lives in one table here (graph_option_default).
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/chart/graph_messages.h"

// A width or precision of a tick format above this is refused (it would only make
// snprintf do gigabytes of work).
inline constexpr int32_t kGraphMaxTickFieldDigits = 99;

// The one colour form of the charts: bytes, alpha last; passed whole everywhere.
struct GraphColor {
  uint8_t r, g, b, a;
  bool operator==(const GraphColor&) const = default;
};

enum TickLabelMode : int32_t { kTickOff = 0, kTickAuto = 1, kTickCustom = 2 };

// One shared option key with its default as text (colours, words, formats) or number.
struct GraphOptionKey {
  const char* key;
  const char* text_default;  // null for number options
  double number_default;
};
// The default row of a shared key; null for a key not in the table.
const GraphOptionKey* graph_option_default(const char* key);

// True when info names a hash that holds exactly this key (whatever its value).
bool graph_option_present(const char* info, const char* key);
// The entry's number when present (a text read as a whole number, else 0); else fallback.
double graph_option_number(const char* info, const char* key, double fallback);
// The entry's text when present (numbers formatted); else fallback as given.
const char* graph_option_text(const char* info, const char* key, const char* fallback);
// Flags: absent gives fallback; present is on for any number but 0 (NULL is on).
bool graph_option_flag(const char* info, const char* key, bool fallback);
// "grid", then "xgrid"/"ygrid" defaulting to it.
bool graph_option_grid(const char* info, char axis);
// x rounded half away from zero in 64 bits; NULL, infinities and values outside the
// 64-bit range give 0.
int64_t graph_round_int64(double x);
// The same held to the int32 range (every pixel position and size of a chart).
int32_t graph_round_int32(double x);
// An integer option: the number (or fallback) rounded in 64 bits, then saturated to int32.
int32_t graph_option_int(const char* info, const char* key, int32_t fallback);
// A tick angle in degrees ("xtickangle", "ytickangle"); absent gives 0. NULL or an
// infinity is the fatal tick font/angle error.
double graph_option_angle(const char* info, const char* key);
// The rounded "tickfontsize" (default 12); a NULL or infinite size is the same fatal error.
int32_t graph_option_tick_font_size(const char* info);

// "#rrggbb" (alpha from def) or "#rrggbbaa"; anything else (null too) gives def.
GraphColor graph_parse_color(const char* text, GraphColor def);
// The colour option key parsed against its default text ("ticklabelcolor" defaults to
// the text of "textcolor").
GraphColor graph_option_color(const char* info, const char* key);
// The colour option key parsed against the given default text, for keys of one chart kind
// whose default is not the shared one.
GraphColor graph_option_color_or(const char* info, const char* key, const char* fallback);
// The same with the default as a colour: an absent or malformed text gives def.
GraphColor graph_option_color_or_value(const char* info, const char* key, GraphColor def);
// The frame colours of RADAR, BOX PLOT and BUTTERFLY, whose defaults are their own:
// "bgcolor" #ffffff, "axiscolor" #000000, "gridcolor" #d0d0d0, "textcolor" #000000.
struct GraphFrameColours {
  GraphColor bg, axis, grid, text;
};
GraphFrameColours graph_frame_colours(const char* info);
// Colour of series i (i >= 0) from the parsed "fillcolor": shaded 100/82/116/68 percent
// when "fillcolor" is present, else the eight-colour palette; alpha is fill's.
GraphColor graph_series_color(const char* info, int32_t i, GraphColor fill);
// "xticklabels"/"yticklabels": OFF, AUTO or CUSTOM in any case; default CUSTOM when the
// axis has labels, else OFF. Any other word is fatal.
TickLabelMode graph_parse_tick_label_mode(const char* info, const char* key, bool axisHasLabels);
// Formats value into buffer (size bytes with the terminator) with format, "%.15g" when
// null or empty. The format must be one conversion %[-+ #0]*[0-9]*(.[0-9]*)?[eEfFgG]
// (width and precision at most 99) beside any text and "%%"; else the fatal tick-format
// error. Numbers are written in the "C" locale.
void graph_check_tick_format(char* buffer, size_t size, double value, const char* format);
