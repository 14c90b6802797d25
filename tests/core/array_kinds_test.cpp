// Element kinds of array storage: which kind a number needs, widening on writes that do not
// fit, the bytes each kind really holds against the memory limit, LOADIMAGE adopting the
// decoder's buffer, and a seeded random run of array, pixel and image operations checked
// read for read against the same run on storage held as Values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/temps.h"
#include "runtime/core/watchdog.h"
#include "runtime/draw/pixels.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/imageproc/color_reduction.h"
#include "runtime/imageproc/resize.h"
#include "runtime/numeric/arrayops.h"
#include "runtime/numeric/bytearrays.h"
#include "runtime/numeric/itemlists.h"
#include "runtime/numeric/vectorops.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// LOADIMAGE's file reads start the I/O monitor thread; it is stopped again afterwards, as
// a fresh test process has none.
class ArrayKinds : public orvtest::RuntimeWorkDirTest {
 protected:
  void TearDown() override {
    iowatch_stop_at_exit();
    orvtest::RuntimeWorkDirTest::TearDown();
  }
};
using ArrayKindsDeath = ArrayKinds;

uint64_t bits(double x) { return std::bit_cast<uint64_t>(x); }
double from_bits(uint64_t b) { return std::bit_cast<double>(b); }

// An RGBA PNG written by Python's zlib (independent of the runtime's writer).
void make_png(const std::string& out, int w, int h, const std::string& options = "") {
  const std::string cmd = "/usr/bin/python3 '" + orvtest::fixture("imagefile/mkpng.py") + "' '" + out + "' " +
                          std::to_string(w) + " " + std::to_string(h) + " " + options;
  ASSERT_EQ(orvtest::run_command(cmd), 0) << cmd;
}

}  // namespace

TEST(ArrayKindsOfNumbers, NarrowestKindThatHoldsTheNumberExactly) {
  struct Case {
    double x;
    ElemKind kind;
  } cases[] = {
      {0.0, ElemKind::kU8},
      {1.0, ElemKind::kU8},
      {255.0, ElemKind::kU8},
      {256.0, ElemKind::kU16},
      {65535.0, ElemKind::kU16},
      {65536.0, ElemKind::kF64},
      {-0.0, ElemKind::kF64},  // a byte would read back as +0
      {-1.0, ElemKind::kF64},
      {0.5, ElemKind::kF64},
      {254.99999999999997, ElemKind::kF64},
      {4.9e-324, ElemKind::kF64},
      {from_bits(0x7FF8000000000000ull), ElemKind::kF64},  // NULL
      {from_bits(0xFFF8000000000001ull), ElemKind::kF64},  // another NaN
      {INFINITY, ElemKind::kF64},
      {-INFINITY, ElemKind::kF64},
      {1e300, ElemKind::kF64},
  };
  for (const Case& c : cases) EXPECT_EQ(elem_kind_for_number(c.x), c.kind) << c.x;

  // A block of numbers needs the widest kind any one of them needs: each case at every
  // place of blocks of every length around the block's groups of four and of 64, among
  // bytes or among 16-bit integers.
  for (const int64_t n : {1, 3, 4, 5, 63, 64, 65, 67, 131}) {
    for (const double among : {7.0, 300.0}) {
      std::vector<double> numbers(static_cast<size_t>(n), among);
      const ElemKind plain = among > 255 ? ElemKind::kU16 : ElemKind::kU8;
      EXPECT_EQ(elem_kind_for_numbers(numbers.data(), n), plain) << n;
      for (const Case& c : cases) {
        for (int64_t at = 0; at < n; ++at) {
          numbers[static_cast<size_t>(at)] = c.x;
          const ElemKind need = n > 1 ? elem_kind_max(plain, c.kind) : c.kind;
          ASSERT_EQ(elem_kind_for_numbers(numbers.data(), n), need)
              << c.x << " at " << at << " of " << n << " among " << among;
          numbers[static_cast<size_t>(at)] = among;
        }
      }
    }
  }
  EXPECT_EQ(elem_kind_for_numbers(nullptr, 0), ElemKind::kU8);
}

