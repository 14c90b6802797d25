// SCREEN, PSET, PGET, DRAW("PSET"), DRAW("BITROW") and the small pixel-array services.
// Cells are found through pix_cell, which checks the picture and the storage bounds, and
// read and written through the array's slot calls and typed spans.
#include "runtime/draw/pixels.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/text.h"
#include "runtime/draw/draw_messages.h"
#include "runtime/draw/draw_state.h"
#include "runtime/numeric/convert.h"

namespace {

// Exclusive upper bound for a SCREEN side: anything below 2^31 truncates to a value that fits
// int32, so 2147483647.9 becomes 2147483647 and the cast stays defined.
constexpr double kTwo31 = 2147483648.0;
constexpr double kDefaultValueMax = 255.0;
constexpr size_t kNoteBytes = 512;

}  // namespace

// --- Services ------------------------------------------------------------------------------

double pix_value_max(const ArrayDesc* a) {
  if (!a) return kDefaultValueMax;
  double v = a->image.valueMax;
  return (std::isfinite(v) && v > 0) ? v : kDefaultValueMax;
}

// Works on the raw numbers and neither scales nor clamps: adding 100 to 200 gives 300. Callers
// that store the result must therefore choose the element kind from the blended number, as pset_at
// does.
double pix_blend_channel(double d, double s, int32_t op) {
  switch (op) {
    case kBlendAdd:
      return d + s;
    case kBlendSub:
      return d - s;
    case kBlendMulti:
      return d * s;
    case kBlendScreen:
      return (d + s) - d * s;
    case kBlendAnd:
    case kBlendOr:
    case kBlendXor: {
      // Operands outside the 64-bit range saturate; a NULL operand gives NULL.
      if (rt_is_null(d) || rt_is_null(s)) return rt_null_value();
      int64_t x = num_trunc_int64_sat(d);
      int64_t y = num_trunc_int64_sat(s);
      // Operands 6 and 3 give 2 for AND, 7 for OR and 5 for XOR. The cast back to double rounds
      // results too large for its 53-bit mantissa.
      int64_t r = op == kBlendAnd ? (x & y) : op == kBlendOr ? (x | y) : (x ^ y);
      return static_cast<double>(r);
    }
    default:
      return s;
  }
}

// A range test that must agree with the switch in pix_blend_channel: it holds only while kBlendAdd
// to kBlendXor spans exactly the operations that have a case there.
bool pix_blend_channel_is_source(int32_t op) { return op < kBlendAdd || op > kBlendXor; }

int64_t pix_cell(const ArrayDesc* a, int64_t x, int64_t y) {
  if (!a || a->width < 1 || a->height < 1) return -1;
  // Each axis needs its own test: x equal to the width would otherwise name the first pixel of the
  // next row.
  if (x < 0 || y < 0 || x >= a->width || y >= a->height) return -1;
  // The result is an array index with OPTION BASE included. With base 1 and width 10, pixel (3, 2)
  // gives 1 + 4 * 23 = 93, and its alpha sits at 96.
  int64_t slot = static_cast<int64_t>(array_option_base()) + 4 * (y * a->width + x);
  // The four channel cells must lie inside both the upper index and the allocation.
  if (slot < 0 || slot + 3 >= array_slot_count(a)) return -1;
  return slot;
}

bool pix_get_to_variables(const ArrayDesc* a, int64_t x, int64_t y, const char* r_name,
                          const char* g_name, const char* b_name, const char* a_name) {
  double v[4] = {rt_null_value(), rt_null_value(), rt_null_value(), rt_null_value()};
  const int64_t cell = pix_cell(a, x, y);
  if (cell >= 0) {
    array_visit_slots(a, [&](auto span) {
      for (int c = 0; c < 4; ++c) v[c] = slot_number(span.slots[cell + c]);
    });
  }
  // All four variables are assigned on a miss too, so none of them keeps the value of a pixel read
  // earlier.
  var_set_number(r_name, v[0]);
  var_set_number(g_name, v[1]);
  var_set_number(b_name, v[2]);
  var_set_number(a_name, v[3]);
  return cell >= 0;
}

