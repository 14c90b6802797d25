// REVERSE, SHUFFLE and UNSHUFFLE, UNIQUE and the distinct colours of a pixel array.
#include "runtime/numeric/reorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>

#include "array_values.h"
#include "runtime/core/memory.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/random.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::Elem;
using orvtest::elements;
using orvtest::exact;
using orvtest::fill_array;
using orvtest::fill_numbers;
using orvtest::hash_numbers;
using orvtest::kNull;
using orvtest::printed;
using ::testing::ExitedWithCode;
using Reorder = orvtest::RuntimeWorkDirTest;

// The array form keeps text elements as text, while the print and hash forms turn them into
// numbers: "a" becomes 97, its character code. NULL survives in all three forms.
TEST_F(Reorder, ReverseInThreeForms) {
  fill_array("a", {1.0, std::string("a"), null()});
  cmd_array_reverse_to_array("r", "a");
  EXPECT_EQ(elements("r"), (std::vector<Elem>{kNull, std::string("a"), 1.0}));
  EXPECT_EQ(printed([] { cmd_array_reverse_print("a"); }), "[NULL],97,1");
  cmd_array_reverse_to_hash("h", "a");
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{kNull, 97.0, 1.0}));
  // In place, a pixel array becomes a plain array reversed channel by channel.
  cmd_screen("p", 2, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  // A 2 x 1 picture holds 2 * 1 * 4 = 8 elements. Numbering them 0 to 7 shows that the reversal
  // works on channels, not on whole pixels.
  for (int i = 0; i < 8; ++i) array_set_number_at("p", i, i);
  cmd_array_reverse_to_array("p", "p");
  EXPECT_EQ(orvtest::numbers_of("p"), (std::vector<double>{7, 6, 5, 4, 3, 2, 1, 0}));
  EXPECT_EQ(array_find("p")->width, 0);
  // A missing source is an empty one.
  cmd_array_reverse_to_array("r", "missing");
  EXPECT_EQ(pix_usable_element_count(array_find("r")), 0);
  EXPECT_EQ(printed([] { cmd_array_reverse_print("missing"); }), "");
}

TEST_F(Reorder, ShuffleDrawsAndUnshuffleRestores) {
  fill_numbers("one", {5});
  cmd_srand(11);
  const uint64_t state = rng_current_state();
  cmd_array_shuffle("r", "one");
  // One element has only one order, so SHUFFLE takes no draw and the generator state must not
  // move.
  EXPECT_EQ(rng_current_state(), state);
  EXPECT_EQ(orvtest::numbers_of("r"), std::vector<double>{5});
  std::vector<Elem> items;
  // Every seventh element is text and the rest are numbers, so a shuffle that converted elements
  // would fail the comparisons below.
  for (int i = 0; i < 50; ++i) items.emplace_back(i % 7 == 0 ? Elem(std::to_string(i)) : Elem(double(i)));
  fill_array("a", items);
  cmd_srand(3);
  cmd_array_shuffle("s", "a");
  std::vector<Elem> shuffled = elements("s");
  // This check guards the ones after it: a shuffle that moved nothing would pass both the sorted
  // comparison and the restore.
  EXPECT_NE(shuffled, items);
  std::vector<Elem> sorted_a = items, sorted_s = shuffled;
  std::sort(sorted_a.begin(), sorted_a.end());
  std::sort(sorted_s.begin(), sorted_s.end());
  // Equal sorted copies prove that the shuffle neither lost, repeated nor altered an element.
  EXPECT_EQ(sorted_a, sorted_s);
  // UNSHUFFLE needs the seed that was in force when SHUFFLE ran, because it undoes the permutation
  // those same draws produce. With source and target both "s", it also has to work in place.
  cmd_srand(3);
  cmd_array_unshuffle("s", "s");
  EXPECT_EQ(elements("s"), items);
  // The string variants move single elements the same way.
  cmd_srand(3);
  cmd_string_array_shuffle("t", "a");
  // From the same seed, the string variant yields the same order as SHUFFLE for an array that is
  // not a picture.
  EXPECT_EQ(elements("t"), shuffled);
  cmd_srand(3);
  cmd_string_array_unshuffle("t", "t");
  EXPECT_EQ(elements("t"), items);
  // Empty or missing: an empty plain target.
  cmd_array_shuffle("r", "missing");
  EXPECT_EQ(pix_usable_element_count(array_find("r")), 0);
}

