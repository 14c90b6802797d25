// The FILTER effects whose rows are split across threads (blur, sharpen, SPHERIZE, TWIRL,
// TVNOISE, FILMNOISE, FIND_EDGES, NTSCCOLOR): on a table of pictures of every storage kind and edge
// case, the split route gives exactly the plain route's target (every slot bit for bit, NaN
// where NaN, its storage kind, counts and metadata, and what an array sharing the source's
// storage holds) with one thread and with several, into another array, in place and in place
// through a by-reference parameter.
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
#include "runtime/core/gosub.h"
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
  int32_t base = 0;  // OPTION BASE
  int32_t tail = 0;  // usable elements past the pixels (three more slots follow, unused)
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
    {"words, base 1, a tail", 5, 4, ElemKind::kU16, 65535, words, 1, 3},
    // Rows shorter than a group of four, and rows ending at and just past a whole span of the
    // effects that go four pixels at a time.
    {"two columns", 2, 3, ElemKind::kU8, 255, bytes},
    {"three columns of reals", 3, 4, ElemKind::kF64, 255, reals},
    {"four columns of words", 4, 3, ElemKind::kU16, 65535, words},
    {"bytes over a value max of 100", 11, 3, ElemKind::kU8, 100, bytes},
    {"one span of bytes", 128, 3, ElemKind::kU8, 255, bytes},
    {"a span and one of reals", 129, 3, ElemKind::kF64, 255, reals},
    {"two spans and two of words", 258, 3, ElemKind::kU16, 65535, words},
    {"values past a span", 259, 2, ElemKind::kValue, 255, bytes},
    // Big enough for several row ranges of every effect.
    {"split bytes", 301, 203, ElemKind::kU8, 255, bytes},
    {"split reals", 257, 190, ElemKind::kF64, 255, reals},
    {"split words", 263, 150, ElemKind::kU16, 65535, words},
    {"split bytes, base 1, a tail", 211, 160, ElemKind::kU8, 255, bytes, 1, 6},
    {"split reals, base 1, a tail", 150, 131, ElemKind::kF64, 255, reals, 1, 5},
};

void make_source(const Picture& p) {
  opt_set_base(p.base);
  if (p.kind == ElemKind::kValue) array_set_value_storage_only(true);
  ArrayDesc* a = make_image("src", p.w, p.h, p.f, p.value_max);
  if (p.tail > 0) {
    // The slots past the pixels keep the storage's kind: small whole numbers, or fractions
    // where it already holds them.
    const int64_t pixels = 4ll * p.w * p.h;
    array_resize_storage(a, static_cast<int32_t>(p.base + pixels + p.tail + 3 - 1));
    for (int64_t i = 0; i < p.tail + 3; ++i)
      array_slot_set_number(a, p.base + pixels + i, p.kind == ElemKind::kF64 ? i + 0.5 : i * 9 + 1);
    a->used_count = static_cast<int32_t>(pixels + p.tail);
  }
  // Below OPTION BASE 1 the storage holds a slot of its own: a whole number kept in place.
  if (p.base > 0) array_slot_set_number(a, 0, 7);
  a->image.resolutionX = 72;
  a->image.resolutionUnit = 1;
  if (p.kind == ElemKind::kValue) {
    array_set_value_storage_only(false);
    // A text among the numbers: it reads as the number it spells.
    array_slot_set_text(a, opt_get_base() + 2, "12");
  }
  ASSERT_EQ(array_elem_kind(a), p.kind) << p.name;
}

struct Effect {
  const char* name;
  std::function<void(const char* src, const char* dst)> run;
};

