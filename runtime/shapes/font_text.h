// Text measuring and drawing of the text engine that the charts use: the measurement of a
// text in the current FontState font, platform-font drawing into a pixel array, and the
// glyphs of the built-in 3 x 5 font.
#pragma once

#include <cstdint>

struct ArrayDesc;

struct TextMetrics {
  double width;
  double height;
  double ascent;
  double descent;
  double lineHeight;
  double left;
  double right;
  double top;
  double bottom;
  int32_t charCount;
};

// Fills *metrics for text in the FontState font (the built-in font: 4n - 1 wide, 5 high,
// ascent 5, for n grapheme clusters; an empty text measures all 0).
void font_measure_text(const char* text, TextMetrics* metrics);
// Draws text in the FontState font and colour with its top-left at (x, y), clipped to
// W x H; 1 when drawn (or empty), 0 when the platform could not render it.
int font_draw_text_gdi(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y, const char* text);
// The built-in font's glyph of a code point: 15 "0"/"1" characters, rows from the top.
const char* font_bitmap_glyph(uint32_t code_point);
