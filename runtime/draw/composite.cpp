// Compositing and the whole-picture statements. Every cell is found through pix_cell, so a
// pixel whose cells lie beyond the storage counts as outside: never read, never written.
#include "runtime/draw/composite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/draw/draw_messages.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/convert.h"

namespace {

bool is_pixel_array(const ArrayDesc* a) { return a && a->width >= 1 && a->height >= 1; }

bool math_word(const char* word) { return word && text_ascii_equal_nocase(word, "MATH"); }

// A tracked buffer of count doubles; a count whose byte size overflows is the caller's
// out-of-memory message.
double* alloc_doubles(int64_t count, const char* message) {
  uint64_t bytes = 0;
  if (count < 0 || mem_mul_overflows(static_cast<uint64_t>(count), sizeof(double), &bytes) ||
      bytes > SIZE_MAX) {
    rt_raise_error(message);
  }
  return static_cast<double*>(mem_alloc(static_cast<size_t>(bytes)));
}

// Cells from OPTION BASE the storage really holds, at most want.
int64_t cells_held(const ArrayDesc* a, int64_t want) {
  int64_t held = array_slot_count(a) - array_option_base();
  return std::max<int64_t>(0, std::min(held, want));
}

}  // namespace

void pix_blend_values(const double d[4], double sr, double sg, double sb, double sa, int32_t op,
                      double o, double m, double out[4]) {
  sa = sa * o;
  if (op != kBlendReplace) {
    sr = pix_blend_channel(d[0], sr, op);
    sg = pix_blend_channel(d[1], sg, op);
    sb = pix_blend_channel(d[2], sb, op);
  }
  double w = 0;
  double a = 0;
  if (m != 0) {
    w = sa / m;
    a = d[3] / m;
  }
  double out_a = a * (1 - w) + w;
  for (int c = 0; c < 4; ++c) out[c] = 0;
  if (out_a > 0) {
    const double s[3] = {sr, sg, sb};
    for (int c = 0; c < 3; ++c) out[c] = (s[c] * w + d[c] * a * (1 - w)) / out_a;
    out[3] = out_a * m;
  }
}

void pix_blend_values_run(const PixBlendSource& s, const double* d, int64_t n, double* out) {
  // An opaque source laid as itself (sa * o / m is 1, each colour channel its own value and
  // none -0) gives (sr, sg, sb, m) over every pixel where the arithmetic stays finite: a * 0
  // and d[c] * a * 0 are zeros, out_a is 1 and every division is by 1.
  bool source = false;
  if (pix_blend_channel_is_source(s.op) && s.m != 0) {
    const double w = s.a * s.opacity / s.m;
    source = w == 1 && std::isfinite(s.r) && std::isfinite(s.g) && std::isfinite(s.b) &&
             !std::signbit(s.r) && !std::signbit(s.g) && !std::signbit(s.b);
  }
  // With m >= 1, values within +-2^510 keep a = v[3] / m and v[c] * a below 2^1020, so a
  // pixel within them is known finite without the division (NULL and infinities are not).
  const bool bounded = source && s.m >= 1;
  constexpr double kBound = 0x1p510;
  auto finite = [&](const double* v) {
    if (bounded && std::fabs(v[0]) <= kBound && std::fabs(v[1]) <= kBound &&
        std::fabs(v[2]) <= kBound && std::fabs(v[3]) <= kBound) {
      return true;
    }
    const double a = v[3] / s.m;
    return std::isfinite(a) && std::isfinite(v[0] * a) && std::isfinite(v[1] * a) &&
           std::isfinite(v[2] * a);
  };
  for (int64_t p = 0; p < n; ++p) {
    const double* v = d + 4 * p;
    double* o = out + 4 * p;
    if (source && finite(v)) {
      o[0] = s.r;
      o[1] = s.g;
      o[2] = s.b;
      o[3] = s.m;
      continue;
    }
    pix_blend_values(v, s.r, s.g, s.b, s.a, s.op, s.opacity, s.m, o);
  }
}

