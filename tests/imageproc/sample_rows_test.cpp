// The four-channel samplers against the per-channel ones they replace, bit for bit: every
// element kind the picture may be stored in, pictures of 1 x 1 and odd sizes, transparent
// pixels, NaN and out-of-range values, positions on, between and far outside the pixels;
// then the free rotation and FREETRANSFORM commands against the per-channel sampling loop,
// and the free rotation, 3DROTATE, FREETRANSFORM and IMAGE resize with their rows split
// across threads (and NEAREST's results made as bytes) against their single-threaded route.
#include "runtime/imageproc/sample_rows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/resize.h"
#include "runtime/imageproc/rotate.h"
#include "runtime/imageproc/sampling.h"
#include "runtime/imageproc/transform3d.h"
#include "runtime/platform/system.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;

const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using SampleRows = orvtest::RuntimeTest;

// Equal as bit patterns: NaN equals NaN, 0.0 differs from -0.0.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// One picture of the table: its size, the element kind its values need and the values.
struct PictureCase {
  const char* name;
  int32_t w;
  int32_t h;
  ElemKind kind;
  double (*value)(int x, int y, int c);
};

// Whole numbers 0..255 with a transparent pixel every few.
double bytes(int x, int y, int c) {
  if (c == 3) return (x + 2 * y) % 3 == 0 ? 0 : 255;
  return (37 * x + 91 * y + 53 * c) % 256;
}
double words(int x, int y, int c) { return (4099 * x + 257 * y + 1000 * c) % 65536; }
// Fractions, negatives, values past 255, NaN (a NULL element) and infinity.
double reals(int x, int y, int c) {
  if (x == 1 && y == 0 && c == 1) return kNan;
  if (x == 2 && y == 1 && c == 2) return kInf;
  if (c == 3) return x % 2 == 0 ? 0.0 : 1.0;
  return std::sin(x * 1.3 + y * 0.7 + c) * 400.0 - 20.0;
}
double unit_range(int x, int y, int c) { return c == 3 ? 0.5 : (x + 0.25 * y + 0.1 * c) / 8.0; }

const PictureCase kPictures[] = {
    {"one pixel", 1, 1, ElemKind::kU8, bytes},      {"bytes 5x3", 5, 3, ElemKind::kU8, bytes},
    {"bytes 1x4", 1, 4, ElemKind::kU8, bytes},      {"words 3x5", 3, 5, ElemKind::kU16, words},
    {"reals 7x4", 7, 4, ElemKind::kF64, reals},     {"reals 4x1", 4, 1, ElemKind::kF64, reals},
    {"unit 6x6", 6, 6, ElemKind::kF64, unit_range}, {"texts 5x4", 5, 4, ElemKind::kValue, bytes},
};

// Builds the picture as "p"; the Value case gets two text elements (one reading as a number).
ArrayDesc* build(const PictureCase& pc) {
  ArrayDesc* a = make_image("p", pc.w, pc.h, pc.value);
  if (pc.kind == ElemKind::kValue) {
    const int32_t base = opt_get_base();
    array_slot_set_text(a, base + 1, "12.5");
    array_slot_set_text(a, base + 4 * (pc.w * pc.h) - 2, "A");
  }
  return a;
}

// Positions on the pixels, between them, at the margins and far outside, NaN and infinity.
std::vector<double> positions(int32_t size) {
  std::vector<double> out;
  for (double v = -3.25; v <= size + 3.0; v += 0.37) out.push_back(v);
  for (double v : {-2.0, -1.0, -0.5, 0.0, 0.5, size - 1.0, size - 0.5, static_cast<double>(size),
                   size + 2.0, 1e10, -1e10, kNan, kInf, -kInf}) {
    out.push_back(v);
  }
  return out;
}

