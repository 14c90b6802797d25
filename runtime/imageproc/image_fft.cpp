// The image spectrum operations over the FFT of runtime/numeric/fft.h.
#include "runtime/imageproc/image_fft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/errors.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/imageproc_messages.h"
#include "runtime/numeric/fft.h"

namespace {

// Largest number of doubles a spectrum or a rebuilt image may hold.
constexpr uint64_t kMaxFftValues = (uint64_t{1} << 30) - 1;
constexpr int32_t kChannels = 4;


struct SpectrumMessages {
  const char* missing;
  const char* too_small;
  const char* no_memory;
};
constexpr SpectrumMessages kIfftMessages = {
    kIfftMsgMissingMeta,
    kIfftMsgBufferTooSmall,
    kIfftMsgOutOfMemory,
};
constexpr SpectrumMessages kViewMessages = {
    kFftViewMsgMissingMeta,
    kFftViewMsgBufferTooSmall,
    kFftViewMsgOutOfMemory,
};

// Reads one element as a sample: NULL, a text and a position past the storage give 0.
template <class Span>
inline double sample_at(Span in, int64_t slot) {
  const auto* v = span_slot(in, slot);
  if (v == nullptr || slot_is_text(*v)) return 0;
  const double x = slot_number(*v);
  return rt_is_null(x) ? 0 : x;
}

// A spectrum array read back: its FFT block, the planes, the output maximum and the working
// buffer holding W x H x 2 x planes doubles (owned; freed by the destructor).
struct Spectrum {
  FftMeta meta{};
  int32_t planes = 1;
  double vmax = 255;
  uint64_t plane_values = 0;  // W * H * 2
  double* buffer = nullptr;
  Spectrum() = default;
  Spectrum(const Spectrum&) = delete;
  Spectrum& operator=(const Spectrum&) = delete;
  ~Spectrum() { mem_free(buffer); }
};

bool power_of_two(int32_t n) { return n > 0 && std::has_single_bit(static_cast<uint32_t>(n)); }

void read_spectrum(const char* name, const SpectrumMessages& messages, Spectrum* s) {
  const ArrayDesc* a = array_find_or_error(name);
  s->meta = a->fft;
  // A padded side that is no power of two cannot come from FFT: the block is not a spectrum's.
  if (s->meta.isSpectrum == 0 || !power_of_two(s->meta.paddedWidth) || !power_of_two(s->meta.paddedHeight)) {
    rt_raise_error(messages.missing);
  }
  s->planes = s->meta.planeCount == 3 ? 3 : 1;
  s->vmax = a->image.valueMax > 0 ? a->image.valueMax : (s->meta.unitRange ? 1.0 : 255.0);
  s->plane_values = uint64_t{2} * static_cast<uint64_t>(s->meta.paddedWidth) *
                    static_cast<uint64_t>(s->meta.paddedHeight);
  uint64_t total = 0;
  if (mem_mul_overflows(s->plane_values, static_cast<uint64_t>(s->planes), &total) ||
      static_cast<uint64_t>(pix_usable_element_count(a)) < total) {
    rt_raise_error(messages.too_small);
  }
  s->buffer = fft_alloc_doubles(total, messages.no_memory);
  const int64_t base = array_option_base();
  array_visit_slots(a, [&](auto in) {
    for (uint64_t i = 0; i < total; ++i) s->buffer[i] = sample_at(in, base + static_cast<int64_t>(i));
  });
}

int32_t pixel_mode_for(double vmax) { return vmax <= 1 ? 0 : vmax <= 255 ? 1 : 2; }

// DIMs the target to count numbers and writes value(i) into each; used count = slot count.
template <class F>
ArrayDesc* store_numbers(const char* target, uint64_t count, F&& value) {
  const int64_t base = array_option_base();
  ArrayDesc* t = cmd_dim(target, static_cast<double>(base) + static_cast<double>(count) - 1);
  array_visit_slots_mut(t, ElemKind::kF64, [&](auto out) {
    for (uint64_t i = 0; i < count; ++i) {
      if (auto* o = span_slot(out, base + static_cast<int64_t>(i))) slot_set_number(*o, value(i));
    }
  });
  t->used_count = static_cast<int32_t>(array_element_count(t));
  return t;
}

}  // namespace

