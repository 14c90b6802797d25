// Element reads by both index rules, LEN, slices, ARRAY("GET"), SWAP and CHOICE over arrays.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/core/values.h"
#include "runtime/numeric/arrayops.h"
#include "runtime/numeric/random.h"
#include "support/runtime_fixture.h"

namespace {

using ArrayOpsTest = orvtest::RuntimeTest;

// Exercises element reads, slices, dynamic names, swaps and random choice over arrays and hashes
// that are found by name. A test builds its state with fill or cmd_dim, calls an operation, and
// checks the result through the read functions or the descriptor from array_find. fill sizes the
// array from the current option base, so a base change must come before it: two values give upper
// index 1 under base 0 and 2 under base 1. Failing calls exit with code 1 and therefore run as
// death tests, whose child process leaves the parent's arrays unchanged.
void fill(const char* name, std::vector<double> values) {
  cmd_dim(name, static_cast<double>(array_option_base()) + values.size() - 1);
  for (size_t i = 0; i < values.size(); ++i) {
    array_set_number_at(name, array_option_base() + static_cast<double>(i), values[i]);
  }
}

// Two index rules meet here: one counts negative indexes back from the used count, the other from
// the dimensioned size. With 2 of 10 slots used, -1 is slot 1 (value 11) under the first and slot
// 9 (value 19) under the second.
TEST_F(ArrayOpsTest, IndexRules) {
  cmd_dim("a", 9);
  array_set_number_at("a", 0, 10);
  array_set_number_at("a", 1, 11);
  array_set_number_at("a", 9, 0);  // raises the used count to 10
  array_find("a")->used_count = 2;
  array_set_number_at("a", 9, 19);
  // The write to slot 9 raised the used count again, so it has to be lowered a second time before
  // the reads.
  array_find("a")->used_count = 2;
  EXPECT_EQ(arrayop_len("a"), 10);
  EXPECT_EQ(arrayop_read_used_number("a", -1), 11);
  EXPECT_EQ(arrayop_read_number("a", -1), 19);
  EXPECT_EQ(arrayop_used_count("a"), 2);
  // Setting the used count clamps to the slots that exist: 50 becomes 10, and -3 becomes 0.
  arrayop_set_used_count("a", 50);
  EXPECT_EQ(arrayop_used_count("a"), 10);
  arrayop_set_used_count("a", -3);
  EXPECT_EQ(arrayop_used_count("a"), 0);
}

// Base 1 makes 0 an invalid index under both rules, and a fraction or NULL is refused instead of
// being rounded.
TEST_F(ArrayOpsTest, IndexFailures) {
  opt_set_base(1);
  fill("b", {1, 2});
  EXPECT_EXIT(arrayop_read_number("b", 0), ::testing::ExitedWithCode(1), "Array index out of bounds");
  EXPECT_EXIT(arrayop_read_used_number("b", 0), ::testing::ExitedWithCode(1), "Array index out of bounds");
  EXPECT_EXIT(arrayop_read_number("b", 1.5), ::testing::ExitedWithCode(1), "Array index out of bounds");
  EXPECT_EXIT(arrayop_read_number("b", null()), ::testing::ExitedWithCode(1), "Array index out of bounds");
  EXPECT_EXIT(arrayop_read_number("zz", 1), ::testing::ExitedWithCode(1), "Array not found");
  // Index 1 lies inside the dimensioned range, yet the text read must fail while nothing has been
  // stored in the array.
  cmd_dim("s", 3);
  EXPECT_EXIT(arrayop_get_text("s$", 1), ::testing::ExitedWithCode(1), "Array index out of bounds");
}

// Reads across types convert through character codes: "A" reads as 65 and 65 reads as "A". An
// empty text gives 0, and 0.5 gives an empty text.
TEST_F(ArrayOpsTest, TextAndNumberReads) {
  cmd_dim("t", 3);
  array_set_string_at("t", 0, "A");
  array_set_string_at("t", 1, "");
  array_set_number_at("t", 2, 65);
  array_set_number_at("t", 3, 0.5);
  EXPECT_EQ(arrayop_read_number("t", 0), 65);
  EXPECT_EQ(arrayop_read_number("t", 1), 0);
  EXPECT_STREQ(arrayop_read_text("t", 2), "A");
  EXPECT_STREQ(arrayop_read_text("t", 3), "");
  array_set_string_at("t", 0, "がぎ");
  // The length counts characters, not bytes: these two kana take six bytes in UTF-8 but give 2.
  EXPECT_EQ(arrayop_element_number_or_length("t", 0), 2);
  EXPECT_EQ(arrayop_element_number_or_length("t", 2), 65);
  EXPECT_STREQ(arrayop_concat_elements("t"), "がぎA");
  EXPECT_STREQ(arrayop_concat_elements("missing"), "");
}

TEST_F(ArrayOpsTest, LenOfHashesAndHashReads) {
  hash_set_string("h", "title", "ab");
  hash_set_string("h", "link.href", "x");
  hash_set_number("h", "n", 4);
  // Three keys were set but the length is 2, so the length is not simply the number of keys
  // stored; link.href is the one dotted key among them.
  EXPECT_EQ(arrayop_len("h"), 2);
  EXPECT_EQ(arrayop_len("none"), 0);
  EXPECT_EQ(arrayop_hash_number_or_length("h", "title"), 2);
  EXPECT_EQ(arrayop_hash_number_or_length("h", "n"), 4);
  EXPECT_TRUE(std::isnan(arrayop_hash_number_or_length("h", "zz")));
  EXPECT_TRUE(std::isnan(arrayop_hash_number_or_length("h", nullptr)));
}

TEST_F(ArrayOpsTest, SliceRule) {
  fill("s", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  ArrayDesc* s = array_find("s");
  // lo is the first slot and hi is one past the last. Mode 0 takes one element and ignores second,
  // mode 1 reads second as a count, and mode 2 as an inclusive end. With ten elements, start -1
  // and count -3 run backwards from slot 9, giving 7 to 10; start 2 and end 4 give 2 to 5. Ends
  // past the array are clamped, while a zero count, a NULL or an end before the start yields no
  // slice.
  struct Case {
    double start, second;
    int32_t mode;
    bool ok;
    int64_t lo, hi;
  } cases[] = {
      {-1, -3, 1, true, 7, 10}, {20, 1, 1, false, 0, 0}, {5, 2, 2, false, 0, 0},
      {2, 4, 2, true, 2, 5},    {2, 100, 2, true, 2, 10}, {3, 0, 1, false, 0, 0},
      {null(), 1, 1, false, 0, 0}, {3, null(), 1, false, 0, 0}, {4, 99, 0, true, 4, 5},
      {-2.5, 5, 1, true, 7, 10},
  };
  for (const Case& c : cases) {
    int64_t lo = -1, hi = -1;
    bool ok = arrayop_resolve_slice(s, c.start, c.second, c.mode, &lo, &hi);
    EXPECT_EQ(ok, c.ok) << c.start << "," << c.second << " mode " << c.mode;
    // Bounds are compared only when a slice exists; the zeros in the other rows are fillers.
    if (ok && c.ok) {
      EXPECT_EQ(lo, c.lo);
      EXPECT_EQ(hi, c.hi);
    }
  }
  // After the switch to base 1, start 0 and start 1 both resolve to lo 0, so lo counts from the
  // first slot and not from the option base.
  opt_set_base(1);
  int64_t lo = -1, hi = -1;
  ASSERT_TRUE(arrayop_resolve_slice(s, 0, 1, 1, &lo, &hi));
  EXPECT_EQ(lo, 0);
  ASSERT_TRUE(arrayop_resolve_slice(s, 1, 1, 1, &lo, &hi));
  EXPECT_EQ(lo, 0);
  // Under base 1 an upper index of 0 leaves no elements. The huge start must end the process,
  // unlike start 20 above, which merely returned false.
  cmd_dim("e", 0);
  EXPECT_EXIT(arrayop_resolve_slice(array_find("e"), 1e10, 1, 1, nullptr, nullptr),
              ::testing::ExitedWithCode(1), "Array slice index out of bounds");
}

TEST_F(ArrayOpsTest, SliceTextsAndCopies) {
  fill("a", {1, 2.5, null(), 4, 5});
  array_set_string_at("a", 0, "x");
  // The last argument is numbered differently from the slice modes above: 0 takes three elements
  // from start 0 here, and 1 in the self-copy below makes 4 an inclusive end.
  EXPECT_STREQ(arrayop_slice_text("a", 0, 3, 0), "x2.5NULL");
  // The first slice is mode 0 at -1, the last element 5; the second is mode 1 at 1 with count 1,
  // the element 2.5. Joined they read "52.5", while the length below counts two elements, not four
  // characters.
  const double starts[] = {-1, 1};
  const double seconds[] = {0, 1};
  const int32_t modes[] = {0, 1};
  EXPECT_STREQ(arrayop_slices_text("a", 2, starts, seconds, modes), "52.5");
  EXPECT_EQ(arrayop_slices_length("a", 2, starts, seconds, modes), 2);
  // A slice copied into its own source keeps exactly those elements.
  arrayop_assign_slice("a", "a", 2, 4, 1);
  // The descriptor is looked up after the copy, which shrank the array from five slots to three:
  // old slots 2 to 4 are now 0 to 2.
  ArrayDesc* a = array_find("a");
  ASSERT_EQ(a->used_count, 3);
  EXPECT_EQ(a->upper_index, 2);
  EXPECT_TRUE(std::isnan(array_slot_number(a, 0)));
  EXPECT_EQ(array_slot_number(a, 2), 5);
  fill("t", {1});
  array_set_string_at("t", 0, "keep");
  arrayop_assign_slice("u", "t", 0, 1, 0);
  EXPECT_STREQ(array_slot_text(array_find("u"), 0), "keep");
}

TEST_F(ArrayOpsTest, DynamicNames) {
  fill("nums", {3, 4});
  cmd_dim("s", 1);
  array_set_string_at("s", 0, "ab");
  EXPECT_EQ(arrayop_get_number("  nums ", 1), 4);
  EXPECT_STREQ(arrayop_get_text("s$", 0), "ab");
  arrayop_set_number("s$", 1, 3.5);
  EXPECT_STREQ(array_slot_text(array_find("s"), 1), "3");
  arrayop_set_text("nums", 0, nullptr);
  EXPECT_STREQ(array_slot_text(array_find("nums"), 0), "");
  char buf[kDynamicNameBytes];
  bool str = false;
  arrayop_parse_dynamic_name(" q$ ", buf, &str);
  EXPECT_STREQ(buf, "q");
  EXPECT_TRUE(str);
  // The lambdas capture nothing, so they convert to plain function pointers. Messages are matched
  // as regular expressions, hence the escaped parentheses.
  struct Case {
    void (*run)();
    const char* message;
  } cases[] = {
      {[] { arrayop_get_number(nullptr, 0); }, "ARRAY\\(\\) dynamic array name must not be NULL"},
      {[] { arrayop_get_number("   ", 0); }, "ARRAY\\(\\) dynamic array name must not be empty"},
      {[] { arrayop_get_number(std::string(300, 'a').c_str(), 0); }, "ARRAY\\(\\) dynamic array name is too long"},
      {[] { arrayop_get_number("s$", 0); }, "numeric context cannot use a string array"},
      {[] { arrayop_get_text("nums", 0); }, "string context requires a string array"},
      {[] { arrayop_get_number("1x", 0); }, "Invalid array name"},
      {[] { arrayop_get_copy_numeric("t", "s$"); }, "numeric array target cannot copy from a string array"},
      {[] { arrayop_get_copy_string("t", "s"); }, "string-array target requires a string array source"},
  };
  for (const Case& c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
}

TEST_F(ArrayOpsTest, SwapForms) {
  fill("a", {5, 6});
  swap_scalar_element("v", "a", 0);  // v was unset (NULL)
  EXPECT_EQ(var_get_number("v"), 5);
  EXPECT_TRUE(std::isnan(arrayop_read_number("a", 0)));
  cmd_dim("s", 1);
  array_set_string_at("s", 0, "old");
  // A NULL element may take part in a string swap: the variable receives an empty text and the
  // element receives "old".
  array_set_number_at("s", 1, null());
  var_set_string("t", "mine");
  swap_string_element("t", "s", 0);
  EXPECT_STREQ(var_get_string("t"), "old");
  EXPECT_STREQ(array_slot_text(array_find("s"), 0), "mine");
  swap_string_element("t", "s", 1);
  EXPECT_STREQ(var_get_string("t"), "");
  EXPECT_STREQ(array_slot_text(array_find("s"), 1), "old");
  // Grapheme array against an element.
  cmd_dim("g", 4);
  array_set_string_at("g", 0, "h");
  array_set_string_at("g", 1, "i");
  // The graphemes of g are joined into "hi" for the element, and the element's old text "mine" is
  // split into g's elements.
  swap_grapheme_array_element("g", "s", 0);
  EXPECT_STREQ(array_slot_text(array_find("s"), 0), "hi");
  EXPECT_STREQ(arrayop_concat_elements("g"), "mine");
  // Whole arrays keep their names and drawing state.
  fill("x", {1});
  fill("y", {2, 3});
  array_find("x")->draw.penWidth = 7;
  swap_arrays("x", "y");
  EXPECT_EQ(array_find("x")->used_count, 2);
  EXPECT_EQ(arrayop_read_number("y", 0), 1);
  EXPECT_EQ(array_find("x")->draw.penWidth, 7);
  hash_set_number("h1", "k", 1);
  hash_set_string("h2", "j", "t");
  swap_hashes("h1", "h2");
  EXPECT_STREQ(hash_get_text("h1", "j"), "t");
  // Swapping with a key that was not set moves "t" to h2 and leaves h1's entry reading as an empty
  // text.
  swap_hash_elements("h1", "j", "h2", "new");
  EXPECT_STREQ(hash_get_text("h2", "new"), "t");
  EXPECT_STREQ(hash_get_text("h1", "j"), "");
}

TEST_F(ArrayOpsTest, SwapFailures) {
  cmd_dim("s", 0);
  array_set_string_at("s", 0, "x");
  fill("n", {1});
  EXPECT_EXIT(swap_scalar_element("v", "s", 0), ::testing::ExitedWithCode(1), "SWAP type mismatch");
  EXPECT_EXIT(swap_string_element("t", "n", 0), ::testing::ExitedWithCode(1), "SWAP type mismatch");
  EXPECT_EXIT(swap_arrays("n", "missing"), ::testing::ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(swap_hash_elements("h", nullptr, "h", "k"), ::testing::ExitedWithCode(1),
              "SWAP hash key must not be NULL");
  // A swap writes to both sides, so a constant that already has its value cannot be one of them.
  var_set_number("_c", 1);
  EXPECT_EXIT(swap_scalar_element("_c", "n", 0), ::testing::ExitedWithCode(1), "Cannot reassign to constant");
}

// The used count of 3 must not narrow the choice: values from all ten slots have to turn up. With
// a uniform draw, the chance that a given slot is missed 400 times is 0.9^400, about 5e-19, and
// the fixed seed makes the run repeatable.
TEST_F(ArrayOpsTest, ChoiceOverAnArray) {
  cmd_dim("c", 9);
  for (int i = 0; i < 10; ++i) array_set_number_at("c", i, i);
  array_find("c")->used_count = 3;
  cmd_srand(0);
  std::vector<bool> seen(10, false);
  for (int i = 0; i < 400; ++i) seen[static_cast<size_t>(num_random_element("c"))] = true;
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(seen[static_cast<size_t>(i)]) << i;
  cmd_dim("e", -1);
  // Choosing from an empty array gives NULL without using up a random number, so later draws stay
  // the same.
  uint64_t state = rng_current_state();
  EXPECT_TRUE(std::isnan(num_random_element("e")));
  EXPECT_EQ(rng_current_state(), state);
  EXPECT_EXIT(num_random_element("missing"), ::testing::ExitedWithCode(1), "Array not found");
}

}  // namespace
