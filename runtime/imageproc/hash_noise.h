// Stateless position hash noise and the element-copy frame of the noise effects: TVNOISE's
// grey speckles and FILMNOISE's grain, flicker, lines, specks, clumps and hairs. Every
// pixel depends on its position, the seed and the source alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/sample_rows.h"

// 32-bit hash of (x, y, seed), all arithmetic unsigned with wrap-around.
uint32_t hash_xy_seed(int32_t x, int32_t y, uint32_t seed);
// (hash & 0xFFFFFF) / 16777215, 0..1 inclusive.
double hash_noise01(int32_t x, int32_t y, uint32_t seed);
// 2 * hash_noise01 - 1, -1..1.
double hash_noise_signed(int32_t x, int32_t y, uint32_t seed);

enum FilmNoiseStyle : int32_t { kFilmClassic = 1, kFilmScratch = 2, kFilmDust = 3, kFilmGrain = 4 };
// CLASSIC/標準, SCRATCH/傷, DUST/ゴミ, GRAIN/粒子; null or empty CLASSIC; anything else -1.
int32_t parse_filmnoise_style(const char* word);

// Grey speckles: where hash_noise01 < density / 100, R, G, B add the same signed value of up
// to 0.45 * strength / 100 * valueMax. Strength and density 0..100 (NULL 0, beyond, held with
// one note). The in-place flag is not read.
void filter_tvnoise(const char* destination, const char* source, int32_t in_place,
                    double strength, double seed, double density);
// Old film in four styles; strength 0..100 (NULL 60).
void filter_filmnoise(const char* destination, const char* source, int32_t in_place,
                      double strength, double seed, const char* mode);

// Writes the note of an effect's unrecognised word: format holds one "%s" for the word as
// passed (null as empty); the text is cut to 255 bytes.
void filter_note_word(const char* format, const char* word);

// The element-copy frame. Begin: the source's checks (fatal "invalid image metadata" for
// negative sizes, a copy-through and false for no usable elements, the fatal FILTER error
// for no pixel array). Then the effect's parameters; then filter_element_frame_run.
struct ElementFrame {
  ArrayDesc* source;
  int32_t width, height, usable;
  double value_max;
};
bool filter_element_frame_begin(const char* destination, const char* source, ElementFrame* f);
// Selects the target (the source made private when the destination resolves to it, else the
// destination DIMmed holding the source's elements as numbers); unless `off`, reads the
// source into a working buffer and calls pixel(x, y, buffer, out) for every pixel, rows from
// the top, with buffer the whole working buffer (pixel (x, y) at (y * width + x) * 4) and out
// the target's R, G, B, A; then used count and metadata. The prepared form first calls
// prepare(buffer) once, for tables every pixel reads. With rows_apart, a target of
// doubles has its rows split across threads (plat_par_rows, unless filter_plain_route):
// pixel must then depend on its arguments and read-only state alone.
template <class Prepare, class Pixel>
void filter_element_frame_run_prepared(const char* destination, const ElementFrame& f, bool off,
                                       Prepare&& prepare, Pixel&& pixel, bool rows_apart) {
  ArrayDesc* target = image_same_size_prepare(destination, f.source);
  if (!off) {
    rt::vector<double> buf(static_cast<size_t>(f.usable));
    const int64_t base = image_option_base();
    array_read_numbers(f.source, base, f.usable, buf.data());
    prepare(static_cast<const double*>(buf.data()));
    array_visit_slots_mut(target, ElemKind::kF64, [&](auto span) {
      using Slot = std::remove_cvref_t<decltype(span.slots[0])>;
      if constexpr (std::is_same_v<Slot, double>) {
        if (rows_apart && !filter_plain_route()) {
          double* out = span.slots + base;
          const double* in = buf.data();
          const int64_t grain = filter_row_grain(f.width);
          filter_rows(f.height, grain, [&](int64_t y_begin, int64_t y_end) {
            for (int32_t y = static_cast<int32_t>(y_begin); y < y_end; ++y)
              for (int32_t x = 0; x < f.width; ++x)
                pixel(x, y, in, out + (static_cast<int64_t>(y) * f.width + x) * kImageChannels);
          });
          return;
        }
      }
      for (int32_t y = 0; y < f.height; ++y)
        for (int32_t x = 0; x < f.width; ++x) {
          const int64_t e = (static_cast<int64_t>(y) * f.width + x) * kImageChannels;
          double out[4];
          pixel(x, y, static_cast<const double*>(buf.data()), out);
          auto* slots = span.slots + base + e;
          for (int c = 0; c < 4; ++c) slot_set_number(slots[c], out[c]);
        }
    });
  }
  image_same_size_finish(target, f.source);
}
// The result of the frame by whole rows below: a new block of doubles for every slot the
// target will hold (values: the element at OPTION BASE), whose slots outside the picture
// already hold what the target keeps there.
struct FilterRowsResult {
  double* block;
  double* values;
  bool in_place;
};
// Where the source's storage is packed (bytes, words or doubles): the source made private
// when the destination resolves to it, the result block made, its pages made present, and
// the slots outside the picture filled as the target will hold them (true). Storage of
// Values: false, nothing done.
bool filter_rows_result_begin(const char* destination, const ElementFrame& f,
                              FilterRowsResult* out);