void image_fft(const char* target, const char* source) {
  const ArrayDesc* src = array_find_or_error(source);
  const int64_t usable = pix_usable_element_count(src);
  const int32_t w = src->width;
  const int32_t h = src->height;
  if (w < 1 || h < 1) rt_raise_error(kFftMsgMissingMeta);
  const int64_t pixels = int64_t{w} * h;
  // usable < 4 * pixels, without a product that could pass 64 bits.
  const int32_t planes = pixels > usable / kChannels ? 1 : 3;
  const int32_t W = fft_size_pow2(w);
  const int32_t H = fft_size_pow2(h);
  uint64_t total = 0;
  // A side past 2^30 pads to less than itself; its spectrum would pass the limit anyway.
  if (W < w || H < h || mem_mul_overflows(uint64_t{2} * static_cast<uint64_t>(W), static_cast<uint64_t>(H), &total) ||
      mem_mul_overflows(total, static_cast<uint64_t>(planes), &total) || total < 1 || total > kMaxFftValues) {
    rt_raise_error(kFftMsgSizeOverflow);
  }
  double* buffer = fft_alloc_doubles(total, kFftMsgOutOfMemory);
  const uint64_t plane_values = uint64_t{2} * static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
  int32_t unit_range = 1;
  const int64_t base = array_option_base();
  array_visit_slots(src, [&](auto in) {
    for (int64_t y = 0; y < h; ++y) {
      for (int64_t x = 0; x < w; ++x) {
        const int64_t g = y * w + x;
        const int64_t cell = 2 * (y * W + x);
        for (int32_t k = 0; k < planes; ++k) {
          const double v = sample_at(in, base + (planes == 3 ? kChannels * g + k : g));
          if (v < 0 || v > 1) unit_range = 0;
          buffer[k * plane_values + cell] = v;
        }
      }
    }
  });
  for (int32_t k = 0; k < planes; ++k) fft_2d(buffer + k * plane_values, W, H, false, kFftMsgOutOfMemory);
  const double value_max = src->image.valueMax;  // read before the target, which may be src
  ArrayDesc* t = store_numbers(target, total, [&](uint64_t i) { return buffer[i]; });
  mem_free(buffer);
  set_image_metadata(t, 0, 0, t->image.resolutionX, t->image.resolutionY, t->image.resolutionUnit,
                     t->image.pixelMode, value_max, W, H, w, h, 1, planes, unit_range);
}

void image_ifft(const char* target, const char* spectrum) {
  Spectrum s;
  read_spectrum(spectrum, kIfftMessages, &s);
  const int32_t W = s.meta.paddedWidth;
  const int32_t H = s.meta.paddedHeight;
  for (int32_t k = 0; k < s.planes; ++k) fft_2d(s.buffer + k * s.plane_values, W, H, true, kIfftMessages.no_memory);
  const int32_t w = s.meta.inputWidth;
  const int32_t h = s.meta.inputHeight;
  // The input area must lie inside the padded one, or the cells it names do not exist.
  const uint64_t n = static_cast<uint64_t>(int64_t{w} * h) * (s.planes == 3 ? kChannels : 1);
  if (w < 1 || h < 1 || w > W || h > H || n > kMaxFftValues) rt_raise_error(kIfftMsgImageSize);
  const double scale = static_cast<double>(W) * static_cast<double>(H);
  const int32_t planes = s.planes;
  const double vmax = s.vmax;
  ArrayDesc* t = store_numbers(target, n, [&](uint64_t i) {
    const auto g = static_cast<int64_t>(planes == 3 ? i / kChannels : i);
    const auto k = static_cast<int32_t>(planes == 3 ? i % kChannels : 0);
    if (k == 3) return vmax;
    const int64_t x = g % w;
    const int64_t y = g / w;
    return s.buffer[k * s.plane_values + 2 * (y * W + x)] / scale;
  });
  std::memset(&t->fft, 0, sizeof t->fft);
  set_image_metadata(t, w, h, t->image.resolutionX, t->image.resolutionY, t->image.resolutionUnit,
                     pixel_mode_for(vmax), vmax, 0, 0, 0, 0, 0, 0, 0);
}

void image_fft_view(const char* target, const char* spectrum) {
  Spectrum s;
  read_spectrum(spectrum, kViewMessages, &s);
  const int32_t W = s.meta.paddedWidth;
  const int32_t H = s.meta.paddedHeight;
  // Each cell's real part becomes its log magnitude.
  double largest = 0;
  const uint64_t cells = s.plane_values / 2 * static_cast<uint64_t>(s.planes);
  for (uint64_t c = 0; c < cells; ++c) {
    const double m = std::log1p(std::hypot(s.buffer[2 * c], s.buffer[2 * c + 1]));
    s.buffer[2 * c] = m;
    largest = std::max(largest, m);
  }
  const uint64_t n = uint64_t{kChannels} * static_cast<uint64_t>(W) * static_cast<uint64_t>(H);
  const double vmax = s.vmax;
  const int32_t planes = s.planes;
  ArrayDesc* t = store_numbers(target, n, [&](uint64_t i) {
    const auto k = static_cast<int32_t>(i % kChannels);
    if (k == 3) return vmax;
    const auto p = static_cast<int64_t>(i / kChannels);
    const int64_t x = (p % W + W / 2) % W;
    const int64_t y = (p / W + H / 2) % H;
    const int32_t plane = planes == 3 ? k : 0;
    const double m = s.buffer[plane * s.plane_values + 2 * (y * W + x)];
    return largest > 0 ? m / largest * vmax : 0.0;
  });
  set_image_metadata(t, W, H, t->image.resolutionX, t->image.resolutionY, t->image.resolutionUnit,
                     pixel_mode_for(vmax), vmax, 0, 0, 0, 0, 0, 0, 0);
}