// Four channels must travel together, so 0 to 7 can come out in just two orders. The other fields
// are set to recognisable values first, to show that the result takes over the drawing, image, FFT
// and QR data along with the size.
TEST_F(Reorder, ShuffleMovesWholePixelsAndKeepsThePicture) {
  ArrayDesc* p = cmd_screen("p", 2, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  for (int i = 0; i < 8; ++i) array_set_number_at("p", i, i);
  p = array_find("p");
  p->draw.penWidth = 5;
  p->image.resolutionX = 72;
  p->fft.planeCount = 3;
  p->qr.qrVersion = 4;
  p->qr.qrText = mem_strdup("hello");
  const int32_t pixel_mode = p->image.pixelMode;
  bool swapped = false;
  bool kept = false;
  // Either order may come up for a given seed, so seeds are tried until both have been seen, 39 at
  // most. The metadata is checked on each pass, whichever order came out.
  for (double seed = 1; seed < 40 && !(swapped && kept); ++seed) {
    cmd_srand(seed);
    cmd_array_shuffle("q", "p");
    const std::vector<double> q = orvtest::numbers_of("q");
    if (q == std::vector<double>{4, 5, 6, 7, 0, 1, 2, 3}) swapped = true;
    else if (q == std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7}) kept = true;
    else ADD_FAILURE() << "a pixel was split";
    const ArrayDesc* r = array_find("q");
    EXPECT_EQ(r->width, 2);
    EXPECT_EQ(r->height, 1);
    EXPECT_EQ(r->draw.penWidth, 5);
    EXPECT_EQ(r->image.resolutionX, 72);
    EXPECT_EQ(r->image.pixelMode, pixel_mode);
    EXPECT_EQ(r->image.valueMax, 255);
    EXPECT_EQ(r->fft.planeCount, 3);
    EXPECT_EQ(r->qr.qrVersion, 4);
    // ASSERT stops the test here, since the string comparison below needs a real pointer.
    ASSERT_NE(r->qr.qrText, nullptr);
    EXPECT_STREQ(r->qr.qrText, "hello");
  }
  EXPECT_TRUE(swapped && kept);
  // In place keeps the picture too.
  cmd_array_shuffle("p", "p");
  EXPECT_EQ(array_find("p")->width, 2);
  EXPECT_STREQ(array_find("p")->qr.qrText, "hello");
  // Nine usable elements where a 2 x 1 picture needs eight.
  cmd_screen("n", 2, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  // With index base 0, DIM to 8 gives elements 0 to 8, which is nine. Width and height are then
  // set by hand, so the array claims to be a picture with one element too many.
  cmd_dim("n", 8);
  array_find("n")->width = 2;
  array_find("n")->height = 1;
  EXPECT_EXIT(cmd_array_shuffle("r", "n"), ExitedWithCode(1),
              exact("SHUFFLE() pixel array size is invalid / 【SHUFFLE関数エラー】ピクセル配列の要素数が不正です。"));
  EXPECT_EXIT(cmd_array_unshuffle("r", "n"), ExitedWithCode(1),
              exact("UNSHUFFLE() pixel array size is invalid / 【UNSHUFFLE関数エラー】ピクセル配列の要素数が不正です。"));
  // A size far beyond the elements held is no picture: single elements move.
  fill_numbers("huge", {1, 2, 3, 4, 5});
  // INT32_MAX * INT32_MAX * 4 does not fit a signed 64-bit integer, so the size test has to cope
  // with products of this magnitude. Too few elements means a plain shuffle, unlike the surplus
  // element above, which is an error.
  array_find("huge")->width = INT32_MAX;
  array_find("huge")->height = INT32_MAX;
  cmd_array_shuffle("r", "huge");
  EXPECT_EQ(array_find("r")->width, 0);
  EXPECT_EQ(pix_usable_element_count(array_find("r")), 5);
  cmd_string_array_shuffle("r", "n");  // no pixel handling
  EXPECT_EQ(pix_usable_element_count(array_find("r")), 9);
}

TEST_F(Reorder, UniqueKeepsFirstOccurrences) {
  // NULLs count as equal to each other and 0 equals -0, but the number 1 and the text "1" stay
  // distinct. Nine elements therefore reduce to five, in order of first appearance.
  fill_array("a", {3.0, 1.0, 3.0, null(), null(), std::string("1"), 1.0, 0.0, -0.0});
  cmd_array_unique_to_array("r", "a");
  EXPECT_EQ(elements("r"), (std::vector<Elem>{3.0, 1.0, kNull, std::string("1"), 0.0}));
  EXPECT_FALSE(std::signbit(orvtest::numbers_of("r")[4]));  // the first of 0 and -0 stays
  cmd_array_unique_to_hash("h", "a");
  // The text "1" becomes 49, its character code, in the hash and print forms.
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{3.0, 1.0, kNull, 49.0, 0.0}));
  EXPECT_EQ(printed([] { cmd_array_unique_print("a"); }), "3,1,[NULL],49,0");
  cmd_array_unique_to_array("a", "a");
  EXPECT_EQ(pix_usable_element_count(array_find("a")), 5);
}

