// The colour wheel: checks, words and repairs, the per-pixel hue and saturation, and the
// blend of the rendered box onto the target.
#include "runtime/generate/colorwheel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/draw/composite.h"
#include "runtime/draw/pixels.h"
#include "runtime/generate/createimage_common.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/imageproc/color_adjust.h"
#include "runtime/imageproc/color_models.h"

namespace {

// Draws a hue wheel or ring in two passes, first into a temporary array the size of its bounding
// box, then blended onto the target. The command unshares the target, checks the parameters to get
// the box, creates the temporary array, renders with the centre shifted by the box corner, and
// finds the target again by name before blending. The parameter checks also run inside the
// renderer, which can be called on a pixel array by itself. Bad numbers are fatal, while unknown
// words and out-of-range value or inner radius are repaired with a note.
constexpr double kDegreesPerRadian = 57.29577951308232;

constexpr GenWord kOuterWords[] = {
    {"TRANSPARENT", kGenWheelOuterTransparent, false}, {"透明", kGenWheelOuterTransparent, true},
    {"透過", kGenWheelOuterTransparent, true},         {"KEEP", kGenWheelOuterKeep, false},
    {"保持", kGenWheelOuterKeep, true},                {"そのまま", kGenWheelOuterKeep, true},
    {"WHITE", kGenWheelOuterWhite, false},             {"白", kGenWheelOuterWhite, true},
    {"白色", kGenWheelOuterWhite, true},               {"ホワイト", kGenWheelOuterWhite, true},
    {"BLACK", kGenWheelOuterBlack, false},             {"黒", kGenWheelOuterBlack, true},
    {"黒色", kGenWheelOuterBlack, true},               {"ブラック", kGenWheelOuterBlack, true},
};
// The value is the sign multiplied into the pixel's angle. A pixel straight above the centre has
// angle 90: with start angle 0, CCW gives hue 90 and CW gives -90 before wrapping.
constexpr GenWord kDirWords[] = {
    {"CCW", 1, false}, {"反時計回り", 1, true}, {"CW", -1, false}, {"時計回り", -1, true}};
// With radius 100, inner radius 50 and a pixel at distance 75, KEEPSAT gives saturation 75 / 100 =
// 0.75 and REMAP gives (75 - 50) / (100 - 50) = 0.5.
constexpr GenWord kRingWords[] = {
    {"KEEPSAT", kGenWheelRingKeepSat, false}, {"そのまま", kGenWheelRingKeepSat, true},
    {"中心基準", kGenWheelRingKeepSat, true}, {"REMAP", kGenWheelRingRemap, false},
    {"再マップ", kGenWheelRingRemap, true},   {"リング基準", kGenWheelRingRemap, true},
};

// The wheel's parameter checks, in their order; each failure is fatal.
void check_wheel_parameters(double cx, double cy, double radius, double value,
                            double start_angle, double inner_radius) {
  if (!gen_is_finite(cx) || !gen_is_finite(cy)) rt_raise_error(kGenMsgWheelCentre);
  // Zero is refused as well, because the renderer divides by radius to get the saturation.
  if (!gen_is_finite(radius) || !(radius > 0)) rt_raise_error(kGenMsgWheelRadius);
  // Only a NULL or non-finite value is fatal here; a finite one outside 0..1 is clamped later by
  // the renderer. The inner radius is treated the same way.
  if (!gen_is_finite(value)) rt_raise_error(kGenMsgWheelValue);
  if (!gen_is_finite(start_angle)) rt_raise_error(kGenMsgWheelStartAngle);
  if (!gen_is_finite(inner_radius)) rt_raise_error(kGenMsgWheelInnerRadius);
}

// The difference is taken in 64 bits because two int32 corners can lie further apart than int32
// holds: -2000000000 to 2000000000 is 4000000000, which becomes 2147483647. Equal corners give 1,
// so the box is never empty.
int32_t side_from(int32_t low, int32_t high) {
  int64_t side = static_cast<int64_t>(high) - low;
  if (side < 1) return 1;
  return side > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(side);
}

}  // namespace

// Rounding outwards keeps partly covered pixels in the box. With cx 10.5 and radius 3 the edges
// 7.5 and 13.5 become 7 and 14, so x0 is 7 and the width 7.
void gen_colorwheel_bounds(double cx, double cy, double radius, int32_t* x0, int32_t* y0,
                           int32_t* width, int32_t* height) {
  int32_t left = gen_floor_to_int(cx - radius);
  int32_t top = gen_floor_to_int(cy - radius);
  int32_t right = gen_ceil_to_int(cx + radius);
  int32_t bottom = gen_ceil_to_int(cy + radius);
  *x0 = left;
  *y0 = top;
  *width = side_from(left, right);
  *height = side_from(top, bottom);
}