// The filled result handed over as the target's storage, without a copy: to the source's
// storage in place of its block, or to the destination DIMmed anew; then used count and
// metadata. result.block is consumed.
void filter_rows_result_store(const char* destination, const ElementFrame& f,
                              FilterRowsResult result);
// The frame by whole rows, split across threads. prepare(picture) runs once, for tables every
// row reads (it may split its own rows with filter_rows); then row(picture, y, out) writes the
// width * 4 values of row y into out. Both read picture, a sample_rows::Picture over the
// source's own slots in their stored kind (channel_value of an element is its number), and
// read-only state alone. Unless `off`, the values are made in a new block of doubles that
// becomes the target's storage (filter_rows_result_begin/_store); storage of Values is read
// into a working buffer of doubles and written slot by slot. Either way the target's
// elements, kind and metadata are those the pixel frames above give for the same values.
template <class Prepare, class Row>
void filter_element_frame_run_rows(const char* destination, const ElementFrame& f, bool off,
                                   Prepare&& prepare, Row&& row) {
  const int64_t row_len = static_cast<int64_t>(f.width) * kImageChannels;
  const int64_t grain = filter_row_grain(f.width);
  const int64_t base = image_option_base();
  FilterRowsResult result{};
  if (!off && filter_rows_result_begin(destination, f, &result)) {
    array_visit_slots(f.source, [&](auto span) {
      using Slot = std::remove_cvref_t<decltype(span.slots[0])>;
      if constexpr (!std::is_same_v<Slot, Value>) {
        const sample_rows::Picture<Slot> picture{span.slots + base, f.width, f.height};
        prepare(picture);
        filter_rows(f.height, grain, [&](int64_t y_begin, int64_t y_end) {
          for (int32_t y = static_cast<int32_t>(y_begin); y < y_end; ++y)
            row(picture, y, result.values + y * row_len);
        });
      }
    });
    filter_rows_result_store(destination, f, result);
    return;
  }
  ArrayDesc* target = image_same_size_prepare(destination, f.source);
  if (!off) {
    rt::vector<double> buf(static_cast<size_t>(f.usable));
    array_read_numbers(f.source, base, f.usable, buf.data());
    const sample_rows::Picture<double> picture{buf.data(), f.width, f.height};
    prepare(picture);
    array_visit_slots_mut(target, ElemKind::kF64, [&](auto span) {
      using Slot = std::remove_cvref_t<decltype(span.slots[0])>;
      if constexpr (std::is_same_v<Slot, double>) {
        double* out = span.slots + base;
        filter_rows(f.height, grain, [&](int64_t y_begin, int64_t y_end) {
          for (int32_t y = static_cast<int32_t>(y_begin); y < y_end; ++y)
            row(picture, y, out + y * row_len);
        });
      } else {
        rt::vector<double> line(static_cast<size_t>(row_len));
        for (int32_t y = 0; y < f.height; ++y) {
          row(picture, y, line.data());
          auto* slots = span.slots + base + y * row_len;
          for (int64_t e = 0; e < row_len; ++e) slot_set_number(slots[e], line[static_cast<size_t>(e)]);
        }
      }
    });
  }
  image_same_size_finish(target, f.source);
}
template <class Pixel>
void filter_element_frame_run_rgba(const char* destination, const ElementFrame& f, bool off,
                                   Pixel&& pixel, bool rows_apart = false) {
  filter_element_frame_run_prepared(destination, f, off, [](const double*) {}, pixel, rows_apart);
}
// The same with pixel(x, y, in, out): in the source's RGBA at (x, y), out the target's R, G,
// B; A is copied.
template <class Pixel>
void filter_element_frame_run(const char* destination, const ElementFrame& f, bool off,
                              Pixel&& pixel, bool rows_apart = false) {
  filter_element_frame_run_rgba(
      destination, f, off,
      [&](int32_t x, int32_t y, const double* buf, double* out) {
        const double* in = buf + (static_cast<int64_t>(y) * f.width + x) * kImageChannels;
        pixel(x, y, in, out);
        out[3] = in[3];
      },
      rows_apart);
}
