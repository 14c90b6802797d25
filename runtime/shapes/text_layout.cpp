// Text layout: measuring in the current font, the alignment offset, drawing at an anchor
// (system font first when one is named and no transform is active, else the bitmap glyphs),
// TEXTALIGN, TEXTMETRICS and the text as a point array.
#include "runtime/shapes/text_layout.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/text.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/curves.h"
#include "runtime/shapes/font_align.h"
#include "runtime/shapes/shapes_messages.h"
#include "runtime/shapes/system_font.h"

namespace {

// FontState defaults TEXTMETRICS reports for an empty name, an empty style or a size that
// is not above 0.
constexpr const char* kDefaultFontName = "default";
constexpr const char* kDefaultFontStyle = "Regular";
constexpr double kDefaultFontSize = 12;

// One accepted spelling and the alignment it stands for. Codes must not be negative, because
// align_code answers -1 for an unknown word and the callers test for a value below 0.
struct AlignWord {
  const char* word;
  int32_t code;
};

// The two directions need separate tables because they share words: "中央" is kAlignCenter here and
// kAlignMiddle in the vertical table, and DEFAULT is left here and top there.
constexpr AlignWord kHorizontalWords[] = {
    {"LEFT", kAlignLeft},     {"左", kAlignLeft},       {"DEFAULT", kAlignLeft},
    {"初期値", kAlignLeft},   {"CENTER", kAlignCenter}, {"中央", kAlignCenter},
    {"RIGHT", kAlignRight},   {"右", kAlignRight},
};
constexpr AlignWord kVerticalWords[] = {
    {"TOP", kAlignTop},           {"上", kAlignTop},
    {"DEFAULT", kAlignTop},       {"初期値", kAlignTop},
    {"BASELINE", kAlignBaseline}, {"ベースライン", kAlignBaseline},
    {"MIDDLE", kAlignMiddle},     {"中央", kAlignMiddle},
    {"BOTTOM", kAlignBottom},     {"下", kAlignBottom},
};

// The code of a word (ASCII case ignored, other bytes exact), or -1.
template <size_t N>
int32_t align_code(const AlignWord (&words)[N], const char* word) {
  for (const AlignWord& w : words) {
    if (text_ascii_iequal(w.word, word)) return w.code;
  }
  return -1;
}

// Steps through the grapheme clusters of text, calling f(index, code point).
template <typename F>
void for_each_cluster(const char* text, F&& f) {
  if (!text) return;
  // k counts clusters, not bytes, because the callers multiply it by the glyph advance to place a
  // glyph.
  int32_t k = 0;
  for (const char* p = text; *p;) {
    size_t n = text_grapheme_length(p);
    // A length of 0 is taken as one byte; without this p would stand still and the loop would not
    // end.
    if (n == 0) n = 1;
    f(k++, utf8_decode(p, static_cast<int>(n)));
    p += n;
  }
}

int32_t round_metric(double v) { return num_round_int32(v); }

}  // namespace

// --- Measuring ---------------------------------------------------------------------------

int32_t font_count_graphemes(const char* text) {
  int32_t n = 0;
  for_each_cluster(text, [&](int32_t, uint32_t) { ++n; });
  return n;
}

// Visits the clusters and glyphs that cmd_draw_text_array visits later, so the count can size its
// result in advance. The default glyph "111001010000010", for example, has 6 lit cells.
int64_t font_count_glyph_cells(const char* text) {
  int64_t n = 0;
  for_each_cluster(text, [&](int32_t, uint32_t cp) {
    for (const char* c = font_bitmap_glyph(cp); *c; ++c) n += *c == '1';
  });
  return n;
}

void font_bitmap_metrics(const char* text, TextMetrics* out) {
  if (!out) return;
  *out = TextMetrics{};
  const int32_t n = font_count_graphemes(text);
  if (n <= 0) return;
  // The blank column after the last glyph is not counted: three clusters give 4 * 3 - 1 = 11.
  out->width = static_cast<double>(kGlyphAdvance) * n - 1;
  out->height = kGlyphRows;
  out->ascent = kGlyphRows;
  out->descent = 0;
  out->lineHeight = kGlyphRows;
  out->left = 0;
  out->right = out->width;
  out->top = 0;
  out->bottom = out->height;
  out->charCount = n;
}

// Measures with the bitmap font first, then replaces the whole result if the system font can serve
// the text. The second struct matters: gdi_text_metrics clears its output even when it fails,
// which would wipe the bitmap values.
void font_measure_text(const char* text, TextMetrics* out) {
  if (!out) return;
  font_bitmap_metrics(text, out);
  if (font_state()->isDefault) return;
  TextMetrics system{};
  if (gdi_text_metrics(text, &system)) *out = system;
}

