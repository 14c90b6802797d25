// Compose, tile and offset over buffers of doubles; records and hashes are written only
// after every check has passed (offset's quiet endings aside).
#include "runtime/imageproc/compose.h"

#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"

namespace {


// Absorbs rounding error: factors this close to zero are refused as tile factors and reported as
// 0, and tile_extent adds it before flooring.
constexpr double kEpsilon = 1e-12;


// Clears the named hash (found or created); null when no name is given.
const char* cleared_hash(const char* hash_name) {
  // The name comes back as the result, so a caller tests one pointer and then writes its fields
  // through it.
  if (!text_given(hash_name)) return nullptr;
  hash_clear(hash_find_or_create(hash_name));
  return hash_name;
}

// Takes a second buffer while the caller already holds one. If the allocation fails, other is
// freed before the error is raised, because the code relies on rt_raise_error not coming back. On
// success other still belongs to the caller.
double* take_buffer(int64_t count, double* other) {
  void* block = mem_alloc(static_cast<size_t>(count) * sizeof(double));
  if (block == nullptr) {
    mem_free(other);
    rt_raise_error(kImageMsgOutOfMemory);
  }
  return static_cast<double*>(block);
}

// The destination DIMmed to count elements holding the values, with its used count.
ArrayDesc* store_values(const char* destination, const double* values, int64_t count) {
  // DIM takes an upper bound, not a length: with option base 1 and 12 values the bound is 12, with
  // base 0 it is 11.
  const int32_t base = image_option_base();
  ArrayDesc* target = cmd_dim(destination, static_cast<double>(base) + count - 1.0);
  // A negative base would put the first values on slots below 0, so they are skipped: with base -2
  // writing starts at values[2], which lands in slot 0. The end is cut to the slots the array
  // really has, while used_count still records the full count.
  const int64_t first = base < 0 ? -static_cast<int64_t>(base) : 0;
  int64_t last = array_slot_count(target) - base;
  if (last > count) last = count;
  if (last > first) array_write_numbers(target, base + first, last - first, values + first);
  target->used_count = static_cast<int32_t>(count);
  return target;
}

// The size and value range are arguments because tile changes the size and offset measures the
// range itself. The rest comes from the ImageSource, filled before the destination was DIMmed, so
// it survives even when the destination is the source array.
void carry_metadata(ArrayDesc* target, const ImageSource& src, int32_t w, int32_t h,
                    double value_max) {
  const FftMeta& f = src.fft;
  set_image_metadata(target, w, h, src.resolutionX, src.resolutionY, src.resolutionUnit,
                     src.pixelMode, value_max, f.paddedWidth, f.paddedHeight, f.inputWidth,
                     f.inputHeight, f.isSpectrum, f.planeCount, f.unitRange);
}

// A deep copy of the source's drawing state; a target that is the source keeps what DIM
// left it (the reset state).
void copy_state_unless_same(ArrayDesc* target, const ArrayDesc* source) {
  if (target != source) array_copy_draw_state(target, source);
}

// Checks of a layer beyond the base; false when it has no pixels (skipped).
bool layer_checked(const ArrayDesc* layer, int32_t mode, double* buffer) {
  // The mode is tested before the size, so a bad mode is an error even for a layer without pixels.
  // Each error path frees the working buffer first, since the caller gets no chance to do so.
  if (mode < 0 || mode > 7) {
    mem_free(buffer);
    rt_raise_error(kImageMsgComposeMode);
  }
  if (layer->width < 0 || layer->height < 0) {
    mem_free(buffer);
    rt_raise_error(kImageMsgInvalidMeta);
  }
  if (layer->width == 0 || layer->height == 0) return false;
  // The product is formed in 64 bits: a 30000 x 30000 layer needs 3,600,000,000 values, more than
  // an int32 holds.
  if (static_cast<int64_t>(pix_usable_element_count(layer)) <
      static_cast<int64_t>(layer->width) * layer->height * 4) {
    mem_free(buffer);
    rt_raise_error(kImageMsgBufferTooSmall);
  }
  return true;
}

// Output size along one axis of tile: floor(size x |factor| + 1e-12), at least 1; a size
// beyond int32 is the frame's image-size error.
int32_t tile_extent(int32_t size, double factor) {
  // The sign of the factor matters just for mirroring, so it is dropped here. The small addition
  // rescues products that fall just short of a whole number: 100 x 0.29 is 28.999999999999996 in
  // doubles and must give 29, not 28.
  const double extent = std::floor(size * std::fabs(factor) + kEpsilon);
  if (extent < 1.0) return 1;
  // Tested while still a double, because converting an out-of-range double to int32 is undefined.
  if (extent > 2147483647.0) rt_raise_error(kImageMsgSizeRange);
  return static_cast<int32_t>(extent);
}

// Half away from zero; an infinity becomes 0; outside int32 the coordinate error.
int32_t offset_round(double value) {
  if (std::isinf(value)) return 0;
  return image_round_to_int(value);
}

}  // namespace

