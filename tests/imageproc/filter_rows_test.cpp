// The FILTER effects whose rows are split across threads (blur, sharpen, SPHERIZE, TWIRL,
// TVNOISE, FILMNOISE, FIND_EDGES, NTSCCOLOR): on a table of pictures of every storage kind and edge
// case, the split route gives exactly the plain route's elements (bit for bit, NaN where NaN)
// with one thread and with several.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/imageproc/filter_basic.h"
#include "runtime/imageproc/filter_distort.h"
#include "runtime/imageproc/filter_recolor.h"
#include "runtime/imageproc/hash_noise.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/video_looks.h"
#include "runtime/platform/system.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;

const double kNull = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using FilterRows = orvtest::RuntimeTest;

// Puts back the route switch and the thread count whatever a test did.
struct RouteGuard {
  ~RouteGuard() {
    filter_set_plain_route(false);
    plat_par_force_threads(0);
  }
};

struct Picture {
  const char* name;
  int32_t w, h;
  ElemKind kind;  // the storage the source is made in
  double value_max;
  std::function<double(int, int, int)> f;
};

double bytes(int x, int y, int c) { return c == 3 ? (x + y) % 5 == 0 ? 0 : 255 : (x * 37 + y * 53 + c * 71) % 256; }
double words(int x, int y, int c) { return c == 3 ? 65535 : (x * 977 + y * 1301 + c * 4099) % 65536; }
// Fractions, values out of range and, here and there, NaN and infinities.
double reals(int x, int y, int c) {
  const int k = (x * 7 + y * 13 + c) % 97;
  if (k == 5) return kNull;
  if (k == 11) return kInf;
  if (k == 17) return -kInf;
  if (k == 23) return -40.25;
  if (k == 29) return 300.5;
  return (x * 37 + y * 53 + c * 71) % 256 + 0.375;
}

const Picture kPictures[] = {
    {"one pixel", 1, 1, ElemKind::kU8, 255, bytes},
    {"odd bytes", 5, 3, ElemKind::kU8, 255, bytes},
    {"one row", 9, 1, ElemKind::kU8, 255, bytes},
    {"one column", 1, 8, ElemKind::kU16, 65535, words},
    {"odd words", 7, 11, ElemKind::kU16, 65535, words},
    {"odd reals", 13, 9, ElemKind::kF64, 255, reals},
    {"values", 6, 5, ElemKind::kValue, 255, bytes},
    // Big enough for several row ranges of every effect.
    {"split bytes", 301, 203, ElemKind::kU8, 255, bytes},
    {"split reals", 257, 190, ElemKind::kF64, 255, reals},
    {"split words", 263, 150, ElemKind::kU16, 65535, words},
};

void make_source(const Picture& p) {
  if (p.kind == ElemKind::kValue) array_set_value_storage_only(true);
  ArrayDesc* a = make_image("src", p.w, p.h, p.f, p.value_max);
  if (p.kind == ElemKind::kValue) {
    array_set_value_storage_only(false);
    // A text among the numbers: it reads as the number it spells.
    array_slot_set_text(a, opt_get_base() + 2, "12");
  }
  ASSERT_EQ(array_elem_kind(a), p.kind) << p.name;
}

struct Effect {
  const char* name;
  std::function<void(const char* dst)> run;  // from "src" into dst
};

