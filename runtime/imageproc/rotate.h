// Flips and rotations: the left-right mirror, the top-bottom flip, exact turns by 90, 180
// and 270 degrees, and the turn by any angle about a pivot. A positive angle turns the
// picture counter-clockwise as displayed.
#pragma once

#include <cstdint>

enum RotateSizeMode : int32_t {
  kRotateKeep = 0,
  kRotateExpand = 1,
};

// Size-mode code: EXPAND (also an empty or absent word), KEEP, or -1.
int32_t parse_rotate_size_mode(const char* word);

// Each takes the destination name, the source name and the in-place flag (not read).
void image_flip_horizontal(const char* destination, const char* source, int32_t in_place);
void image_flip_vertical(const char* destination, const char* source, int32_t in_place);
void image_rotate_90(const char* destination, const char* source, int32_t in_place);
void image_rotate_180(const char* destination, const char* source, int32_t in_place);
void image_rotate_270(const char* destination, const char* source, int32_t in_place);

// Turn by angle degrees about the pivot (percent of width and height), sampled nearest or
// bilinear; the uncovered part takes the fill colour (transparent black unless fill_given).
void image_rotate(const char* destination, const char* source, int32_t in_place, double angle,
                  double pivot_x, double pivot_y, const char* interpolation,
                  const char* size_mode, int32_t fill_given, double fill_r, double fill_g,
                  double fill_b, double fill_a);
