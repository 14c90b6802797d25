// System-font text through the platform font layer: the FontState's face, the measurement
// (cell = ascent + descent, extent = hinted advances, UTF-16 units as charCount) and the
// drawing of coverage composited in the FontState colour, pen at (4, 4 + ascent) of a
// buffer (extent + 8) x (cell + 8) whose columns are held only where the target is.
#include "runtime/shapes/system_font.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/core/wide_text.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/shapes/curves.h"

namespace {

// Points become pixels by size x 96 / 72, so 12 points give 16 pixels.
constexpr double kScreenDpi = 96;
constexpr double kPointsPerInch = 72;
constexpr double kDefaultPoints = 12;
// Used when the rounded height comes out as 0: 0.3 points is 0.4 pixels, which rounds to 0 and so
// yields 12.
constexpr int32_t kDefaultCellHeight = 12;
// Blank margin around the text in the coverage buffer, as the pen sits at (4, 4 + ascent).
constexpr int32_t kBufferMargin = 4;

void* font_realloc(void* block, size_t size) { return mem_realloc(block, size); }

// Hands the font layer the runtime's memory functions on the first call and does nothing later.
// The table is static because its address is passed on and must outlive this call.
// create_draw_font calls this before it opens a face.
void use_tracked_allocator() {
  static bool done = false;
  if (done) return;
  done = true;
  static const PlatFontAllocator kTracked = {mem_alloc, mem_free, font_realloc};
  plat_font_set_allocator(&kTracked);
}

bool builtin_selected(const FontState* f) {
  return f->isDefault || !f->name[0] || text_ascii_iequal(f->name, "default");
}

// The code points of a UTF-8 text (ill-formed sequences as U+FFFD).
rt::vector<char32_t> code_points(const char* text) {
  rt::vector<char32_t> out;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t left = std::strlen(text);
  while (left > 0) {
    size_t used = 1;
    out.push_back(utf8_next_scalar(p, left, &used));
    p += used;
    left -= used;
  }
  return out;
}

// Counts by converting: a code point above U+FFFF counts as two. The converted text is owned here
// and freed once measured.
int32_t utf16_units(const char* text) {
  char16_t* wide = utf8_to_wide(text);
  const size_t n = wide_length(wide);
  mem_free(wide);
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

}  // namespace

// Rounds to the nearest pixel: 10 points are 13.33 and become 13. The tests are written so that
// NaN fails them and takes a default, and the clamp keeps the cast in range.
int32_t font_pixel_height(double size_points) {
  const double size = size_points > 0 ? size_points : kDefaultPoints;
  const double h = std::round(size * kScreenDpi / kPointsPerInch);
  if (!(h > 0)) return kDefaultCellHeight;
  return h > INT32_MAX ? INT32_MAX : static_cast<int32_t>(h);
}

PlatFont* create_draw_font() {
  const FontState* f = font_state();
  if (builtin_selected(f)) return nullptr;
  use_tracked_allocator();
  // The style is free text searched for words, so "Bold Italic" asks for both.
  const bool bold = text_contains_nocase(f->style, "bold");
  const bool italic = text_contains_nocase(f->style, "italic") || text_contains_nocase(f->style, "oblique");
  return plat_font_open(f->name, bold, italic, font_pixel_height(f->size));
}

// The result tells font_measure_text whether to replace its bitmap measurement. Since *out is
// cleared before the checks that can fail, a caller that wants to keep older values must pass a
// separate struct, as font_measure_text does.
int32_t gdi_text_metrics(const char* text, TextMetrics* out) {
  if (!out) return 0;
  *out = TextMetrics{};
  if (builtin_selected(font_state())) return 0;
  if (!text || !*text) return 1;
  PlatFont* font = create_draw_font();
  if (!font) return 0;
  int32_t ascent = 0, descent = 0;
  plat_font_vertical_metrics(font, &ascent, &descent);
  const rt::vector<char32_t> cps = code_points(text);
  int64_t extent = 0;
  if (!plat_font_text_width(font, cps.data(), cps.size(), &extent)) return 0;
  out->charCount = utf16_units(text);
  out->width = static_cast<double>(extent);
  out->ascent = ascent;
  out->descent = descent;
  out->height = out->lineHeight = static_cast<double>(ascent) + descent;
  out->left = 0;
  out->right = out->width;
  out->top = 0;
  out->bottom = out->height;
  return 1;
}

// Answers 1 when the text is dealt with, even if nothing of it is visible, and 0 when the caller
// should draw bitmap glyphs instead. Each 0 is returned before the first pixel is blended, so the
// fallback never draws over half-finished text.
int32_t font_draw_text_gdi(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y,
                           const char* text) {
  if (!text || !*text) return 1;
  if (!target || builtin_selected(font_state())) return 0;
  PlatFont* font = create_draw_font();
  if (!font) return 0;
  int32_t ascent = 0, descent = 0;
  plat_font_vertical_metrics(font, &ascent, &descent);
  const rt::vector<char32_t> cps = code_points(text);
  if (cps.empty()) return 1;
  int64_t extent = 0;
  if (!plat_font_text_width(font, cps.data(), cps.size(), &extent)) return 0;
  // The sizes are worked out in 64 bits, so the margins and the shifts by x and y below cannot
  // wrap.
  const int64_t buffer_w = std::max<int64_t>(1, extent + 2 * kBufferMargin);
  const int64_t buffer_h = std::max<int64_t>(1, static_cast<int64_t>(ascent) + descent + 2 * kBufferMargin);
  // Buffer column j lands on target column x + j - 4; only the columns inside the target
  // are held (the others could only be dropped).
  const int64_t j0 = std::max<int64_t>(0, static_cast<int64_t>(kBufferMargin) - x);
  // With x = -10, width 100 and extent 50, buffer_w is 58, j0 is 14 and j1 is 58: 44 columns are
  // held, and column 14 lands on target column -10 + 14 - 4 = 0.
  const int64_t j1 = std::min<int64_t>(buffer_w, static_cast<int64_t>(width) + kBufferMargin - x);
  const int64_t i0 = std::max<int64_t>(0, static_cast<int64_t>(kBufferMargin) - y);
  const int64_t i1 = std::min<int64_t>(buffer_h, static_cast<int64_t>(height) + kBufferMargin - y);
  // Text wholly outside the target counts as drawn; answering 0 would send the caller on to the
  // bitmap font.
  if (j1 <= j0 || i1 <= i0) return 1;
  const int32_t held_w = static_cast<int32_t>(j1 - j0);
  // Unlike the columns, all rows are held, so coverage is indexed by i itself but by j - j0.
  const int32_t held_h = static_cast<int32_t>(buffer_h);
  rt::vector<uint8_t> coverage(static_cast<size_t>(held_w) * static_cast<size_t>(held_h), 0);
  const FontState* f = font_state();
  const bool underline = text_contains_nocase(f->style, "underline");
  const bool strike = text_contains_nocase(f->style, "strike");
  // The pen moves left by the columns that were dropped and may be negative: in the example above
  // it is 4 - 14 = -10.
  if (!plat_font_render(font, cps.data(), cps.size(), coverage.data(), held_w, held_h,
                        kBufferMargin - j0, kBufferMargin + ascent, underline, strike)) {
    return 0;
  }
  const int64_t base = array_option_base();
  for (int64_t i = i0; i < i1; ++i) {
    const int64_t ty = static_cast<int64_t>(y) + i - kBufferMargin;
    for (int64_t j = j0; j < j1; ++j) {
      const uint8_t c = coverage[static_cast<size_t>(i) * held_w + static_cast<size_t>(j - j0)];
      if (c == 0) continue;
      const int64_t tx = static_cast<int64_t>(x) + j - kBufferMargin;
      // Pixels lie row by row with four values each, starting at the array base.
      const int64_t index = base + (ty * width + tx) * 4;
      // Coverage scales the font's alpha: 128 with an alpha of 100 gives about 50.2.
      pix_blend_pixel(target, index, f->r, f->g, f->b, c * static_cast<double>(f->a) / 255.0);
      paint_mark_used(target, tx, ty);
    }
  }
  return 1;
}