TEST_F(SampleRows, FourChannelSamplersEqualThePerChannelOnes) {
  const double fills[][4] = {{0, 0, 0, 0}, {255, 128, 7, 255}, {kNan, -1, 0.5, kNan}};
  for (const PictureCase& pc : kPictures) {
    ArrayDesc* a = build(pc);
    ASSERT_EQ(array_elem_kind(a), pc.kind) << pc.name;
    ImageSource src{};
    ASSERT_TRUE(image_source_checked("p", &src));
    double* buffer = image_read_buffer(src);
    const int64_t base = opt_get_base();
    int64_t checked = 0;
    array_visit_slots(a, [&](auto span) {
      const sample_rows::Picture picture{span.slots + base, pc.w, pc.h};
      const sample_rows::Picture<double> plain{buffer, pc.w, pc.h};
      for (double y : positions(pc.h)) {
        const sample_rows::CubicTaps row = sample_rows::cubic_taps(y, pc.h);
        for (double x : positions(pc.w)) {
          const bool finite = std::isfinite(x) && std::isfinite(y);
          const sample_rows::CubicTaps col = sample_rows::cubic_taps(x, pc.w);
          for (const double* fill : fills) {
            double out[4];
            for (int32_t mode : {kInterpNearest, kInterpBilinear}) {
              sample_rows::rotate_pixel(picture, x, y, mode, fill, out);
              for (int c = 0; c < 4; ++c) {
                const double want = sample_rotate(buffer, pc.w, pc.h, x, y, c, mode, fill[c]);
                ASSERT_TRUE(same_bits(out[c], want))
                    << pc.name << " rotate mode " << mode << " at " << x << "," << y << " c" << c
                    << ": " << out[c] << " != " << want;
              }
              // The buffer of doubles gives the same through the same sampler.
              double again[4];
              sample_rows::rotate_pixel(plain, x, y, mode, fill, again);
              for (int c = 0; c < 4; ++c) ASSERT_TRUE(same_bits(again[c], out[c]));
            }
            // The bilinear one with its shorter way inside the picture.
            sample_rows::rotate_bilinear_pixel(picture, x, y, fill, out);
            for (int c = 0; c < 4; ++c) {
              const double want =
                  sample_rotate(buffer, pc.w, pc.h, x, y, c, kInterpBilinear, fill[c]);
              ASSERT_TRUE(same_bits(out[c], want))
                  << pc.name << " rotate bilinear at " << x << "," << y << " c" << c << ": "
                  << out[c] << " != " << want;
            }
            sample_rows::bicubic_pixel(picture, x, y, fill, out);
            double fast[4];
            sample_rows::bicubic_pixel_fast(picture, x, y, fill, fast);
            for (int c = 0; c < 4; ++c) {
              const double want = sample_bicubic(buffer, pc.w, pc.h, x, y, c, fill[c]);
              ASSERT_TRUE(same_bits(out[c], want))
                  << pc.name << " bicubic at " << x << "," << y << " c" << c << ": " << out[c]
                  << " != " << want;
              ASSERT_TRUE(same_bits(fast[c], want))
                  << pc.name << " bicubic (shorter way) at " << x << "," << y << " c" << c
                  << ": " << fast[c] << " != " << want;
            }
            ++checked;
          }
          double clamped[4];
          sample_rows::bicubic_clamped_pixel(picture, x, y, clamped);
          for (int c = 0; c < 4; ++c) {
            const double want = sample_bicubic_clamped(buffer, pc.w, pc.h, x, y, c);
            ASSERT_TRUE(same_bits(clamped[c], want))
                << pc.name << " bicubic clamped at " << x << "," << y << " c" << c << ": "
                << clamped[c] << " != " << want;
          }
          // The resize positions are always finite.
          if (!finite) continue;
          double out[4];
          sample_rows::resize_bicubic_pixel(picture, col, row, out);
          for (int c = 0; c < 4; ++c) {
            const double want = sample_resize(buffer, pc.w, pc.h, x, y, c, kInterpBicubic);
            ASSERT_TRUE(same_bits(out[c], want))
                << pc.name << " resize bicubic at " << x << "," << y << " c" << c << ": "
                << out[c] << " != " << want;
          }
        }
      }
    });
    EXPECT_GT(checked, 100) << pc.name;
    mem_free(buffer);
  }
}