const Effect kEffects[] = {
    {"blur 2", [](const char* s, const char* d) { filter_blur(d, s, 0, 2, -1, -1, -1, -1); }},
    {"blur 40 wider than the picture", [](const char* s, const char* d) { filter_blur(d, s, 0, 40, -1, -1, -1, -1); }},
    {"blur in a rectangle", [](const char* s, const char* d) { filter_blur(d, s, 0, 3, 2, 1, 150, 97); }},
    {"blur 140 near the picture's size", [](const char* s, const char* d) { filter_blur(d, s, 0, 140, -1, -1, -1, -1); }},
    {"blur in a rectangle at the far edges", [](const char* s, const char* d) { filter_blur(d, s, 0, 6, 130, 60, 1e6, 1e6); }},
    {"blur region", [](const char* s, const char* d) { filter_blur_region(d, s, 0, 4, 60, 40, 50, 30, 10, 0); }},
    {"sharpen", [](const char* s, const char* d) { filter_sharp(d, s, 0, 80, 2, -1, -1, -1, -1); }},
    {"spherize transparent", [](const char* s, const char* d) { filter_spherize(d, s, 0, 60, "", "", 0, 0, 0, 0, 0); }},
    {"spherize pinch edge", [](const char* s, const char* d) { filter_spherize(d, s, 0, -80, "HORIZONTAL", "EDGE", 0, 0, 0, 0, 0); }},
    {"spherize colour", [](const char* s, const char* d) { filter_spherize(d, s, 0, 100, "VERTICAL", "COLOR", 1, 10, 20, 30, 40); }},
    {"twirl", [](const char* s, const char* d) { filter_twirl(d, s, 0, 120, kNull, "", 0, 0, 0, 0, 0); }},
    {"twirl edge small radius", [](const char* s, const char* d) { filter_twirl(d, s, 0, -300, 3.5, "EDGE", 0, 0, 0, 0, 0); }},
    {"twirl endless angle", [](const char* s, const char* d) { filter_twirl(d, s, 0, kInf, kNull, "EDGE", 0, 0, 0, 0, 0); }},
    {"twirl white", [](const char* s, const char* d) { filter_twirl(d, s, 0, 45, 1e6, "WHITE", 0, 0, 0, 0, 0); }},
    {"tvnoise", [](const char* s, const char* d) { filter_tvnoise(d, s, 0, 60, 7, 40); }},
    {"tvnoise dense", [](const char* s, const char* d) { filter_tvnoise(d, s, 0, 100, 123456, 100); }},
    {"filmnoise dust", [](const char* s, const char* d) { filter_filmnoise(d, s, 0, 60, 7, "DUST"); }},
    {"filmnoise classic", [](const char* s, const char* d) { filter_filmnoise(d, s, 0, 90, 3, "CLASSIC"); }},
    {"find edges black", [](const char* s, const char* d) { filter_find_edges(d, s, 0, "BLACK"); }},
    {"find edges white", [](const char* s, const char* d) { filter_find_edges(d, s, 0, "WHITE"); }},
    {"ntsc colour", [](const char* s, const char* d) { filter_ntsccolor(d, s, 0, 60); }},
};

// Effects that leave every value as it was, so the target keeps the source's kind.
const Effect kKeepingEffects[] = {
    {"blur of an empty rectangle", [](const char* s, const char* d) { filter_blur(d, s, 0, 3, 5, 5, 2, 2); }},
};

// Where the effect writes: another array, the source itself, or the source through a
// by-reference parameter in a GOSUB frame (named both source and destination there).
enum class Target { kOther, kInPlace, kByReference };

struct Result {
  std::vector<double> slots;  // every slot of the target, below OPTION BASE included
  std::vector<double> kept;   // every slot of an array that shared the source's storage
  ElemKind kind;
  int64_t upper, used, capacity;
  int32_t w, h;
  ImageMeta meta;
};

std::vector<double> all_slots(const ArrayDesc* a) {
  std::vector<double> out;
  for (int64_t i = 0; i < array_slot_count(a); ++i) out.push_back(array_slot_number(a, i));
  return out;
}

// With `sharer` set an array "keep" shares the source's storage while the effect runs.
Result run(const Picture& p, const Effect& e, Target where, bool sharer = true) {
  make_source(p);
  if (sharer) array_assign("keep", "src");
  const char* dst = where == Target::kOther ? "dst" : "src";
  if (where == Target::kByReference) {
    VarFrame* caller = frame_current();
    gosub_push_frame();
    gosub_bind_array_param(frame_current(), "p", caller, "src");
    e.run("p", "p");
    gosub_returnx();
  } else {
    e.run("src", dst);
  }
  const ArrayDesc* a = array_find_or_error(dst);
  Result r{all_slots(a), sharer ? all_slots(array_find_or_error("keep")) : all_slots(array_find_or_error("src")),
           array_elem_kind(a), a->upper_index,
           a->used_count, array_storage_capacity(a), a->width, a->height, a->image};
  opt_set_base(0);
  return r;
}

// Bit for bit (so -0 must meet -0), except that any NaN meets any NaN: a NaN's sign and
// payload depend on the order the processor takes an addition's operands in, which the
// compiler may swap, and the runtime shows every NaN alike (NULL).
bool same_element(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof(double)) == 0;
}

