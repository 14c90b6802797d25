// The text services other subsystems draw and measure with: the measurement record, the
// measuring and drawing of a text in the current font (the system font when one is named
// and can be served, else the built-in 3 x 5 bitmap font), the system-font drawing alone,
// and the bitmap glyphs. Text is drawn in the FontState colour, never with a paint.
#pragma once

#include <cstdint>

struct ArrayDesc;

// The measurement of a text in the current font. All fields are 0 for an empty text.
struct TextMetrics {
  double width;       // built-in: 4 x charCount - 1; system font: the text's advance width
  double height;      // built-in: 5; system font: the cell height (ascent + descent)
  double ascent;      // built-in: 5
  double descent;     // built-in: 0
  double lineHeight;  // equal to height
  double left;        // 0
  double right;       // equal to width
  double top;         // 0
  double bottom;      // equal to height
  int32_t charCount;  // built-in: grapheme clusters; system font: UTF-16 code units
};

// Measures text (absent = empty) into *out (cleared first; nothing without out): the
// built-in measurement, replaced by the system font's when the FontState names one and it
// measured the text.
void font_measure_text(const char* text, TextMetrics* out);

// Draws text (absent = empty) on the named pixel array with its anchor at user point (x, y),
// moved by the target's text alignment. A missing target is "Array not found", one that is
// not a pixel array the DRAW pixel-array error. Without an active transform and with a
// named font the system font draws it when it can; otherwise the built-in glyphs do (each
// lit cell mapped on its own when the transform is active).
void font_draw_text(const char* target_name, int32_t x, int32_t y, const char* text);

// Draws text in the named system font of the FontState with its top-left corner at pixel
// (x, y) of target (width x height), coverage composited in the FontState colour. 1 when
// drawn (or the text is empty), 0 when the font cannot be served or any step fails; nothing
// is drawn on 0, so the caller falls back to the built-in glyphs.
int32_t font_draw_text_gdi(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y,
                           const char* text);

// The built-in glyph of a code point: 15 characters "0"/"1", three per row from the top.
// a..z use A..Z; code points without a glyph get the default glyph. Never null.
const char* font_bitmap_glyph(uint32_t code_point);