GenWheelBox gen_colorwheel_checked_box(double cx, double cy, double radius, double value,
                                       double start_angle, double inner_radius) {
  // The renderer's checks run before the box is computed, so a NULL, infinite or huge
  // centre or radius never reaches an integer conversion unchecked.
  check_wheel_parameters(cx, cy, radius, value, start_angle, inner_radius);
  GenWheelBox box;
  gen_colorwheel_bounds(cx, cy, radius, &box.x0, &box.y0, &box.width, &box.height);
  return box;
}

// The target lookup, the parameter checks and the buffer size check all come before the storage is
// unshared and written, so a fatal error leaves the pixels as they were. Words and ranges are
// repaired next, then one pass over the pixels picks ring or outer colour by distance from the
// centre.
void gen_render_colorwheel(const char* array, const char* mode, double cx, double cy,
                           double radius, double value, const char* outer_mode,
                           double start_angle, const char* dir, double inner_radius,
                           const char* ring_mode) {
  GenTarget t = gen_find_target(array);
  check_wheel_parameters(cx, cy, radius, value, start_angle, inner_radius);
  gen_check_pixel_buffer(t);
  gen_unshare_target(t);
  // Colours are computed in 0..1 and multiplied by m, which also serves as full alpha.
  double m = pix_value_max(t.array);

  int32_t model = color_parse_hsv_hsl_model(mode, nullptr);
  // A result of 0 means the word was not recognised; model 1 then selects HSV, and 2 is HSL in the
  // pixel loop.
  if (model == 0) {
    gen_note(kGenNoteBytes, kGenNoteWheelMode, mode);
    model = 1;
  }
  int32_t outer = gen_parse_word(outer_mode, kOuterWords, kGenWheelOuterTransparent,
                                 kGenNoteWheelOuter);
  int32_t sign = gen_parse_word(dir, kDirWords, 1, kGenNoteWheelDir);
  int32_t ring = gen_parse_word(ring_mode, kRingWords, kGenWheelRingKeepSat, kGenNoteWheelRing);

  if (value < 0) {
    gen_note(kGenNoteBytes, "%s", kGenNoteWheelValueLow);
    value = 0;
  } else if (value > 1) {
    gen_note(kGenNoteBytes, "%s", kGenNoteWheelValueHigh);
    value = 1;
  }
  if (inner_radius < 0) {
    gen_note(kGenNoteBytes, "%s", kGenNoteWheelInnerLow);
    inner_radius = 0;
  } else if (inner_radius > radius) {
    gen_note(kGenNoteBytes, "%s", kGenNoteWheelInnerHigh);
    inner_radius = radius;
  }
  // With an inner radius of 0 both formulas give d / radius, so remapping is not needed. Requiring
  // radius > inner_radius keeps the remap divisor above 0 after the clamp has made the two equal.
  bool remap = ring == kGenWheelRingRemap && inner_radius > 0 && radius > inner_radius;

  int64_t base = array_option_base();
  array_visit_slots_mut(t.array, ElemKind::kF64, [&](auto span) {
    int64_t slot = base;
    for (int32_t i = 0; i < t.height; ++i) {
      // Rows grow downwards, so the subtraction is reversed to make angles run counter-clockwise
      // on screen. The 0.5 measures from pixel centres: with cy 10, row 2 lies 7.5 above the
      // centre.
      double dy = cy - (i + 0.5);
      for (int32_t j = 0; j < t.width; ++j, slot += 4) {
        // Slots only increase, so the first pixel that does not fit ends the whole visit.
        if (slot + 3 >= span.count) return;
        double dx = j + 0.5 - cx;
        double d = std::hypot(dx, dy);
        double c[4];
        // Both edges belong to the ring, so with inner_radius equal to radius only pixels at
        // exactly that distance are coloured.
        if (inner_radius <= d && d <= radius) {
          // The sign is applied before the start angle, so startAngle is the hue on the right-hand
          // axis in either direction. With CW and startAngle 30, angle 90 gives -60, which is then
          // wrapped.
          double hue = color_wrap_hue(sign * (std::atan2(dy, dx) * kDegreesPerRadian) + start_angle);
          double s = remap ? (d - inner_radius) / (radius - inner_radius) : d / radius;
          s = s < 0 ? 0 : s > 1 ? 1 : s;
          double r = 0;
          double g = 0;
          double b = 0;
          if (model == 2) {
            color_hsl_to_rgb(hue, s, value, &r, &g, &b);
          } else {
            color_hsv_to_rgb(hue, s, value, &r, &g, &b);
          }
          c[0] = r * m;
          c[1] = g * m;
          c[2] = b * m;
          c[3] = m;
        } else if (outer == kGenWheelOuterKeep) {
          // The loop step still adds 4 to slot, so the next column stays aligned.
          continue;
        } else if (outer == kGenWheelOuterWhite) {
          c[0] = c[1] = c[2] = c[3] = m;
        } else if (outer == kGenWheelOuterBlack) {
          c[0] = c[1] = c[2] = 0;
          c[3] = m;
        } else {
          c[0] = c[1] = c[2] = c[3] = 0;
        }
        for (int k = 0; k < 4; ++k) slot_set_number(span.slots[slot + k], c[k]);
      }
    }
  });
  gen_finish_target(t);
}

