// The built-in font's glyph table and its cell plotter.
#include "runtime/shapes/bitmap_font.h"

#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/text/text.h"

namespace {

// Read in threes from the top, the rows are 111, 001, 010, 000 and 010.
constexpr const char* kDefaultGlyph = "111001010000010";

// The cells must hold all 15 characters, because for_each_lit_cell indexes them by position
// without looking for the end of the string.
struct GlyphRow {
  uint32_t code;
  const char* cells;
};

// Letters are listed as capitals, since font_bitmap_glyph folds a..z before it searches. Code 63,
// the question mark itself, has no row and gets its shape from kDefaultGlyph.
constexpr GlyphRow kGlyphs[] = {
    {32, "000000000000000"}, {33, "010010010000010"}, {34, "101101000000000"},
    {35, "101111101111101"}, {37, "101001010100101"}, {38, "010101010101011"},
    {39, "010010000000000"}, {40, "001010010010001"}, {41, "100010010010100"},
    {43, "000010111010000"}, {44, "000000000010100"}, {45, "000000111000000"},
    {46, "000000000000010"}, {47, "001001010100100"}, {48, "111101101101111"},
    {49, "010110010010111"}, {50, "111001111100111"}, {51, "111001111001111"},
    {52, "101101111001001"}, {53, "111100111001111"}, {54, "111100111101111"},
    {55, "111001001001001"}, {56, "111101111101111"}, {57, "111101111001111"},
    {58, "000010000010000"}, {59, "000010000010100"}, {60, "001010100010001"},
    {61, "000111000111000"}, {62, "100010001010100"}, {65, "010101111101101"},
    {66, "110101110101110"}, {67, "011100100100011"}, {68, "110101101101110"},
    {69, "111100110100111"}, {70, "111100110100100"}, {71, "011100101101011"},
    {72, "101101111101101"}, {73, "111010010010111"}, {74, "001001001101010"},
    {75, "101101110101101"}, {76, "100100100100111"}, {77, "101111111101101"},
    {78, "101111111111101"}, {79, "111101101101111"}, {80, "110101110100100"},
    {81, "111101101111001"}, {82, "110101110101101"}, {83, "011100111001110"},
    {84, "111010010010010"}, {85, "101101101101111"}, {86, "101101101101010"},
    {87, "101101111111101"}, {88, "101101010101101"}, {89, "101101010010010"},
    {90, "111001010100111"}, {91, "011010010010011"}, {92, "100100010001001"},
    {93, "110010010010110"}, {95, "000000000000111"},
};

// Passes column before row, to match x before y. Row 2, column 1 is character 2 * 3 + 1 = 7 of the
// cells.
template <typename Plot>
void for_each_lit_cell(uint32_t code_point, Plot plot) {
  const char* cells = font_bitmap_glyph(code_point);
  for (int32_t row = 0; row < kBitmapGlyphRows; ++row) {
    for (int32_t column = 0; column < kBitmapGlyphColumns; ++column) {
      if (cells[row * kBitmapGlyphColumns + column] == '1') plot(column, row);
    }
  }
}

}  // namespace

const char* font_bitmap_glyph(uint32_t code_point) {
  if (code_point >= 97 && code_point <= 122) code_point -= 32;
  // The space has a row with no lit cell, so it draws nothing, while a code missing from the table
  // draws the default glyph.
  for (const GlyphRow& g : kGlyphs) {
    if (g.code == code_point) return g.cells;
  }
  return kDefaultGlyph;
}

// The width must be the target's own row width, since the offset is derived from it. With width
// 10, pixel (3, 2) starts at (2 * 10 + 3) * 4 = 92 and raises a smaller used count to 96. The
// option base shifts the blend index but not the used count, which is counted from zero.
void font_plot_pixel(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y) {
  if (target == nullptr || x < 0 || y < 0 || x >= width || y >= height) return;
  int64_t offset = (static_cast<int64_t>(y) * width + x) * 4;
  const FontState* font = font_state();
  pix_blend_pixel(target, array_option_base() + offset, font->r, font->g, font->b, font->a);
  if (target->used_count < offset + 4) target->used_count = static_cast<int32_t>(offset + 4);
}

void font_draw_glyph(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y,
                     uint32_t code_point) {
  for_each_lit_cell(code_point, [&](int32_t column, int32_t row) {
    font_plot_pixel(target, width, height, x + column, y + row);
  });
}

void font_draw_glyph_transformed(ArrayDesc* target, int32_t width, int32_t height, int32_t x,
                                 int32_t y, uint32_t code_point) {
  // Tested here because the address of target->draw is taken before font_plot_pixel makes its own
  // null test.
  if (target == nullptr) return;
  for_each_lit_cell(code_point, [&](int32_t column, int32_t row) {
    int32_t px = 0, py = 0;
    // One pixel is plotted per lit cell whatever the transform, so a larger scale spreads the
    // cells apart instead of enlarging them.
    draw_user_to_pixel(&target->draw, x + column, y + row, &px, &py);
    font_plot_pixel(target, width, height, px, py);
  });
}

void font_draw_bitmap_run(ArrayDesc* target, int32_t width, int32_t height, int32_t x, int32_t y,
                          const char* text, int32_t transformed) {
  if (text == nullptr) return;
  // Held in 64 bits so that the advance can pass INT32_MAX without overflow and be caught below.
  int64_t left = x;
  for (const char* p = text; *p != '\0'; left += kBitmapGlyphAdvance) {
    size_t length = text_grapheme_length(p);
    // A length of zero would leave p in place and the loop would not end, so at least one byte is
    // consumed.
    if (length == 0) length = 1;
    // A cluster longer than one encoded code point decodes to no glyph of the table.
    uint32_t code = length <= 4 ? utf8_decode(p, static_cast<int>(length)) : UINT32_MAX;
    // The position only grows, so once it no longer fits an int32 no later character can fit
    // either.
    if (left > INT32_MAX) break;
    if (transformed) {
      font_draw_glyph_transformed(target, width, height, static_cast<int32_t>(left), y, code);
    } else {
      font_draw_glyph(target, width, height, static_cast<int32_t>(left), y, code);
    }
    p += length;
  }
}