TEST_F(ArrayKinds, WritesWidenTheWholeStorageOnceAndNeverNarrow) {
  ArrayDesc* a = cmd_dim("a", 5);
  ArrayDesc* b = nullptr;
  EXPECT_EQ(array_elem_kind(a), ElemKind::kU8);  // fresh DIM: zeroed bytes
  struct Step {
    double index;
    double number;  // NaN with text set: the text is written instead
    const char* text;
    ElemKind kind;  // the storage's kind afterwards
  } steps[] = {
      {0, 200, nullptr, ElemKind::kU8},
      {1, 300, nullptr, ElemKind::kU16},
      {2, 7, nullptr, ElemKind::kU16},
      {2, 65536, nullptr, ElemKind::kF64},
      {3, -0.0, nullptr, ElemKind::kF64},
      {4, from_bits(0x7FF8000000000123ull), nullptr, ElemKind::kF64},
      {5, 0, "あ", ElemKind::kValue},
      {5, 1, nullptr, ElemKind::kValue},  // stays Values
  };
  std::vector<Value> expect(6);
  for (Value& v : expect) {
    v.type = kValueNumber;
    v.number = 0;
  }
  for (const Step& s : steps) {
    if (s.text) {
      array_set_string_at("a", s.index, s.text);
      expect[static_cast<size_t>(s.index)].type = kValueText;
      expect[static_cast<size_t>(s.index)].text = const_cast<char*>(s.text);
    } else {
      array_set_number_at("a", s.index, s.number);
      expect[static_cast<size_t>(s.index)].type = kValueNumber;
      expect[static_cast<size_t>(s.index)].number = s.number;
    }
    EXPECT_EQ(array_elem_kind(a), s.kind) << s.index;
    // Every element reads back exactly, sign of zero and NaN payload included.
    for (int i = 0; i <= 5; ++i) {
      const Value v = array_peek_at("a", i);
      ASSERT_EQ(v.type, expect[i].type) << i;
      if (v.type == kValueText) {
        EXPECT_STREQ(v.text, expect[i].text);
      } else {
        EXPECT_EQ(bits(v.number), bits(expect[i].number)) << i;
      }
    }
  }
  EXPECT_TRUE(std::signbit(array_get_number_at("a", 3)));
  // FILL with a byte keeps the wide storage; an element never narrows by itself.
  array_fill_number("a", 1);
  EXPECT_EQ(array_elem_kind(a), ElemKind::kValue);
  // Widening shared storage under a by-reference parameter: both see one wider storage.
  cmd_dim("c", 3);
  VarFrame* caller = frame_current();
  gosub_push_frame();
  gosub_bind_array_param(frame_current(), "p", caller, "c");
  array_set_number_at("p", 1, 0.25);
  b = array_find("p");
  gosub_returnx();
  (void)b;
  EXPECT_EQ(array_elem_kind(array_find("c")), ElemKind::kF64);
  EXPECT_EQ(array_get_number_at("c", 1), 0.25);
  // Copy on write: the writer widens its own copy; the other keeps its bytes.
  cmd_dim("d", 3);
  array_set_number_at("d", 0, 9);
  array_assign("e", "d");
  array_set_string_at("e", 1, "x");
  EXPECT_EQ(array_elem_kind(array_find("d")), ElemKind::kU8);
  EXPECT_EQ(array_elem_kind(array_find("e")), ElemKind::kValue);
  EXPECT_EQ(array_get_number_at("e", 0), 9);
  EXPECT_FALSE(array_slot_is_text(array_find("d"), 1));
}

TEST_F(ArrayKinds, StorageHoldsTheBytesOfItsKind) {
  constexpr int64_t kCount = 100000;
  const uint64_t before_dim = mem_used_bytes();
  ArrayDesc* a = cmd_dim("a", kCount - 1);
  const uint64_t after_dim = mem_used_bytes();
  // The record, its store and one byte per element.
  EXPECT_GE(after_dim - before_dim, static_cast<uint64_t>(kCount));
  EXPECT_LT(after_dim - before_dim, static_cast<uint64_t>(kCount) + 4096);
  struct Step {
    double number;
    ElemKind kind;
    uint64_t bytes_per_element;
  } steps[] = {{300, ElemKind::kU16, 2}, {0.5, ElemKind::kF64, 8}, {-1, ElemKind::kF64, 8}};
  uint64_t held = kCount;
  for (const Step& s : steps) {
    const uint64_t before = mem_used_bytes();
    array_set_number_at("a", 17, s.number);
    EXPECT_EQ(array_elem_kind(a), s.kind);
    EXPECT_EQ(mem_used_bytes() - before, kCount * s.bytes_per_element - held) << s.number;
    held = kCount * s.bytes_per_element;
  }
  const uint64_t before_text = mem_used_bytes();
  array_set_string_at("a", 18, "t");
  EXPECT_EQ(mem_used_bytes() - before_text, kCount * sizeof(Value) - held + 2);  // and the text "t"
  array_release(a);
  EXPECT_LT(mem_used_bytes() - before_dim, 1024u);
}