// The wide routes' loads of a pixel's four channels give channel_value's doubles for every
// byte and for words across their whole range, in each channel's place.
TEST_F(SampleRows, WideChannelLoadsEqualTheConversion) {
  std::vector<uint16_t> words;
  for (uint32_t v = 0; v <= 65535; v += 7) words.push_back(static_cast<uint16_t>(v));
  for (uint16_t v : {1, 255, 256, 32767, 32768, 65534, 65535}) words.push_back(v);
  for (size_t i = 0; i < words.size(); ++i) {
    const uint16_t v = words[i];
    const uint8_t byte = static_cast<uint8_t>(i % 256);
    const uint8_t bytes4[4] = {byte, static_cast<uint8_t>(255 - byte), static_cast<uint8_t>(v),
                               static_cast<uint8_t>(v >> 8)};
    const uint16_t words4[4] = {v, static_cast<uint16_t>(65535 - v), words[(i * 7) % words.size()],
                                static_cast<uint16_t>(i)};
    V4d from_bytes, from_words;
    sample_rows::load_channels(bytes4, &from_bytes);
    sample_rows::load_channels(words4, &from_words);
    for (int c = 0; c < 4; ++c) {
      ASSERT_TRUE(same_bits(from_bytes[c], sample_rows::channel_value(bytes4[c])))
          << "byte " << int{bytes4[c]} << " in channel " << c;
      ASSERT_TRUE(same_bits(from_words[c], sample_rows::channel_value(words4[c])))
          << "word " << words4[c] << " in channel " << c;
    }
  }
}

// Every element of two arrays, bit for bit, with the same size and element kind.
void expect_same_array(const char* got_name, const char* want_name, const std::string& what) {
  const ArrayDesc* got = array_find_or_error(got_name);
  const ArrayDesc* want = array_find_or_error(want_name);
  ASSERT_EQ(got->width, want->width) << what;
  ASSERT_EQ(got->height, want->height) << what;
  ASSERT_EQ(got->used_count, want->used_count) << what;
  EXPECT_EQ(array_elem_kind(got), array_elem_kind(want)) << what;
  const int64_t base = opt_get_base();
  for (int64_t i = 0; i < got->used_count; ++i) {
    const double g = array_slot_number(got, base + i);
    const double w = array_slot_number(want, base + i);
    ASSERT_TRUE(same_bits(g, w)) << what << " element " << i << ": " << g << " != " << w;
  }
}

// The values stored as the frame stored results before: DIM (bytes), then one bulk write that
// widens the storage to the narrowest kind holding them all.
void store_plain(const char* name, const std::vector<double>& values, int32_t w, int32_t h) {
  const int32_t base = opt_get_base();
  const int64_t n = static_cast<int64_t>(values.size());
  ArrayDesc* a = cmd_dim(name, static_cast<double>(base) + n - 1.0);
  array_write_numbers(a, base, n, values.data());
  a->used_count = static_cast<int32_t>(n);
  a->width = w;
  a->height = h;
}

// The free rotation as the per-channel loop computes it (KEEP, so the result has the
// source's size and its first pixel centre maps from (0, 0)), stored as "want".
void plain_rotation(double angle, double pivot_x, double pivot_y, int32_t mode,
                                const double fill[4]) {
  ImageSource src{};
  EXPECT_TRUE(image_source_checked("p", &src));
  double* buffer = image_read_buffer(src);
  const int32_t w = src.width, h = src.height;
  std::vector<double> out(static_cast<size_t>(w) * h * 4);
  double reduced = std::fmod(angle, 360.0);  // the command turns by the angle in [0, 360)
  if (reduced < 0) reduced += 360.0;
  const double t = 3.141592653589793 * reduced / 180.0;
  const double c = std::cos(t), s = std::sin(t);
  const double px = pivot_x / 100.0 * w - 0.5, py = pivot_y / 100.0 * h - 0.5;
  for (int32_t k = 0; k < h; ++k) {
    const double b = -0.5 + 0.5 + k - py;
    for (int32_t j = 0; j < w; ++j) {
      const double a = -0.5 + 0.5 + j - px;
      const double sx = c * a - s * b + px, sy = s * a + c * b + py;
      for (int ch = 0; ch < 4; ++ch) {
        out[(static_cast<size_t>(k) * w + j) * 4 + ch] =
            sample_rotate(buffer, w, h, sx, sy, ch, mode, fill[ch]);
      }
    }
  }
  mem_free(buffer);
  store_plain("want", out, w, h);
}

