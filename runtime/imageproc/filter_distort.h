// SPHERIZE and TWIRL: every destination pixel is sampled bicubically from the point of the
// source it comes from; points outside the picture take the background word's colour, or
// under EDGE the nearest edge pixels.
#pragma once

#include <cstdint>

enum DistortAxis : int32_t { kAxisNormal = 0, kAxisHorizontal = 1, kAxisVertical = 2 };
enum DistortBackground : int32_t {
  kBgTransparent = 0,
  kBgEdge = 1,
  kBgWhite = 2,
  kBgBlack = 3,
  kBgColor = 4,
};

// NORMAL/通常 0, HORIZONTAL/横方向 1, VERTICAL/縦方向 2, a null or empty word 0, else -1.
int32_t parse_distort_axis(const char* word);
// The background codes above; a null or empty word TRANSPARENT; anything else -1.
int32_t parse_background_mode_edge(const char* word);

// Bulge (strength > 0) or pinch (< 0) inside the inscribed ellipse; strength -100..100 (NULL
// 0; beyond, held with a note). The in-place flag is not read: a destination that resolves
// to the source changes it in place.
void filter_spherize(const char* destination, const char* source, int32_t in_place,
                     double strength, const char* mode, const char* bg_mode, int32_t has_color,
                     double r, double g, double b, double a);
// Turns pixels around the centre by angle * (1 - d / radius); radius NULL or negative is half
// the shorter side, 0 or not finite is fatal kFilterMsgTwirlRadius.
void filter_twirl(const char* destination, const char* source, int32_t in_place, double angle,
                  double radius, const char* bg_mode, int32_t has_color, double r, double g,
                  double b, double a);