// Leaves valid at 0 but the two name pointers set, so even a record that was not filled holds
// readable strings. A null record is accepted.
void image_compose_info_reset(ComposeInfo* info) {
  if (info == nullptr) return;
  *info = ComposeInfo{};
  info->composeMode = "TOPLEFT";
  info->originMode = "PIXEL_ARRAY";
}

void image_tile_info_reset(TileInfo* info) {
  if (info != nullptr) *info = TileInfo{};
}

void image_offset_info_reset(OffsetInfo* info) {
  if (info == nullptr) return;
  *info = OffsetInfo{};
  info->mode = "WRAP";
}

namespace {

// The fields compose and tile both report first, in this order, into the cleared hash; false
// (the hash only cleared) when there is no valid record to report.
template <class Info>
bool put_size_info(const char* hash_name, const Info* info) {
  // Clearing happens before the record is looked at, so fields from an earlier call cannot be
  // mistaken for the result of this one.
  const char* name = cleared_hash(hash_name);
  if (name == nullptr || info == nullptr || info->valid == 0) return false;
  hash_set_number(name, "valid", info->valid);
  hash_set_number(name, "baseWidth", info->baseWidth);
  hash_set_number(name, "baseHeight", info->baseHeight);
  hash_set_number(name, "outputWidth", info->outputWidth);
  hash_set_number(name, "outputHeight", info->outputHeight);
  return true;
}

}  // namespace

void image_compose_info_hash(const char* hash_name, const ComposeInfo* info) {
  // A true result also means that hash_name was given, so it can be used directly from here on.
  if (!put_size_info(hash_name, info)) return;
  hash_set_number(hash_name, "layerCount", info->layerCount);
  hash_set_string(hash_name, "composeMode", info->composeMode);
  hash_set_string(hash_name, "originMode", info->originMode);
  hash_set_number(hash_name, "clippedLayerCount", info->clippedLayerCount);
}

void image_tile_info_hash(const char* hash_name, const TileInfo* info) {
  if (!put_size_info(hash_name, info)) return;
  // A source without pixels is recorded before image_tile tests its factors, so a value such as
  // 1e-13 can arrive here; it is written as plain 0, as is negative zero.
  hash_set_number(hash_name, "tileX", std::fabs(info->tileX) <= kEpsilon ? 0.0 : info->tileX);
  hash_set_number(hash_name, "tileY", std::fabs(info->tileY) <= kEpsilon ? 0.0 : info->tileY);
}

// Writes its own size fields instead of using put_size_info, because this record speaks of a
// source and has no base or output size.
void image_offset_info_hash(const char* hash_name, const OffsetInfo* info) {
  const char* name = cleared_hash(hash_name);
  if (name == nullptr || info == nullptr || info->valid == 0) return;
  hash_set_number(name, "valid", info->valid);
  hash_set_number(name, "sourceWidth", info->sourceWidth);
  hash_set_number(name, "sourceHeight", info->sourceHeight);
  hash_set_number(name, "offsetX", info->offsetX);
  hash_set_number(name, "offsetY", info->offsetY);
  hash_set_string(name, "mode", info->mode);
  hash_set_number(name, "fillR", info->fillR);
  hash_set_number(name, "fillG", info->fillG);
  hash_set_number(name, "fillB", info->fillB);
  hash_set_number(name, "fillA", info->fillA);
  hash_set_number(name, "imageValueMax", info->imageValueMax);
}

int32_t parse_offset_unit(const char* word) {
  if (!text_given(word)) return kOffsetPixel;
  if (image_word_is(word, "PIXEL") || image_word_is(word, "ピクセル")) return kOffsetPixel;
  if (image_word_is(word, "PERCENT") || image_word_is(word, "割合") || image_word_is(word, "%")) {
    return kOffsetPercent;
  }
  return -1;
}

int32_t parse_offset_mode(const char* word, const char** name) {
  int32_t code = -1;
  if (!text_given(word) || image_word_is(word, "WRAP") || image_word_is(word, "巻き戻し") ||
      image_word_is(word, "循環")) {
    code = kOffsetWrap;
  } else if (image_word_is(word, "FILL") || image_word_is(word, "塗りつぶし")) {
    code = kOffsetFill;
  }
  // An unknown word also yields the name "WRAP", so a caller has to recognise it by the returned
  // -1.
  if (name != nullptr) *name = code == kOffsetFill ? "FILL" : "WRAP";
  return code;
}