void gen_blend_image_onto(ArrayDesc* target, int32_t target_width, int32_t target_height,
                          const ArrayDesc* source, int32_t x_offset, int32_t y_offset) {
  int64_t base = array_option_base();
  int32_t sw = source->width;
  int32_t sh = source->height;
  // Only the rows and columns that land inside the target are visited.
  int64_t j0 = std::max<int64_t>(0, -static_cast<int64_t>(x_offset));
  // The 64-bit arithmetic keeps extreme offsets from overflowing. With x_offset -5, a source 20
  // wide and a target 10 wide, j runs from 5 to 14 and lands on target columns 0 to 9.
  int64_t j1 = std::min<int64_t>(sw, static_cast<int64_t>(target_width) - x_offset);
  int64_t i0 = std::max<int64_t>(0, -static_cast<int64_t>(y_offset));
  int64_t i1 = std::min<int64_t>(sh, static_cast<int64_t>(target_height) - y_offset);
  array_visit_slots(source, [&](auto span) {
    for (int64_t i = i0; i < i1; ++i) {
      for (int64_t j = j0; j < j1; ++j) {
        int64_t s = base + (i * sw + j) * 4;
        if (s + 3 >= span.count) continue;
        double a = slot_number(span.slots[s + 3]);
        // Written as a negation so that a NaN alpha is skipped too. Skipping alpha 0 is what
        // leaves the target visible around a TRANSPARENT wheel.
        if (!(a > 0)) continue;
        int64_t x = x_offset + j;
        int64_t y = y_offset + i;
        int64_t d = base + (y * target_width + x) * 4;
        pix_blend_pixel(target, d, slot_number(span.slots[s]), slot_number(span.slots[s + 1]),
                        slot_number(span.slots[s + 2]), a);
      }
    }
  });
}

void cmd_createimage_colorwheel(const char* target, const char* mode, double cx, double cy,
                                double radius, double value, const char* outer_mode,
                                double start_angle, const char* dir, double inner_radius,
                                const char* ring_mode) {
  int32_t width = 0;
  int32_t height = 0;
  ArrayDesc* array = draw_require_pixel_array(target, &width, &height);
  draw_select_target(target);
  // The storage is unshared before blending so arrays sharing it keep their pixels.
  array_make_unique(array);
  const GenWheelBox box =
      gen_colorwheel_checked_box(cx, cy, radius, value, start_angle, inner_radius);
  static constexpr double kClear[4] = {0, 0, 0, 0};
  ArrayDesc* temp = cmd_screen(kGenColorWheelTemp, box.width, box.height, nullptr, 4, nullptr,
                               nullptr, kClear, nullptr, 1, 255, 0);
  // The centre moves into the box's coordinates: cx 10.5 with x0 7 becomes 3.5. The blend adds the
  // same corner back as its offset, which may be negative when the wheel leaves the target.
  gen_render_colorwheel(kGenColorWheelTemp, mode, cx - box.x0, cy - box.y0, radius, value,
                        outer_mode, start_angle, dir, inner_radius, ring_mode);
  // cmd_screen may have moved records; find the target again by name.
  array = array_find_or_error(target);
  gen_blend_image_onto(array, width, height, temp, box.x0, box.y0);
  // Selected again so the target is current on return, whatever the calls in between selected.
  draw_select_target(target);
}
