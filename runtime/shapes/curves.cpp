// The curve framework: point lists, the raster, point-array and SVG forms of a list, the
// POLYLINE/POLYGON raster entries and the coordinate-array readers. Point lists are flat
// IntPoint arrays from the tracked allocator; element texts grow as needed.
#include "runtime/shapes/curves.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/strokes.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/numeric/convert.h"
#include "runtime/shapes/shapes_messages.h"

namespace {

// Haystack and needle bytes text_contains_nocase looks at.
constexpr size_t kNocaseHaystackBytes = 127;
constexpr size_t kNocaseNeedleBytes = 63;
// Tolerance for scale, rotation and shear in draw_transform_is_active; translations are compared
// exactly.
constexpr double kTransformEpsilon = 1e-12;

// Never returns null: a count of 0 or less, a byte size that would wrap and a failed allocation
// all raise the same error. Callers therefore filter empty lists first, and they release the
// result with mem_free.
IntPoint* new_list(int64_t count) {
  if (count <= 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(IntPoint)) rt_raise_error(kDrawMsgCurveOutOfMemory);
  auto* list = static_cast<IntPoint*>(mem_alloc(static_cast<size_t>(count) * sizeof(IntPoint)));
  if (!list) rt_raise_error(kDrawMsgCurveOutOfMemory);
  return list;
}

// Empty result: no elements, used count 0.
void store_empty(const char* result) {
  // An upper index one below the base means no elements: -1 for base 0, 0 for base 1.
  ArrayDesc* d = cmd_dim(result, static_cast<double>(array_option_base()) - 1);
  d->used_count = 0;
}

// Re-creates the result with the given numbers from OPTION BASE on.
void store_numbers(const char* result, const rt::vector<double>& values) {
  if (values.empty()) {
    store_empty(result);
    return;
  }
  const int64_t base = array_option_base();
  // Six values end at index 5 with base 0 and at index 6 with base 1. The limit is tested before
  // the old result is replaced.
  const int64_t upper = base + static_cast<int64_t>(values.size()) - 1;
  if (upper > kMaxDimUpperIndex) rt_raise_error(kDrawMsgCurveOutOfMemory);
  ArrayDesc* d = cmd_dim(result, static_cast<double>(upper));
  array_write_numbers(d, base, static_cast<int64_t>(values.size()), values.data());
  d->used_count = static_cast<int32_t>(values.size());
}

// The Bresenham pixels of one segment, each passed to emit(x, y); skip_first leaves out
// the first one.
template <typename F>
void line_pixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool skip_first, F&& emit) {
  // The flag drops after the first pixel whether or not it was emitted, so at most one pixel is
  // left out. Chained segments use this to avoid storing their shared joint twice.
  bool first = true;
  draw_bresenham_pixels(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
    if (!(first && skip_first)) emit(x, y);
    first = false;
  });
}

// Appends x before y, mapped back from pixels to user space, which is the order the
// coordinate-array readers expect.
void append_user_pair(const ArrayDesc* target, rt::vector<double>* out, int64_t x, int64_t y) {
  int32_t ux = 0, uy = 0;
  draw_pixel_to_user(target, static_cast<int32_t>(x), static_cast<int32_t>(y), &ux, &uy);
  out->push_back(ux);
  out->push_back(uy);
}

void check_pair_room(int64_t pairs) {
  // The last index needed is base + 2 * pairs - 1, so 3 pairs from base 1 end at 6. Callers test
  // this before reserving memory for the values.
  if (array_option_base() + 2 * pairs - 1 > kMaxDimUpperIndex) rt_raise_error(kDrawMsgCurveOutOfMemory);
}

void svg_prepare(const char* hash_name) {
  // Only the hash's existence matters here. The owner is looked up first, so a hash already
  // visible along the frame chain is used instead of a new one.
  hash_get_or_create(frame_find_hash_owner(hash_name), hash_name);
}

// True when the stroke cannot be written as a plain SVG element with a colour: it is painted with
// an image that resolves, or the target has an active clip. curve_form_svg then embeds a rendered
// picture instead.
bool stroke_needs_raster_fallback(const ArrayDesc* target) {
  const Paint& paint = paint_registers()->stroke;
  const bool image_paint = paint.kind == kPaintImage && paint_image_resolve(&paint);
  return image_paint || (target && target->draw.clipActive);
}

}  // namespace

// --- Point lists -------------------------------------------------------------------------------

