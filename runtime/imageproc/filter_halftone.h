// Halftone screens (colour with an angle per channel, monochrome from luminance), the
// mosaic of block means, and the two-colour pattern overlay with the value noise it draws.
#pragma once

#include <cstdint>

// floor(size) limited to 2..64 (NULL 2), compared as a double before the conversion.
int32_t halftone_cell_size(double size);
// Dot coverage times valueMax of a sample at pixel (x, y) under a screen of the given cell
// and angle (radians).
double halftone_dot(int32_t x, int32_t y, double sample, double value_max, int32_t cell,
                    double angle_rad);

void filter_color_halftone(const char* destination, const char* source, int32_t in_place,
                           double cell, double angle_r, double angle_g, double angle_b,
                           double x1, double y1, double x2, double y2);
void filter_color_halftone_region(const char* destination, const char* source,
                                  int32_t in_place, double cell, double angle_r,
                                  double angle_g, double angle_b, double cx, double cy,
                                  double rx, double ry, double feather, int32_t invert);
void filter_halftone(const char* destination, const char* source, int32_t in_place,
                     double cell, double angle, double x1, double y1, double x2, double y2);
void filter_halftone_region(const char* destination, const char* source, int32_t in_place,
                            double cell, double angle, double cx, double cy, double rx,
                            double ry, double feather, int32_t invert);

// Block means of R, G, B tiled from the area's top-left corner; block sizes that are not
// above 0 after flooring (NULL included) are fatal kFilterMsgMosaicSize.
void filter_mosaic(const char* destination, const char* source, int32_t in_place,
                   double block_w, double block_h, double x1, double y1, double x2, double y2);
void filter_mosaic_region(const char* destination, const char* source, int32_t in_place,
                          double block_w, double block_h, double cx, double cy, double rx,
                          double ry, double feather, int32_t invert);

// Tints R, G, B towards a colour between colour 1 and colour 2 picked by fractal value
// noise; p and q are percentages. Works in place exactly when the destination resolves to
// the source; the result carries the source's metadata.
void filter_pattern_overlay(const char* destination, const char* source, int32_t in_place,
                            double r1, double g1, double b1, double a1, double r2, double g2,
                            double b2, double a2, double p, double seed, double scale,
                            double q);

// Value noise: the lattice hash, its value in 0..1, the smooth blend and five octaves.
uint32_t value_noise_hash(int32_t i, int32_t j, uint32_t seed);
double value_noise_lattice(int32_t i, int32_t j, uint32_t seed);
double smoothstep01(double t);
double lerp(double a, double b, double t);
double clamp01(double x);
double value_noise_2d(double x, double y, uint32_t seed);
double value_noise_fbm(double x, double y, uint32_t seed);

// The low 32 bits of a seed rounded half away from zero; NULL, non-finite or values beyond
// the signed 64-bit range give 0.
uint32_t noise_seed_from_number(double seed);
