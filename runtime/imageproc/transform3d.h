// 3DROTATE (the picture turned as a flat card in space, seen through a pinhole camera) and
// FREETRANSFORM (the four corners moved to four points): plane projective maps sampled
// bicubically at the source size, with a background colour where the map leaves the picture.
#pragma once

#include <cstdint>

enum TransformBackground : int32_t {
  kBackgroundTransparent = 0,
  kBackgroundWhite = 1,
  kBackgroundBlack = 2,
  kBackgroundColor = 3,
};

// Background code of 3DROTATE: an empty or absent word is TRANSPARENT; -1 when unknown.
int32_t parse_background_mode(const char* word);
// Background code of FREETRANSFORM: -1 for an empty, absent or unknown word.
int32_t parse_free_transform_background(const char* word);

// 1 with out set to the inverse of m (row-major 3x3); 0 when |det| < 1e-12 (out untouched).
int32_t invert_matrix_3x3(const double m[9], double out[9]);
// 1 with out set to the homography (out[8] = 1) taking the corners (0, 0), (W, 0), (0, H),
// (W, H) (W = width - 1, H = height - 1) to (x1, y1) .. (x4, y4); 0 when the size is not
// positive or the system is singular.
int32_t solve_homography(int32_t width, int32_t height, double x1, double y1, double x2,
                         double y2, double x3, double y3, double x4, double y4, double out[9]);

void image_rotate_3d(const char* destination, const char* source, int32_t in_place,
                     double angle_x, double angle_y, double angle_z, const char* background,
                     int32_t color_given, double r, double g, double b, double a);
void image_free_transform(const char* destination, const char* source, int32_t in_place,
                          double x1, double y1, double x2, double y2, double x3, double y3,
                          double x4, double y4, const char* background, int32_t color_given,
                          double r, double g, double b, double a);