void image_compose(const char* destination, const char* info_hash, const char* /*source*/,
                   int32_t /*in_place*/, int32_t layer_count, const char* const* layers,
                   const int32_t* modes, int32_t write_result, int32_t write_info,
                   ComposeInfo* info) {
  ComposeInfo record{};
  image_compose_info_reset(&record);
  // The caller's record is reset before the first check, so an error further down leaves it with
  // valid 0 rather than with old values.
  if (info != nullptr) image_compose_info_reset(info);
  if (layer_count <= 0 || layers == nullptr) rt_raise_error(kImageMsgComposeLayers);
  ImageSource base{};
  const bool has_pixels =
      image_geometry_begin(nullptr, layers[0] != nullptr ? layers[0] : "", false, &base);
  // Without the flag or a destination name the layers are still checked and blended and the record
  // is still made, so the call can serve as a query.
  const bool write = write_result != 0 && text_given(destination);
  record.valid = 1;
  record.baseWidth = record.outputWidth = base.width;
  record.baseHeight = record.outputHeight = base.height;
  record.layerCount = layer_count;
  // A base without pixels ends the work here: the other layers are not looked up and their modes
  // are not checked, yet the record is valid and counts them.
  if (!has_pixels) {
    if (info != nullptr) *info = record;
    if (write_info != 0) image_compose_info_hash(info_hash, &record);
    if (!write) return;
    ArrayDesc* target = image_resolve_destination(destination);
    // When the destination is the base itself its slots are already in place, and just the used
    // count and metadata are set. Otherwise the usable slots are carried over although they form
    // no picture, or the target is made empty if there are none.
    if (target != base.array) {
      const int32_t usable = base.usable;
      if (usable > 0) {
        const int32_t b = image_option_base();
        target = cmd_dim(destination, static_cast<double>(b) + usable - 1.0);
        array_slots_copy(target, b, base.array, b, usable);
      } else {
        target = pix_make_empty(destination);
      }
      array_copy_draw_state(target, base.array);
    }
    target->used_count = base.usable;
    carry_metadata(target, base, base.width, base.height, base.valueMax);
    return;
  }
  // Blending happens in this separate buffer and the destination is DIMmed after the last layer
  // has been read, so the destination may also be the base or one of the layers.
  double* buffer = image_read_buffer(base);
  const int32_t w = base.width;
  const int32_t h = base.height;
  // Layers are applied in list order, each onto the result of those before it. modes[0] is not
  // read, as layer 0 is the base.
  for (int32_t i = 1; i < layer_count; ++i) {
    const int32_t mode = modes != nullptr ? modes[i] : 0;
    const ArrayDesc* layer = array_find(layers[i] != nullptr ? layers[i] : "");
    // The plain lookup comes first so that the buffer can be freed; the second lookup of the same
    // name is there to raise the error.
    if (layer == nullptr) {
      mem_free(buffer);
      array_find_or_error(layers[i] != nullptr ? layers[i] : "");
    }
    // A layer skipped for having no pixels still counts in layerCount, but not as clipped.
    if (!layer_checked(layer, mode, buffer)) continue;
    const int32_t lw = layer->width;
    const int32_t lh = layer->height;
    // Layers are aligned at the top left, and what sticks out to the right or below is dropped. On
    // a 100 x 80 base, a 120 x 50 layer blends 100 columns and 50 rows and counts as clipped once,
    // however many sides are cut.
    if (w < lw || h < lh) ++record.clippedLayerCount;
    const int32_t cols = lw < w ? lw : w;
    const int32_t rows = lh < h ? lh : h;
    const int64_t lbase = image_option_base();
    // The generic parameter lets one loop serve the slot type the array happens to use;
    // slot_number turns each slot into a double.
    array_visit_slots(layer, [&](auto span) {
      for (int64_t y = 0; y < rows; ++y) {
        double* to = buffer + y * w * 4;
        // The two row strides differ: the buffer advances by the base width, the layer by its own
        // full width even when fewer columns are used. Pixels begin at the option base in the
        // layer's slots, but at 0 in the buffer.
        const int64_t from = lbase + y * lw * 4;
        // Alpha runs through the same operation as the colours; each channel is combined without
        // regard to the other three.
        for (int64_t k = 0; k < static_cast<int64_t>(cols) * 4; ++k) {
          to[k] = pix_blend_channel(to[k], slot_number(span.slots[from + k]), mode);
        }
      }
    });
  }
  // By now each layer has passed its checks, so a failing layer leaves neither a filled record nor
  // a changed hash.
  if (info != nullptr) *info = record;
  if (write_info != 0) image_compose_info_hash(info_hash, &record);
  if (!write) {
    mem_free(buffer);
    return;
  }
  ArrayDesc* target = store_values(destination, buffer, base.sample_count);
  mem_free(buffer);
  carry_metadata(target, base, w, h, base.valueMax);
  // Has to follow store_values, whose DIM resets the drawing state of the target.
  copy_state_unless_same(target, base.array);
}

