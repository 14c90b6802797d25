// Script runs, graph-font measuring and drawing, and the chart's own bitmap digits.
#include "runtime/chart/graph_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_options.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/text.h"
#include "runtime/draw/draw_state.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/font_text.h"

namespace {

// Both ends are inclusive, so a one-character range would have lo equal to hi.
struct CodeRange {
  uint32_t lo, hi;
};
// The ranges are neither sorted nor merged. The lookup scans them in turn, so a new range can go
// anywhere in the list.
const CodeRange kJapaneseRanges[] = {
    {0x3000, 0x30FF}, {0x31F0, 0x31FF}, {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF}, {0xFF01, 0xFFEF}, {0x20000, 0x323AF}, {0x1B000, 0x1B16F},
};

// The characters the chart's bitmap digits draw; their cells are the built-in font's.
constexpr char kBitmapChars[] = " -./0123456789:";

// The FontState kept whole for the length of a scope.
class SavedFontState {
 public:
  // The state is copied by value and assigned back whole on destruction, so early returns restore
  // it too. Copying the guard is deleted because a second destructor would write the old state
  // back again.
  SavedFontState() : saved_(*font_state()) {}
  ~SavedFontState() { *font_state() = saved_; }
  SavedFontState(const SavedFontState&) = delete;
  SavedFontState& operator=(const SavedFontState&) = delete;

 private:
  FontState saved_;
};

// A step of at least 1 keeps the loops that advance by it from standing still on a zero length.
size_t grapheme_step(const char* p) {
  size_t n = text_grapheme_length(p);
  return n < 1 ? 1 : n;
}

// The first code point decides for the whole grapheme, so a combining mark stays in the run of its
// base character.
bool grapheme_is_japanese(const char* p) {
  int len = utf8_char_length(p);
  if (len < 1) len = 1;
  return graph_is_japanese_code_point(utf8_decode(p, len));
}

// Cells of a 15-cell glyph stored at (x + column, y + row).
void put_glyph(ArrayDesc* target, int32_t W, int32_t H, int64_t x, int64_t y, const char* rows,
               GraphColor c) {
  // A character without a glyph stores nothing, but callers still advance, which leaves a blank
  // cell.
  if (rows == nullptr) return;
  for (int cell = 0; cell < 15 && rows[cell] != '\0'; ++cell) {
    if (rows[cell] != '1') continue;
    // Cells run row by row, three to a row: cell 7 is column 1, row 2. The sums are 64-bit, so a
    // position far outside the picture is clipped below instead of wrapping into it.
    int64_t px = x + cell % 3, py = y + cell / 3;
    if (px < 0 || py < 0 || px >= W || py >= H) continue;
    graph_put_pixel(target, W, H, static_cast<int32_t>(px), static_cast<int32_t>(py), c);
  }
}

}  // namespace

// Either name is enough. The script whose own name is empty then uses the fallback of
// graph_font_for_script.
bool graph_font_is_set() { return opt_font(0)[0] != '\0' || opt_font(1)[0] != '\0'; }

bool graph_is_japanese_code_point(uint32_t cp) {
  for (const CodeRange& r : kJapaneseRanges) {
    if (cp >= r.lo && cp <= r.hi) return true;
  }
  return false;
}

const char* graph_font_for_script(bool isJapanese) {
  const char* name = opt_font(isJapanese ? 1 : 0);
  return name[0] != '\0' ? name : "Arial";
}

// The class of the first grapheme fixes the run, which ends before the first grapheme of the other
// class. At the end of the text neither the cursor nor *isJapanese is changed.
char* graph_next_script_run(const char** cursor, bool* isJapanese) {
  if (cursor == nullptr || *cursor == nullptr || **cursor == '\0') return nullptr;
  const char* start = *cursor;
  bool cls = grapheme_is_japanese(start);
  const char* p = start;
  while (*p != '\0' && grapheme_is_japanese(p) == cls) p += grapheme_step(p);
  size_t n = static_cast<size_t>(p - start);
  auto* run = static_cast<char*>(mem_alloc(n + 1));
  std::memcpy(run, start, n);
  run[n] = '\0';
  *cursor = p;
  if (isJapanese != nullptr) *isJapanese = cls;
  return run;
}

void graph_select_font(bool isJapanese, double size) {
  FontState* f = font_state();
  f->isDefault = 0;
  std::snprintf(f->name, sizeof f->name, "%s", graph_font_for_script(isJapanese));
  std::snprintf(f->style, sizeof f->style, "%s", "Regular");
  f->size = size;
}