const Effect kEffects[] = {
    {"blur 2", [](const char* d) { filter_blur(d, "src", 0, 2, -1, -1, -1, -1); }},
    {"blur 40 wider than the picture", [](const char* d) { filter_blur(d, "src", 0, 40, -1, -1, -1, -1); }},
    {"blur in a rectangle", [](const char* d) { filter_blur(d, "src", 0, 3, 2, 1, 150, 97); }},
    {"blur region", [](const char* d) { filter_blur_region(d, "src", 0, 4, 60, 40, 50, 30, 10, 0); }},
    {"sharpen", [](const char* d) { filter_sharp(d, "src", 0, 80, 2, -1, -1, -1, -1); }},
    {"spherize transparent", [](const char* d) { filter_spherize(d, "src", 0, 60, "", "", 0, 0, 0, 0, 0); }},
    {"spherize pinch edge", [](const char* d) { filter_spherize(d, "src", 0, -80, "HORIZONTAL", "EDGE", 0, 0, 0, 0, 0); }},
    {"spherize colour", [](const char* d) { filter_spherize(d, "src", 0, 100, "VERTICAL", "COLOR", 1, 10, 20, 30, 40); }},
    {"twirl", [](const char* d) { filter_twirl(d, "src", 0, 120, kNull, "", 0, 0, 0, 0, 0); }},
    {"twirl edge small radius", [](const char* d) { filter_twirl(d, "src", 0, -300, 3.5, "EDGE", 0, 0, 0, 0, 0); }},
    {"twirl endless angle", [](const char* d) { filter_twirl(d, "src", 0, kInf, kNull, "EDGE", 0, 0, 0, 0, 0); }},
    {"twirl white", [](const char* d) { filter_twirl(d, "src", 0, 45, 1e6, "WHITE", 0, 0, 0, 0, 0); }},
    {"tvnoise", [](const char* d) { filter_tvnoise(d, "src", 0, 60, 7, 40); }},
    {"tvnoise dense", [](const char* d) { filter_tvnoise(d, "src", 0, 100, 123456, 100); }},
    {"filmnoise dust", [](const char* d) { filter_filmnoise(d, "src", 0, 60, 7, "DUST"); }},
    {"filmnoise classic", [](const char* d) { filter_filmnoise(d, "src", 0, 90, 3, "CLASSIC"); }},
    {"find edges black", [](const char* d) { filter_find_edges(d, "src", 0, "BLACK"); }},
    {"find edges white", [](const char* d) { filter_find_edges(d, "src", 0, "WHITE"); }},
    {"ntsc colour", [](const char* d) { filter_ntsccolor(d, "src", 0, 60); }},
};

struct Result {
  std::vector<double> values;
  int64_t used;
  int32_t w, h;
};

Result run(const Picture& p, const Effect& e, bool in_place) {
  make_source(p);
  const char* dst = in_place ? "src" : "dst";
  e.run(dst);
  const ArrayDesc* a = array_find_or_error(dst);
  return {imgtest::values(dst), a->used_count, a->width, a->height};
}

// Bit for bit (so -0 must meet -0), except that any NaN meets any NaN: a NaN's sign and
// payload depend on the order the processor takes an addition's operands in, which the
// compiler may swap, and the runtime shows every NaN alike (NULL).
bool same_element(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}

void expect_same(const Result& want, const Result& got, const std::string& what) {
  EXPECT_EQ(want.used, got.used) << what;
  EXPECT_EQ(want.w, got.w) << what;
  EXPECT_EQ(want.h, got.h) << what;
  ASSERT_EQ(want.values.size(), got.values.size()) << what;
  for (size_t i = 0; i < want.values.size(); ++i) {
    if (!same_element(want.values[i], got.values[i])) {
      ADD_FAILURE() << what << ": element " << i << " is " << got.values[i] << ", plain route "
                    << want.values[i];
      return;
    }
  }
}

// Runs every effect on the pictures from..to of the table by the plain route, then by the
// split route on one thread and on four, and compares.
void compare_routes(size_t from, size_t to) {
  RouteGuard guard;
  for (size_t k = from; k < to; ++k) {
    const Picture& p = kPictures[k];
    for (const Effect& e : kEffects)
      for (bool in_place : {false, true}) {
        const std::string what = std::string(e.name) + " on " + p.name + (in_place ? " in place" : "");
        filter_set_plain_route(true);
        const Result plain = run(p, e, in_place);
        filter_set_plain_route(false);
        for (unsigned threads : {1u, 4u}) {
          plat_par_force_threads(threads);
          expect_same(plain, run(p, e, in_place), what + ", " + std::to_string(threads) + " threads");
        }
        plat_par_force_threads(0);
      }
  }
}

constexpr size_t kFirstSplit = 7;

TEST_F(FilterRows, SmallPicturesGiveThePlainRoute) { compare_routes(0, kFirstSplit); }

using FilterRowsSlow = FilterRows;
TEST_F(FilterRowsSlow, SplitPicturesGiveThePlainRouteOnEveryThreadCount) {
  compare_routes(kFirstSplit, std::size(kPictures));
}

// The effects change the picture at all (a route that wrote nothing would pass above).
TEST_F(FilterRows, EveryEffectChangesTheSplitPicture) {
  const Picture& p = kPictures[kFirstSplit];
  make_source(p);
  const std::vector<double> before = imgtest::values("src");
  for (const Effect& e : kEffects) {
    const Result r = run(p, e, false);
    EXPECT_NE(before, r.values) << e.name;
  }
}

}  // namespace
