// Colour reduction. The palette is read first, so a bad palette is reported before a bad
// source. The pixels are read once into a working buffer, mapped there, and only the R, G
// and B elements of the target are written; alpha elements are never touched.
#include "runtime/imageproc/color_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/core/arrays.h"
#include "runtime/core/ascii.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/draw/pixels.h"
#include "runtime/imageproc/palette_colors.h"

namespace {

struct WordCode {
  const char* word;
  int32_t code;
};

constexpr WordCode kModeWords[] = {
    {"NONE", kReduceNone},       {"なし", kReduceNone},     {"ORDERED", kReduceOrdered},
    {"ディザ階調", kReduceOrdered}, {"ディザ", kReduceOrdered}, {"FS", kReduceFs},
    {"誤差拡散法", kReduceFs},      {"誤差拡散", kReduceFs},
};

// Colours closer than this per channel are one palette entry; alpha below it is invisible.
constexpr double kColourEpsilon = 1e-12;

bool is_pixel_array(const ArrayDesc* array) {
  if (array->width <= 0 || array->height <= 0) return false;
  const int64_t needed = static_cast<int64_t>(array->width) * array->height * 4;
  return pix_usable_element_count(array) >= needed;
}

void set_nearest(double* px, const PaletteColor* palette, int32_t count, double r, double g,
                 double b) {
  const PaletteColor& e = palette[color_nearest_index(palette, count, r, g, b)];
  px[0] = e.r;
  px[1] = e.g;
  px[2] = e.b;
}

}  // namespace

int32_t parse_reduction_mode(const char* word) {
  if (!text_given(word)) return kReduceNone;
  for (const WordCode& entry : kModeWords) {
    if (image_word_is(word, entry.word)) return entry.code;
  }
  return -1;
}

int32_t palette_from_image(const char* palette_name, PaletteColor* entries, int32_t capacity) {
  const ArrayDesc* array = array_find_or_error(palette_name);
  if (!is_pixel_array(array)) rt_raise_error(kFilterMsgReducePaletteRequired);
  const int64_t pixels = static_cast<int64_t>(array->width) * array->height;
  const int64_t base = array_option_base();
  return array_visit_slots(array, [&](auto span) {
    int32_t count = 0;
    // A pixel array's slots hold its pixels from OPTION BASE (checked above).
    if (span.count - base < pixels * 4) return count;
    const auto* px = span.slots + base;
    for (int64_t p = 0; p < pixels; ++p, px += 4) {
      const double alpha = slot_number(px[3]);
      if (std::fabs(alpha) < kColourEpsilon) continue;  // NULL alpha compares false: kept
      const double r = slot_number(px[0]);
      const double g = slot_number(px[1]);
      const double b = slot_number(px[2]);
      bool known = false;
      for (int32_t i = 0; i < count && !known; ++i) {
        known = std::fabs(entries[i].r - r) < kColourEpsilon &&
                std::fabs(entries[i].g - g) < kColourEpsilon &&
                std::fabs(entries[i].b - b) < kColourEpsilon;
      }
      if (known || count >= capacity) continue;
      entries[count++] = PaletteColor{r, g, b};
    }
    return count;
  });
}

void reduce_nearest(double* rgba, int64_t elements, const PaletteColor* palette, int32_t count) {
  for (int64_t o = 0; o + 3 < elements; o += 4) {
    double* px = rgba + o;
    set_nearest(px, palette, count, px[0], px[1], px[2]);
  }
}

void reduce_ordered(double* rgba, int32_t width, int32_t height, const PaletteColor* palette,
                    int32_t count, double spread) {
  double* px = rgba;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, px += 4) {
      const double o = ((kBayer4x4[y & 3][x & 3] + 0.5) / 16.0 - 0.5) * spread;
      set_nearest(px, palette, count, px[0] + o, px[1] + o, px[2] + o);
    }
  }
}

void reduce_floyd_steinberg(double* rgba, int32_t width, int32_t height,
                            const PaletteColor* palette, int32_t count) {
  // The working buffer doubles as the error buffer: a pixel's value plus the error it
  // received is read once, then replaced by its palette colour; errors only flow right and
  // down, to pixels not yet visited.
  const int64_t stride = static_cast<int64_t>(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    double* row = rgba + y * stride;
    for (int32_t x = 0; x < width; ++x) {
      double* px = row + static_cast<int64_t>(x) * 4;
      const double c[3] = {px[0], px[1], px[2]};
      set_nearest(px, palette, count, c[0], c[1], c[2]);
      for (int ch = 0; ch < 3; ++ch) {
        const double err = c[ch] - px[ch];
        if (x + 1 < width) px[4 + ch] += err * 7.0 / 16.0;
        if (y + 1 < height) {
          double* below = px + stride;
          if (x > 0) below[-4 + ch] += err * 3.0 / 16.0;
          below[ch] += err * 5.0 / 16.0;
          if (x + 1 < width) below[4 + ch] += err * 1.0 / 16.0;
        }
      }
    }
  }
}

