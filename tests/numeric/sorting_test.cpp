// SORT() over arrays and literal lists in its three forms.
#include "runtime/numeric/sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <sstream>

#include "array_values.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::Elem;
using orvtest::fill_array;
using orvtest::fill_numbers;
using orvtest::hash_numbers;
using orvtest::numbers_of;
using orvtest::printed;
using ::testing::ExitedWithCode;
using Sorting = orvtest::RuntimeWorkDirTest;

TEST_F(Sorting, OrderTexts) {
  const struct {
    const char* text;
    bool valid, descending;
  } cases[] = {
      {nullptr, true, false}, {"", true, false},     {"ASC", true, false},  {"昇順", true, false},
      {"DESC", true, true},   {"降順", true, true},   {"desc", false, false}, {"Asc", false, false},
      {"DESC ", false, false},
  };
  for (const auto& c : cases) {
    bool descending = false;
    EXPECT_EQ(sort_parse_order(c.text, &descending), c.valid) << (c.text ? c.text : "none");
    // The direction is checked only for valid words; for an invalid one the test makes no demand
    // on the output argument.
    if (c.valid) {
      EXPECT_EQ(descending, c.descending) << (c.text ? c.text : "none");
    }
  }
  EXPECT_EQ(compare_doubles(1, 2), -1);
  EXPECT_EQ(compare_doubles(2, 1), 1);
  EXPECT_EQ(compare_doubles(0, -0.0), 0);
}

TEST_F(Sorting, ArrayForms) {
  // Sorting keeps numbers only: the NULL and the text are dropped instead of being placed at one
  // end, so five elements become three.
  fill_array("a", {3.0, null(), 1.0, std::string("x"), 2.0});
  cmd_array_sort_to_array("r", "a", "DESC");
  EXPECT_EQ(numbers_of("r"), (std::vector<double>{3, 2, 1}));
  EXPECT_EQ(printed([] { cmd_array_sort_print("a", "ASC"); }), "1,2,3");
  cmd_array_sort_to_hash("h", "a", "降順");
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{3.0, 2.0, 1.0}));
  // The target may be the source; a picture target loses its image tags.
  cmd_screen("p", 1, 1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  array_set_number_at("p", 0, 9);
  array_set_number_at("p", 1, 4);  // B 0 and alpha 255 as SCREEN left them
  cmd_array_sort_to_array("p", "p", nullptr);
  // The four channels 9, 4, 0 and 255 are sorted as plain numbers, not as one pixel.
  EXPECT_EQ(numbers_of("p"), (std::vector<double>{0, 4, 9, 255}));
  EXPECT_EQ(array_find("p")->width, 0);
  EXPECT_EQ(array_find("p")->image.valueMax, 0);
  // No numbers left: the print form prints the __PRINT_NULL text.
  fill_array("t", {std::string("x"), null()});
  EXPECT_EQ(printed([] { cmd_array_sort_print("t", ""); }), "[NULL]");
  cmd_array_sort_to_array("r", "t", "");
  EXPECT_EQ(pix_usable_element_count(array_find("r")), 0);
  // With a valid order word, a missing array ends the program; an invalid word changes that, as
  // the test on invalid orders below shows.
  EXPECT_EXIT(cmd_array_sort_print("missing", "ASC"), ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(cmd_array_sort_to_hash("h", "missing", "ASC"), ExitedWithCode(1), "Array not found");
}

TEST_F(Sorting, ListForms) {
  const double list[] = {2, null(), -1, 7};
  EXPECT_EQ(printed([&] { cmd_list_sort_print(4, list, "DESC"); }), "7,2,-1");
  cmd_list_sort_to_array("r", 4, list, "ASC");
  EXPECT_EQ(numbers_of("r"), (std::vector<double>{-1, 2, 7}));
  cmd_list_sort_to_hash("h", 4, list, nullptr);
  EXPECT_EQ(hash_numbers("h"), (std::vector<Elem>{-1.0, 2.0, 7.0}));
  // A count of 0 allows a null list, and the output is the same as for a list without numbers.
  EXPECT_EQ(printed([&] { cmd_list_sort_print(0, nullptr, nullptr); }), "[NULL]");
  int32_t kept = -1;
  // The NULL is left out, so three of the four numbers are kept. The buffer belongs to the caller,
  // who releases it with mem_free.
  double* v = collect_listed_values(4, list, &kept);
  EXPECT_EQ(kept, 3);
  mem_free(v);
}

TEST_F(Sorting, InvalidOrderWarnsAndLeavesAnEmptyResult) {
  fill_numbers("a", {3, 1});
  fill_numbers("r", {8, 9});
  // The warning takes its line number from this global, so the log must show 120. It is set back
  // to 0 once the calls are done.
  rt_basic_line = 120;
  EXPECT_EQ(printed([] { cmd_array_sort_print("a", "desc"); }), "[NULL]");
  cmd_array_sort_to_array("r", "a", "desc");
  EXPECT_EQ(pix_usable_element_count(array_find("r")), 0);
  // The old entry makes sure that the hash is emptied and not merely left without new values.
  hash_set_number("h", "old", 1);
  cmd_array_sort_to_hash("h", "a", "desc");
  EXPECT_EQ(hash_count("h"), 0);
  const double list[] = {1};
  EXPECT_EQ(printed([&] { cmd_list_sort_print(1, list, "up"); }), "[NULL]");
  // A wrong order with a missing array is only the warning.
  cmd_array_sort_to_array("r", "missing", "desc");
  rt_basic_line = 0;
  const std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_NE(log.find("SORT() has invalid order specifier. エラー行:120"), std::string::npos) << log;
}

TEST_F(Sorting, HundredThousandNumbersAgreeWithPythonSorted) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  std::mt19937_64 rng(100);
  std::uniform_real_distribution<double> d(-1e6, 1e6);
  std::vector<double> xs;
  // Every fifth value is rounded to a whole number between -1000 and 1000. That makes about 20000
  // values share 2001 numbers, so the sort meets many duplicates.
  for (int i = 0; i < 100000; ++i) xs.push_back(i % 5 == 0 ? std::round(d(rng) / 1000) : d(rng));
  std::FILE* f = std::fopen("x.txt", "w");
  // The %a format writes hexadecimal floating point, which keeps every bit. Python's fromhex and
  // hex, then strtod, carry the values back without rounding, so the results can be compared
  // exactly.
  for (double x : xs) std::fprintf(f, "%a\n", x);
  // Closing the file flushes it, which has to happen before Python reads it.
  std::fclose(f);
  orvtest::write_file("peer.py",
                      "xs = sorted(float.fromhex(l) for l in open('x.txt'))\n"
                      "print('\\n'.join(x.hex() for x in xs))\n");
  std::string output;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 peer.py", &output), 0);
  std::vector<double> expected;
  std::istringstream lines(output);
  for (std::string w; lines >> w;) expected.push_back(std::strtod(w.c_str(), nullptr));
  fill_numbers("a", xs);
  cmd_array_sort_to_array("r", "a", "ASC");
  EXPECT_EQ(numbers_of("r"), expected);
  cmd_array_sort_to_array("r", "a", "DESC");
  // Equal numbers compare alike in any order, so the reversed ascending list is a valid
  // expectation for DESC.
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(numbers_of("r"), expected);
}

}  // namespace