int32_t pix_mode_from_value_max(double v) {
  if (!std::isfinite(v) || v <= 0) rt_raise_error(kScreenMsgMaxValue);
  // Both limits are inclusive: 1 is kPixelUnit, 1.5 and 255 are kPixel8, and 255.5 is kPixel16.
  if (v <= 1) return kPixelUnit;
  if (v <= 255) return kPixel8;
  return kPixel16;
}

ArrayDesc* pix_normalize_draw_state(ArrayDesc* a) {
  if (!a) return a;
  DrawState* s = &a->draw;
  s->originX = s->originY = 0;
  s->coordMode = kCoordScreen;
  s->scaleX = s->scaleY = 1.0;
  s->rotate = 0;
  s->shearX = s->shearY = 0;
  s->translateX = s->translateY = 0;
  s->opacity = 1.0;
  s->blendMode = kBlendReplace;
  s->aaPass = 0;
  s->textAlignH = kAlignLeft;
  s->textAlignV = kAlignTop;
  // The fields above are reset unconditionally; from here on a usable value is kept and only one
  // out of range is replaced, so a pen width of 5 survives this call.
  if (s->antialias != 0) s->antialias = 1;
  if (s->penWidth <= 0) s->penWidth = 1;
  if (s->dashCount < 0) s->dashCount = 0;
  if (s->dashCap < 0 || s->dashCap > 1) s->dashCap = kCapButt;
  if (s->penCap < 0 || s->penCap > 2) s->penCap = kCapButt;
  if (s->penJoin < 0 || s->penJoin > 2) s->penJoin = kJoinMiter;
  if (!(s->penMiterLimit >= 1)) {
    // NULL counts as below 1 here: a normalised state always has a usable limit.
    s->penMiterLimit = kDefaultMiterLimit;
  }
  return a;
}

// Asks DIM for an upper index one below OPTION BASE, which leaves no elements: 0 for base 1, -1
// for base 0.
ArrayDesc* pix_make_empty(const char* name) {
  // DIM releases the array first, which clears its pixel size and every metadata block.
  return cmd_dim(name, static_cast<double>(array_option_base()) - 1.0);
}

int32_t draw_mode_or_default(const ArrayDesc* a, int32_t mode) {
  if (mode < 0) mode = a ? a->draw.blendMode : 0;
  // Tested after the lookup so that a stored blendMode is checked as well: mode -1 with a stored 3
  // gives 3, with a stored 12 gives 0.
  if (mode < 0 || mode > 7) mode = 0;
  return mode;
}

// --- SCREEN ----------------------------------------------------------------------------------

bool pix_screen_cell_count(int32_t width, int32_t height, int32_t base, int64_t* count) {
  if (width < 1 || height < 1) return false;
  // Dividing avoids the overflow that width * height could cause in int32. What passes has at most
  // 268435455 pixels, so the cell count below is at most 1073741820.
  if (width > kMaxScreenCellsPerSide / height) return false;
  int64_t cells = static_cast<int64_t>(width) * height * 4;
  int64_t end = static_cast<int64_t>(base) + cells;
  // OPTION BASE + cells must be a non-negative int32, and the last cell a real slot.
  if (end > INT32_MAX || end - 1 < 0) return false;
  if (count) *count = cells;
  return true;
}

void screen_apply_coord_mode(ArrayDesc* a, const char* name, int32_t width, int32_t height,
                             const char* word) {
  // Must come first: it puts the origin back to 0, 0 and the mode to kCoordScreen, which would
  // undo the MATH settings made below. An unknown word therefore leaves plain screen coordinates.
  pix_normalize_draw_state(a);
  if (!a || !text_given(word)) return;
  char note[kNoteBytes];
  if (text_ascii_equal_nocase(word, "MATH")) {
    a->draw.coordMode = kCoordMath;
    // Integer division: a width of 101 puts the origin at column 50. An odd side is reported in a
    // note but still accepted.
    a->draw.originX = width / 2;
    a->draw.originY = height / 2;
    if ((width % 2) != 0 || (height % 2) != 0) {
      std::snprintf(note, sizeof note, kScreenNoteMathOdd,
                    text_given(name) ? name : kDrawNoteUnnamedCanvas);
      log_note(note);
    }
    return;
  }
  std::snprintf(note, sizeof note, kScreenNoteCoordWord,
                word);
  log_note(note);
}

