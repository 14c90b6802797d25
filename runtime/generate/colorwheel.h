// CREATEIMAGE colour wheel: a hue wheel or ring rendered into the temporary pixel array
// "__ovlnd_draw_colorwheel_temp__" of the wheel's bounding box, then composited onto the
// target through the drawing engine's pixel blend (blend mode and opacity apply, the clip
// does not). The temporary array is left behind and reused by the next call.
#pragma once

#include <cstdint>

struct ArrayDesc;

inline constexpr const char* kGenColorWheelTemp = "__ovlnd_draw_colorwheel_temp__";

// Outer modes and ring modes of the wheel.
inline constexpr int32_t kGenWheelOuterTransparent = 0;
inline constexpr int32_t kGenWheelOuterKeep = 1;
inline constexpr int32_t kGenWheelOuterWhite = 2;
inline constexpr int32_t kGenWheelOuterBlack = 3;
inline constexpr int32_t kGenWheelRingKeepSat = 0;
inline constexpr int32_t kGenWheelRingRemap = 1;

// The command: the target checked and selected (it stays selected), the parameters checked,
// the wheel rendered into the temporary array and blended onto the target.
void cmd_createimage_colorwheel(const char* target, const char* mode, double cx, double cy,
                                double radius, double value, const char* outer_mode,
                                double start_angle, const char* dir, double inner_radius,
                                const char* ring_mode);
// The wheel's box: x0 = floor(cx - radius), y0 = floor(cy - radius), width
// ceil(cx + radius) - x0, height ceil(cy + radius) - y0, each side at least 1. A corner
// outside int32 is the fatal "integer value out of range"; a side beyond int32 saturates.
void gen_colorwheel_bounds(double cx, double cy, double radius, int32_t* x0, int32_t* y0,
                           int32_t* width, int32_t* height);
// The wheel's parameter checks in their order (cx and cy, radius, value, startAngle,
// innerRadius; each failure fatal), then its box: the command and its SVG form run them
// before the temporary array is made, so no unchecked centre or radius is converted.
struct GenWheelBox {
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 1;
  int32_t height = 1;
};
GenWheelBox gen_colorwheel_checked_box(double cx, double cy, double radius, double value,
                                       double start_angle, double inner_radius);
// Renders the wheel into the named pixel array (centre in its coordinates), visiting every
// pixel; every parameter check of the wheel is fatal here.
void gen_render_colorwheel(const char* array, const char* mode, double cx, double cy,
                           double radius, double value, const char* outer_mode,
                           double start_angle, const char* dir, double inner_radius,
                           const char* ring_mode);
// Blends every pixel of source whose alpha is above 0 and whose place (x_offset + column,
// y_offset + row) lies inside the target onto the target with pix_blend_pixel.
void gen_blend_image_onto(ArrayDesc* target, int32_t target_width, int32_t target_height,
                          const ArrayDesc* source, int32_t x_offset, int32_t y_offset);
