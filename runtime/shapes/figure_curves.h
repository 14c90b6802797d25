// Point generators of the recursive line figures: the Koch curve and snowflake, the dragon
// curve, the Hilbert curve, the serpentine grid scan called PEANO and the Gosper curve.
// Each returns a new point list in tracked memory (the caller frees it with mem_free),
// points rounded half away from zero, with the count in *count (0 first). A level above a
// figure's cap is lowered to the cap with one note naming the display name (the figure's
// own word when the name is null); the other checks are fatal with the DRAW texts.
#pragma once

#include <cstdint>

#include "runtime/draw/draw_state.h"

inline constexpr int32_t kKochLevelCap = 8;
inline constexpr int32_t kDragonLevelCap = 18;
inline constexpr int32_t kHilbertLevelCap = 12;
inline constexpr int32_t kPeanoLevelCap = 6;
inline constexpr int32_t kGosperLevelCap = 7;

// The level note of every figure generator: "[NOTE] DRAW(\"name\") の level は cap までを
// 推奨します。..." through log_note.
void curve_note_level_cap(const char* name, int32_t cap);

// 4^level + 1 points from (x1, y1) to (x2, y2).
IntPoint* curve_koch_points(const char* name, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                            int32_t level, int32_t* count);
// 3 * 4^level + 1 points on the triangle of side size centred on (cx, cy), apex up; the
// last point equals the first. size below 1 is refused.
IntPoint* curve_koch_snowflake_points(const char* name, int32_t cx, int32_t cy, int32_t size,
                                      int32_t level, int32_t* count);
// 2^level + 1 points of the paper-folding curve from (x1, y1) to (x2, y2).
IntPoint* curve_dragon_points(const char* name, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              int32_t level, int32_t* count);
// (2^level)^2 points spread over the box x, y, width, height; one point (x, y) at level 0.
IntPoint* curve_hilbert_points(const char* name, int32_t x, int32_t y, int32_t width,
                               int32_t height, int32_t level, int32_t* count);
// The serpentine scan of a 3^level x 3^level grid over the box; one point at level 0.
IntPoint* curve_peano_points(const char* name, int32_t x, int32_t y, int32_t width,
                             int32_t height, int32_t level, int32_t* count);
// 7^level + 1 points of the flowsnake starting at (x, y), its larger extent scaled to size.
IntPoint* curve_gosper_points(const char* name, int32_t x, int32_t y, double size,
                              int32_t level, int32_t* count);
