// What every CREATEIMAGE command shares: finding and checking the target pixel array, the
// checked conversions of parameters to integers, the parameter message pattern, mode words
// and notes, and the three ways a pen-drawn command reaches the drawing engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "runtime/draw/draw_state.h"

struct ArrayDesc;
struct IntPoint;

// --- Checked conversions (each stops the program on failure) ---------------------------
// Whole x as int32; NULL, NaN, an infinity or a value outside the int32 range is the fatal
// "integer value out of range".
int32_t gen_to_int32_or_fail(double x);
// x rounded half away from zero (2.5 gives 3, -2.5 gives -3), then gen_to_int32_or_fail.
int32_t gen_round_to_int(double x);
// floor(x) and ceil(x), then gen_to_int32_or_fail.
int32_t gen_floor_to_int(double x);
int32_t gen_ceil_to_int(double x);
// x rounded half away from zero as int64; NULL, NaN, an infinity or a value outside
// [-2^63, 2^63) is the fatal "count out of range".
int64_t gen_round_count(double x);
// ceil(x) as a point-buffer capacity; not finite, below 0 or above kGenMaxPointCount is the
// fatal "point buffer too large".
inline constexpr int32_t kGenMaxPointCount = 1073741823;
int32_t gen_check_point_count(double x);

// --- Parameter checks ------------------------------------------------------------------
// True for a number that is neither NULL, NaN nor infinite.
bool gen_is_finite(double x);
enum class GenParamRule { kFinite, kAboveZero, kZeroOrMore, kOneOrMore };
// Stops with "CREATEIMAGE failed: <name> must ..." and its Japanese half, by rule.
[[noreturn]] void gen_fail_parameter(const char* name, GenParamRule rule);

// --- Target preparation ----------------------------------------------------------------
struct GenTarget {
  ArrayDesc* array;
  int32_t width;
  int32_t height;
  int64_t cells;  // width * height * 4, in 64 bits
};
// Finds the target ("Array not found") and stops on a negative size ("invalid image
// metadata") or a size below 1 ("missing SCREEN metadata").
GenTarget gen_find_target(const char* name);
// Stops with "pixel buffer too small" when the usable element count is below the cells.
void gen_check_pixel_buffer(const GenTarget& target);
// Unshares the storage so arrays sharing it keep their pixels.
void gen_unshare_target(const GenTarget& target);
// The used count becomes width * height * 4.
void gen_finish_target(const GenTarget& target);

// --- Mode words and notes --------------------------------------------------------------
inline constexpr size_t kGenNoteBytes = 256;
inline constexpr size_t kGenLongNoteBytes = 512;
// One accepted spelling: English words compare without regard to ASCII case, Japanese
// ones (exact) byte for byte.
struct GenWord {
  const char* text;
  int32_t value;
  bool exact;
};
// The value of word in words. NULL or "" gives fallback silently; an unknown word gives
// fallback and writes note_format (one %s: the word) as one note of kGenNoteBytes.
int32_t gen_parse_word(const char* word, std::span<const GenWord> words, int32_t fallback,
                       const char* note_format);
// As gen_parse_word, with the note formatted into note_bytes (at most kGenLongNoteBytes).
int32_t gen_parse_word_sized(const char* word, std::span<const GenWord> words, int32_t fallback,
                             size_t note_bytes, const char* note_format);
// Formats one note into at most buffer_bytes - 1 bytes, cut only between UTF-8 characters,
// and writes it to "__BASIC_NOTE.txt".
void gen_note(size_t buffer_bytes, const char* format, ...) __attribute__((format(printf, 2, 3)));

// --- Pen patterns ----------------------------------------------------------------------
// Select and restore: selects the target, keeps a copy of the registers in *saved.
ArrayDesc* gen_pen_select_and_save(const char* name, PaintRegisters* saved);
// Puts the saved registers back and stores them into the target's drawing state.
void gen_pen_restore(ArrayDesc* target, const PaintRegisters& saved);
// Both follow-pen flags and both tile modes (GLOBAL) set to 0 in the registers and in the
// target's drawing state, for the trees' own paints.
void gen_pen_zero_follow_and_tiles(ArrayDesc* target);
// Select only: the DRAW "not a pixel array" check, then the target becomes the current
// DRAW target with its paints loaded; nothing is restored later.
ArrayDesc* gen_pen_select_only(const char* name);
// Stroke without selecting: an open polyline in the registers' stroke paint with the
// target's own pen width, caps, joins, dash and antialiasing.
void gen_pen_stroke_open(ArrayDesc* target, int32_t width, int32_t height,
                         const IntPoint* points, int32_t count);
