// Compositing: the one rule that lays a colour over a pixel (pix_blend_pixel), the clip
// test every painter asks first, and the statements that move whole pictures:
// DRAW("PASTE"), DRAW("IMAGE"), DRAW("COPY") and DRAW("PGET").
#pragma once

#include <cstdint>

struct ArrayDesc;

// Composites (r, g, b, a) into the four cells starting at slot index (R, then G, B, A) with
// the target's blend mode and effective opacity, normalised by the target's valueMax;
// colour channels are blended, alpha never, nothing is clamped. No clip test, no copy on
// write and no used count: the caller does those. Cells outside the storage are left
// alone. Allocates nothing.
void pix_blend_pixel(ArrayDesc* target, int64_t index, double r, double g, double b, double a);
// The same rule with an explicit blend operation and opacity (the paste's form).
void pix_blend_pixel_with(ArrayDesc* target, int64_t index, double r, double g, double b,
                          double a, int32_t op, double opacity);
// The arithmetic of pix_blend_pixel_with on its own: the four values written over a pixel
// holding d (R, G, B, A), with the value maximum m of the target; out is not d.
void pix_blend_values(const double d[4], double r, double g, double b, double a, int32_t op,
                      double opacity, double m, double out[4]);
// A colour laid by pix_blend_values: its four channels, the blend operation, the opacity and
// the target's value maximum.
struct PixBlendSource {
  double r, g, b, a;
  int32_t op;
  double opacity, m;
};
// pix_blend_values for n pixels, the same bits: pixel p holds d[4p .. 4p + 3] and its values
// go to out[4p ..] (out and d apart). An opaque source that replaces the colour is laid
// without the divisions.
void pix_blend_values_run(const PixBlendSource& source, const double* d, int64_t n,
                          double* out);
// True without an array, an active clip or a mask; else only for a pixel inside the mask's
// own size whose byte is not 0.
bool draw_clip_allows(const ArrayDesc* array, int64_t x, int64_t y);

// The body of PASTE and IMAGE: lays the source over the target with its top-left pixel at
// x, y (through the target's transform when coord_word is "MATH"), using a snapshot of the
// source so the two may be one array. -1 when some source pixel lands on the target, NULL
// otherwise. is_image selects the IMAGE opacity argument (0..1, NULL refused) over the
// target's own opacity. Fatal for non-pixel arrays and short sources.
double draw_composite_image(const char* target, const char* source, int32_t x, int32_t y,
                            double opacity, int32_t mode, const char* coord_word,
                            bool is_image);
// DRAW("PASTE"): the opacity argument is not used; the target's opacity applies.
double cmd_draw_paste(const char* target, const char* source, int32_t x, int32_t y,
                      double opacity, int32_t mode, const char* coord_word);
// DRAW("IMAGE"): composites with the given opacity, which must lie in 0..1.
double cmd_draw_image(const char* target, const char* source, int32_t x, int32_t y,
                      double opacity, int32_t mode, const char* coord_word);
// DRAW("COPY"): the rectangle (corner form: two corners, far corner excluded; else x, y,
// width, height), clipped to the source, becomes the destination pixel array with the
// source's drawing state, resolution, pixel mode, valueMax and FFT block. An empty
// rectangle leaves an empty destination.
void cmd_draw_copy(const char* destination, const char* source, int32_t corner_form, int32_t x1,
                   int32_t y1, int32_t x2_or_width, int32_t y2_or_height, const char* coord_word);
// DRAW("PGET") at user coordinates into four numeric variables: -1 inside the picture,
// else NULL with all four variables NULL.
double cmd_draw_pget(const char* name, int32_t x, int32_t y, const char* r_name,
                     const char* g_name, const char* b_name, const char* a_name);