namespace {
// Child: a DIM of n elements and one write of x under a small limit; exits 0 when both fit.
void dim_and_write_under_limit(double n, double x) {
  cmd_option_memorylimit(8);
  cmd_dim("a", n - 1);
  array_set_number_at("a", 0, x);
  std::_Exit(0);
}
}  // namespace

TEST_F(ArrayKindsDeath, TheMemoryLimitSeesTheBytesReallyHeld) {
  // 4 million bytes fit under 8 MiB (as Values they would need 64 MB); widening them to
  // doubles asks for 32 MB and stops with the memory error naming that request.
  EXPECT_EXIT(dim_and_write_under_limit(4000000, 200), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(dim_and_write_under_limit(4000000, 0.5), ::testing::ExitedWithCode(1),
              orvtest::exact("Memory allocation was stopped before the ORVALINDE memory limit was exceeded "
                             "(requested=32000000 used="));
}

TEST_F(ArrayKinds, LoadImageAdoptsTheDecodedBufferWhereTheModeKeepsItsSamples) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  make_png("p8.png", 40, 30);
  make_png("p16.png", 40, 30, "--depth 16 --samples 0,1,256,65535,1234,40000,65534,7,128,129,383");
  const uint64_t samples = 40 * 30 * 4;
  struct Case {
    const char* file;
    int mode;
    int base;
    ElemKind kind;
    uint64_t bytes_per_sample;
  } cases[] = {
      {"p8.png", 1, 0, ElemKind::kU8, 1},   {"p8.png", 1, 1, ElemKind::kU8, 1},
      {"p16.png", 2, 0, ElemKind::kU16, 2}, {"p16.png", 2, 1, ElemKind::kU16, 2},
      {"p16.png", 1, 0, ElemKind::kU8, 1},  {"p8.png", 2, 1, ElemKind::kU16, 2},
      {"p8.png", 0, 0, ElemKind::kF64, 8},  {"p16.png", 0, 1, ElemKind::kF64, 8},
  };
  for (const Case& c : cases) {
    opt_set_base(c.base);
    // The model: the same load held as Values.
    array_set_value_storage_only(true);
    ASSERT_STRNE(cmd_loadimage(c.file, "model", nullptr, nullptr, c.mode, 0, 1), "");
    array_set_value_storage_only(false);
    array_find_or_create("img");  // the record itself is not counted below
    temp_free_all();
    const uint64_t before = mem_used_bytes();
    ASSERT_STRNE(cmd_loadimage(c.file, "img", nullptr, nullptr, c.mode, 0, 1), "") << c.file;
    temp_free_all();  // the returned path's statement temporary
    const ArrayDesc* img = array_find("img");
    EXPECT_EQ(array_elem_kind(img), c.kind) << c.file << " mode " << c.mode;
    EXPECT_EQ(array_elem_kind(array_find("model")), ElemKind::kValue);
    // What the array holds is its storage alone: the picture is never kept twice.
    const uint64_t held = mem_used_bytes() - before;
    EXPECT_GE(held, samples * c.bytes_per_sample) << c.file << " mode " << c.mode;
    EXPECT_LT(held, samples * c.bytes_per_sample + 256) << c.file << " mode " << c.mode;
    ASSERT_EQ(array_slot_count(img), array_slot_count(array_find("model")));
    for (int64_t s = 0; s < array_slot_count(img); ++s) {
      ASSERT_EQ(bits(array_slot_number(img, s)), bits(array_slot_number(array_find("model"), s))) << s;
    }
    if (c.base == 1) {
      EXPECT_EQ(array_slot_number(img, 0), 0.0);  // the slot below OPTION BASE
    }
    array_release(array_find("model"));
    array_release(array_find("img"));
  }
}