ArrayDesc* cmd_screen(const char* name, double width, double height, const char* coord_word,
                      int32_t fill_count, const int32_t* fill_mask, const int32_t* fill_text_flags,
                      const double* fill_numbers, const char* const* fill_texts, int32_t fill_flag,
                      double max_value, int32_t short_form) {
  var_check_array_name(name);
  ArrayDesc* a = array_get_or_create(frame_find_array_owner(name), name);

  int32_t w = 0;
  int32_t h = 0;
  if (short_form) {
    // The short form takes its size from the existing picture, so the array must already have one.
    if (a->width < 1 || a->height < 1) rt_raise_error(kScreenMsgPixelArrayRequired);
    w = a->width;
    h = a->height;
  } else {
    // Checked before the casts, since converting a NaN or an oversized double to int32 is
    // undefined. A side of 0.5 is refused, while 2.9 becomes 2.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1 ||
        width >= kTwo31 || height >= kTwo31) {
      rt_raise_error(kScreenMsgInvalidSize);
    }
    w = static_cast<int32_t>(std::trunc(width));
    h = static_cast<int32_t>(std::trunc(height));
  }

  bool max_given = max_value > 0;  // false for NULL too
  double vmax = kDefaultValueMax;
  if (max_given) {
    vmax = max_value;
  } else if (short_form && a->image.valueMax > 0) {
    // An explicit maximum wins; the short form otherwise keeps the one stored with the picture,
    // and a full SCREEN falls back to 255.
    vmax = a->image.valueMax;
  }
  // Worked out here, like the size check below, so that a bad value raises its error before any
  // storage is resized or painted.
  int32_t mode = pix_mode_from_value_max(vmax);

  int32_t base = array_option_base();
  int64_t count = 0;
  if (!pix_screen_cell_count(w, h, base, &count)) rt_raise_error(kScreenMsgSizeOverflow);
  int64_t last = static_cast<int64_t>(base) + count - 1;

  double fill[4] = {0, 0, 0, 0};
  for (int c = 0; c < 4 && c < fill_count; ++c) {
    // A component flagged as text takes precedence over its number. Components beyond fill_count
    // stay 0.
    if (fill_text_flags && fill_text_flags[c]) {
      fill[c] = text_first_grapheme_code(fill_texts && fill_texts[c] ? fill_texts[c] : "");
    } else if (fill_numbers) {
      fill[c] = fill_numbers[c];
    }
  }

  // The upper index and the allocation are tested separately because either one may fall short
  // while the other already suffices.
  if (a->upper_index < last || array_slot_count(a) < last + 1) {
    array_copy_elements(a);
    // Cells beyond the old allocation are fresh zeroes whatever the upper index said.
    int64_t first_new = array_slot_count(a);
    array_reserve_slots(a, last + 1, kScreenMsgOutOfMemory);
    // Only ever raised: a smaller picture keeps the longer array, and used_count tells how much of
    // it the picture takes.
    if (a->upper_index < last) a->upper_index = static_cast<int32_t>(last);
    // The kind must hold every number the loop stores: without a complete fill that is 0 and vmax,
    // with one it is the widest of the four fill values.
    ElemKind need = elem_kind_for_number(vmax);
    if (fill_count == 4) {
      need = ElemKind::kU8;
      for (double f : fill) need = elem_kind_max(need, elem_kind_for_number(f));
    }
    array_visit_slots_mut(a, need, [&](auto span) {
      // Starts at the old slot count, so cells that were already allocated keep their contents.
      for (int64_t i = first_new < base ? base : first_new; i <= last && i < span.count; ++i) {
        // The channel comes from the distance to the base, because the new cells may begin in the
        // middle of a pixel. With base 1, slot 8 gives 7 % 4 = 3, the alpha.
        int64_t c = (i - base) % 4;
        slot_set_number(span.slots[i], fill_count == 4 ? fill[c] : (c == 3 ? vmax : 0.0));
      }
    });
  }

  // Repaints the whole picture, old cells included. A full SCREEN without fill_flag skips this, so
  // its fill reaches newly allocated cells only.
  if (fill_count > 0 && (fill_flag || short_form)) {
    array_copy_elements(a);
    ElemKind need = ElemKind::kU8;
    for (int c = 0; c < 4; ++c) {
      // Selects the same channels as the loop below: those set in the mask, or the first
      // fill_count when there is none. The two tests must change together.
      if (fill_mask ? fill_mask[c] != 0 : c < fill_count) need = elem_kind_max(need, elem_kind_for_number(fill[c]));
    }
    array_visit_slots_mut(a, need, [&](auto span) {
      for (int64_t p = 0; p < count / 4; ++p) {
        int64_t slot = base + 4 * p;
        for (int c = 0; c < 4; ++c) {
          if (fill_mask && !fill_mask[c]) continue;
          if (!fill_mask && c >= fill_count) continue;
          if (slot + c < 0 || slot + c >= span.count) continue;
          slot_set_number(span.slots[slot + c], fill[c]);
        }
      }
    });
  }

  // A count of cells, not an index: a 2 x 1 picture gives 8 whatever the base.
  a->used_count = static_cast<int32_t>(count);

  // The short form leaves the size, drawing state, resolution and FFT fields alone; it changes the
  // pixel mode and maximum only when a maximum was passed.
  if (!short_form) {
    a->width = w;
    a->height = h;
    array_reset_paint(a);
    screen_apply_coord_mode(a, name, w, h, coord_word);
    a->image.resolutionX = 0;
    a->image.resolutionY = 0;
    a->image.resolutionUnit = 0;
    a->image.pixelMode = mode;
    a->image.valueMax = vmax;
    std::memset(&a->fft, 0, sizeof a->fft);
  } else if (max_given) {
    a->image.pixelMode = mode;
    a->image.valueMax = vmax;
  }
  return a;
}

