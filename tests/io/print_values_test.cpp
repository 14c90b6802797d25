// PRINT of values: the shared number printer, whole arrays (plain and escaped), characters,
// hashes with hidden keys, hash elements with ARGS "-n", hash slices of every kind with the
// bad-range notice, array slices, and the text forms that build the same layouts.
#include "runtime/io/print_values.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/number_text.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/io/print_text.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using PrintValues = orvtest::RuntimeWorkDirTest;
using PrintValuesDeath = orvtest::RuntimeWorkDirTest;

// Runs the callable with standard output redirected and returns what it printed. The flush pushes
// out text still buffered in stdout before the capture is read.
template <class F>
std::string captured(F&& f) {
  testing::internal::CaptureStdout();
  f();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

// Numbers carry up to 15 significant digits, so 1/3 ends after fifteen threes. Null prints as a
// bare NULL here, while array elements show "[NULL]".
TEST_F(PrintValues, NumberPrinter) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{1, "1"}, {2.5, "2.5"}, {null(), "NULL"}, {1.0 / 3, "0.333333333333333"}, {1e300, "1e+300"}};
  for (const auto& c : cases) EXPECT_EQ(captured([&] { print_number(c.value); }), c.text);
}

TEST_F(PrintValues, WholeArrays) {
  cmd_dim("a", 3);
  array_set_number_at("a", 0, 1);
  array_set_number_at("a", 1, null());
  array_set_string_at("a", 2, "ab");
  array_set_number_at("a", 3, 2.5);
  EXPECT_EQ(captured([] { print_array("a"); }), "1,[NULL],ab,2.5");
  array_set_string_at("a", 2, "\xC3\xA9");
  EXPECT_EQ(captured([] { print_array_escaped("a"); }), "1,[NULL],{C3,A9},2.5");
  // The escape covers the entire text once it holds a non-ASCII byte, so "caf" becomes 63,61,66
  // ahead of the two bytes of the accented letter.
  EXPECT_EQ(captured([] { print_text_escaped("caf\xC3\xA9"); }), "{63,61,66,C3,A9}");
  EXPECT_EQ(captured([] { print_text_escaped(nullptr); }), "[NULL]");
  // Index -1 is the last element, here index 3 with 2.5.
  EXPECT_EQ(captured([] { print_array_element("a", -1); }), "2.5");
  EXPECT_EQ(captured([] { print_array_element("a", 1); }), "[NULL]");
  cmd_dim("none", -1);
  EXPECT_EQ(captured([] { print_array("none"); }), "");
  // The printed and the built forms agree, also for arrays larger than one block.
  cmd_dim("big", 2999);
  // Multiples of 1.25 give texts of varying length, so element boundaries fall at uneven places in
  // the output.
  for (int i = 0; i < 3000; ++i) array_set_number_at("big", i, i * 1.25);
  // One non-ASCII element makes the plain and escaped outputs differ, so the two comparisons below
  // do not test the same text twice.
  array_set_string_at("big", 17, "\xE2\x82\xAC");
  EXPECT_EQ(captured([] { print_array("big"); }), text_print_array("big"));
  EXPECT_EQ(captured([] { print_array_escaped("big"); }), text_print_array_escaped("big"));
}

// Numbers are taken as character codes and joined without a delimiter. 105.7 is cut to 105, "i";
// rounding would give "j". Code 0 adds nothing, null adds "[NULL]", and a string element goes out
// as it is.
TEST_F(PrintValues, Characters) {
  cmd_dim("c", 4);
  array_set_number_at("c", 0, 72);
  array_set_number_at("c", 1, 105.7);
  array_set_number_at("c", 2, 0);
  array_set_number_at("c", 3, null());
  array_set_string_at("c", 4, "!");
  EXPECT_EQ(captured([] { print_array_chars("c"); }), "Hi[NULL]!");
  EXPECT_EQ(captured([] { print_element_char("c", 1); }), "i");
  EXPECT_EQ(captured([] { print_char_value(-5); }), "");
  EXPECT_EQ(captured([] { print_char_value(null()); }), "[NULL]");
  // Codes above ASCII are written as UTF-8: 0x3042 takes three bytes.
  EXPECT_EQ(captured([] { print_char_code(0x3042); }), "\xE3\x81\x82");
  // A missing name prints nothing here, whereas print_array_element ends the program.
  EXPECT_EQ(captured([] { print_array_chars("missing"); }), "");
}

TEST_F(PrintValues, HashesSortedWithoutLinkKeys) {
  hash_set_number("h", "b", 2);
  hash_set_string("h", "a", "x");
  hash_set_string("h", "page.href", "http://x");
  EXPECT_EQ(captured([] { print_hash("h"); }), "a,x\nb,2");
  EXPECT_EQ(captured([] { print_array("h"); }), "a,x\nb,2");
  EXPECT_EQ(captured([] { print_hash("nohash"); }), "");
  // A null value and an absent key must stay distinct: "n" prints NULL, while "zz" prints nothing.
  hash_set_number("h", "n", null());
  EXPECT_EQ(captured([] { print_hash_element("h", "n"); }), "NULL");
  EXPECT_EQ(captured([] { print_hash_element("h", "zz"); }), "");
  EXPECT_STREQ(text_hash_element("h", "b"), "2");
  EXPECT_STREQ(text_hash_element("h", "n"), "NULL");
  EXPECT_STREQ(text_hash_element("h", "zz"), "");
}