void expect_same_slots(const std::vector<double>& want, const std::vector<double>& got,
                       const std::string& what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    if (!same_element(want[i], got[i])) {
      ADD_FAILURE() << what << ": slot " << i << " is " << got[i] << ", plain route " << want[i];
      return;
    }
  }
}

void expect_same(const Result& want, const Result& got, const std::string& what) {
  EXPECT_EQ(want.kind, got.kind) << what;
  EXPECT_EQ(want.upper, got.upper) << what;
  EXPECT_EQ(want.used, got.used) << what;
  EXPECT_EQ(want.capacity, got.capacity) << what;
  EXPECT_EQ(want.w, got.w) << what;
  EXPECT_EQ(want.h, got.h) << what;
  EXPECT_EQ(want.meta.resolutionX, got.meta.resolutionX) << what;
  EXPECT_EQ(want.meta.resolutionUnit, got.meta.resolutionUnit) << what;
  EXPECT_EQ(want.meta.pixelMode, got.meta.pixelMode) << what;
  EXPECT_EQ(want.meta.valueMax, got.meta.valueMax) << what;
  expect_same_slots(want.slots, got.slots, what);
  expect_same_slots(want.kept, got.kept, what + ", the sharing array");
}

// Runs every effect on the pictures from..to of the table by the plain route, then by the
// split route on one thread and on four, and compares.
void compare_routes(size_t from, size_t to) {
  RouteGuard guard;
  for (size_t k = from; k < to; ++k) {
    const Picture& p = kPictures[k];
    std::vector<const Effect*> effects;
    for (const Effect& e : kEffects) effects.push_back(&e);
    for (const Effect& e : kKeepingEffects) effects.push_back(&e);
    for (const Effect* each : effects)
      for (Target where : {Target::kOther, Target::kInPlace, Target::kByReference}) {
        const Effect& e = *each;
        const std::string what = std::string(e.name) + " on " + p.name +
                                 (where == Target::kInPlace       ? " in place"
                                  : where == Target::kByReference ? " by reference"
                                                                  : "");
        filter_set_plain_route(true);
        const Result plain = run(p, e, where);
        filter_set_plain_route(false);
        for (unsigned threads : {1u, 4u}) {
          plat_par_force_threads(threads);
          expect_same(plain, run(p, e, where), what + ", " + std::to_string(threads) + " threads");
        }
        plat_par_force_threads(0);
      }
  }
}

constexpr size_t kFirstSplit = 16;

TEST_F(FilterRows, SmallPicturesGiveThePlainRoute) { compare_routes(0, kFirstSplit); }

using FilterRowsSlow = FilterRows;
TEST_F(FilterRowsSlow, SplitPicturesGiveThePlainRouteOnEveryThreadCount) {
  compare_routes(kFirstSplit, std::size(kPictures));
}

// Into another array that alone shares the source's storage (no third holder), which the
// distortions sample without copying it first: the same target, and the source kept.
TEST_F(FilterRowsSlow, DistortionsIntoAnotherArrayWithoutASharerGiveThePlainRoute) {
  RouteGuard guard;
  for (const Picture& p : kPictures)
    for (const Effect& e : kEffects) {
      const std::string name = e.name;
      if (name.rfind("spherize", 0) != 0 && name.rfind("twirl", 0) != 0) continue;
      const std::string what = name + " on " + p.name + " without a sharer";
      filter_set_plain_route(true);
      const Result plain = run(p, e, Target::kOther, false);
      filter_set_plain_route(false);
      for (unsigned threads : {1u, 4u}) {
        plat_par_force_threads(threads);
        expect_same(plain, run(p, e, Target::kOther, false), what + ", " + std::to_string(threads) + " threads");
      }
      plat_par_force_threads(0);
    }
}

// The effects change the picture at all (a route that wrote nothing would pass above).
TEST_F(FilterRows, EveryEffectChangesTheSplitPicture) {
  const Picture& p = kPictures[kFirstSplit];
  make_source(p);
  const std::vector<double> before = imgtest::values("src");
  for (const Effect& e : kEffects) {
    const Result r = run(p, e, Target::kOther);
    EXPECT_NE(before, std::vector<double>(r.slots.begin(), r.slots.begin() + before.size())) << e.name;
  }
}

}  // namespace
