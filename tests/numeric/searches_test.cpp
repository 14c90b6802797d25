// COUNT, FIND, FINDLAST, FINDALL and the two EQUALS.
#include "runtime/numeric/searches.h"

#include <gtest/gtest.h>

#include <functional>

#include "array_values.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::Elem;
using orvtest::fill_array;
using orvtest::fill_numbers;
using orvtest::hash_numbers;
using Searches = orvtest::RuntimeWorkDirTest;

TEST_F(Searches, CountAndFind) {
  // Text elements must match the whole search text, while a number element is compared with the
  // number of its first grapheme. Searching "A" thus finds 65 and "A" but not "AB".
  fill_array("a", {65.0, std::string("A"), std::string("AB"), null(), 2.0, null(), std::string("")});
  const struct {
    int32_t kind;
    double number;
    const char* text;
    double count, first, last;
  } cases[] = {
      {kSearchText, 0, "A", 2, 0, 1},
      {kSearchText, 0, "AB", 2, 0, 2},  // first grapheme "A" is 65 for the number element
      {kSearchText, 0, "", 1, 6, 6},
      {kSearchText, 0, nullptr, 1, 6, 6},
      {kSearchNull, 0, nullptr, 2, 3, 5},
      {kSearchNumber, 2, nullptr, 1, 4, 4},
      {kSearchNumber, 65, nullptr, 1, 0, 0},
      {kSearchNumber, null(), nullptr, 0, null(), null()},
      {kSearchNumber, 9, nullptr, 0, null(), null()},
  };
  for (const auto& c : cases) {
    const std::string label = std::to_string(c.kind) + " " + (c.text ? c.text : "-");
    EXPECT_EQ(cmd_array_count("a", c.kind, c.number, c.text), c.count) << label;
    const double first = cmd_array_find_first("a", c.kind, c.number, c.text);
    const double last = cmd_array_find_last("a", c.kind, c.number, c.text);
    // FIND and FINDLAST answer NULL when nothing matches. NaN is unequal to itself, so these cases
    // need isnan.
    if (std::isnan(c.first)) {
      EXPECT_TRUE(std::isnan(first) && std::isnan(last)) << label;
    } else {
      EXPECT_EQ(first, c.first) << label;
      EXPECT_EQ(last, c.last) << label;
    }
  }
  fill_array("b", {65.0, std::string("A"), std::string("AB")});
  EXPECT_EQ(cmd_array_count("b", kSearchText, 0, "A"), 2);
  // A missing array gives a count of 0 and a NULL position instead of ending the program.
  EXPECT_EQ(cmd_array_count("missing", kSearchNull, 0, nullptr), 0);
  EXPECT_TRUE(std::isnan(cmd_array_find_first("missing", kSearchNull, 0, nullptr)));
  // Indexes are BASIC indexes.
  opt_set_base(1);
  fill_numbers("c", {5, 6, 5});
  // The last 5 is the third element, which is index 3 under base 1.
  EXPECT_EQ(cmd_array_find_last("c", kSearchNumber, 5, nullptr), 3);
}

TEST_F(Searches, FindAllForms) {
  opt_set_base(1);
  fill_numbers("a", {5, 6, 5, 5});
  cmd_array_find_all_to_array("r", "a", kSearchNumber, 5, nullptr);
  EXPECT_EQ(orvtest::numbers_of("r"), (std::vector<double>{1, 3, 4}));
  cmd_array_find_all_to_hash("h", "a", kSearchNumber, 5, nullptr);
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{1.0, 3.0, 4.0}));
  testing::internal::CaptureStdout();
  cmd_array_find_all_print("a", kSearchNumber, 5, nullptr);
  // A search without a match prints nothing, so the text captured from both calls is just the
  // first list, with no separator or newline after it.
  cmd_array_find_all_print("a", kSearchNumber, 7, nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "1,3,4");
  cmd_array_find_all_to_array("r", "a", kSearchNumber, 7, nullptr);
  EXPECT_EQ(pix_usable_element_count(array_find("r")), 0);
  // The hash still holds three positions from the earlier call, so a count of 0 shows that the old
  // entries are cleared.
  cmd_array_find_all_to_hash("h", "a", kSearchNull, 0, nullptr);
  EXPECT_EQ(hash_count("h"), 0);
  // The target may be the source.
  cmd_array_find_all_to_array("a", "a", kSearchNumber, 6, nullptr);
  // The 6 stands at index 2, and that position replaces the four source elements.
  EXPECT_EQ(orvtest::numbers_of("a"), std::vector<double>{2});
}

