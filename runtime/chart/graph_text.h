// Chart text: without a graph font (OPTION FONT) the chart's own 3 x 5 digit font at 4
// pixels a byte; with one, the text is cut into Japanese and other script runs, each
// measured and drawn by the text engine in its script's font on one shared baseline. The
// global FontState is saved and put back around every use.
#pragma once

#include <cstdint>

#include "runtime/chart/graph_options.h"

struct ArrayDesc;

bool graph_font_is_set();
bool graph_is_japanese_code_point(uint32_t cp);
// The Japanese or Latin graph font name; "Arial" when that one is empty.
const char* graph_font_for_script(bool isJapanese);
// The next run of graphemes of one class from *cursor (advanced past it) as a new tracked
// text (free with mem_free); null at the end of the text.
char* graph_next_script_run(const char** cursor, bool* isJapanese);
// The FontState becomes the script's graph font at size points, style "Regular"; its
// colour stays.
void graph_select_font(bool isJapanese, double size);
// The run's width in its graph font (FontState restored); *ascent when given.
double graph_measure_run(const char* run, bool isJapanese, double size, double* ascent);
// Sum of the run widths, rounded up; 0 for null.
int32_t graph_measure_text(const char* text, double size);
// With a graph font graph_measure_text(text, 12), else 4 * bytes - 1 (0 when empty).
int32_t graph_text_width(const char* text);
// The 15-cell glyph of the chart's own font, or null for a byte without one.
const char* graph_bitmap_glyph(unsigned char byte);
void graph_draw_bitmap_char(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y,
                            unsigned char byte, GraphColor c);
// With a graph font graph_draw_font_text at size 12, else the chart's own glyphs 4 apart.
void graph_draw_text(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y, const char* text,
                     GraphColor c);
// Runs drawn left to right with their baselines on row y + size - 1; a run the engine
// cannot render is drawn in the built-in glyphs.
void graph_draw_font_text(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y,
                          const char* text, int32_t size, GraphColor c);
// The text engine's built-in 3 x 5 glyphs, one per grapheme (its first code point) 4
// pixels apart from (x, y), stored with the chart's pixel store: the fallback when the
// system font cannot draw.
void graph_draw_builtin_text(ArrayDesc* target, int32_t W, int32_t H, int64_t x, int64_t y,
                             const char* text, GraphColor c);