// Turns the anchor into the top-left corner of the text. The measures are rounded to whole numbers
// first, and the halves drop their fraction towards 0: a centred width of 11 moves x by -5. Left
// and top leave the anchor as it is.
void font_align_offset(const ArrayDesc* target, const TextMetrics* metrics, int32_t* x,
                       int32_t* y) {
  if (!target || !metrics || !x || !y) return;
  const int64_t w = round_metric(metrics->width);
  const int64_t h = round_metric(metrics->height);
  const int64_t a = round_metric(metrics->ascent);
  int64_t dx = 0, dy = 0;
  switch (target->draw.textAlignH) {
    case kAlignCenter: dx = -w / 2; break;
    case kAlignRight: dx = -w; break;
    default: break;
  }
  switch (target->draw.textAlignV) {
    // For the built-in font the ascent equals the height, 5, so baseline and bottom give the same
    // offset there.
    case kAlignBaseline: dy = -a; break;
    case kAlignMiddle: dy = -h / 2; break;
    case kAlignBottom: dy = -h; break;
    default: break;
  }
  *x = num_clamp_int32(*x + dx);
  *y = num_clamp_int32(*y + dy);
}

// --- Plotting ----------------------------------------------------------------------------

void font_plot_pixel(ArrayDesc* target, int32_t width, int32_t height, int64_t x, int64_t y) {
  // Coordinates arrive in 64 bits and are checked before the index is formed, so a glyph hanging
  // over an edge neither wraps into the next row nor writes outside the picture.
  if (!target || x < 0 || y < 0 || x >= width || y >= height) return;
  const FontState* f = font_state();
  // Four values per pixel, row by row: in a picture 10 wide, pixel (2, 3) starts at base + (3 * 10
  // + 2) * 4 = base + 128.
  const int64_t index = array_option_base() + (y * width + x) * 4;
  pix_blend_pixel(target, index, f->r, f->g, f->b, f->a);
  paint_mark_used(target, x, y);
}

void font_draw_glyph(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y,
                     uint32_t code_point) {
  const char* cells = font_bitmap_glyph(code_point);
  for (int32_t r = 0; r < kGlyphRows; ++r) {
    for (int32_t c = 0; c < kGlyphColumns; ++c) {
      // The cells are one string, row after row. In the default glyph row 1, column 2 is character
      // 1 * 3 + 2 = 5, a '1', so that cell is lit.
      if (cells[r * kGlyphColumns + c] == '1') {
        font_plot_pixel(target, width, height, static_cast<int64_t>(x) + c, static_cast<int64_t>(y) + r);
      }
    }
  }
}

void font_draw_glyph_transformed(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                                 int32_t y, uint32_t code_point) {
  // This check is needed here because target->draw is read below; font_draw_glyph can leave it to
  // font_plot_pixel.
  if (!target) return;
  const char* cells = font_bitmap_glyph(code_point);
  for (int32_t r = 0; r < kGlyphRows; ++r) {
    for (int32_t c = 0; c < kGlyphColumns; ++c) {
      if (cells[r * kGlyphColumns + c] != '1') continue;
      int32_t px = 0, py = 0;
      // Each lit cell yields one pixel, whatever the scale of the transform. The sums are clamped
      // because the mapping takes 32-bit coordinates.
      draw_user_to_pixel(&target->draw, num_clamp_int32(static_cast<int64_t>(x) + c),
                         num_clamp_int32(static_cast<int64_t>(y) + r), &px, &py);
      font_plot_pixel(target, width, height, px, py);
    }
  }
}

void font_draw_bitmap_run(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                          int32_t y, const char* text, int32_t transformed) {
  for_each_cluster(text, [&](int32_t k, uint32_t cp) {
    const int64_t gx = static_cast<int64_t>(x) + static_cast<int64_t>(kGlyphAdvance) * k;
    // A glyph whose position no longer fits an int32 is skipped, which keeps the casts below in
    // range.
    if (gx > INT32_MAX) return;
    if (transformed) {
      font_draw_glyph_transformed(target, width, height, static_cast<int32_t>(gx), y, cp);
    } else {
      font_draw_glyph(target, width, height, static_cast<int32_t>(gx), y, cp);
    }
  });
}

// --- Entry points --------------------------------------------------------------------------