void pix_blend_pixel_with(ArrayDesc* t, int64_t index, double sr, double sg, double sb,
                          double sa, int32_t op, double o) {
  if (!t || index < 0 || index + 3 >= array_slot_count(t)) return;
  double d[4] = {0, 0, 0, 0};
  array_visit_slots(t, [&](auto span) {
    for (int c = 0; c < 4; ++c) d[c] = slot_number(span.slots[index + c]);
  });
  double out[4];
  pix_blend_values(d, sr, sg, sb, sa, op, o, pix_value_max(t), out);
  for (int c = 0; c < 4; ++c) array_slot_set_number(t, index + c, out[c]);
}

void pix_blend_pixel(ArrayDesc* t, int64_t index, double r, double g, double b, double a) {
  if (!t) return;
  pix_blend_pixel_with(t, index, r, g, b, a, draw_mode_or_default(t, -1),
                       draw_effective_opacity(&t->draw));
}

bool draw_clip_allows(const ArrayDesc* a, int64_t x, int64_t y) {
  if (!a) return true;
  const DrawState& s = a->draw;
  if (!s.clipActive || !s.clipMask) return true;
  if (x < 0 || y < 0 || x >= s.clipMaskWidth || y >= s.clipMaskHeight) return false;
  return s.clipMask[y * s.clipMaskWidth + x] != 0;
}

double draw_composite_image(const char* target_name, const char* source_name, int32_t x,
                            int32_t y, double opacity, int32_t mode, const char* coord_word,
                            bool is_image) {
  ArrayDesc* t = array_find_or_error(target_name);
  ArrayDesc* src = array_find_or_error(source_name);
  if (!is_pixel_array(t)) rt_raise_error(kDrawMsgPasteTarget);
  if (!is_pixel_array(src)) rt_raise_error(kDrawMsgPasteSource);
  int32_t op = draw_mode_or_default(t, mode);
  double o = draw_effective_opacity(&t->draw);
  if (is_image) {
    // NULL fails both comparisons: it would make every written cell NULL.
    if (!(opacity >= 0.0 && opacity <= 1.0)) rt_raise_error(kDrawMsgImageOpacity);
    o = opacity;
  }
  int64_t sw = src->width;
  int64_t sh = src->height;
  int64_t cells = sw * sh * 4;
  if (pix_usable_element_count(src) < cells) rt_raise_error(kDrawMsgPasteShort);

  int64_t px = x;
  int64_t py = y;
  if (math_word(coord_word)) {
    int32_t tx = 0;
    int32_t ty = 0;
    draw_user_to_pixel(&t->draw, x, y, &tx, &ty);
    px = tx;
    py = ty;
  }
  int64_t x0 = std::max<int64_t>(px, 0);
  int64_t y0 = std::max<int64_t>(py, 0);
  int64_t x1 = std::min<int64_t>(px + sw, t->width);
  int64_t y1 = std::min<int64_t>(py + sh, t->height);
  if (x1 - x0 < 1 || y1 - y0 < 1) return rt_null_value();

  // The snapshot: the source may be the target itself, and the loop below reads no Value.
  double* buffer = alloc_doubles(cells, kDrawMsgPasteOutOfMemory);
  int64_t held = cells_held(src, cells);
  if (held > 0) array_read_numbers(src, array_option_base(), held, buffer);
  array_make_unique(t);
  for (int64_t ty = y0; ty < y1; ++ty) {
    for (int64_t tx = x0; tx < x1; ++tx) {
      int64_t p = 4 * ((ty - py) * sw + (tx - px));
      if (p + 4 > held) continue;  // the source pixel lies beyond its storage
      int64_t cell = pix_cell(t, tx, ty);
      if (cell < 0) continue;
      pix_blend_pixel_with(t, cell, buffer[p], buffer[p + 1], buffer[p + 2], buffer[p + 3], op,
                           o);
    }
  }
  mem_free(buffer);
  return -1;
}

double cmd_draw_paste(const char* target, const char* source, int32_t x, int32_t y,
                      double /*opacity*/, int32_t mode, const char* coord_word) {
  return draw_composite_image(target, source, x, y, 1.0, mode, coord_word, false);
}

double cmd_draw_image(const char* target, const char* source, int32_t x, int32_t y,
                      double opacity, int32_t mode, const char* coord_word) {
  return draw_composite_image(target, source, x, y, opacity, mode, coord_word, true);
}

