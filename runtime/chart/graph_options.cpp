// Reading the info hash: presence, numbers, texts, flags, integers, colours, series
// colours, tick-label modes and the checked tick number format.
#include "runtime/chart/graph_options.h"

#include <cmath>
#include <cstring>

#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/text.h"
#include "runtime/numeric/convert.h"
#include "runtime/platform/c_numbers.h"

namespace {

// Turns entries of the info hash into typed chart settings, with a presence test ahead of each
// read so that a stored 0 is kept apart from a missing key. Numbers then pass through the rounding
// helpers, and colour texts through graph_parse_color, which hands back a default colour when the
// text is absent or malformed. Malformed colours are tolerated, but unknown tick modes, bad tick
// formats and non-finite angles or font sizes raise an error. The functions share nothing but
// constant tables, so they can be called in any order.
const GraphOptionKey kSharedKeys[] = {
    {"width", nullptr, 800},          {"height", nullptr, 600},
    {"maxvalue", nullptr, 255},       {"bgcolor", "#ffffff", 0},
    {"axiscolor", "#000000", 0},      {"gridcolor", "#d0d0d0", 0},
    {"textcolor", "#000000", 0},      {"ticklabelcolor", "#000000", 0},
    {"linecolor", "#ff4040", 0},      {"fillcolor", "#4080ff", 0},
    {"autoscale", nullptr, 1},        {"min", nullptr, 0},
    {"max", nullptr, 100},            {"grid", nullptr, 1},
    {"xgridcount", nullptr, 6},       {"ygridcount", nullptr, 5},
    {"linewidth", nullptr, 2},        {"barwidth", nullptr, 0},
    {"title", "", 0},                 {"xlabel", "", 0},
    {"ylabel", "", 0},                {"tickfontsize", nullptr, 12},
    {"xtickangle", nullptr, 0},       {"ytickangle", nullptr, 0},
    {"xtickformat", "%.15g", 0},      {"ytickformat", "%.15g", 0},
    {"tickoverlap", "SKIP", 0},       {"innerRadius", nullptr, 0},
    {"startangle", nullptr, -90},
};

const GraphColor kPalette[8] = {
    {0x40, 0x80, 0xff, 255}, {0xff, 0x70, 0x60, 255}, {0x50, 0xb4, 0x6e, 255},
    {0xff, 0xbe, 0x40, 255}, {0xaa, 0x64, 0xdc, 255}, {0x40, 0xbe, 0xc8, 255},
    {0xf0, 0x82, 0xbe, 255}, {0x91, 0x91, 0x91, 255},
};
const int kShades[4] = {100, 82, 116, 68};

// Reads up to the digits of a width or precision; false when more than the limit.
bool read_field(const char*& p) {
  // Checking after each digit stops the value at three digits, long before it could overflow:
  // "100" fails at its last 0. No digits at all is accepted, so "%.f" passes.
  int value = 0;
  while (ascii_is_digit(*p)) {
    value = value * 10 + (*p - '0');
    if (value > kGraphMaxTickFieldDigits) return false;
    ++p;
  }
  return true;
}

// True when format holds exactly one floating-point conversion of the accepted shape.
bool tick_format_ok(const char* format) {
  int conversions = 0;
  for (const char* p = format; *p != '\0'; ++p) {
    if (*p != '%') continue;
    // "%%" prints a percent sign and takes no argument, so "%.1f%%" still counts one conversion.
    if (p[1] == '%') {
      ++p;
      continue;
    }
    ++p;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0') ++p;
    if (!read_field(p)) return false;
    if (*p == '.') {
      ++p;
      if (!read_field(p)) return false;
    }
    // strchr also finds the terminator of its own list, so the end of the text has to be ruled out
    // first. A "*" width or a length letter as in "%lf" stops here too.
    if (*p == '\0' || std::strchr("eEfFgG", *p) == nullptr) return false;
    if (++conversions > 1) return false;
  }
  return conversions == 1;
}

}  // namespace

const GraphOptionKey* graph_option_default(const char* key) {
  if (key == nullptr) return nullptr;
  for (const GraphOptionKey& row : kSharedKeys) {
    if (std::strcmp(row.key, key) == 0) return &row;
  }
  return nullptr;
}

bool graph_option_present(const char* info, const char* key) {
  if (info == nullptr || info[0] == '\0' || key == nullptr) return false;
  // Looks at the returned key, not the value, so an entry holding 0 or an empty text is present.
  return hash_get_key(info, key)[0] != '\0';
}

double graph_option_number(const char* info, const char* key, double fallback) {
  return graph_option_present(info, key) ? hash_get_number(info, key) : fallback;
}

const char* graph_option_text(const char* info, const char* key, const char* fallback) {
  return graph_option_present(info, key) ? hash_get_text(info, key) : fallback;
}

bool graph_option_flag(const char* info, const char* key, bool fallback) {
  if (!graph_option_present(info, key)) return fallback;
  return hash_get_number(info, key) != 0;  // NULL compares unequal: on
}

bool graph_option_grid(const char* info, char axis) {
  bool grid = graph_option_flag(info, "grid", true);
  // The "grid" result is the fallback for the single axis: grid 0 with xgrid 1 draws x lines and
  // no y lines.
  return graph_option_flag(info, axis == 'x' ? "xgrid" : "ygrid", grid);
}