// --- PSET / PGET -------------------------------------------------------------------------------

namespace {

// Writes the given channels of one pixel; false when the pixel is outside (or missing).
bool pset_at(ArrayDesc* a, int64_t x, int64_t y, const int32_t has[4], const double v[4],
             int32_t mode) {
  // An outside pixel leaves shared storage alone: the copy happens only for a real write.
  int64_t cell = pix_cell(a, x, y);
  if (cell < 0 || cell + 3 >= array_slot_count(a)) return false;
  double out[4] = {0, 0, 0, 0};
  ElemKind need = ElemKind::kU8;
  for (int c = 0; c < 4; ++c) {
    if (!has[c]) continue;
    // All blends are worked out before the first write, because the visit below needs an element
    // kind that fits every result.
    out[c] = pix_blend_channel(array_slot_number(a, cell + c), v[c], mode);
    need = elem_kind_max(need, elem_kind_for_number(out[c]));
  }
  array_visit_slots_mut(a, need, [&](auto span) {
    for (int c = 0; c < 4; ++c) {
      if (has[c]) slot_set_number(span.slots[cell + c], out[c]);
    }
  });
  // Extends the used part through this pixel's alpha and never reduces it: pixel (3, 2) at width
  // 10 needs 4 * 23 + 4 = 96 cells.
  int64_t used = 4 * (y * a->width + x) + 4;
  if (used > a->used_count) a->used_count = num_clamp_int32(used);
  return true;
}

}  // namespace

void cmd_pset(const char* name, int32_t x, int32_t y, int32_t has_r, double r, int32_t has_g,
              double g, int32_t has_b, double b, int32_t has_a, double a_value, int32_t mode) {
  // Unlike the DRAW commands, which pass their mode through draw_mode_or_default, PSET treats a
  // mode outside 0..7 as an error.
  if (mode < 0 || mode > 7) rt_raise_error(kPsetMsgDrawMode);
  ArrayDesc* a = array_find_or_error(name);
  if (a->width < 1 || a->height < 1) rt_raise_error(kPsetMsgMetadata);
  const int32_t has[4] = {has_r, has_g, has_b, has_a};
  const double v[4] = {r, g, b, a_value};
  // The result is dropped on purpose of the command's form: a pixel outside the picture changes
  // nothing and raises no error.
  pset_at(a, x, y, has, v, mode);
}