TEST_F(ArrayKinds, ADecodedJpegIsHeldOnceAtItsPeak) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  ASSERT_EQ(orvtest::run_command("convert -size 1000x800 plasma:fractal -seed 3 -quality 90 big.jpg 2>/dev/null"), 0);
  const uint64_t file = orvtest::read_file("big.jpg").size();
  const uint64_t pixels = 1000 * 800;
  temp_free_all();
  const uint64_t before = mem_used_bytes();
  const uint64_t peak_before = mem_peak_bytes();
  ASSERT_STRNE(cmd_loadimage("big.jpg", "img", nullptr, nullptr, 1, 0, 1), "");
  temp_free_all();
  EXPECT_EQ(array_elem_kind(array_find("img")), ElemKind::kU8);
  // The file, the decoder's three component planes and its RGBA output: at most 8 bytes a
  // pixel beside the file, never a second copy of the picture.
  const uint64_t peak = mem_peak_bytes() > peak_before ? mem_peak_bytes() - before : 0;
  EXPECT_LT(peak, file + 8 * pixels + 65536);
  EXPECT_LT(mem_used_bytes() - before, 4 * pixels + 1024);
}

// --- The random run against Values ---------------------------------------------------------

namespace {

// One of the two runs: arrays named prefix + 0..3 (and helpers), kept packed ('k') or, in
// the model, held as Values ('m').
struct World {
  char prefix;
  bool values;
  std::string name(int i) const { return std::string(1, prefix) + std::to_string(i); }
  std::string named(const char* what) const { return std::string(1, prefix) + what; }
};

constexpr int kArrays = 4;

const double kNumbers[] = {0,   1,      7,     255,  256,     300,      65535,        65536, -0.0,
                           0.5, -3,     1e300, 2.5,  1000.25, 4.9e-324, 12,           128,   64,
                           0,   1,      2,     3,    255,     255,      100,          200,   NAN,
                           INFINITY,    -INFINITY};
const char* const kTexts[] = {"", "A", "あい", "z9"};
const char* const kValsTexts[] = {"1 2 3", "x=12, y=-3.5e2 and .5", "", "300 70000 4", "1e999 -0 9", "255,0,17"};

class Draws {
 public:
  explicit Draws(uint32_t seed) : rng_(seed) {}

  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  double number() {
    const int k = pick(static_cast<int>(std::size(kNumbers)) + 2);
    if (k == static_cast<int>(std::size(kNumbers))) return from_bits(0x7FF8000000000001ull);  // NaN payload
    if (k == static_cast<int>(std::size(kNumbers)) + 1) return from_bits(0xFFF8000000000000ull);
    return kNumbers[k];
  }
  double small_number() { return static_cast<double>(pick(256)); }

