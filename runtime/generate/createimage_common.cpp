// The shared CREATEIMAGE conventions: conversions over the checked helpers of
// numeric/convert.h, the target steps, words, notes and pen patterns.
#include "runtime/generate/createimage_common.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/logs.h"
#include "runtime/core/text.h"
#include "runtime/core/values.h"
#include "runtime/draw/strokes.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/numeric/convert.h"

// Supplies the steps CREATEIMAGE commands share: turning doubles into checked integers, preparing
// a target array, matching mode words and reaching the pen. Bad numbers and unusable targets end
// in a fatal error, while an unknown word yields a fallback and a note. A target is found first,
// then its buffer is checked and unshared before pixels are written, and finishing sets its used
// count. A saved pen state must be restored to the same target that was selected.
int32_t gen_to_int32_or_fail(double x) {
  int32_t out = 0;
  if (rt_is_null(x) || !num_try_trunc_int32(x, &out)) rt_raise_error(kGenMsgIntRange);
  return out;
}

int32_t gen_round_to_int(double x) { return gen_to_int32_or_fail(std::round(x)); }
int32_t gen_floor_to_int(double x) { return gen_to_int32_or_fail(std::floor(x)); }
int32_t gen_ceil_to_int(double x) { return gen_to_int32_or_fail(std::ceil(x)); }

int64_t gen_round_count(double x) {
  int64_t out = 0;
  if (rt_is_null(x) || !num_try_trunc_int64(std::round(x), &out)) {
    rt_raise_error(kGenMsgCountRange);
  }
  return out;
}

// 10.2 asks for 11 points. A value such as -0.5 passes, because its ceiling is zero and the range
// test follows the rounding.
int32_t gen_check_point_count(double x) {
  double c = std::ceil(x);
  if (!std::isfinite(c) || c < 0 || c > kGenMaxPointCount) rt_raise_error(kGenMsgPointBuffer);
  return static_cast<int32_t>(c);
}

bool gen_is_finite(double x) { return !rt_is_null(x) && std::isfinite(x); }

void gen_fail_parameter(const char* name, GenParamRule rule) {
  // Indexed by GenParamRule, so the order here must match the enum's. The name is passed twice,
  // once for each language half.
  static constexpr const char* kFormats[] = {kGenMsgParamFinite, kGenMsgParamAboveZero,
                                             kGenMsgParamZeroOrMore, kGenMsgParamOneOrMore};
  rt_raise_errorf(kFormats[static_cast<int>(rule)], name, name);
}

GenTarget gen_find_target(const char* name) {
  GenTarget t{};
  t.array = array_find_or_error(name);
  t.width = t.array->width;
  t.height = t.array->height;
  // Negative sizes are tested first, otherwise they would get the message meant for a missing
  // size.
  if (t.width < 0 || t.height < 0) rt_raise_error(kGenMsgInvalidMeta);
  if (t.width < 1 || t.height < 1) rt_raise_error(kGenMsgMissingMeta);
  // Widened before multiplying: 40000 x 40000 x 4 is 6400000000, which does not fit in int32.
  t.cells = static_cast<int64_t>(t.width) * t.height * 4;
  return t;
}

void gen_check_pixel_buffer(const GenTarget& target) {
  if (pix_usable_element_count(target.array) < target.cells) rt_raise_error(kGenMsgBufferTooSmall);
}

void gen_unshare_target(const GenTarget& target) { array_make_unique(target.array); }

void gen_finish_target(const GenTarget& target) {
  // The buffer check bounds cells by an int32 usable count.
  target.array->used_count = static_cast<int32_t>(target.cells);
}

int32_t gen_parse_word(const char* word, std::span<const GenWord> words, int32_t fallback,
                       const char* note_format) {
  return gen_parse_word_sized(word, words, fallback, kGenNoteBytes, note_format);
}

int32_t gen_parse_word_sized(const char* word, std::span<const GenWord> words, int32_t fallback,
                             size_t note_bytes, const char* note_format) {
  if (word == nullptr || word[0] == '\0') return fallback;
  // The first match wins, so a spelling listed twice would give its earlier value.
  for (const GenWord& w : words) {
    bool same = w.exact ? std::strcmp(word, w.text) == 0 : text_ascii_equal_nocase(word, w.text);
    if (same) return w.value;
  }
  gen_note(note_bytes, note_format, word);
  return fallback;
}

void gen_note(size_t buffer_bytes, const char* format, ...) {
  char text[kGenLongNoteBytes];
  if (buffer_bytes > sizeof text) buffer_bytes = sizeof text;
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, buffer_bytes, format, args);
  va_end(args);
  // vsnprintf cuts at a byte; drop a character it left unfinished so the note file stays
  // valid UTF-8.
  size_t len = std::strlen(text);
  // Steps back over at most three continuation bytes to the last lead byte, then compares the
  // length it announces with what is left. If E3 81 82 was cut to E3 81, the lead needs 3 bytes
  // but 2 remain, so the text ends before E3. A complete last character is kept.
  size_t start = len;
  int back = 0;
  while (start > 0 && back < 3 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
    --start;
    ++back;
  }
  if (start > 0) {
    unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (need > 1 && start - 1 + need > len) text[start - 1] = '\0';
  }
  log_note(text);
}

ArrayDesc* gen_pen_select_and_save(const char* name, PaintRegisters* saved) {
  ArrayDesc* target = draw_select_target(name);
  *saved = *paint_registers();
  return target;
}

void gen_pen_restore(ArrayDesc* target, const PaintRegisters& saved) {
  *paint_registers() = saved;
  // The registers are restored even when target is null; only the store into the array is skipped.
  if (target != nullptr) paint_store_state(&target->draw);
}

void gen_pen_zero_follow_and_tiles(ArrayDesc* target) {
  PaintRegisters* regs = paint_registers();
  // Registers and the target's stored state are changed together so that the two agree.
  regs->strokeFollowsPen = 0;
  regs->fillFollowsPen = 0;
  regs->strokeTileMode = kTileGlobal;
  regs->fillTileMode = kTileGlobal;
  target->draw.strokeFollowsPen = 0;
  target->draw.fillFollowsPen = 0;
  target->draw.strokeTileMode = kTileGlobal;
  target->draw.fillTileMode = kTileGlobal;
}

ArrayDesc* gen_pen_select_only(const char* name) {
  // The check runs before the selection, so an array that fails it does not become the current
  // target.
  draw_require_pixel_array(name);
  return draw_select_target(name);
}

void gen_pen_stroke_open(ArrayDesc* target, int32_t width, int32_t height,
                         const IntPoint* points, int32_t count) {
  draw_polyline_raster(target, width, height, points, count, 0);
}