TEST_F(SampleRows, FreeRotationEqualsThePerChannelLoop) {
  const struct {
    const char* interpolation;
    int32_t mode;
  } kSamplers[] = {{"NEAREST", kInterpNearest}, {"BILINEAR", kInterpBilinear},
                   {"BICUBIC", kInterpBilinear}, {"PIXELART", kInterpBilinear}};
  const double fill[4] = {9, 8, 7, 6};
  const double none[4] = {0, 0, 0, 0};
  for (int32_t option_base : {0, 1}) {
    opt_set_base(option_base);
    for (const PictureCase& pc : kPictures) {
      for (const auto& sampler : kSamplers) {
        for (double angle : {30.0, 123.4, -17.0}) {
          build(pc);
          const std::string what = std::string(pc.name) + " " + sampler.interpolation + " " +
                                   std::to_string(angle) + " base " + std::to_string(option_base);
          plain_rotation(angle, 40, 65, sampler.mode, fill);
          image_rotate("got", "p", 0, angle, 40, 65, sampler.interpolation, "KEEP", 1, 9, 8, 7, 6);
          expect_same_array("got", "want", what);
          // In place, without a fill colour.
          build(pc);
          plain_rotation(angle, 40, 65, sampler.mode, none);
          image_rotate("p", "p", 1, angle, 40, 65, sampler.interpolation, "KEEP", 0, 0, 0, 0, 0);
          expect_same_array("p", "want", what + " in place");
        }
      }
    }
  }
}

TEST_F(SampleRows, FreeTransformEqualsThePerChannelLoop) {
  const double background[4] = {0, 0, 0, 255};
  for (const PictureCase& pc : kPictures) {
    if (pc.w < 2 || pc.h < 2) continue;  // two corners on one point: singular
    build(pc);
    const double W = pc.w - 1, H = pc.h - 1;
    const double pts[8] = {0.4, -0.3, W + 0.7, 0.2, -0.6, H + 0.5, W - 0.2, H + 0.9};
    double forward[9], inverse[9];
    ASSERT_EQ(solve_homography(pc.w, pc.h, pts[0], pts[1], pts[2], pts[3], pts[4], pts[5],
                               pts[6], pts[7], forward), 1);
    ASSERT_EQ(invert_matrix_3x3(forward, inverse), 1);
    ImageSource src{};
    ASSERT_TRUE(image_source_checked("p", &src));
    double* buffer = image_read_buffer(src);
    std::vector<double> out(static_cast<size_t>(pc.w) * pc.h * 4);
    for (int32_t j = 0; j < pc.h; ++j) {
      for (int32_t i = 0; i < pc.w; ++i) {
        const double u = i, v = j;
        const double d = inverse[6] * u + inverse[7] * v + inverse[8];
        ASSERT_GE(std::fabs(d), 1e-12);
        const double sx = (inverse[0] * u + inverse[1] * v + inverse[2]) / d;
        const double sy = (inverse[3] * u + inverse[4] * v + inverse[5]) / d;
        for (int c = 0; c < 4; ++c) {
          out[(static_cast<size_t>(j) * pc.w + i) * 4 + c] =
              sample_bicubic(buffer, pc.w, pc.h, sx, sy, c, background[c]);
        }
      }
    }
    mem_free(buffer);
    store_plain("want", out, pc.w, pc.h);
    image_free_transform("got", "p", 0, pts[0], pts[1], pts[2], pts[3], pts[4], pts[5], pts[6],
                         pts[7], "BLACK", 0, 0, 0, 0, 0);
    expect_same_array("got", "want", pc.name);
  }
}

// Puts back the route switch and the thread count whatever a test did.
struct RouteGuard {
  ~RouteGuard() {
    filter_set_plain_route(false);
    plat_par_force_threads(0);
  }
};

// The free rotations of the split table: sampler, size mode, angle, pivot and fill colour.
struct RotationCase {
  const char* name;
  const char* interpolation;
  const char* size_mode;
  double angle, pivot_x, pivot_y;
  int32_t fill_given;
  double fill[4];
};