// The index answers what comparing with every kept element answers.
TEST_F(Reorder, UniqueAgreesWithPairwiseModel) {
  // The fixed seed makes the data repeatable. The values come from small sets (one NULL, 30 texts,
  // 200 quarter steps from 0 to 49.75, and both zeros), so 3000 items hold at most 231 distinct
  // ones and repeats are plentiful.
  std::mt19937 rng(5);
  std::vector<Elem> items;
  for (int i = 0; i < 3000; ++i) {
    const int r = static_cast<int>(rng() % 10);
    if (r == 0) items.emplace_back(null());
    else if (r == 1) items.emplace_back(std::to_string(rng() % 30));
    else if (r == 2) items.emplace_back(rng() % 2 ? 0.0 : -0.0);
    else items.emplace_back(static_cast<double>(rng() % 200) / 4);
  }
  fill_array("a", items);
  std::vector<Elem> model;
  for (const Elem& e : items) {
    const bool seen = std::any_of(model.begin(), model.end(), [&](const Elem& k) {
      // Elements of different types do not match, so a number is not compared with the text that
      // spells it.
      if (e.index() != k.index()) return false;
      if (e.index() == 1) return std::get<std::string>(e) == std::get<std::string>(k);
      const double x = std::get<double>(e), y = std::get<double>(k);
      // NaN is unequal to itself, so two NULLs need their own test; == already joins 0 and -0.
      return (std::isnan(x) && std::isnan(y)) || x == y;
    });
    if (!seen) model.push_back(e);
  }
  for (Elem& e : model) {
    // A NaN in the model would fail the final comparison even against itself, so it is replaced by
    // kNull, the marker that elements() gives for NULL.
    if (std::holds_alternative<double>(e) && std::isnan(std::get<double>(e))) e = kNull;
  }
  cmd_array_unique_to_array("r", "a");
  EXPECT_EQ(elements("r"), model);
}