 private:
  std::mt19937 rng_;
};

// A valid BASIC index of an array of n elements drawn from r: from OPTION BASE, or from the end.
double index_of(int r, int64_t n) {
  const int64_t k = r % (2 * n);
  return static_cast<double>(k < n ? array_option_base() + k : -(k - n + 1));
}

// Runs f with the world's storage switch set.
template <class F>
void in_world(const World& w, F&& f) {
  array_set_value_storage_only(w.values);
  f(w);
  array_set_value_storage_only(false);
}

bool is_picture(const ArrayDesc* a) {
  return a && a->width > 0 && a->height > 0 &&
         pix_usable_element_count(a) >= static_cast<int64_t>(a->width) * a->height * 4;
}

// Everything a program can read of the two worlds' arrays is the same.
void expect_same(const World& k, const World& m, int step, const char* op) {
  for (int i = 0; i <= kArrays; ++i) {
    const std::string kn = i < kArrays ? k.name(i) : k.named("pal");
    const std::string mn = i < kArrays ? m.name(i) : m.named("pal");
    const ArrayDesc* a = array_find(kn.c_str());
    const ArrayDesc* b = array_find(mn.c_str());
    ASSERT_EQ(a == nullptr, b == nullptr) << "step " << step << " " << op << " " << kn;
    if (!a) continue;
    ASSERT_EQ(a->upper_index, b->upper_index) << "step " << step << " " << op << " " << kn;
    ASSERT_EQ(a->used_count, b->used_count) << "step " << step << " " << op << " " << kn;
    ASSERT_EQ(a->width, b->width) << "step " << step << " " << op << " " << kn;
    ASSERT_EQ(a->height, b->height) << "step " << step << " " << op << " " << kn;
    ASSERT_EQ(a->image.pixelMode, b->image.pixelMode) << "step " << step << " " << op << " " << kn;
    ASSERT_EQ(bits(a->image.valueMax), bits(b->image.valueMax)) << "step " << step << " " << op;
    ASSERT_EQ(array_storage_holders(a), array_storage_holders(b)) << "step " << step << " " << op << " " << kn;
    ASSERT_EQ(array_slot_count(a), array_slot_count(b)) << "step " << step << " " << op << " " << kn;
    for (int j = 0; j < kArrays; ++j) {
      const ArrayDesc* a2 = array_find(k.name(j).c_str());
      const ArrayDesc* b2 = array_find(m.name(j).c_str());
      if (!a2 || !b2 || !a->store || !b->store) continue;
      ASSERT_EQ(a->store == a2->store, b->store == b2->store) << "step " << step << " " << op << " sharing";
    }
    for (int64_t s = 0; s < array_slot_count(a); ++s) {
      const Value x = array_slot_peek(a, s);
      const Value y = array_slot_peek(b, s);
      ASSERT_EQ(x.type, y.type) << "step " << step << " " << op << " " << kn << " slot " << s;
      if (x.type == kValueText) {
        ASSERT_STREQ(x.text ? x.text : "(none)", y.text ? y.text : "(none)") << "step " << step << " " << op;
      } else {
        ASSERT_EQ(bits(x.number), bits(y.number)) << "step " << step << " " << op << " " << kn << " slot " << s;
      }
      ASSERT_EQ(bits(array_slot_number(a, s)), bits(array_slot_number(b, s))) << "step " << step << " " << op;
    }
  }
}

// A block of doubles becomes the storage as it is (the image results' store); under the
// Values switch it is converted, as bytes and words are. The lead below OPTION BASE must fit.
TEST_F(ArrayKinds, AdoptedDoublesBecomeTheStorage) {
  const double numbers[] = {0.5, -3.0, 1e300, std::nan(""), 65536.0};
  for (bool values : {false, true}) {
    for (int32_t base : {0, 1}) {
      opt_set_base(base);
      array_set_value_storage_only(values);
      ArrayDesc* a = cmd_dim("adopted", base - 1.0);
      auto* block = static_cast<double*>(mem_alloc((5 + base) * sizeof(double)));
      std::memcpy(block + base, numbers, sizeof numbers);
      ASSERT_TRUE(array_adopt_storage(a, ElemKind::kF64, block, block + base, base + 4));
      array_set_value_storage_only(false);
      EXPECT_EQ(array_elem_kind(a), values ? ElemKind::kValue : ElemKind::kF64);
      for (int i = 0; i < 5; ++i) {
        const double got = array_slot_number(a, base + i);
        EXPECT_TRUE(got == numbers[i] || (std::isnan(got) && std::isnan(numbers[i]))) << i;
      }
      if (base == 1) {
        auto* short_lead = static_cast<double*>(mem_alloc(5 * sizeof(double)));
        EXPECT_FALSE(array_adopt_storage(a, ElemKind::kF64, short_lead, short_lead, 5));
        mem_free(short_lead);
      }
    }
  }
  opt_set_base(0);
}

// A replaced block becomes the storage of every holder, as widening does, with the array's
// counts and size kept; Values, a narrower kind and an array without storage refuse it.
TEST_F(ArrayKinds, ReplacedBlockIsSeenByEveryHolder) {
  ArrayDesc* a = cmd_dim("c", 3);
  array_set_number_at("c", 1, 200);
  a->used_count = 3;
  a->width = 7;
  VarFrame* caller = frame_current();
  gosub_push_frame();
  gosub_bind_array_param(frame_current(), "p", caller, "c");
  const int64_t capacity = array_storage_capacity(a);
  ASSERT_EQ(capacity, 4);
  auto* narrow = static_cast<uint8_t*>(mem_alloc(static_cast<size_t>(capacity)));
  array_ensure_kind(a, ElemKind::kU16);
  EXPECT_FALSE(array_replace_block(a, ElemKind::kU8, narrow));
  mem_free(narrow);
  auto* block = static_cast<double*>(mem_alloc(static_cast<size_t>(capacity) * sizeof(double)));
  const double numbers[] = {0.0, -0.0, 0.25, 1e300};
  std::memcpy(block, numbers, sizeof numbers);
  const uint64_t before = mem_used_bytes();
  ASSERT_TRUE(array_replace_block(a, ElemKind::kF64, block));
  EXPECT_EQ(mem_used_bytes(), before - static_cast<uint64_t>(capacity) * 2);  // the words freed
  for (const char* name : {"p", "c"}) {
    const ArrayDesc* holder = array_find(name);
    EXPECT_EQ(array_elem_kind(holder), ElemKind::kF64) << name;
    EXPECT_EQ(array_storage_holders(holder), 2) << name;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(array_slot_number(holder, i)), bits(numbers[i])) << name << i;
  }
  gosub_returnx();
  EXPECT_EQ(a->upper_index, 3);
  EXPECT_EQ(a->used_count, 3);
  EXPECT_EQ(a->width, 7);
  array_set_string_at("c", 0, "x");
  auto* spare = static_cast<double*>(mem_alloc(static_cast<size_t>(capacity) * sizeof(double)));
  EXPECT_FALSE(array_replace_block(a, ElemKind::kF64, spare));
  EXPECT_FALSE(array_replace_block(a, ElemKind::kValue, spare));
  ArrayDesc* empty = array_find_or_create("empty");
  EXPECT_FALSE(array_replace_block(empty, ElemKind::kF64, spare));
  mem_free(spare);
}

}  // namespace

