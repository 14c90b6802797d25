// The basic FILTER effects in their plain (whole picture or rectangle) and region (feathered
// ellipse) forms: threshold, weighted greyscale, emboss, Gaussian blur and unsharp mask.
// Every form reads the unchanged source and writes its target only at the end.
#pragma once

#include <cstdint>

// Per channel (flag set) R >= tR gives hR else lR, likewise G and B; flag clear compares the
// luminance with each threshold. Every complete RGBA group of the usable elements counts.
void filter_threshold(const char* destination, const char* source, int32_t in_place,
                      int32_t per_channel, double tr, double tg, double tb, double lr,
                      double lg, double lb, double hr, double hg, double hb);
// Region form: weight 1 writes the thresholded pixel, 0 keeps it, a partial weight writes it
// when weight > feather_random15() / 32767 (one draw per partial pixel, in scan order).
void filter_threshold_region(const char* destination, const char* source, int32_t in_place,
                             int32_t per_channel, double tr, double tg, double tb, double lr,
                             double lg, double lb, double hr, double hg, double hb, double cx,
                             double cy, double rx, double ry, double feather, int32_t invert);

// g = wR R + wG G + wB B into R, G, B, and A times the alpha factor.
void filter_grayscale(const char* destination, const char* source, int32_t in_place,
                      double wr, double wg, double wb, double alpha_factor, double x1,
                      double y1, double x2, double y2);
void filter_grayscale_region(const char* destination, const char* source, int32_t in_place,
                             double wr, double wg, double wb, double alpha_factor, double cx,
                             double cy, double rx, double ry, double feather, int32_t invert);

// Luminance difference to the neighbour at distance floor(distance) (at least 1) along the
// angle, times strength / 100, around valueMax / 2 and limited to 0..valueMax.
void filter_emboss(const char* destination, const char* source, int32_t in_place,
                   double angle, double distance, double strength, double x1, double y1,
                   double x2, double y2);
void filter_emboss_region(const char* destination, const char* source, int32_t in_place,
                          double angle, double distance, double strength, double cx, double cy,
                          double rx, double ry, double feather, int32_t invert);

// Separable Gaussian of radius floor(radius) (at least 1, NULL 1, no upper bound: a kernel
// beyond the memory limit is the allocator's fatal memory error), sigma radius / 2, edges
// replicated; the plain form blurs only inside the rectangle.
void filter_blur(const char* destination, const char* source, int32_t in_place, double radius,
                 double x1, double y1, double x2, double y2);
// Region form: radius limited to 1..30, the whole picture blurred, then blended by weight.
void filter_blur_region(const char* destination, const char* source, int32_t in_place,
                        double radius, double cx, double cy, double rx, double ry,
                        double feather, int32_t invert);

// source + (source - blur) * amount / 100. The plain radius must be finite and below 2^30
// (fatal kFilterMsgSharpRadius, NULL included); below 1 it is 1.
void filter_sharp(const char* destination, const char* source, int32_t in_place, double amount,
                  double radius, double x1, double y1, double x2, double y2);
// Region form: radius limited to 1..5.
void filter_sharp_region(const char* destination, const char* source, int32_t in_place,
                         double amount, double radius, double cx, double cy, double rx,
                         double ry, double feather, int32_t invert);
