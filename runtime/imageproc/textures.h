// Four DRAW modes that lay one pixel array onto another with their own per-pixel
// arithmetic: the receding ground plane (GROUND_TEXTURE), the textured sphere
// (SPHERE_TEXTURE) and the hard and soft chroma keys (CHROMAKEY, CHROMAKEY2), with the pure
// colour functions of the keys. Each returns -1 after its drawing loop, NULL when nothing
// can fall on the destination; a bad argument is fatal. The source is snapshotted first, so
// source and destination may be one array; a destination pixel beyond its storage is outside.
#pragma once

#include <cstdint>

double cmd_draw_ground_texture(const char* destination, const char* tile, int32_t horizon,
                               int32_t cx, double ox, double oz, double scale, double opacity,
                               int32_t draw_mode);
double cmd_draw_sphere_texture(const char* destination, const char* texture, int32_t cx,
                               int32_t cy, int32_t radius, double rotation, int32_t background,
                               double bg_r, double bg_g, double bg_b, double opacity,
                               int32_t lighting, double lx, double ly, double lz, double ambient,
                               double diffuse);
double cmd_draw_chromakey(const char* destination, const char* source, int32_t x, int32_t y,
                          const char* model, double k1, double k2, double k3, double tolerance,
                          double opacity, int32_t draw_mode, const char* coord_word);
double cmd_draw_chromakey2(const char* destination, const char* source, int32_t x, int32_t y,
                           const char* model, double k1, double k2, double k3, double soft_start,
                           double soft_end, double spill, double opacity, int32_t draw_mode,
                           const char* coord_word);

// --- Pure functions of the keys ------------------------------------------------------------
// The model words, compared ignoring case: "RGB", "HSL", "HSV" and "HSB" (one model), "YUV",
// "LAB". Values in source units for RGB; other models see R, G, B / valueMax.
bool chroma_key_match(const char* model, double k1, double k2, double k3, double tolerance,
                      double r, double g, double b, double value_max);
double chroma_default_soft_end(const char* model);
double chroma_rgb_key_alpha(double kr, double kg, double kb, double r, double g, double b,
                            double soft_start, double soft_end);
double chroma_hsl_key_alpha(double k1, double k2, double k3, double r, double g, double b,
                            double value_max, double soft_start, double soft_end);
double chroma_hsv_key_alpha(double k1, double k2, double k3, double r, double g, double b,
                            double value_max, double soft_start, double soft_end);
double chroma_yuv_key_alpha(double k1, double k2, double k3, double r, double g, double b,
                            double value_max, double soft_start, double soft_end);
double chroma_lab_key_alpha(double k1, double k2, double k3, double r, double g, double b,
                            double value_max, double soft_start, double soft_end);
// Weighted distance for "HSL", "HSV" (or "HSB"), "YUV" and "LAB".
double color_distance(const char* model, double k1, double k2, double k3, double r, double g,
                      double b, double value_max);
// Hue difference as a fraction of half the circle: 0..1.
double color_hue_distance(double a, double b);
double chroma_soft_ramp(double distance, double soft_start, double soft_end);
double smoothstep_unit(double x);
// CIE L*a*b* (D65) to sRGB 0..1, unclamped.
void chroma_lab_to_srgb(double l, double a, double b, double* r, double* g, double* b_out);
void chroma_key_to_source_rgb(const char* model, double k1, double k2, double k3,
                              double value_max, double* r, double* g, double* b);
void chroma_unmix_key(double kr, double kg, double kb, double keep, double value_max, double* r,
                      double* g, double* b);
void chroma_suppress_spill(double kr, double kg, double kb, double spill, double keep, double* r,
                           double* g, double* b);