double graph_measure_run(const char* run, bool isJapanese, double size, double* ascent) {
  TextMetrics m{};
  {
    SavedFontState saved;
    graph_select_font(isJapanese, size);
    font_measure_text(run, &m);
  }
  if (ascent != nullptr) *ascent = m.ascent;
  return m.width;
}

int32_t graph_measure_text(const char* text, double size) {
  if (text == nullptr) return 0;
  double total = 0;
  const char* cursor = text;
  bool japanese = false;
  while (char* run = graph_next_script_run(&cursor, &japanese)) {
    total += graph_measure_run(run, japanese, size, nullptr);
    mem_free(run);
  }
  // Rounding up happens once, on the sum: widths 10.2 and 5.1 give 16, not 11 + 6 = 17.
  return graph_round_int32(std::ceil(total));
}

int32_t graph_text_width(const char* text) {
  if (graph_font_is_set()) return graph_measure_text(text, 12);
  if (text == nullptr || text[0] == '\0') return 0;
  // Each byte takes 3 pixels plus a gap of 1, with no gap after the last: "12.5" is 4 * 4 - 1 =
  // 15. Bytes are counted because graph_draw_text also advances per byte.
  return num_clamp_int32(4 * static_cast<int64_t>(std::strlen(text)) - 1);
}

const char* graph_bitmap_glyph(unsigned char byte) {
  // strchr also finds the terminating zero of the list, so byte 0 has to be ruled out first.
  if (byte == '\0' || std::strchr(kBitmapChars, byte) == nullptr) return nullptr;
  return font_bitmap_glyph(byte);
}

void graph_draw_bitmap_char(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y,
                            unsigned char byte, GraphColor c) {
  put_glyph(target, W, H, x, y, graph_bitmap_glyph(byte), c);
}

void graph_draw_text(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y, const char* text,
                     GraphColor c) {
  if (graph_font_is_set()) {
    graph_draw_font_text(target, W, H, x, y, text, 12, c);
    return;
  }
  if (text == nullptr) return;
  for (size_t i = 0; text[i] != '\0'; ++i) {
    put_glyph(target, W, H, x + 4 * static_cast<int64_t>(i), y,
              graph_bitmap_glyph(static_cast<unsigned char>(text[i])), c);
  }
}

void graph_draw_font_text(ArrayDesc* target, int32_t W, int32_t H, int32_t x, int32_t y,
                          const char* text, int32_t size, GraphColor c) {
  SavedFontState saved;
  if (text == nullptr) return;
  double pen = 0;
  const char* cursor = text;
  bool japanese = false;
  while (char* run = graph_next_script_run(&cursor, &japanese)) {
    double ascent = 0;
    double w = graph_measure_run(run, japanese, size, &ascent);
    int64_t left = static_cast<int64_t>(x) + graph_round_int64(pen);
    // Subtracting each run's own ascent puts both fonts on one baseline: with y 10, size 12 and
    // ascent 9, top is 12 and the baseline row 21.
    int64_t top = static_cast<int64_t>(y) + size - 1 - graph_round_int64(ascent);
    // graph_measure_run has put the previous FontState back, so the font must be selected again
    // before drawing.
    graph_select_font(japanese, size);
    FontState* f = font_state();
    f->r = c.r;
    f->g = c.g;
    f->b = c.b;
    f->a = c.a;
    if (font_draw_text_gdi(target, W, H, num_clamp_int32(left), num_clamp_int32(top), run) == 0) {
      graph_draw_builtin_text(target, W, H, left, top, run, c);
    }
    // The pen advances by the measured width even after the built-in fallback, and keeps its
    // fraction so that rounding does not add up over the runs.
    pen += w;
    mem_free(run);
  }
}

void graph_draw_builtin_text(ArrayDesc* target, int32_t W, int32_t H, int64_t x, int64_t y,
                             const char* text, GraphColor c) {
  if (text == nullptr) return;
  int64_t k = 0;
  // k counts graphemes, not bytes, so a three-byte character moves the next glyph by 4 pixels
  // rather than 12.
  for (const char* p = text; *p != '\0'; p += grapheme_step(p), ++k) {
    int len = utf8_char_length(p);
    put_glyph(target, W, H, x + 4 * k, y, font_bitmap_glyph(utf8_decode(p, len < 1 ? 1 : len)), c);
  }
}
