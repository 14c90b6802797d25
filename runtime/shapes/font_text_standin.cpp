// Stand-ins of the text engine's entry points, until its real bodies land in this room.
#include <cstring>

#include "runtime/shapes/font_text.h"
#include "runtime/text/text.h"

// not yet built: font_measure_text measures every text as the built-in font does.
void font_measure_text(const char* text, TextMetrics* metrics) {
  if (metrics == nullptr) return;
  *metrics = TextMetrics{};
  if (text == nullptr || text[0] == '\0') return;
  int32_t n = 0;
  for (const char* p = text; *p != '\0'; ++n) {
    size_t len = text_grapheme_length(p);
    p += len < 1 ? 1 : len;
  }
  metrics->width = 4.0 * n - 1;
  metrics->height = metrics->ascent = metrics->lineHeight = metrics->bottom = 5;
  metrics->right = metrics->width;
  metrics->charCount = n;
}

// not yet built: font_draw_text_gdi draws nothing and reports failure.
int font_draw_text_gdi(ArrayDesc*, int32_t, int32_t, int32_t, int32_t, const char* text) {
  return text == nullptr || text[0] == '\0' ? 1 : 0;
}

// not yet built: font_bitmap_glyph gives the default glyph for every code point.
const char* font_bitmap_glyph(uint32_t) { return "111001010000010"; }