namespace {

// Nearest-entry search that gives exactly color_nearest_index's answer (smallest squared
// distance, lowest index among equal distances) without testing every entry: the entries
// are sorted along the channel with the widest spread and visited outwards from the query
// until the distance along that channel alone exceeds the best full distance.
class NearestSearch {
 public:
  NearestSearch(const PaletteColor* palette, int32_t count) : palette_(palette), count_(count) {
    exact_ = count_ >= kMinSortedEntries;
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    for (int32_t i = 0; i < count_ && exact_; ++i) {
      const double v[3] = {palette[i].r, palette[i].g, palette[i].b};
      for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(v[k])) exact_ = false;  // NULL or infinite entries: plain scan
        if (i == 0 || v[k] < lo[k]) lo[k] = v[k];
        if (i == 0 || v[k] > hi[k]) hi[k] = v[k];
      }
    }
    if (!exact_) return;
    axis_ = 0;
    for (int k = 1; k < 3; ++k)
      if (hi[k] - lo[k] > hi[axis_] - lo[axis_]) axis_ = k;
    order_.resize(static_cast<size_t>(count_));
    keys_.resize(static_cast<size_t>(count_));
    for (int32_t i = 0; i < count_; ++i) order_[i] = i;
    std::stable_sort(order_.begin(), order_.end(),
                     [&](int32_t a, int32_t b) { return key(palette_[a]) < key(palette_[b]); });
    for (int32_t i = 0; i < count_; ++i) keys_[i] = key(palette_[order_[i]]);
  }

  // hint: an entry index likely to be close (the previous pixel's answer); it only makes
  // the search stop sooner and never changes the answer.
  int32_t find(double r, double g, double b, int32_t hint = -1) const {
    if (!exact_ || !std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b)) {
      return color_nearest_index(palette_, count_, r, g, b);
    }
    const double q = axis_ == 0 ? r : (axis_ == 1 ? g : b);
    int32_t up = static_cast<int32_t>(std::lower_bound(keys_.begin(), keys_.end(), q) - keys_.begin());
    int32_t down = up - 1;
    double best = std::numeric_limits<double>::infinity();
    int32_t best_index = INT32_MAX;
    auto consider_entry = [&](int32_t i) {
      const double dr = r - palette_[i].r;
      const double dg = g - palette_[i].g;
      const double db = b - palette_[i].b;
      const double distance = dr * dr + dg * dg + db * db;
      if (distance < best || (distance == best && i < best_index)) {
        best = distance;
        best_index = i;
      }
    };
    auto consider = [&](int32_t slot) { consider_entry(order_[slot]); };
    if (hint >= 0 && hint < count_) consider_entry(hint);
    bool go_up = up < count_, go_down = down >= 0;
    while (go_up || go_down) {
      if (go_up) {
        const double d = keys_[up] - q;
        if (d * d > best) go_up = false;
        else if (consider(up), ++up >= count_) go_up = false;
      }
      if (go_down) {
        const double d = q - keys_[down];
        if (d * d > best) go_down = false;
        else if (consider(down), --down < 0) go_down = false;
      }
    }
    return best_index == INT32_MAX ? color_nearest_index(palette_, count_, r, g, b) : best_index;
  }

 private:
  // Below this many entries the plain scan is as fast.
  static constexpr int32_t kMinSortedEntries = 16;
  double key(const PaletteColor& c) const { return axis_ == 0 ? c.r : (axis_ == 1 ? c.g : c.b); }

  const PaletteColor* palette_;
  int32_t count_;
  bool exact_ = false;
  int axis_ = 0;
  rt::vector<int32_t> order_;
  rt::vector<double> keys_;
};