void curve_add_point_unique(IntPoint* list, int32_t* count, int32_t x, int32_t y) {
  // Compares with the last point only, so a curve may return to an earlier point. The list has no
  // capacity argument, so the caller must have left room for one more.
  if (!list || !count) return;
  const int32_t c = *count;
  if (c > 0 && list[c - 1].x == x && list[c - 1].y == y) return;
  list[c] = {x, y};
  *count = c + 1;
}

void curve_add_point_unique_growable(IntPoint** list, int32_t* count, int32_t* capacity,
                                     int32_t x, int32_t y) {
  // As curve_add_point_unique, but the list may move when it grows, so callers must go on with the
  // updated pointer and not keep an old copy.
  if (!list || !count || !capacity) return;
  const int32_t c = *count;
  if (c > 0 && *list && (*list)[c - 1].x == x && (*list)[c - 1].y == y) return;
  if (c >= *capacity || !*list) {
    // Capacity doubles, starting from the first size when there is none. The next line covers a
    // count already past the doubled size: capacity 4 with count 9 gives 8, then 10.
    int64_t grown = *capacity <= 0 ? kCurveListFirstCapacity : static_cast<int64_t>(*capacity) * 2;
    if (grown <= c) grown = static_cast<int64_t>(c) + 1;
    if (grown > INT32_MAX) rt_raise_error(kDrawMsgCurveOutOfMemory);
    auto* bigger = static_cast<IntPoint*>(mem_realloc(*list, static_cast<size_t>(grown) * sizeof(IntPoint)));
    if (!bigger) rt_raise_error(kDrawMsgCurveOutOfMemory);
    *list = bigger;
    *capacity = static_cast<int32_t>(grown);
  }
  (*list)[c] = {x, y};
  *count = c + 1;
}

void curve_add_point_rounded(IntPoint* list, int32_t* count, double x, double y,
                             int32_t skip_if_not_empty) {
  if (!list || !count) return;
  // With the flag set only the very first point gets in, so successive pieces of a curve can each
  // offer their start without repeating the previous end. Duplicates are not filtered otherwise.
  if (skip_if_not_empty && *count > 0) return;
  list[*count] = {num_round_int32(x), num_round_int32(y)};
  ++*count;
}

void curve_add_transformed_point(const ArrayDesc* target, IntPoint* list, int32_t* count,
                                 double x, double y) {
  double px = x, py = y;
  // The transform works on the unrounded position and rounding comes last. Duplicates are thus
  // judged in pixels: mapped positions 10.2 and 10.4 in the same row become one point.
  draw_transform_point_forward(target ? &target->draw : nullptr, x, y, &px, &py);
  curve_add_point_unique(list, count, num_round_int32(px), num_round_int32(py));
}

IntPoint* draw_transform_points_copy(const ArrayDesc* target, const IntPoint* list,
                                     int32_t start, int32_t count) {
  // Null means there was nothing to copy. Otherwise the caller owns the new list and frees it with
  // mem_free; the source list is not changed.
  if (!target || !list || count <= 0) return nullptr;
  IntPoint* out = new_list(count);
  draw_transform_points(&target->draw, list, start, count, out);
  return out;
}

bool draw_transform_is_active(const ArrayDesc* target) {
  if (!target) return false;
  const DrawState& s = target->draw;
  // Written so that a NaN field compares false.
  return std::fabs(s.scaleX - 1) > kTransformEpsilon || std::fabs(s.scaleY - 1) > kTransformEpsilon ||
         std::fabs(s.rotate) > kTransformEpsilon || std::fabs(s.shearX) > kTransformEpsilon ||
         std::fabs(s.shearY) > kTransformEpsilon || s.translateX != 0 || s.translateY != 0;
}

// --- Raster form -------------------------------------------------------------------------------

void draw_polyline_aa_supersampled(const char* target, const IntPoint* list, int32_t count,
                                   int32_t factor) {
  // Tested before the target is looked at, so an empty list neither raises a target error nor
  // changes the current target.
  if (!list || count <= 0) return;
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  array_make_unique(t);
  IntPoint* pixels = draw_transform_points_copy(t, list, 0, count);
  // A factor of 1 or less strokes at the target's own resolution. Both routes draw an open
  // polyline.
  if (factor <= 1) {
    draw_polyline_raster(t, w, h, pixels, count, 0);
    mem_free(pixels);
    return;
  }
  const int64_t cw = static_cast<int64_t>(w) * factor;
  const int64_t ch = static_cast<int64_t>(h) * factor;
  // The side limits are tested before the cell product is formed. A 1000 x 800 target at factor 4
  // makes 4000 x 3200 pixels and 51200000 cells at four per pixel.
  if (cw < 1 || cw > kAaMaxCanvasSide || ch < 1 || ch > kAaMaxCanvasSide ||
      4 * cw * ch > kAaMaxCanvasCells) {
    // Freed before raising, since the error leaves the function without reaching the free at its
    // end.
    mem_free(pixels);
    rt_raise_error(kDrawMsgCurveAaTooLarge);
  }
  stroke_polyline_supersampled_by(t, w, h, pixels, count, 0, factor, 0);
  mem_free(pixels);
}

