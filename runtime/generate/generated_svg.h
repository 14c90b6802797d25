// SVG forms of the gradients and the colour wheel: the target's output mode decides whether
// the raster picture, the SVG picture or both are made. The SVG picture is the generator's
// picture rendered into a temporary pixel array and recorded as one-pixel-high rect runs.
#pragma once

#include <cstdint>

struct ArrayDesc;

// The temporary arrays, one per command. Each stays behind as an ordinary array holding the
// last picture, and the next call of the same command clears and reuses it.
inline constexpr const char* kGenSvgFourCornerTemp = "__ovlnd_svg_4grad_temp__";
inline constexpr const char* kGenSvgLinearTemp = "__ovlnd_svg_lineargrad_temp__";
inline constexpr const char* kGenSvgLinearStopsTemp = "__ovlnd_svg_lineargradstops_temp__";
inline constexpr const char* kGenSvgRadialTemp = "__ovlnd_svg_radialgrad_temp__";
inline constexpr const char* kGenSvgRadialStopsTemp = "__ovlnd_svg_radialgradstops_temp__";
inline constexpr const char* kGenSvgEllipticalTemp = "__ovlnd_svg_egrad_tmp__";
inline constexpr const char* kGenSvgEllipticalStopsTemp = "__ovlnd_svg_egradst_tmp__";
inline constexpr const char* kGenSvgColorWheelTemp = "__ovlnd_svg_colorwheel_temp__";

// Appends the temporary picture to the hash as rect runs placed at (x_offset, y_offset) in
// target coordinates, keys continuing after the largest element key, rewrites the meta keys
// with the target's size and selects the target again. Nothing when the hash name, the
// target name or the temporary array is missing; a hash that does not exist is created.
void gen_append_image_as_svg(const char* hash_name, const char* target,
                             const ArrayDesc* temp, int32_t target_width,
                             int32_t target_height, int32_t x_offset, int32_t y_offset);

// The SVG forms: the hash's name, the target's name, then the raster command's parameters.
// Each checks the target with DRAW's "not a pixel array" check and selects it (it stays
// selected); unless the output mode is VECTOR the raster command's picture is drawn on the
// target; unless it is RASTER the same picture is drawn on the temporary array and appended
// to the hash. Failures are the raster command's, and are fatal.
void cmd_createimage_four_corner_gradient_svg(
    const char* hash_name, const char* target, double tl_r, double tl_g, double tl_b,
    double tl_a, double tr_r, double tr_g, double tr_b, double tr_a, double bl_r, double bl_g,
    double bl_b, double bl_a, double br_r, double br_g, double br_b, double br_a);
void cmd_createimage_linear_gradient_svg(const char* hash_name, const char* target, double x1,
                                         double y1, double x2, double y2, double r0, double g0,
                                         double b0, double a0, double r1, double g1, double b1,
                                         double a1, const char* mode);
void cmd_createimage_linear_gradient_stops_svg(const char* hash_name, const char* target,
                                               const char* stops, const char* mode);
void cmd_createimage_radial_gradient_svg(const char* hash_name, const char* target, double cx,
                                         double cy, double r1, double r2, double sr, double sg,
                                         double sb, double sa, double er, double eg, double eb,
                                         double ea, const char* mode);
void cmd_createimage_radial_gradient_stops_svg(const char* hash_name, const char* target,
                                               double cx, double cy, const char* stops,
                                               const char* mode);
void cmd_createimage_elliptical_gradient_svg(const char* hash_name, const char* target,
                                             double cx, double cy, double rx, double ry,
                                             double sr, double sg, double sb, double sa,
                                             double er, double eg, double eb, double ea,
                                             const char* mode);
void cmd_createimage_elliptical_gradient_stops_svg(const char* hash_name, const char* target,
                                                   double cx, double cy, double rx, double ry,
                                                   const char* stops, const char* mode);
// The wheel's SVG picture is rendered into a temporary array of the wheel's box and its
// rects land at the box's place, negative coordinates included for a wheel that reaches
// past the target's top or left edge.
void cmd_createimage_colorwheel_svg(const char* hash_name, const char* target,
                                    const char* mode, double cx, double cy, double radius,
                                    double value, const char* outer_mode, double start_angle,
                                    const char* dir, double inner_radius,
                                    const char* ring_mode);
