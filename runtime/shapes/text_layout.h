// Text on pixel arrays: TEXTALIGN, TEXTMETRICS, the alignment offset, the built-in 3 x 5
// bitmap font (glyph cells, counts, plotting) and the text as a point array of lit cells.
// The measuring and drawing entry points other subsystems use are in font_text.h.
#pragma once

#include <cstdint>

#include "runtime/shapes/font_text.h"

struct ArrayDesc;

// Built-in glyph cell size and advance.
inline constexpr int32_t kGlyphColumns = 3;
inline constexpr int32_t kGlyphRows = 5;
inline constexpr int32_t kGlyphAdvance = 4;
inline constexpr const char* kDefaultGlyph = "111001010000010";

// Sets the target's horizontal alignment from its word and, when a vertical word is given
// (not null), the vertical one. English words compare without regard to case, Japanese
// ones exactly; a missing or unknown word is fatal (the horizontal one is stored before
// the vertical word is looked at).
void cmd_draw_textalign(const char* target, const char* horizontal, const char* vertical);
// Writes the measurement of text, the alignment and the font into the hash, in the order
// width, height, ascent, descent, lineHeight, left, right, top, bottom, charCount, alignH,
// alignV, fontName, fontStyle, fontSize, text. Other keys stay.
void cmd_draw_textmetrics(const char* hash_name, const char* target, const char* text);
// The lit cells of the text's built-in glyphs, from the aligned anchor, as user X,Y pairs
// into the point array (re-created; no elements for none).
void cmd_draw_text_array(const char* result, const char* target, int32_t x, int32_t y,
                         const char* text);

// Adds the target's alignment offset (from the rounded width, height and ascent) to *x and
// *y; nothing when an argument is missing.
void font_align_offset(const ArrayDesc* target, const TextMetrics* metrics, int32_t* x,
                       int32_t* y);
// The built-in measurement alone.
void font_bitmap_metrics(const char* text, TextMetrics* out);
// Grapheme clusters of the text (a length of 0 counting one byte); 0 for absent.
int32_t font_count_graphemes(const char* text);
// Lit cells of the text's glyphs; 0 for absent.
int64_t font_count_glyph_cells(const char* text);
// Draws text in the built-in font from (x, y) with a 4-pixel advance, without alignment or
// anchor mapping: pixel positions, or user positions mapped cell by cell when transformed.
void font_draw_bitmap_run(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                          int32_t y, const char* text, int32_t transformed);
// The lit cells of a glyph at pixel (x + column, y + row).
void font_draw_glyph(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y,
                     uint32_t code_point);
// The lit cells of a glyph, each user point (x + column, y + row) mapped to its pixel.
void font_draw_glyph_transformed(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                                 int32_t y, uint32_t code_point);
// Composites the FontState colour into one pixel (skipped outside the picture) with the
// target's blend mode and opacity, and raises the used count. No clip, paint or antialias.
void font_plot_pixel(ArrayDesc* target, int32_t width, int32_t height, int64_t x, int64_t y);