void draw_polyline_from_array(const char* target, const char* coordinates, int32_t closed) {
  // Counts numbers, not points: two X,Y pairs for an open line, three for a polygon.
  const int32_t minimum = closed ? 6 : 4;
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  const ArrayDesc* c = array_find_or_error(coordinates);
  // The pair check comes before the minimum, so 3 numbers raise the error while 2 numbers quietly
  // draw nothing.
  const int32_t n = curve_check_xy_pairs(c);
  if (n < minimum) return;
  array_make_unique(t);
  int32_t vertices = 0;
  // The points come back already mapped to target pixels, so the raster call must not transform
  // them again.
  IntPoint* list = curve_points_from_xy_array(t, c, n, &vertices);
  if (list && vertices > 0) draw_polyline_raster(t, w, h, list, vertices, closed);
  mem_free(list);
}

void cmd_draw_polyline(const char* target, const char* coordinates) {
  draw_polyline_from_array(target, coordinates, 0);
}

void cmd_draw_polygon(const char* target, const char* coordinates) {
  draw_polyline_from_array(target, coordinates, 1);
}

// --- Point-array form --------------------------------------------------------------------------

void curve_points_to_array(const char* result, const ArrayDesc* target, const IntPoint* list,
                           int32_t n) {
  rt::vector<double> values;
  // A null or empty list leaves the values empty, and store_numbers then creates an empty result.
  if (list && n > 0) {
    check_pair_room(n);
    values.reserve(2 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) append_user_pair(target, &values, list[i].x, list[i].y);
  }
  store_numbers(result, values);
}

// Counts a joint between two segments once, matching what curve_polyline_pixels_to_array stores.
// Segments of 4 and 3 pixels give 4 + 3 - 1 = 6.
int64_t curve_polyline_pixel_count(const IntPoint* list, int32_t n, int32_t closed) {
  if (!list || n < 2) return 0;
  int64_t s = 0;
  auto add = [&](const IntPoint& a, const IntPoint& b) {
    const int64_t p = draw_line_point_count(a.x, a.y, b.x, b.y);
    if (p > 0) s = s > 0 ? s + p - 1 : p;
  };
  for (int32_t i = 1; i < n; ++i) add(list[i - 1], list[i]);
  // With only two points the closing edge would retrace the single segment, so it is left out.
  if (closed && n > 2) add(list[n - 1], list[0]);
  return s;
}

// index counts elements from OPTION BASE, not pixels, and moves on by 2 for each pixel. Starting
// at 0, a segment of 4 pixels returns 8, which is where the next segment continues. Without a
// result array the index comes back unchanged.
int64_t curve_line_pixels_to_array(const ArrayDesc* target, ArrayDesc* result, int64_t index,
                                   int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   int32_t skip_first) {
  if (!result) return index;
  const int64_t base = array_option_base();
  line_pixels(x0, y0, x1, y1, skip_first != 0, [&](int64_t x, int64_t y) {
    int32_t ux = 0, uy = 0;
    draw_pixel_to_user(target, static_cast<int32_t>(x), static_cast<int32_t>(y), &ux, &uy);
    array_slot_set_number(result, base + index, ux);
    array_slot_set_number(result, base + index + 1, uy);
    index += 2;
  });
  return index;
}

void curve_polyline_pixels_to_array(const char* result, const ArrayDesc* target,
                                    const IntPoint* list, int32_t n, int32_t closed,
                                    int32_t keep_single_point) {
  if (!target || !list || n <= 0) {
    store_empty(result);
    return;
  }
  if (n == 1) {
    // A lone point has no segment, so the caller decides whether it is stored as one pair or as an
    // empty result.
    if (keep_single_point) {
      curve_points_to_array(result, target, list, 1);
    } else {
      store_empty(result);
    }
    return;
  }
  // Counting first lets an oversized result raise its error before any pixel is generated, and
  // gives the exact size to reserve.
  const int64_t c = curve_polyline_pixel_count(list, n, closed);
  check_pair_room(c);
  rt::vector<double> values;
  values.reserve(2 * static_cast<size_t>(c));
  auto segment = [&](const IntPoint& a, const IntPoint& b, bool skip_first) {
    line_pixels(a.x, a.y, b.x, b.y, skip_first,
                [&](int64_t x, int64_t y) { append_user_pair(target, &values, x, y); });
  };
  // From the second segment on, the first pixel is skipped because the previous segment ended
  // there.
  for (int32_t i = 1; i < n; ++i) segment(list[i - 1], list[i], i > 1);
  // The closing edge skips its first pixel but still runs to list[0], so the starting pixel
  // appears again at the end of the result.
  if (closed && n > 2) segment(list[n - 1], list[0], true);
  store_numbers(result, values);
}