int64_t graph_round_int64(double x) {
  if (!std::isfinite(x)) return 0;
  double r = std::round(x);
  int64_t out = 0;
  // Out of range gives 0 here, while graph_round_int32 saturates what fits 64 bits: 3e9 becomes
  // 2147483647, but 1e30 becomes 0.
  return num_try_trunc_int64(r, &out) ? out : 0;
}

int32_t graph_round_int32(double x) { return num_clamp_int32(graph_round_int64(x)); }

int32_t graph_option_int(const char* info, const char* key, int32_t fallback) {
  if (!graph_option_present(info, key)) return fallback;
  return graph_round_int32(hash_get_number(info, key));
}

double graph_option_angle(const char* info, const char* key) {
  double angle = graph_option_number(info, key, 0);
  if (!std::isfinite(angle)) rt_raise_error(kGraphMsgTickFontAngle);
  return angle;
}

int32_t graph_option_tick_font_size(const char* info) {
  double size = graph_option_number(info, "tickfontsize", 12);
  // Must come before the rounding, which would quietly turn a NULL or infinite size into 0.
  if (!std::isfinite(size)) rt_raise_error(kGraphMsgTickFontAngle);
  return graph_round_int32(size);
}

GraphColor graph_parse_color(const char* text, GraphColor def) {
  uint8_t out[4] = {def.r, def.g, def.b, def.a};
  size_t n = text != nullptr ? std::strlen(text) : 0;
  bool ok = text != nullptr && text[0] == '#' && (n == 7 || n == 9);
  // All digits are checked before any byte is written, so a bad digit near the end cannot leave a
  // mix of the text's colour and def.
  for (size_t i = 1; ok && i < n; ++i) ok = ascii_hex_value(text[i]) >= 0;
  if (ok) {
    // Length 7 runs c from 0 to 2 and leaves def's alpha in out[3]; length 9 adds c = 3.
    // "#ff800080" gives 255, 128, 0, 128.
    for (size_t c = 0; c * 2 + 1 < n; ++c) {
      out[c] = static_cast<uint8_t>(ascii_hex_value(text[1 + 2 * c]) * 16 +
                                    ascii_hex_value(text[2 + 2 * c]));
    }
  }
  return {out[0], out[1], out[2], out[3]};
}

GraphColor graph_option_color(const char* info, const char* key) {
  const GraphOptionKey* row = graph_option_default(key);
  const char* fallback = row != nullptr && row->text_default != nullptr ? row->text_default : "#000000";
  if (key != nullptr && std::strcmp(key, "ticklabelcolor") == 0) {
    // The label colour follows the text colour the user set; a malformed "textcolor" ends as black
    // through graph_option_color_or.
    fallback = graph_option_text(info, "textcolor", "#000000");
  }
  return graph_option_color_or(info, key, fallback);
}

GraphColor graph_option_color_or(const char* info, const char* key, const char* fallback) {
  // The default's own values: a malformed text keeps the option's default colour.
  return graph_option_color_or_value(info, key, graph_parse_color(fallback, {0, 0, 0, 255}));
}

GraphColor graph_option_color_or_value(const char* info, const char* key, GraphColor def) {
  // The null fallback makes graph_parse_color return def when the key is absent.
  return graph_parse_color(graph_option_text(info, key, nullptr), def);
}

GraphFrameColours graph_frame_colours(const char* info) {
  // These defaults are written out here, so editing kSharedKeys does not change them.
  return {graph_option_color_or(info, "bgcolor", "#ffffff"), graph_option_color_or(info, "axiscolor", "#000000"),
          graph_option_color_or(info, "gridcolor", "#d0d0d0"), graph_option_color_or(info, "textcolor", "#000000")};
}

GraphColor graph_series_color(const char* info, int32_t i, GraphColor fill) {
  if (!graph_option_present(info, "fillcolor")) {
    // A negative i would index before the palette; series 8 starts again at the first colour.
    const GraphColor& e = kPalette[i % 8];
    return {e.r, e.g, e.b, fill.a};
  }
  int p = kShades[i % 4];
  auto shade = [p](uint8_t v) {
    // The product is taken in int and capped before the cast, since 116 percent can pass a byte:
    // 255 gives 295, held to 255, while 64 gives 74.
    int s = v * p / 100;  // floor: both factors are non-negative
    return static_cast<uint8_t>(s > 255 ? 255 : s);
  };
  return {shade(fill.r), shade(fill.g), shade(fill.b), fill.a};
}

TickLabelMode graph_parse_tick_label_mode(const char* info, const char* key, bool axisHasLabels) {
  const char* word = graph_option_text(info, key, axisHasLabels ? "CUSTOM" : "OFF");
  if (text_ascii_equal_nocase(word, "OFF")) return kTickOff;
  if (text_ascii_equal_nocase(word, "AUTO")) return kTickAuto;
  if (text_ascii_equal_nocase(word, "CUSTOM")) return kTickCustom;
  // Relies on rt_raise_error not returning, as no mode is returned after it.
  rt_raise_error(kGraphMsgTickMode);
}

void graph_check_tick_format(char* buffer, size_t size, double value, const char* format) {
  if (buffer == nullptr || size == 0) return;
  if (format == nullptr || format[0] == '\0') format = "%.15g";
  // Has to precede the formatting call, which supplies a single double: a second or non-floating
  // conversion would read an argument that is not there.
  if (!tick_format_ok(format)) rt_raise_error(kGraphMsgTickFormat);
  if (plat_format_double_c(buffer, size, format, value) < 0) {
    rt_raise_error(kGraphMsgTickFormat);
  }
}