void font_draw_text(const char* target_name, int32_t x, int32_t y, const char* text) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target_name, &w, &h);
  ArrayDesc* t = draw_select_target(target_name);
  // Must come before the drawing below, which writes into the array's pixels in place.
  array_make_unique(t);
  TextMetrics m{};
  font_measure_text(text, &m);
  font_align_offset(t, &m, &x, &y);
  if (!text || !*text) return;
  const bool transformed = draw_transform_is_active(t);
  if (!transformed) {
    // Without an active transform, one mapping of the anchor is enough and the glyphs then run on
    // in pixels. With one, the bitmap run gets the user anchor and maps each cell, and the system
    // font is not tried.
    int32_t px = 0, py = 0;
    draw_user_to_pixel(&t->draw, x, y, &px, &py);
    // A result of 0 means no system text was drawn, so control falls through to the bitmap glyphs
    // at the same pixel.
    if (!font_state()->isDefault && font_draw_text_gdi(t, w, h, px, py, text)) return;
    font_draw_bitmap_run(t, w, h, px, py, text, 0);
    return;
  }
  font_draw_bitmap_run(t, w, h, x, y, text, 1);
}

void cmd_draw_textalign(const char* target, const char* horizontal, const char* vertical) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  if (!horizontal || !*horizontal) rt_raise_error(kDrawMsgTextAlignMissingH);
  const int32_t h = align_code(kHorizontalWords, horizontal);
  if (h < 0) rt_raise_error(kDrawMsgTextAlignBadH);
  t->draw.textAlignH = h;
  // A null word leaves the stored vertical alignment alone, while an empty one is an error.
  if (!vertical) return;
  if (!*vertical) rt_raise_error(kDrawMsgTextAlignMissingV);
  const int32_t v = align_code(kVerticalWords, vertical);
  if (v < 0) rt_raise_error(kDrawMsgTextAlignBadV);
  t->draw.textAlignV = v;
}

void cmd_draw_textmetrics(const char* hash_name, const char* target, const char* text) {
  draw_require_pixel_array(target);
  const ArrayDesc* t = draw_select_target(target);
  TextMetrics m{};
  font_measure_text(text, &m);
  const FontState* f = font_state();
  hash_set_number(hash_name, "width", m.width);
  hash_set_number(hash_name, "height", m.height);
  hash_set_number(hash_name, "ascent", m.ascent);
  hash_set_number(hash_name, "descent", m.descent);
  hash_set_number(hash_name, "lineHeight", m.lineHeight);
  hash_set_number(hash_name, "left", m.left);
  hash_set_number(hash_name, "right", m.right);
  hash_set_number(hash_name, "top", m.top);
  hash_set_number(hash_name, "bottom", m.bottom);
  // The unit depends on which font did the measuring: UTF-16 units for the system font, grapheme
  // clusters for the built-in one.
  hash_set_number(hash_name, "charCount", m.charCount);
  hash_set_string(hash_name, "alignH", font_align_h_name(t->draw.textAlignH));
  hash_set_string(hash_name, "alignV", font_align_v_name(t->draw.textAlignV));
  hash_set_string(hash_name, "fontName", f->name[0] ? f->name : kDefaultFontName);
  hash_set_string(hash_name, "fontStyle", f->style[0] ? f->style : kDefaultFontStyle);
  hash_set_number(hash_name, "fontSize", f->size > 0 ? f->size : kDefaultFontSize);
  hash_set_string(hash_name, "text", text ? text : "");
}

// Collects the points in a local vector and dimensions the result last, when the target's
// alignment has already been read.
void cmd_draw_text_array(const char* result, const char* target, int32_t x, int32_t y,
                         const char* text) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  TextMetrics m{};
  font_measure_text(text, &m);
  font_align_offset(t, &m, &x, &y);
  const int64_t n = font_count_glyph_cells(text);
  const int64_t base = array_option_base();
  // Each cell needs two numbers, so the last index is base + 2n - 1: 6 cells from base 0 end at
  // 11. Checking here stops an oversized result before memory is reserved for it.
  if (base + 2 * n - 1 > kMaxDimUpperIndex) rt_raise_error(kDrawMsgCurveOutOfMemory);
  rt::vector<double> values;
  values.reserve(2 * static_cast<size_t>(n));
  // This walk must push a pair for exactly the cells counted above, because array_write_numbers is
  // told to read 2n values from the vector.
  for_each_cluster(text, [&](int32_t k, uint32_t cp) {
    const char* cells = font_bitmap_glyph(cp);
    for (int32_t r = 0; r < kGlyphRows; ++r) {
      for (int32_t c = 0; c < kGlyphColumns; ++c) {
        if (cells[r * kGlyphColumns + c] != '1') continue;
        // The sum is made in doubles, so a large x or a long text cannot overflow. The points stay
        // in user units and no transform is applied.
        values.push_back(static_cast<double>(x) + static_cast<double>(kGlyphAdvance) * k + c);
        values.push_back(static_cast<double>(y) + r);
      }
    }
  });
  ArrayDesc* d = cmd_dim(result, static_cast<double>(base + 2 * n - 1));
  array_write_numbers(d, base, 2 * n, values.data());
  d->used_count = static_cast<int32_t>(2 * n);
}