// Elements are compared by type and value: 0 equals -0 and NULL equals NULL, but the number 1
// differs from the text "1". Different lengths or a missing array give 0.
TEST_F(Searches, Equals) {
  fill_numbers("z", {0, 1});
  fill_numbers("m", {-0.0, 1});
  EXPECT_EQ(cmd_array_equals("z", "m"), 1);
  fill_array("t", {0.0, std::string("1")});
  EXPECT_EQ(cmd_array_equals("z", "t"), 0);
  fill_numbers("n1", {null(), 2});
  fill_numbers("n2", {null(), 2});
  EXPECT_EQ(cmd_array_equals("n1", "n2"), 1);
  fill_numbers("short", {0});
  EXPECT_EQ(cmd_array_equals("z", "short"), 0);
  EXPECT_EQ(cmd_array_equals("z", "missing"), 0);
  // Two pixel arrays must agree in size and image block; a picture never equals a plain array.
  cmd_screen("p", 2, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  cmd_screen("q", 1, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  cmd_screen("s", 2, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  EXPECT_EQ(cmd_array_equals("p", "s"), 1);
  // Both pictures hold eight elements with the same contents, so only the swapped width and height
  // can tell them apart.
  EXPECT_EQ(cmd_array_equals("p", "q"), 0);
  // Subtracting from 1 flips the flag, so the image blocks differ whatever value SCREEN had set.
  array_find("s")->image.hasAlpha = 1 - array_find("p")->image.hasAlpha;
  EXPECT_EQ(cmd_array_equals("p", "s"), 0);
  array_assign("plain", "p");
  array_find("plain")->width = 0;
  EXPECT_EQ(cmd_array_equals("p", "plain"), 0);
  // An array and a number.
  fill_numbers("c", {3, 3});
  EXPECT_EQ(cmd_array_all_equal("c", 3), 1);
  EXPECT_EQ(cmd_array_all_equal("c", 4), 0);
  fill_numbers("c", {3, null()});
  EXPECT_EQ(cmd_array_all_equal("c", 3), 0);
  // Unlike the comparison of two arrays, a NULL number equals nothing here, not even a NULL
  // element.
  EXPECT_EQ(cmd_array_all_equal("c", null()), 0);
  cmd_dim("e", -1);
  // An empty array has no element that differs, so the answer is 1; a missing array gives 0.
  EXPECT_EQ(cmd_array_all_equal("e", 3), 1);
  EXPECT_EQ(cmd_array_all_equal("missing", 3), 0);
}

TEST_F(Searches, ElementMatches) {
  Value text{};
  text.type = kValueText;
  text.text = const_cast<char*>("あい");
  Value number{};
  // The UTF-8 bytes E3 81 82 are read as one number, high byte first. This element matches "あい"
  // because only the first grapheme of the search text is compared with a number.
  number.number = 0xE38182;  // the bytes of "あ"
  EXPECT_TRUE(element_matches(&text, kSearchText, 0, "あい"));
  EXPECT_FALSE(element_matches(&text, kSearchText, 0, "あ"));
  EXPECT_TRUE(element_matches(&number, kSearchText, 0, "あい"));
  EXPECT_FALSE(element_matches(&text, kSearchNull, 0, nullptr));
  // A null element pointer is no match, even when the search is for NULL.
  EXPECT_FALSE(element_matches(nullptr, kSearchNull, 0, nullptr));
}

}  // namespace