// The count passed in includes the program name, so key "1" is the first real argument and "-1"
// the last one.
TEST_F(PrintValues, ArgsElementCountsFromTheEnd) {
  const char* argv[] = {"prog", "first", "last"};
  args_fill(3, argv);
  EXPECT_EQ(captured([] { print_hash_element("ARGS", "-1"); }), "last");
  EXPECT_EQ(captured([] { print_hash_element("ARGS", "1"); }), "first");
}

// Slices are described by parallel arrays: position i of each holds one field of slice i, and
// fields a kind does not use are filled with 0 or null.
TEST_F(PrintValues, HashSlices) {
  for (int i = 0; i < 4; ++i) hash_set_number("s", std::to_string(i).c_str(), i * 10);
  for (const char* cell : {"A1", "B1", "A2", "B2"}) hash_set_string("s", cell, cell);
  hash_set_string("s", "k", "v");
  const double firsts[] = {1, 0, 0, 0};
  const double seconds[] = {2, 0, 0, 0};
  const int32_t kinds[] = {kSliceStartLength, kSliceKey, kSliceA1, kSliceKey};
  const char* keys[] = {nullptr, "k", "B2", "missing"};
  const char* seconds_keys[] = {nullptr, nullptr, "A1", nullptr};
  // Start 1 with length 2 gives 10,20, and key "k" gives v. The range B2 to A1 has its corners
  // reversed, yet it is walked row by row from the top left: A1,B1,A2,B2. The missing key yields
  // "[NULL]".
  const std::string expect = "10,20,v,A1,B1,A2,B2,[NULL]";
  EXPECT_EQ(captured([&] { print_hash_slices("s", 4, firsts, seconds, kinds, keys, seconds_keys); }), expect);
  EXPECT_EQ(text_hash_slices("s", 4, firsts, seconds, kinds, keys, seconds_keys), expect);

  rt_basic_line = 77;
  const int32_t bad_kind[] = {kSliceA1};
  const char* bad_a[] = {"A1"};
  // A cell name needs its letters before its digits, so "1A" spoils the range. It prints nothing
  // and leaves a notice in the log, and the program carries on.
  const char* bad_b[] = {"1A"};
  EXPECT_EQ(captured([&] { print_hash_slices("s", 1, firsts, seconds, bad_kind, bad_a, bad_b); }), "");
  EXPECT_NE(orvtest::read_file("__BASIC_ERROR.log").find("[Line 77] Hash range s{A1:1A} is not a valid A1 range."),
            std::string::npos);
}

// Kind 0 takes the single index 0, kind 1 starts at 2 with length 2 (2,3), and kind 2 runs from
// index 4 to index 5. Slices escape non-ASCII elements even in this unescaped form.
TEST_F(PrintValues, ArraySlices) {
  cmd_dim("v", 5);
  for (int i = 0; i <= 5; ++i) array_set_number_at("v", i, i);
  array_set_string_at("v", 5, "\xC3\xA9");
  array_set_number_at("v", 0, null());
  const double firsts[] = {0, 2, 4};
  const double seconds[] = {0, 2, 5};
  const int32_t kinds[] = {0, 1, 2};
  const std::string expect = "[NULL],2,3,4,{C3,A9}";
  EXPECT_EQ(captured([&] { print_array_slices("v", 3, firsts, seconds, kinds); }), expect);
  EXPECT_EQ(text_array_slices("v", 3, firsts, seconds, kinds), expect);
  // With the last argument at 1 the third is an end index: 3 and 4 below give "3;4". From index 1,
  // an end of 3 and a length of 3 cover the same elements, so this pair alone cannot tell the two
  // readings apart.
  EXPECT_EQ(captured([] { print_array_slice("v", 1, 3, 1); }), "1,2,3");
  EXPECT_EQ(captured([] { print_array_slice("v", 1, 3, 0); }), "1,2,3");
  opt_set_print_delimiter(";");
  EXPECT_EQ(captured([] { print_array_slice("v", 3, 4, 1); }), "3;4");
}

// Each failing call runs in a child process and ends it with code 1. "one" has the single index 0,
// so 3 is out of bounds.
TEST_F(PrintValuesDeath, MissingArrays) {
  EXPECT_EXIT(print_array_element("nothing", 0), testing::ExitedWithCode(1), "Array not found");
  cmd_dim("one", 0);
  EXPECT_EXIT(print_array_element("one", 3), testing::ExitedWithCode(1), "Array index out of bounds");
  // With a count of 1, the addresses of plain variables serve as one-element arrays.
  const double first = 0, second = 0;
  const int32_t kind = 0;
  EXPECT_EXIT(print_array_slices("nothing", 1, &first, &second, &kind), testing::ExitedWithCode(1),
              "Array not found");
}

}  // namespace