void cmd_draw_copy(const char* destination, const char* source, int32_t corner_form, int32_t x1,
                   int32_t y1, int32_t x2_or_width, int32_t y2_or_height,
                   const char* coord_word) {
  ArrayDesc* src = array_find_or_error(source);
  if (!is_pixel_array(src)) rt_raise_error(kDrawMsgCopySource);
  int64_t sw = src->width;
  int64_t sh = src->height;
  if (pix_usable_element_count(src) < sw * sh * 4) rt_raise_error(kDrawMsgCopyShort);

  int64_t x = x1;
  int64_t y = y1;
  int64_t w = x2_or_width;
  int64_t h = y2_or_height;
  if (corner_form) {
    x = std::min(x1, x2_or_width);
    y = std::min(y1, y2_or_height);
    w = std::llabs(static_cast<int64_t>(x2_or_width) - x1);
    h = std::llabs(static_cast<int64_t>(y2_or_height) - y1);
  }
  if (math_word(coord_word)) {
    if (w <= 0 || h <= 0) {
      pix_make_empty(destination);
      return;
    }
    int32_t bx = 0, by = 0, bw = 0, bh = 0;
    draw_transformed_rect_bounds(&src->draw, num_clamp_int32(x), num_clamp_int32(y),
                                 num_clamp_int32(w), num_clamp_int32(h), &bx, &by, &bw, &bh);
    x = bx;
    y = by;
    w = bw;
    h = bh;
  }
  int64_t cx0 = std::max<int64_t>(x, 0);
  int64_t cy0 = std::max<int64_t>(y, 0);
  int64_t cx1 = std::min(x + w, sw);
  int64_t cy1 = std::min(y + h, sh);
  if (w <= 0 || h <= 0 || cx0 >= cx1 || cy0 >= cy1) {
    pix_make_empty(destination);
    return;
  }
  int64_t rw = cx1 - cx0;
  int64_t rh = cy1 - cy0;
  int64_t n = rw * rh * 4;
  double* buffer = alloc_doubles(n, kDrawMsgCopyOutOfMemory);
  int64_t base = array_option_base();
  for (int64_t r = 0; r < rh; ++r) {
    double* row = buffer + r * rw * 4;
    int64_t first = pix_cell(src, cx0, cy0 + r);
    int64_t last = pix_cell(src, cx1 - 1, cy0 + r);
    if (first >= 0 && last >= 0) {
      array_read_numbers(src, first, rw * 4, row);
    } else {
      // Part of the row lies beyond the storage: what is missing reads as 0.
      for (int64_t c = 0; c < rw; ++c) {
        int64_t cell = pix_cell(src, cx0 + c, cy0 + r);
        for (int k = 0; k < 4; ++k) row[c * 4 + k] = cell < 0 ? 0.0 : array_slot_number(src, cell + k);
      }
    }
  }
  // The source's metadata is kept aside first: the destination may be the source itself,
  // and the re-DIM below clears it.
  ArrayDesc kept;
  std::memset(&kept, 0, sizeof kept);
  array_copy_draw_state(&kept, src);
  ImageMeta image = src->image;
  FftMeta fft = src->fft;

  ArrayDesc* d = cmd_dim(destination, static_cast<double>(base + n - 1));
  array_write_numbers(d, base, n, buffer);
  mem_free(buffer);
  d->used_count = num_clamp_int32(n);
  d->width = num_clamp_int32(rw);
  d->height = num_clamp_int32(rh);
  array_copy_draw_state(d, &kept);
  draw_state_free(&kept.draw);
  d->image.resolutionX = image.resolutionX;
  d->image.resolutionY = image.resolutionY;
  d->image.resolutionUnit = image.resolutionUnit;
  d->image.pixelMode = image.pixelMode;
  d->image.valueMax = image.valueMax;
  d->fft = fft;
}

double cmd_draw_pget(const char* name, int32_t x, int32_t y, const char* r_name,
                     const char* g_name, const char* b_name, const char* a_name) {
  ArrayDesc* a = array_find_or_error(name);
  if (!is_pixel_array(a)) rt_raise_error(kDrawMsgPgetMetadata);
  int32_t px = 0;
  int32_t py = 0;
  draw_user_to_pixel(&a->draw, x, y, &px, &py);
  return pix_get_to_variables(a, px, py, r_name, g_name, b_name, a_name) ? -1 : rt_null_value();
}