const RotationCase kRotations[] = {
    {"rotate NEAREST EXPAND", "NEAREST", "EXPAND", 30, 50, 50, 0, {0, 0, 0, 0}},
    {"rotate BILINEAR KEEP fill", "BILINEAR", "KEEP", 123.4, 40, 65, 1, {9, kNan, 7, 255}},
    {"rotate BICUBIC EXPAND", "BICUBIC", "EXPAND", -17, 30, 80, 0, {0, 0, 0, 0}},
    {"rotate PIXELART KEEP", "PIXELART", "KEEP", 200, 50, 50, 1, {1, 2, 3, 4}},
    {"rotate NEAREST KEEP byte fill", "NEAREST", "KEEP", 123.4, 40, 65, 1, {1, 2, 3, 255}},
    {"rotate NEAREST KEEP fill past a byte", "NEAREST", "KEEP", 30, 50, 50, 1, {0, 300, 0, 255}},
    {"rotate NEAREST EXPAND fraction fill", "NEAREST", "EXPAND", 250, 50, 50, 1, {0.5, 0, 0, 255}},
    {"rotate NEAREST EXPAND -0 fill", "NEAREST", "EXPAND", 45, 50, 50, 1, {-0.0, 0, 0, 0}},
};

void rotate_case(const RotationCase& r, const char* destination) {
  image_rotate(destination, "p", 0, r.angle, r.pivot_x, r.pivot_y, r.interpolation, r.size_mode,
               r.fill_given, r.fill[0], r.fill[1], r.fill[2], r.fill[3]);
}

// The other geometry commands whose destination rows are split across threads, each from "p"
// into the named destination (FREETRANSFORM last).
struct SplitCommand {
  const char* name;
  bool needs_two_by_two;  // FREETRANSFORM puts two corners on one point otherwise: singular
  void (*run)(const char* destination, int32_t w, int32_t h);
};

const SplitCommand kSplitCommands[] = {
    {"3DROTATE transparent", false,
     [](const char* d, int32_t, int32_t) {
       image_rotate_3d(d, "p", 0, 20, 15, 10, "TRANSPARENT", 0, 0, 0, 0, 0);
     }},
    {"3DROTATE colour", false,
     [](const char* d, int32_t, int32_t) {
       image_rotate_3d(d, "p", 0, -70, 40, 0, "COLOR", 1, 10, 20, kNan, 40);
     }},
    // The lower corners crossed: the map's horizon runs through the picture, so rows hold
    // pixels whose divisor vanishes or changes sign beside ones sampled inside.
    {"FREETRANSFORM crossed", true,
     [](const char* d, int32_t w, int32_t h) {
       const double W = w - 1, H = h - 1;
       image_free_transform(d, "p", 0, 0, 0, W, 0, W * 0.9, H, W * 0.1, H * 0.8, "COLOR", 1,
                            kNan, 1, 2, 3);
     }},
    // Nearly edge-on: most of the picture is background, sampled rows are narrow.
    {"3DROTATE steep", false,
     [](const char* d, int32_t, int32_t) {
       image_rotate_3d(d, "p", 0, 5, 87, -3, "WHITE", 0, 0, 0, 0, 0);
     }},
    {"FREETRANSFORM", true,
     [](const char* d, int32_t w, int32_t h) {
       const double W = w - 1, H = h - 1;
       image_free_transform(d, "p", 0, 0.4, -0.3, W + 0.7, 0.2, -0.6, H + 0.5, W * 0.8,
                            H * 1.1, "WHITE", 0, 0, 0, 0, 0);
     }},
};

// The resizes of the split table: PERCENT of width and height by each interpolation.
struct ResizeCase {
  const char* interpolation;
  double width_percent, height_percent;
};

const ResizeCase kResizes[] = {
    {"BILINEAR", 130, 70}, {"BICUBIC", 70, 130}, {"NEAREST", 130, 70}, {"PIXELART", 170, 130},
    {"BILINEAR", 23, 260}, {"BICUBIC", 260, 23}, {"BICUBIC", 31, 37}, {"BILINEAR", 350, 410}};

void resize_case(const ResizeCase& r, const char* destination) {
  cmd_image_resize(destination, "p", 0, "PERCENT", r.width_percent, r.height_percent,
                   r.interpolation);
}

