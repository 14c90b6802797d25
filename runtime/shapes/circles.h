// DRAW circles (centre and radius) and ellipses (bounding box): outlines with the stroke
// paint, filled shapes with the fill paint and their outline points as point arrays. The
// outline is a pen dot for radius 0, an 8 x 8 supersampled ring with antialias on and no
// transform, analytic ring spans for a pen above 1 pixel without a transform, and the closed
// polyline of the generated ring otherwise. Coordinates are int32 user coordinates.
#pragma once

#include <cstdint>

void cmd_draw_circle(const char* target, int32_t cx, int32_t cy, int32_t r);
void cmd_draw_circle_filled(const char* target, int32_t cx, int32_t cy, int32_t r);
// The ring's points, closing point included, as X,Y pairs in user space; radius 0 stores the
// centre's pixel mapped back, a negative radius the empty result.
void cmd_draw_circle_array(const char* result, const char* target, int32_t cx, int32_t cy,
                           int32_t r);
void cmd_draw_ellipse(const char* target, int32_t x, int32_t y, int32_t w, int32_t h);
void cmd_draw_ellipse_filled(const char* target, int32_t x, int32_t y, int32_t w, int32_t h);
void cmd_draw_ellipse_array(const char* result, const char* target, int32_t x, int32_t y,
                            int32_t w, int32_t h);