TEST_F(Reorder, DistinctColoursOfAPixelArray) {
  ArrayDesc* p = cmd_screen("p", 2, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  // The pixels are A, B, A with alpha 128, and B again. RGB ignores alpha and leaves A and B, each
  // with the alpha of its first occurrence; RGBA also keeps the third pixel.
  const double px[16] = {10, 20, 30, 255, 1, 2, 3, 255, 10, 20, 30, 128, 1, 2, 3, 255};
  for (int i = 0; i < 16; ++i) array_set_number_at("p", i, px[i]);
  p = array_find("p");
  const int32_t pixel_mode = p->image.pixelMode;
  cmd_array_pixel_unique("r", "p", "rgb");
  ArrayDesc* r = array_find("r");
  EXPECT_EQ(r->width, 2);
  EXPECT_EQ(r->height, 1);
  EXPECT_EQ(r->image.pixelMode, pixel_mode);
  EXPECT_EQ(r->image.valueMax, 255);
  EXPECT_EQ(orvtest::numbers_of("r"), (std::vector<double>{10, 20, 30, 255, 1, 2, 3, 255}));
  // An empty or absent mode acts as RGBA. The cast is needed because a bare nullptr would stop the
  // compiler from deducing one element type for the list.
  for (const char* mode : {"RGBA", "", static_cast<const char*>(nullptr)}) {
    cmd_array_pixel_unique("r", "p", mode);
    EXPECT_EQ(array_find("r")->width, 3);
    // Element 11 is the alpha of the third pixel, the one that RGB mode dropped.
    EXPECT_EQ(orvtest::numbers_of("r")[11], 128);
  }
  // In place.
  EXPECT_EQ(arrayop_unique_pixels("p", "p", true), 2);
  EXPECT_EQ(array_find("p")->width, 2);
  const std::string pixel_message =
      exact("ARRAY(\"ピクセル配列の重複除去\") requires a pixel array / 【ARRAY】ピクセル配列の重複除去には SCREEN または LOADIMAGE で初期化されたピクセル配列が必要です。");
  EXPECT_EXIT(cmd_array_pixel_unique("r", "p", "HSV"), ExitedWithCode(1),
              exact("ARRAY(\"ピクセル配列の重複除去\") mode must be RGB or RGBA / 【ARRAY】ピクセル配列の重複除去モードは RGB または RGBA を指定してください。"));
  EXPECT_EXIT(cmd_array_pixel_unique("r", "missing", "RGB"), ExitedWithCode(1), pixel_message);
  fill_numbers("plain", {1, 2, 3, 4});
  EXPECT_EXIT(cmd_array_pixel_unique("r", "plain", nullptr), ExitedWithCode(1), pixel_message);
  fill_numbers("odd", {1, 2, 3, 4, 5});
  // A 1 x 1 size marks the array as a picture, so it gets past the pixel array check and fails on
  // its five elements, which are not a multiple of four.
  array_find("odd")->width = 1;
  array_find("odd")->height = 1;
  EXPECT_EXIT(cmd_array_pixel_unique("r", "odd", nullptr), ExitedWithCode(1),
              exact("ARRAY(\"ピクセル配列の重複除去\") pixel array size is invalid / 【ARRAY】ピクセル配列の重複除去で配列要素数が4の倍数ではありません。"));
}

TEST_F(Reorder, ColourHash) {
  // FNV-1a steps from the table's own basis: one channel of 0 leaves basis * prime.
  const uint64_t basis = 0x14650fb0739d0383ull, prime = 0x100000001b3ull;
  uint64_t h = basis;
  for (int i = 0; i < 3; ++i) h = (h ^ 0) * prime;
  // The flag true leaves alpha out, so the 7 has no effect, and -0.0 must hash as 0 does. With
  // false, alpha adds a fourth step using the bit pattern of 7.0.
  EXPECT_EQ(colour_hash(0, -0.0, 0, 7, true), h);
  EXPECT_EQ(colour_hash(0, 0, 0, 7, false), (h ^ std::bit_cast<uint64_t>(7.0)) * prime);
  // Values that compare equal need equal keys: NULL has one fixed key and both zeros give 0. Other
  // numbers use their IEEE 754 bits, as 1.0 shows.
  EXPECT_EQ(colour_hash_key(null()), 0x7ff8000000000001ull);
  EXPECT_EQ(colour_hash_key(-0.0), 0u);
  EXPECT_EQ(colour_hash_key(1.0), 0x3ff0000000000000ull);
  EXPECT_TRUE(is_rgb_mode("Rgb"));
  EXPECT_FALSE(is_rgb_mode("rgba"));
  EXPECT_FALSE(is_rgb_mode(""));
}

}  // namespace