// One reduction over typed slots: in and out point at the picture's first slot in the source
// and in the target (the same storage when working in place); rows is Floyd-Steinberg's
// two-row buffer.
template <class In, class Out>
void reduce_slots(const In* in, Out* out, int32_t mode, int32_t usable, int32_t width,
                  int32_t height, double spread, const PaletteColor* entries,
                  const NearestSearch& search, double* rows) {
  auto write = [&](int64_t p, int32_t k) {
    slot_set_number(out[p * 4 + 0], entries[k].r);
    slot_set_number(out[p * 4 + 1], entries[k].g);
    slot_set_number(out[p * 4 + 2], entries[k].b);
  };
  int32_t last = -1;  // the previous answer, a good first candidate for the next pixel
  if (mode == kReduceNone) {
    for (int64_t p = 0; p * 4 + 3 < usable; ++p) {
      const In* px = in + p * 4;
      last = search.find(slot_number(px[0]), slot_number(px[1]), slot_number(px[2]), last);
      write(p, last);
    }
  } else if (mode == kReduceOrdered) {
    for (int32_t y = 0; y < height; ++y) {
      for (int32_t x = 0; x < width; ++x) {
        const int64_t p = static_cast<int64_t>(y) * width + x;
        const In* px = in + p * 4;
        const double o = ((kBayer4x4[y & 3][x & 3] + 0.5) / 16.0 - 0.5) * spread;
        last = search.find(slot_number(px[0]) + o, slot_number(px[1]) + o, slot_number(px[2]) + o,
                           last);
        write(p, last);
      }
    }
  } else {
    double* current = rows;
    double* next = rows + static_cast<size_t>(width) * 3;
    auto load_row = [&](double* row, int32_t y) {
      const In* px = in + static_cast<int64_t>(y) * width * 4;
      for (int32_t x = 0; x < width; ++x, px += 4) {
        row[x * 3 + 0] = slot_number(px[0]);
        row[x * 3 + 1] = slot_number(px[1]);
        row[x * 3 + 2] = slot_number(px[2]);
      }
    };
    load_row(current, 0);
    for (int32_t y = 0; y < height; ++y) {
      const bool has_next = y + 1 < height;
      if (has_next) load_row(next, y + 1);
      for (int32_t x = 0; x < width; ++x) {
        double* c = current + x * 3;
        const int32_t k = last = search.find(c[0], c[1], c[2], last);
        const double e[3] = {entries[k].r, entries[k].g, entries[k].b};
        write(static_cast<int64_t>(y) * width + x, k);
        for (int ch = 0; ch < 3; ++ch) {
          const double err = c[ch] - e[ch];
          if (x + 1 < width) c[3 + ch] += err * 7.0 / 16.0;
          if (has_next) {
            double* below = next + x * 3;
            if (x > 0) below[-3 + ch] += err * 3.0 / 16.0;
            below[ch] += err * 5.0 / 16.0;
            if (x + 1 < width) below[3 + ch] += err * 1.0 / 16.0;
          }
        }
      }
      std::swap(current, next);
    }
  }
}

}  // namespace

void filter_reduce_colours(const char* destination, const char* source, int32_t in_place,
                           const PaletteColor* entries, int32_t count, const char* mode_word) {
  ArrayDesc* src = filter_require_pixel_array(source);
  if (count <= 0 || entries == nullptr) rt_raise_error(kFilterMsgReducePaletteEmpty);
  const int32_t mode = parse_reduction_mode(mode_word);
  if (mode < 0) rt_raise_error(kFilterMsgReduceUnsupportedMode);

  const int32_t base = array_option_base();
  const int32_t usable = pix_usable_element_count(src);
  const int32_t width = src->width;
  const int32_t height = src->height;
  const double spread = pix_value_max(src) / (2.0 * (count - 1 > 1 ? count - 1 : 1));

  // Floyd-Steinberg keeps two rows of (value + received error) triples: errors only reach
  // the current and the next row, and every value is built in the same order of additions
  // as a whole-picture error buffer would build it.
  rt::vector<double> rows;
  if (mode == kReduceFs) rows.resize(static_cast<size_t>(width) * 6);

  // Equal names, or any two names of one array, work in place whatever the flag.
  ArrayDesc* target = filter_select_target(destination, src, in_place);
  // From here on nothing can fail. In place, source and target are one storage: every
  // pixel is read before it is written, and no pixel is read after it was written.
  const NearestSearch search(entries, count);
  // The target is made private first, so that in place the read view is the written one.
  ElemKind need = ElemKind::kU8;
  for (int32_t i = 0; i < count; ++i) {
    need = elem_kind_max(need, elem_kind_for_number(entries[i].r));
    need = elem_kind_max(need, elem_kind_for_number(entries[i].g));
    need = elem_kind_max(need, elem_kind_for_number(entries[i].b));
  }
  array_visit_slots_mut(target, need, [&](auto out_span) {
    array_visit_slots(src, [&](auto in_span) {
      // Both hold the usable count from OPTION BASE (the checked source and its copy).
      if (in_span.count - base < usable || out_span.count - base < usable) return;
      reduce_slots(in_span.slots + base, out_span.slots + base, mode, usable, width, height,
                   spread, entries, search, rows.data());
    });
  });
  filter_finish_target(target, usable, width, height);
}

void cmd_filter_color_reduction(const char* destination, const char* source, int32_t in_place,
                                const char* palette_name, const char* mode) {
  auto* entries = static_cast<PaletteColor*>(
      mem_alloc(static_cast<size_t>(kReducePaletteCapacity) * sizeof(PaletteColor)));
  const int32_t count = palette_from_image(palette_name, entries, kReducePaletteCapacity);
  if (count == 0) {
    mem_free(entries);
    rt_raise_error(kFilterMsgReduceNoColors);
  }
  filter_reduce_colours(destination, source, in_place, entries, count, mode);
  mem_free(entries);
}