void cmd_pget(const char* name, int32_t x, int32_t y, const char* r_name, const char* g_name,
              const char* b_name, const char* a_name) {
  ArrayDesc* a = array_find_or_error(name);
  if (a->width < 1 || a->height < 1) rt_raise_error(kPgetMsgMetadata);
  pix_get_to_variables(a, x, y, r_name, g_name, b_name, a_name);
}

double cmd_draw_pset(const char* name, int32_t x, int32_t y, int32_t has_r, double r,
                     int32_t has_g, double g, int32_t has_b, double b, int32_t has_a, double a_value,
                     int32_t mode) {
  ArrayDesc* a = array_find_or_error(name);
  if (a->width < 1 || a->height < 1) rt_raise_error(kDrawMsgPsetMetadata);
  int32_t px = 0;
  int32_t py = 0;
  draw_user_to_pixel(&a->draw, x, y, &px, &py);
  const int32_t has[4] = {has_r, has_g, has_b, has_a};
  const double v[4] = {r, g, b, a_value};
  if (!pset_at(a, px, py, has, v, draw_mode_or_default(a, mode))) return rt_null_value();
  return -1;
}

double cmd_draw_bitrow(const char* name, int32_t x, int32_t y, double bits, double bit_width,
                       double r, double g, double b, double a_value, const char* order,
                       int32_t mode) {
  ArrayDesc* a = array_find_or_error(name);
  if (a->width < 1 || a->height < 1) rt_raise_error(kDrawMsgBitrowTarget);
  // Tested before the width and order, so NULL bits give NULL even when those arguments are
  // invalid.
  if (rt_is_null(bits)) return rt_null_value();
  if (std::isinf(bits)) rt_raise_error(kDrawMsgBitrowData);
  // Only whole widths from 1 to 32 pass; a NULL width fails the finite test and raises the error
  // too.
  if (!std::isfinite(bit_width) || std::trunc(bit_width) != bit_width || bit_width < 1 ||
      bit_width > 32) {
    rt_raise_error(kDrawMsgBitrowWidth);
  }
  bool msb = true;
  if (text_given(order)) {
    if (text_ascii_equal_nocase(order, "MSB")) {
      msb = true;
    } else if (text_ascii_equal_nocase(order, "LSB")) {
      msb = false;
    } else {
      rt_raise_error(kDrawMsgBitrowOrder);
    }
  }
  // Unsigned, so the right shift in the loop brings in zeros whatever the sign of the operand.
  uint64_t pattern = static_cast<uint64_t>(rt_to_bit_operand(bits, 0));
  int32_t width = static_cast<int32_t>(bit_width);
  int32_t m = draw_mode_or_default(a, mode);
  const int32_t has[4] = {1, 1, 1, 1};
  const double v[4] = {r, g, b, a_value};
  for (int32_t u = 0; u < width; ++u) {
    // Picks the bit for the u-th point from the left. Bits 6 with width 3 (binary 110) draw points
    // 0 and 1 in MSB order, but 1 and 2 in LSB order.
    int32_t bit = msb ? width - 1 - u : u;
    // A clear bit leaves its pixel as it was; no background is painted.
    if (((pattern >> bit) & 1u) == 0) continue;
    // x + u may pass INT32_MAX: saturating keeps the point off the picture, not wrapped.
    int32_t ux = num_clamp_int32(static_cast<int64_t>(x) + u);
    int32_t px = 0;
    int32_t py = 0;
    // Each set bit is transformed on its own and paints at most one picture pixel, whatever the
    // scale.
    draw_user_to_pixel(&a->draw, ux, y, &px, &py);
    pset_at(a, px, py, has, v, m);
  }
  // Returned even when some or all of the points fell outside the picture, whereas DRAW("PSET")
  // reports such a miss as NULL.
  return -1;
}
