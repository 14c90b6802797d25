// The built-in 3 x 5 bitmap font: its glyph table and the plotting of its lit cells in the
// FontState colour, composited into a pixel array.
#pragma once

#include <cstdint>

struct ArrayDesc;

// Glyph cell sizes and the advance from one character to the next.
inline constexpr int32_t kBitmapGlyphColumns = 3;
inline constexpr int32_t kBitmapGlyphRows = 5;
inline constexpr int32_t kBitmapGlyphAdvance = 4;

// The glyph of a code point as 15 "0"/"1" characters, rows from the top; a..z fold to
// A..Z; a code point without a glyph gets the default (question-mark) glyph.
const char* font_bitmap_glyph(uint32_t code_point);
// Composites the FontState colour into pixel (x, y) with the target's blend mode and
// opacity and raises the used count to cover it; a pixel outside width x height is skipped.
void font_plot_pixel(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y);
// Plots the glyph's lit cells at (x + column, y + row).
void font_draw_glyph(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y,
                     uint32_t code_point);
// Maps each lit cell's user point (x + column, y + row) through the target's coordinate
// transform and plots that pixel.
void font_draw_glyph_transformed(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                                 int32_t y, uint32_t code_point);
// Draws text from (x, y), character k at x + 4k, glyph by glyph (transformed when the flag
// is set); no alignment. A null text draws nothing.
void font_draw_bitmap_run(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y,
                          const char* text, int32_t transformed);
