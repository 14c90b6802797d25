// IMAGE TRIM (border rows and columns of one reference colour removed) and canvas size (the
// unchanged picture placed on a new canvas at an anchor point). Neither resamples.
#pragma once

#include <cstdint>

enum TrimReference : int32_t {
  kTrimTransparent = 0,
  kTrimLeftTop = 1,
  kTrimRightBottom = 2,
};

// Reference code of a TRIM word; -1 for an empty, absent or unknown word.
int32_t parse_trim_reference(const char* word);

// Anchor percentages of an anchor word: true with *ax, *ay set; "ANCHOR"/"基準" takes
// anchor_x and anchor_y as they are (NULL included). False for an unknown word.
bool parse_anchor(const char* word, double anchor_x, double anchor_y, double* ax, double* ay);

// Trims the sides whose number is not NULL and exceeds 1e-12 in magnitude, in the order top,
// bottom, left, right. The in-place flag is not read.
void image_trim(const char* destination, const char* source, int32_t in_place,
                const char* reference, double top, double bottom, double left, double right);

// Places the source on a width x height canvas (pixels, or percent of the source size for
// the unit "PERCENT", "割合" or "%") at an anchor; the rest is the fill colour when
// fill_given is not 0, else transparent black. The in-place flag is not read.
void image_canvas_size(const char* destination, const char* source, int32_t in_place,
                       const char* unit, double width, double height, const char* anchor,
                       double anchor_x, double anchor_y, int32_t fill_given, double fill_r,
                       double fill_g, double fill_b, double fill_a);