// run(destination) on the plain route into "want", then split on one and on four threads
// into "got": the same array each time.
template <class Run>
void expect_split_equals_plain(const std::string& what, Run&& run) {
  filter_set_plain_route(true);
  run("want");
  filter_set_plain_route(false);
  for (unsigned threads : {1u, 4u}) {
    plat_par_force_threads(threads);
    run("got");
    expect_same_array("got", "want", what + " on " + std::to_string(threads) + " threads");
  }
  plat_par_force_threads(0);
}

TEST_F(SampleRows, SplitRowsEqualTheSingleThreadedRoute) {
  RouteGuard guard;
  // The small pictures of the table (1 x 1 and odd sizes) and pictures of every storage kind
  // wide and high enough for several row ranges of every command (a range holds at most
  // 16384 destination pixels).
  std::vector<PictureCase> pictures(std::begin(kPictures), std::end(kPictures));
  pictures.push_back({"split bytes", 301, 203, ElemKind::kU8, bytes});
  pictures.push_back({"split words", 263, 151, ElemKind::kU16, words});
  pictures.push_back({"split reals", 257, 190, ElemKind::kF64, reals});
  pictures.push_back({"split texts", 233, 177, ElemKind::kValue, bytes});
  for (int32_t option_base : {0, 1}) {
    opt_set_base(option_base);
    for (const PictureCase& pc : pictures) {
      ArrayDesc* a = build(pc);
      ASSERT_EQ(array_elem_kind(a), pc.kind) << pc.name;
      const std::string where = std::string(pc.name) + " base " + std::to_string(option_base);
      for (const RotationCase& r : kRotations) {
        expect_split_equals_plain(where + " " + r.name, [&](const char* d) { rotate_case(r, d); });
      }
      for (const SplitCommand& command : kSplitCommands) {
        if (command.needs_two_by_two && (pc.w < 2 || pc.h < 2)) continue;
        expect_split_equals_plain(where + " " + command.name,
                                  [&](const char* d) { command.run(d, pc.w, pc.h); });
      }
      for (const ResizeCase& r : kResizes) {
        expect_split_equals_plain(where + " resize " + r.interpolation + " " +
                                      std::to_string(r.width_percent) + "% x " +
                                      std::to_string(r.height_percent) + "%",
                                  [&](const char* d) { resize_case(r, d); });
      }
    }
  }
}

// Results of 8 MiB and more have their pages made present on several threads before the
// split: the same results as the single-threaded route, for a result of bytes and of doubles.
using SampleRowsSlow = SampleRows;

TEST_F(SampleRowsSlow, LargeResultsEqualTheSingleThreadedRoute) {
  RouteGuard guard;
  const PictureCase large{"large bytes", 1500, 1500, ElemKind::kU8, bytes};
  build(large);
  expect_split_equals_plain("NEAREST", [&](const char* d) { rotate_case(kRotations[0], d); });
  expect_split_equals_plain("BILINEAR", [&](const char* d) { rotate_case(kRotations[1], d); });
  const SplitCommand& transform = kSplitCommands[std::size(kSplitCommands) - 1];
  expect_split_equals_plain(transform.name,
                            [&](const char* d) { transform.run(d, large.w, large.h); });
  expect_split_equals_plain("resize BILINEAR", [&](const char* d) { resize_case(kResizes[0], d); });
  expect_split_equals_plain("resize PIXELART", [&](const char* d) { resize_case(kResizes[3], d); });
  EXPECT_EQ(array_elem_kind(array_find_or_error("got")), ElemKind::kU8);  // PIXELART: bytes
}

TEST_F(SampleRows, PrefaultKeepsTheContents) {
  RouteGuard guard;
  const size_t bytes = (9u << 20) + 123;
  // On helper threads and, with one thread, on this one.
  for (unsigned threads : {4u, 1u}) {
    auto* block = static_cast<unsigned char*>(mem_alloc(bytes));
    for (size_t i = 0; i < bytes; ++i) block[i] = static_cast<unsigned char>(i * 7 + 3);
    plat_par_force_threads(threads);
    image_prefault_result(block, bytes);
    for (size_t i = 0; i < bytes; ++i) {
      ASSERT_EQ(block[i], static_cast<unsigned char>(i * 7 + 3)) << threads << " threads, " << i;
    }
    mem_free(block);
  }
}

}  // namespace