void curve_form_point_array(const char* result, const char* target, const IntPoint* list,
                            int32_t count, int32_t keep_single_point) {
  draw_require_pixel_array(target);
  ArrayDesc* t = draw_select_target(target);
  if (!list || count <= 0) {
    store_empty(result);
    return;
  }
  // The list arrives in user coordinates. It is mapped to pixels so that the line steps match the
  // raster, and each pixel is mapped back when stored.
  IntPoint* pixels = draw_transform_points_copy(t, list, 0, count);
  curve_polyline_pixels_to_array(result, t, pixels, count, 0, keep_single_point);
  mem_free(pixels);
}

void curve_form_point_array_multi(const char* result, const char* target, const IntPoint* list,
                                  int32_t count) {
  // Passes 0 for keep_single_point, so a list of one point gives an empty result.
  curve_form_point_array(result, target, list, count, 0);
}

// --- SVG form ----------------------------------------------------------------------------------

rt::string svg_stroke_style(const ArrayDesc* target) {
  // The colour comes from the shared stroke register, while the remaining stroke attributes come
  // from the target.
  const Paint& paint = paint_registers()->stroke;
  rt::string out = "fill=\"none\" stroke=\"";
  out += svg_rgba_text(paint.r, paint.g, paint.b, paint.a);
  out += "\" ";
  out += svg_stroke_attributes(target);
  return out;
}

void svg_points_element(const char* hash_name, int64_t sequence, const char* element,
                        const IntPoint* list, int32_t count, const char* attributes) {
  // An unnamed hash or an empty list writes nothing, so no element with an empty points attribute
  // is stored.
  if (!text_given(hash_name) || !element || !list || count <= 0) return;
  rt::string text;
  svg_append_format(&text, "<%s points=\"", element);
  for (int32_t i = 0; i < count; ++i) {
    // Pairs are separated by one space with none in front: (1,2) and (3,4) become "1,2 3,4".
    svg_append_format(&text, "%s%d,%d", i > 0 ? " " : "", list[i].x, list[i].y);
  }
  svg_append_format(&text, "\" %s />", attributes ? attributes : "");
  hash_set_bytes(hash_name, svg_element_key(sequence).c_str(), text.data(), text.size());
}

void svg_points_element_transformed(const char* hash_name, const ArrayDesc* target,
                                    int64_t sequence, const char* element, const IntPoint* list,
                                    int32_t start, int32_t count, const char* attributes) {
  if (!target || !list || count <= 0) return;
  // start selects the first point to map, and the copy begins at its own index 0, so the element
  // is written without an offset.
  IntPoint* pixels = draw_transform_points_copy(target, list, start, count);
  svg_points_element(hash_name, sequence, element, pixels, count, attributes);
  mem_free(pixels);
}