void cmd_image_compose(const char* destination, const char* source, int32_t in_place,
                       int32_t layer_count, const char* const* layers, const int32_t* modes) {
  image_compose(destination, nullptr, source, in_place, layer_count, layers, modes, 1, 0,
                nullptr);
}

void image_tile(const char* destination, const char* info_hash, const char* source,
                int32_t /*in_place*/, double tile_x, double tile_y, int32_t write_result,
                int32_t write_info, TileInfo* info) {
  TileInfo record{};
  if (info != nullptr) image_tile_info_reset(info);
  ImageSource src{};
  const bool has_pixels = image_geometry_begin(nullptr, source, false, &src);
  const bool write = write_result != 0 && text_given(destination);
  record.valid = 1;
  record.baseWidth = src.width;
  record.baseHeight = src.height;
  record.tileX = tile_x;
  record.tileY = tile_y;
  // Without pixels the factors are not checked, so NULL or zero raises no error here; the output
  // size in the record stays 0.
  if (!has_pixels) {
    if (info != nullptr) *info = record;
    if (write_info != 0) image_tile_info_hash(info_hash, &record);
    if (write) pix_make_empty(destination);
    return;
  }
  // These checks must precede tile_extent, which would otherwise turn a zero factor into a
  // one-pixel side.
  if (rt_is_null(tile_x) || rt_is_null(tile_y)) rt_raise_error(kImageMsgTileNull);
  if (std::isinf(tile_x) || std::isinf(tile_y)) rt_raise_error(kImageMsgTileInfinite);
  if (std::fabs(tile_x) <= kEpsilon || std::fabs(tile_y) <= kEpsilon) rt_raise_error(kImageMsgTileZero);
  const int32_t w = src.width;
  const int32_t h = src.height;
  const int32_t out_w = tile_extent(w, tile_x);
  const int32_t out_h = tile_extent(h, tile_y);
  // The output size is checked before either buffer is taken, so nothing needs freeing if it is
  // refused.
  const int64_t out_count = image_buffer_size_checked(out_w, out_h);
  double* buffer = image_read_buffer(src);
  double* output = take_buffer(out_count, buffer);
  double* out = output;
  // A negative factor reverses the whole output axis, not each copy, so the partial copy moves to
  // the start. A width of 3 with factor 1.5 gives 4 columns read from 0, 1, 2, 0; with -1.5 they
  // come from 0, 2, 1, 0.
  for (int64_t i = 0; i < out_h; ++i) {
    const int64_t sy = (tile_y < 0 ? out_h - 1 - i : i) % h;
    for (int64_t j = 0; j < out_w; ++j, out += 4) {
      const int64_t sx = (tile_x < 0 ? out_w - 1 - j : j) % w;
      std::memcpy(out, buffer + (sy * w + sx) * 4, 4 * sizeof(double));
    }
  }
  mem_free(buffer);
  record.outputWidth = out_w;
  record.outputHeight = out_h;
  if (info != nullptr) *info = record;
  if (write_info != 0) image_tile_info_hash(info_hash, &record);
  if (!write) {
    mem_free(output);
    return;
  }
  // The source pixels were copied before this DIM, so a destination that is also the source is
  // fine.
  ArrayDesc* target = store_values(destination, output, out_count);
  mem_free(output);
  carry_metadata(target, src, out_w, out_h, src.valueMax);
  copy_state_unless_same(target, src.array);
}

void cmd_image_tile(const char* destination, const char* source, int32_t in_place,
                    double tile_x, double tile_y) {
  image_tile(destination, nullptr, source, in_place, tile_x, tile_y, 1, 0, nullptr);
}