TEST_F(ArrayKinds, RandomOperationsReadAsTheyDoOnValues) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  make_png("a8.png", 6, 5);
  make_png("a16.png", 5, 4, "--depth 16 --samples 0,1,256,65535,1234,40000,65534,7,128,129,383");
  make_png("pal.png", 4, 1, "--samples 0,0,0,255,255,255,255,255,200,30,30,255,20,120,250,255");
  const std::string jpeg = orvtest::fixture("imagefile/jpeg_16x16_gradient.jpg");
  const char* pictures[] = {"a8.png", "a16.png", jpeg.c_str()};
  const World k{'k', false}, m{'m', true};
  const World worlds[] = {k, m};

  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    opt_set_base(seed % 2 == 0 ? 1 : 0);
    Draws run(seed);
    for (const World& w : worlds) {
      in_world(w, [&](const World& w) {
        for (int i = 0; i < kArrays; ++i) cmd_dim(w.name(i).c_str(), 5);
        ASSERT_STRNE(cmd_loadimage("pal.png", w.named("pal").c_str(), nullptr, nullptr, 1, 0, 1), "");
      });
    }
    for (int step = 0; step < 700; ++step) {
      const int op = run.pick(24);
      const int i = run.pick(kArrays), j = run.pick(kArrays);
      // The arguments are drawn once and applied to both worlds.
      const double n1 = run.number(), n2 = run.number(), n3 = run.number();
      const double byte1 = run.small_number();
      const int r1 = run.pick(1000), r2 = run.pick(1000), r3 = run.pick(1000);
      const char* text = kTexts[run.pick(4)];
      double results[2] = {0, 0};
      std::string saved[2];
      int at = 0;
      const ArrayDesc* probe = array_find(k.name(i).c_str());
      const int64_t count = array_element_count(probe);
      const bool picture = is_picture(probe);
      for (const World& w : worlds) {
        in_world(w, [&](const World& w) {
          const std::string a = w.name(i), b = w.name(j);
          const char* an = a.c_str();
          const char* bn = b.c_str();
          switch (op) {
            case 0:
              cmd_dim(an, array_option_base() - 1 + r1 % 26);
              break;
            case 1:
            case 2:
              if (count > 0) array_set_number_at(an, index_of(r1, count), n1);
              break;
            case 3:
              if (count > 0) array_set_string_at(an, index_of(r1, count), text);
              break;
            case 4:
              array_fill_number(an, n1);
              break;
            case 5:
              array_fill_text(an, text);
              break;
            case 6: {
              const int32_t flags[3] = {0, r2 % 3 == 0 ? 1 : 0, 0};
              const double numbers[3] = {n1, n2, n3};
              const char* const texts[3] = {"", text, ""};
              array_fill_list(an, 3, flags, numbers, texts);
              break;
            }
            case 7:
              array_assign(bn, an);
              break;
            case 8:
              arrayop_assign_slice(bn, an, r1 % 12 - 4, r2 % 8 - 2, r3 % 2);
              break;
            case 9: {
              const char* kinds[3] = {"number", "null", "array"};
              const std::string other = w.name((i + 1) % kArrays);
              const char* names[3] = {nullptr, nullptr, other.c_str()};
              const double numbers[3] = {n1, 0, 0};
              cmd_array_push(r1 % 2 ? an : bn, an, 3, kinds, names, numbers);
              break;
            }
            case 10:
              results[at] = cmd_array_pop_value(an, 1, 1);
              break;
            case 11:
              cmd_array_shift_discard(an, r1 % 3, 1);
              break;
            case 12:
              cmd_vals_array(an, kValsTexts[r1 % std::size(kValsTexts)]);
              break;
            case 13: {
              // GOSUBX with the array bound by reference: writes reach the caller, a local
              // copy taken inside does not.
              VarFrame* caller = frame_current();
              gosub_push_frame();
              gosub_bind_array_param(frame_current(), "p", caller, an);
              const int64_t n = array_element_count(array_find("p"));
              if (n > 0) array_set_number_at("p", index_of(r1, n), n1);
              array_assign("local", "p");
              if (n > 0) array_set_string_at("local", index_of(r2, n), text);
              if (n > 0) array_set_number_at("p", index_of(r3, n), n2);
              if (r2 % 2) array_fill_number("p", byte1);
              gosub_return_array(caller, bn, frame_current(), "local");
              gosub_returnx();
              break;
            }
            case 14:
              saved[at] = cmd_loadimage(pictures[r1 % 3], an, nullptr, nullptr, r2 % 3, 0, 1);
              saved[at] = saved[at].empty() ? "" : "loaded";
              break;
            case 15: {
              static const char* const interp[] = {"NEAREST", "BILINEAR", "BICUBIC"};
              if (picture) cmd_image_resize(bn, an, 0, "PIXEL", 1 + r1 % 9, 1 + r2 % 7, interp[r3 % 3]);
              break;
            }
            case 16: {
              static const char* const modes[] = {"NONE", "ORDERED", "FS"};
              if (picture) cmd_filter_color_reduction(bn, an, r2 % 2, w.named("pal").c_str(), modes[r1 % 3]);
              break;
            }
            case 17:
              if (picture) {
                const std::string path = std::string(1, w.prefix) + (r1 % 2 ? ".png" : ".bmp");
                const char* r = cmd_saveimage(path.c_str(), an, 0, 0, -1, 90, nullptr, 0, 0, 1);
                saved[at] = *r ? orvtest::read_file(path) : std::string("failed");
              }
              break;
            case 18: {
              const double fill[4] = {byte1, n1, 3, 255};
              const double maxes[] = {0, 255, 65535, 1};
              cmd_screen(an, 1 + r1 % 5, 1 + r2 % 4, nullptr, r3 % 2 ? 4 : 0, nullptr, nullptr, fill, nullptr,
                         r3 % 4 == 1, maxes[r2 % 4], 0);
              break;
            }
            case 19:
              if (picture) {
                const int32_t mode = r3 % 8;
                const bool plain = std::isfinite(n1) && std::fabs(n1) < 1e18;
                cmd_pset(an, r1 % 8, r2 % 6, 1, plain || mode < 5 ? n1 : 3, r1 % 2, byte1, 0, 0, 1, 255, mode);
              }
              break;
            case 20: {
              static const char* const words[] = {"ADD", "MUL", "LOWER_LIMIT", "DIV"};
              array_op_scalar(bn, words[r1 % 4], an, r2 % 2 ? byte1 : 0.5);
              break;
            }
            case 21:
              swap_arrays(an, bn);
              break;
            case 22:
              arrayop_resize(array_find(an), static_cast<int32_t>(r1 % 30) - 1);
              break;
            case 23:
              cmd_toutf8(an, text);
              break;
          }
        });
        ++at;
      }
      ASSERT_EQ(bits(results[0]), bits(results[1])) << "step " << step << " op " << op;
      ASSERT_EQ(saved[0], saved[1]) << "step " << step << " op " << op;
      expect_same(k, m, step, std::to_string(op).c_str());
      if (HasFatalFailure()) return;
    }
    // The packed run did pack: at least one array is narrower than Values.
    bool packed = false;
    for (int i = 0; i < kArrays; ++i) {
      const ArrayDesc* a = array_find(k.name(i).c_str());
      const ArrayDesc* b = array_find(m.name(i).c_str());
      if (array_has_storage(a)) packed |= array_elem_kind(a) != ElemKind::kValue;
      if (array_has_storage(b)) {
        EXPECT_EQ(array_elem_kind(b), ElemKind::kValue);
      }
    }
    EXPECT_TRUE(packed) << "seed " << seed;
    orvtest::reset_runtime_state();
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
  }
}
