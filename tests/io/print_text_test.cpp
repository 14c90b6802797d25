// PRINT$: elements, whole arrays (the dimensioned range, the print delimiter), hashes with
// their hidden link keys, the byte-escaped form and the concatenation of element texts.
#include "runtime/io/print_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using PrintText = orvtest::RuntimeWorkDirTest;
// A quiet NaN is how a number slot holds the null value.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// The dimension is the highest index, so 3 gives four elements, 0 to 3.
TEST_F(PrintText, ElementsAndArrays) {
  cmd_dim("a", 3);
  array_set_number_at("a", 0, 1.5);
  array_set_string_at("a", 1, "\xC3\xA9t\xC3\xA9");
  array_set_number_at("a", 2, kNull);
  array_set_number_at("a", 3, 65);
  EXPECT_STREQ(text_print_element("a", 0), "1.5");
  // A negative index counts from the end: -3 of four elements is index 1.
  EXPECT_STREQ(text_print_element("a", -3), "\xC3\xA9t\xC3\xA9");
  EXPECT_STREQ(text_print_element("a", 2), "[NULL]");
  EXPECT_STREQ(text_element_char("a", 3), "A");
  EXPECT_STREQ(text_element_char("a", 2), "[NULL]");
  EXPECT_STREQ(text_print_array("a"), "1.5,\xC3\xA9t\xC3\xA9,[NULL],65");
  // One non-ASCII byte escapes the whole element, so the plain "t" appears as 74 too.
  EXPECT_STREQ(text_print_array_escaped("a"), "1.5,{C3,A9,74,C3,A9},[NULL],65");
  opt_set_print_delimiter(" | ");
  opt_set_print_null("-");
  EXPECT_STREQ(text_print_array("a"), "1.5 | \xC3\xA9t\xC3\xA9 | - | 65");
  // An upper bound of -1 makes an array that exists but has no elements.
  cmd_dim("empty", -1);
  EXPECT_STREQ(text_print_array("empty"), "");
  cmd_dim("s", 1);
  array_set_string_at("s", 0, "ab");
  array_set_string_at("s", 1, "\xC3\xA9");
  EXPECT_STREQ(text_concat_array("s"), "ab\xC3\xA9");
}

// Keys come out sorted, and those ending in ".href" or ".src" are skipped. Null is a bare NULL
// here, not the "[NULL]" of arrays.
TEST_F(PrintText, HashesLeaveOutLinkKeys) {
  hash_set_number("h", "c", 3);
  hash_set_string("h", "b.href", "x");
  hash_set_string("h", "a", "one");
  hash_set_string("h", "d.src", "y");
  hash_set_number("h", "e", kNull);
  EXPECT_STREQ(text_print_hash("h"), "a,one\nc,3\ne,NULL");
  // A name with no array is read as a hash.
  EXPECT_STREQ(text_print_array("h"), "a,one\nc,3\ne,NULL");
  EXPECT_STREQ(text_print_hash("none"), "");
}

TEST_F(PrintText, HexEscape) {
  const char* ascii = "plain";
  // Both sides are pointers, so this checks identity: pure ASCII input is returned itself, not
  // copied.
  EXPECT_EQ(text_hex_escape_bytes(ascii), ascii);
  EXPECT_STREQ(text_hex_escape_bytes("\xC3\xA9"), "{C3,A9}");
  EXPECT_STREQ(text_hex_escape_bytes(nullptr), "[NULL]");
}

TEST_F(PrintText, Failures) {
  EXPECT_EXIT(text_print_element("none", 0), ::testing::ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(
      {
        cmd_dim("a", 1);
        text_print_element("a", 5);
      },
      ::testing::ExitedWithCode(1), "Array index out of bounds");
  static std::string big;
  // n escaped bytes take 3n + 1 characters: two digits each, n - 1 commas and two braces. For
  // 22369622 that is 67108867, just over the 67108864 of 64 MiB; one byte fewer would fit exactly.
  big = std::string(22369622, '\xC3');
  EXPECT_EXIT(text_hex_escape_bytes(big.c_str()), ::testing::ExitedWithCode(1),
              orvtest::exact("PRINT$ result exceeds 64 MiB limit"));
}

}  // namespace