void curve_form_svg(const char* hash_name, const char* target, const IntPoint* list,
                    int32_t count) {
  int32_t w = 0, h = 0;
  draw_require_pixel_array(target, &w, &h);
  ArrayDesc* t = draw_select_target(target);
  // Without a hash name there is nowhere to put SVG, so only the raster is drawn, and in vector
  // mode nothing is.
  if (!text_given(hash_name)) {
    if (t->draw.outputMode != kOutputVector) draw_polyline_aa_supersampled(target, list, count, 1);
    return;
  }
  svg_prepare(hash_name);
  const int64_t sequence = svg_next_sequence(hash_name);
  if (!list || count <= 0) {
    // An empty curve still records the canvas size, leaving a usable hash without a new element.
    svg_write_meta(hash_name, w, h);
    return;
  }
  const int32_t mode = t->draw.outputMode;
  if (mode != kOutputVector) {
    draw_polyline_aa_supersampled(target, list, count, 1);
    // The drawing call selects the target itself and makes its array unique, so the descriptor is
    // fetched again before its stroke state is read.
    t = draw_select_target(target);
  }
  // Raster mode stops here, with the hash prepared but neither an element nor the size written by
  // this function.
  if (mode == kOutputRaster) return;
  if (stroke_needs_raster_fallback(t)) {
    // The stroke is rendered on a temporary canvas and that picture is added to the hash in place
    // of a polyline element.
    svg_create_temp_canvas(kSvgStrokeTempCanvas, t, w, h);
    check_pair_room(count);
    rt::vector<double> values;
    values.reserve(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      // The points are stored untransformed because cmd_draw_polyline applies the canvas's
      // transform when it reads the array. Mapping them here would apply it twice.
      values.push_back(list[i].x);
      values.push_back(list[i].y);
    }
    store_numbers(kCurvePointsArray, values);
    cmd_draw_polyline(kSvgStrokeTempCanvas, kCurvePointsArray);
    ArrayDesc* canvas = draw_require_pixel_array(kSvgStrokeTempCanvas);
    svg_append_temp_raster(hash_name, target, canvas, w, h);
    return;
  }
  const rt::string style = svg_stroke_style(t);
  svg_points_element_transformed(hash_name, t, sequence, "polyline", list, 0, count, style.c_str());
  svg_write_meta(hash_name, w, h);
}

// --- Small helpers -----------------------------------------------------------------------------

double draw_clamp_channel(double value) {
  // NaN fails both comparisons and is returned unchanged.
  if (value < 0) return 0;
  if (value > 255) return 255;
  return value;
}

bool text_contains_nocase(const char* haystack, const char* needle) {
  // An empty needle counts as not found, unlike in strstr.
  if (!haystack || !needle || !*needle) return false;
  // Text past the limits is ignored: a five-letter word starting at offset 125 of the haystack is
  // not found, because only two of its bytes are looked at.
  const size_t hn = strnlen(haystack, kNocaseHaystackBytes);
  const size_t nn = strnlen(needle, kNocaseNeedleBytes);
  // Written as a sum because hn - nn would wrap around for a needle longer than the haystack.
  for (size_t i = 0; i + nn <= hn; ++i) {
    size_t k = 0;
    while (k < nn && ascii_lower(haystack[i + k]) == ascii_lower(needle[k])) ++k;
    if (k == nn) return true;
  }
  return false;
}

// --- Coordinate arrays -------------------------------------------------------------------------

int32_t curve_check_xy_pairs(const ArrayDesc* coordinates) {
  // Returns the number of elements, not pairs, so callers halve it. Zero passes as an even count.
  const int32_t n = pix_usable_element_count(coordinates);
  if (n % 2 != 0) rt_raise_error(kDrawMsgPolylineXyPairs);
  return n;
}

IntPoint* curve_raw_points_from_xy_array(const ArrayDesc* coordinates, int32_t element_count,
                                         int32_t* out_count) {
  // Cleared first so that a null result always comes with a count of 0.
  if (out_count) *out_count = 0;
  if (!coordinates || element_count < 4) return nullptr;
  const int32_t vertices = element_count / 2;
  rt::vector<double> values(2 * static_cast<size_t>(vertices));
  array_read_numbers(coordinates, array_option_base(), 2 * static_cast<int64_t>(vertices), values.data());
  IntPoint* list = new_list(vertices);
  for (int32_t i = 0; i < vertices; ++i) {
    // Fractions are cut off, not rounded, so 3.9 becomes 3.
    list[i] = {num_trunc_int32_sat(values[2 * static_cast<size_t>(i)], 0),
               num_trunc_int32_sat(values[2 * static_cast<size_t>(i) + 1], 0)};
  }
  if (out_count) *out_count = vertices;
  return list;
}

IntPoint* curve_points_from_xy_array(const ArrayDesc* target, const ArrayDesc* coordinates,
                                     int32_t element_count, int32_t* out_count) {
  if (out_count) *out_count = 0;
  if (!target || !coordinates || element_count <= 3) return nullptr;
  int32_t vertices = 0;
  IntPoint* raw = curve_raw_points_from_xy_array(coordinates, element_count, &vertices);
  // raw is null when too few numbers were given, and the free below is reached in that case too.
  if (!raw || vertices <= 0) {
    mem_free(raw);
    return nullptr;
  }
  IntPoint* mapped = draw_transform_points_copy(target, raw, 0, vertices);
  // The unmapped list is only an intermediate step; the caller owns the mapped one.
  mem_free(raw);
  if (out_count) *out_count = vertices;
  return mapped;
}