void image_offset(const char* destination, const char* info_hash, const char* source,
                  int32_t /*in_place*/, const char* unit, double offset_x, double offset_y,
                  const char* mode_word, int32_t fill_given, double fill_r, double fill_g,
                  double fill_b, double fill_a, int32_t write_result, int32_t write_info,
                  OffsetInfo* info) {
  OffsetInfo record{};
  image_offset_info_reset(&record);
  if (info != nullptr) image_offset_info_reset(info);
  const bool write = write_result != 0 && text_given(destination);
  // The ending for cases that raise no error: the destination becomes empty, the hash is cleared
  // and the caller's record keeps its reset state with valid 0.
  auto quiet_end = [&] {
    if (write) pix_make_empty(destination);
    if (write_info != 0) cleared_hash(info_hash);
  };
  ImageSource src{};
  if (!image_geometry_begin(nullptr, source, false, &src)) return quiet_end();
  if (rt_is_null(offset_x) || rt_is_null(offset_y)) return quiet_end();
  const int32_t w = src.width;
  const int32_t h = src.height;
  // Anything but a percent word counts as pixels, including an unknown unit; an unknown mode, in
  // contrast, ends quietly below.
  const bool percent = parse_offset_unit(unit) == kOffsetPercent;
  const char* mode_name = "WRAP";
  const int32_t mode = parse_offset_mode(mode_word, &mode_name);
  if (mode < 0) return quiet_end();
  // Percentages refer to the matching axis: 12.5 on a width of 200 is a shift of 25 pixels.
  // Positive shifts move the picture right and down.
  int32_t dx = offset_round(percent ? w * offset_x / 100.0 : offset_x);
  int32_t dy = offset_round(percent ? h * offset_y / 100.0 : offset_y);
  // Without a given fill colour all four channels are 0, alpha included.
  const double fill[4] = {fill_given != 0 ? fill_r : 0.0, fill_given != 0 ? fill_g : 0.0,
                          fill_given != 0 ? fill_b : 0.0, fill_given != 0 ? fill_a : 0.0};
  // The remainder keeps the sign of the shift in C++, hence the correction: -30 on a width of 100
  // becomes 70. The record reports this wrapped value, whereas in FILL mode it reports the shift
  // as rounded. Both sizes are above zero here, so the division is defined.
  if (mode == kOffsetWrap) {
    dx %= w;
    if (dx < 0) dx += w;
    dy %= h;
    if (dy < 0) dy += h;
  }
  // Read before the destination is DIMmed, since that may be the very same array.
  const double value_max = pix_value_max(src.array);
  record.valid = 1;
  record.sourceWidth = w;
  record.sourceHeight = h;
  record.offsetX = dx;
  record.offsetY = dy;
  record.mode = mode_name;
  record.fillR = fill[0];
  record.fillG = fill[1];
  record.fillB = fill[2];
  record.fillA = fill[3];
  record.imageValueMax = value_max;
  if (info != nullptr) *info = record;
  if (write_info != 0) image_offset_info_hash(info_hash, &record);
  if (!write) return;
  // The output holds the source's usable count; values past the pixels stay 0.
  const int64_t usable = src.usable;
  double* buffer = image_read_buffer(src);
  double* output = take_buffer(usable, buffer);
  std::memset(output, 0, static_cast<size_t>(usable) * sizeof(double));
  double* out = output;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x, out += 4) {
      // Works backwards from each output pixel to the source pixel it shows. The int64 coordinates
      // keep the subtraction from overflowing when a FILL shift lies near the int32 limits.
      int64_t sx = x - dx;
      int64_t sy = y - dy;
      if (mode == kOffsetWrap) {
        // With width 100 and shift 70, output column 10 gives -60, which wraps to source column
        // 40.
        sx = ((sx % w) + w) % w;
        sy = ((sy % h) + h) % h;
      } else if (sx < 0 || sx >= w || sy < 0 || sy >= h) {
        // In FILL mode, pixels whose source lies outside the picture take the fill colour; a shift
        // larger than the picture fills all of it.
        std::memcpy(out, fill, sizeof fill);
        continue;
      }
      std::memcpy(out, buffer + (sy * w + sx) * 4, 4 * sizeof(double));
    }
  }
  mem_free(buffer);
  ArrayDesc* target = store_values(destination, output, usable);
  mem_free(output);
  carry_metadata(target, src, w, h, value_max);
}

void cmd_image_offset(const char* destination, const char* source, int32_t in_place,
                      const char* unit, double offset_x, double offset_y, const char* mode,
                      int32_t fill_given, double fill_r, double fill_g, double fill_b,
                      double fill_a) {
  image_offset(destination, nullptr, source, in_place, unit, offset_x, offset_y, mode,
               fill_given, fill_r, fill_g, fill_b, fill_a, 1, 0, nullptr);
}
