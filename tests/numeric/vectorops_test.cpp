// ARRAY() vector, unary and compaction forms.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/values.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/vectorops.h"
#include "support/runtime_fixture.h"

namespace {

using VectorOpsTest = orvtest::RuntimeTest;

void fill(const char* name, std::vector<double> values) {
  // The sum is done in double, so an empty vector gives base - 1 instead of an unsigned wrap; with
  // base 0, three values give the upper index 2.
  cmd_dim(name, static_cast<double>(array_option_base()) + values.size() - 1);
  for (size_t i = 0; i < values.size(); ++i) {
    array_set_number_at(name, array_option_base() + static_cast<double>(i), values[i]);
  }
}

// NaN written as -999 so vectors compare with ==.
std::vector<double> numbers(const char* name) {
  std::vector<double> out;
  ArrayDesc* a = array_find(name);
  for (int32_t i = 0; i < pix_usable_element_count(a); ++i) {
    double v = array_slot_number(a, array_option_base() + i);
    out.push_back(std::isnan(v) ? -999 : v);
  }
  return out;
}

TEST_F(VectorOpsTest, ScalarWords) {
  fill("a", {7, -2, 0, null()});
  // A null element comes out as 0 from ADD, SUB, MUL, DIV and MOD but stays null under the limit
  // and bit words. For valid elements a zero divisor gives 0 and a null divisor gives null. AND,
  // SHL and ROTATE show -2 as an unsigned 64-bit pattern: AND 3 leaves 2, and SHL 1 gives 2^64 -
  // 4. As doubles, that literal and the ROTATE one both round to 2^64, so the comparison cannot
  // tell them apart.
  struct Case {
    const char* word;
    double y;
    std::vector<double> expected;
  } cases[] = {
      {"ADD", 1, {8, -1, 1, 0}},          {"SUB", 1, {6, -3, -1, 0}},
      {"MUL", 2, {14, -4, 0, 0}},         {"DIV", 0, {0, 0, 0, 0}},
      {"DIV", null(), {-999, -999, -999, 0}}, {"MOD", 4, {3, -2, 0, 0}},
      {"MOD", 0, {0, 0, 0, 0}},           {"LOWER_LIMIT", 0, {7, 0, 0, -999}},
      {"UPPER_LIMIT", 0, {0, -2, 0, -999}}, {"LOWER_LIMIT", null(), {7, -2, 0, -999}},
      {"AND", 3, {3, 2, 0, -999}},        {"SHL", 1, {14, 18446744073709551612.0, 0, -999}},
      {"BITTEST", 1, {1, 1, 0, -999}},    {"ROTATE", 64, {7, 18446744073709551614.0, 0, -999}},
  };
  for (const Case& c : cases) {
    array_op_scalar("r", c.word, "a", c.y);
    EXPECT_EQ(numbers("r"), c.expected) << c.word << " " << c.y;
  }
}

TEST_F(VectorOpsTest, ArrayWordsOfDifferentLengths) {
  fill("l", {1, 2, 3});
  fill("r", {10});
  // The result is as long as the longer operand, and the missing elements of r count as 0, so 2 +
  // 0 stays 2 and, for MUL, 2 * 0 is 0.
  array_op_array("t", "ADD", "l", "r");
  EXPECT_EQ(numbers("t"), (std::vector<double>{11, 2, 3}));
  array_op_array("t", "MUL", "l", "r");
  EXPECT_EQ(numbers("t"), (std::vector<double>{10, 0, 0}));
  // The bit words do not fill in a 0: where r has no element the result is null. The first
  // element, 1 & 10, is 0.
  array_op_array("t", "AND", "l", "r");
  EXPECT_EQ(numbers("t"), (std::vector<double>{1 & 10, -999, -999}));
  array_op_array("t", "DIV", "r", "l");
  EXPECT_EQ(numbers("t"), (std::vector<double>{10, 0, 0}));
}

TEST_F(VectorOpsTest, TextsAndShapesTravel) {
  ArrayDesc* p = cmd_screen("p", 1, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  p->fft.planeCount = 3;
  array_set_string_at("p", 1, "txt");
  array_op_scalar("q", "LOWER_LIMIT", "p", 5);
  ArrayDesc* q = array_find("q");
  EXPECT_STREQ(array_slot_text(q, 1), "txt");
  EXPECT_EQ(q->width, 1);
  EXPECT_EQ(q->fft.planeCount, 3);
  // The target may be the source: its old storage is dropped after the computation.
  fill("s", {1, 2});
  array_op_scalar("s", "ADD", "s", 1);
  EXPECT_EQ(numbers("s"), (std::vector<double>{2, 3}));
  fill("n", {1, null(), 3});
  array_set_string_at("n", 0, "x");
  array_compact_numbers("c", "n");
  EXPECT_EQ(numbers("c"), (std::vector<double>{3}));
  // The text and the null both give null. The complement of 3 is the signed -4, not a number near
  // 2^64 as SHL gives for a negative element.
  array_op_unary("u", "NOT", "n");
  EXPECT_EQ(numbers("u"), (std::vector<double>{-999, -999, -4}));
}

TEST_F(VectorOpsTest, EmptySourcesAndUnknownWords) {
  cmd_dim("e", -1);
  // The word is checked only once a valid element needs computing, so an empty source passes with
  // an unknown one and still creates the target, empty.
  array_op_scalar("t", "BOGUS", "e", 1);
  EXPECT_EQ(array_find("t")->upper_index, -1);
  EXPECT_EQ(array_find("t")->used_count, 0);
  array_op_unary("t", "BOGUS", "e");
  fill("n", {null()});
  array_op_scalar("t", "BOGUS", "n", 1);  // no valid element: no error
  EXPECT_EQ(numbers("t"), (std::vector<double>{0}));
  fill("a", {1});
  // Words are case-sensitive. EXPECT_EXIT runs its statement in a child process, so the fatal exit
  // does not end this test.
  EXPECT_EXIT(array_op_scalar("t", "add", "a", 1), ::testing::ExitedWithCode(1),
              "Unsupported ARRAY\\(\\) vector operation");
  EXPECT_EXIT(array_op_unary("t", "NEG", "a"), ::testing::ExitedWithCode(1),
              "Unsupported ARRAY\\(\\) unary operation");
  EXPECT_EXIT(array_op_scalar("t", "ADD", "missing", 1), ::testing::ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(array_op_scalar("t", "SHL", "a", inf()), ::testing::ExitedWithCode(1),
              "ARRAY bit shift count must be finite");
  // Kept last because the new base holds for whatever follows, while the array a was dimensioned
  // under the old one.
  opt_set_base(-5);
  EXPECT_EXIT(array_op_scalar("t", "ADD", "a", 1), ::testing::ExitedWithCode(1), "ARRAY\\(\\) result size overflow");
}

}  // namespace
