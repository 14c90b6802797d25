// CSV$ of hash ranges and arrays (read back through Python's csv module) and GROUP$ in every
// form, with its cases that return the text unchanged and a check against Python's format.
#include "runtime/numeric/csv_group.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// Uses the work directory fixture because these tests read the error log and exchange files with
// Python by relative name.
class CsvText : public orvtest::RuntimeWorkDirTest {};
class GroupText : public orvtest::RuntimeTest {};

// The two corners are sorted by row and by column separately, so A2 and B1 span the same four
// cells as A1 and B2. Null separators stand for a comma and a line feed. A leading space does not
// cause quoting, a quote mark does, and it is doubled inside the field.
TEST_F(CsvText, HashRangeCornersInAnyOrder) {
  hash_set_string("t", "A1", "a,b");
  hash_set_number("t", "B1", 1.5);
  hash_set_string("t", "A2", "say \"hi\"");
  hash_set_string("t", "B2", " lead");
  const char* expected = "\"a,b\",1.5\n\"say \"\"hi\"\"\", lead";
  EXPECT_STREQ(csv_of_hash_range("t", "B2", "A1", nullptr, nullptr), expected);
  EXPECT_STREQ(csv_of_hash_range("t", "A1", "B2", nullptr, nullptr), expected);
  EXPECT_STREQ(csv_of_hash_range("t", "A2", "B1", "\t", "\r\n"), "a,b\t1.5\r\n\"say \"\"hi\"\"\"\t lead");
  // With no separator the comma inside a field needs no quotes.
  EXPECT_STREQ(csv_of_hash_range("t", "A1", "C1", "", ""), "a,b1.5");
  hash_set_number("t", "C1", rt_null_value());
  // A cell that holds NULL is written as the word, while a cell that does not exist is left blank.
  EXPECT_STREQ(csv_of_hash_range("t", "C1", "C2", nullptr, nullptr), "NULL\n");
  // A missing hash is no error: the full grid is written with all its cells blank.
  EXPECT_STREQ(csv_of_hash_range("missing", "A1", "B2", nullptr, nullptr), ",\n,");
}

// A malformed corner does not stop the program; the result is empty and the reason goes to the
// log. The log is flushed before the file is read.
TEST_F(CsvText, BadCellNameGivesEmptyTextAndNotice) {
  EXPECT_STREQ(csv_of_hash_range("t", "A1", "1A", nullptr, nullptr), "");
  log_flush_all_repeats();
  EXPECT_NE(orvtest::read_file("__BASIC_ERROR.log").find("Hash range t{A1:1A} is not a valid A1 range."),
            std::string::npos);
}

// The arguments are the field, the column separator and the row separator. A part of a longer
// separator, such as the lone carriage return below, needs no quotes. Empty separators match
// nothing, but a quote mark in the field calls for quotes whatever the separators are.
TEST_F(CsvText, QuotingNeedsTheWholeSeparator) {
  EXPECT_FALSE(csv_needs_quotes(";", "; ", "\n"));
  EXPECT_TRUE(csv_needs_quotes("a; b", "; ", "\n"));
  EXPECT_FALSE(csv_needs_quotes("a\rb", ",", "\r\n"));
  EXPECT_TRUE(csv_needs_quotes("a\r\nb", ",", "\r\n"));
  EXPECT_FALSE(csv_needs_quotes("a,b", "", ""));
  EXPECT_TRUE(csv_needs_quotes("\"", "", ""));
}

// The array is laid out row by row, with columns given before rows. Five elements in a 2 by 3
// table leave the sixth cell blank. A NULL element is blank too, unlike in a hash range, where it
// becomes the word NULL.
TEST_F(CsvText, ArrayAsTable) {
  cmd_dim("a", 4);
  for (int i = 0; i < 5; ++i) array_set_number_at("a", i, i + 1);
  array_set_number_at("a", 1, rt_null_value());
  array_set_string_at("a", 2, "x\"y");
  EXPECT_STREQ(csv_of_array("a", 2, 3, nullptr, nullptr), "1,\n\"x\"\"y\",4\n5,");
  EXPECT_STREQ(csv_of_array_b("a", 2, 3, nullptr, nullptr), "1,\n\"x\"\"y\",4\n5,");
  // A column or row count of zero or less gives empty text.
  EXPECT_STREQ(csv_of_array("a", 0, 3, nullptr, nullptr), "");
  EXPECT_STREQ(csv_of_array("a", 3, -1, nullptr, nullptr), "");
  // A missing array still yields the full grid of separators, just like a missing hash.
  EXPECT_STREQ(csv_of_array("missing", 2, 2, ";", "|"), ";|;");
}

// A vast table is sized in 64 bits without visiting its empty cells: with nothing between
// cells it is just the used ones, with separators its size is refused by the allocator.
TEST_F(CsvText, VastTableIsSizedNotWalked) {
  cmd_dim("a", 1);
  array_set_number_at("a", 0, 7);
  array_set_number_at("a", 1, 8);
  // The table has (2^31 - 1)^2 cells, about 4.6e18, which overflows 32 bits but fits in a signed
  // 64-bit count. One-character separators add one character less than that, hence the failed
  // allocation in the next check.
  EXPECT_STREQ(csv_of_array("a", 2147483647, 2147483647, "", ""), "78");
  EXPECT_EXIT(csv_of_array("a", 2147483647, 2147483647, ",", "\n"), ::testing::ExitedWithCode(1), "");
}

// Random fields with separators, quotes and line ends read back unchanged by Python's csv.
TEST_F(CsvText, RandomFieldsReadBackThroughPython) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  std::mt19937_64 rng(108);
  const char pieces[] = {'a', 'b', ',', '"', '\n', ' ', 'z', ';'};
  const int columns = 4, rows = 30;
  // The argument is the upper index, so 4 * 30 fields need 119.
  cmd_dim("f", columns * rows - 1);
  std::vector<std::string> fields;
  for (int i = 0; i < columns * rows; ++i) {
    std::string f;
    // The array of pieces is a plain list without a terminating zero, so sizeof gives exactly its
    // eight characters. A field gets 0 to 7 of them.
    for (size_t n = rng() % 8; n > 0; --n) f += pieces[rng() % sizeof pieces];
    if (f.empty()) f = "e";
    fields.push_back(f);
    array_set_string_at("f", i, f.c_str());
  }
  std::string expected;
  // The wanted fields are separated by zero bytes because commas, quotes and line feeds occur
  // inside them, and a zero byte never does.
  for (const auto& f : fields) expected += f + std::string(1, '\0');
  orvtest::write_file("fields.bin", expected);
  orvtest::write_file("table.csv", csv_of_array("f", columns, rows, ",", "\n"));
  // Opening with newline='' stops Python from translating line ends inside fields. The [:-1] drops
  // the empty piece after the final zero byte. The printed line gives the row count, whether each
  // row has four fields, and whether they all match.
  orvtest::write_file("read.py",
                      "import csv\n"
                      "with open('table.csv', newline='') as f:\n"
                      "    rows = list(csv.reader(f))\n"
                      "want = open('fields.bin', newline='').read().split('\\0')[:-1]\n"
                      "print(len(rows), all(len(r) == 4 for r in rows), [c for r in rows for c in r] == want)\n");
  std::string output;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 read.py", &output), 0);
  EXPECT_EQ(output, "30 True True\n");
}

// In text that reads as a number, only the integer digits are grouped; sign and fraction stay as
// they are, and exponent forms come back unchanged. Other text is grouped by character, so 12e
// becomes 1,2,e, and multi-byte characters count as one. The size is truncated: 2.9 groups by 2,
// while 0.9 becomes 0 and leaves the text alone. LEFT is matched in capitals only; the lower-case
// word groups from the right.
TEST_F(GroupText, SingleText) {
  const double null = rt_null_value();
  struct Case {
    const char* text;
    double size;
    const char* separator;
    const char* direction;
    const char* expected;
  };
  const Case cases[] = {
      {"1000000", 3, nullptr, "", "1,000,000"},
      {"1000000", 3, ",", "LEFT", "100,000,0"},
      {"1000000", 3, ",", "left", "1,000,000"},
      {"-1234.5678", 3, ",", "", "-1,234.5678"},
      {"+1234", 3, ".", "", "+1.234"},
      {"123", 3, ",", "", "123"},
      {"1e+21", 3, ",", "", "1e+21"},
      {"12E5", 1, ",", "", "12E5"},
      {"NULL", 1, ",", "", "NULL"},
      {"1234", null, ",", "", "1234"},
      {"1234", 0.9, ",", "", "1234"},
      {"1234", 2.9, ",", "", "12,34"},
      {"1234", 2, "", "", "1234"},
      {"abcdefg", 3, "_", "", "a_bcd_efg"},
      {"12e", 1, ",", "", "1,2,e"},
      {nullptr, 3, ",", "", ""},
      {"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88\xE3\x81\x8A\xE3\x81\x8B", 2, "-", "",
       "\xE3\x81\x82\xE3\x81\x84-\xE3\x81\x86\xE3\x81\x88-\xE3\x81\x8A\xE3\x81\x8B"},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(text_group(c.text, c.size, c.separator, c.direction), c.expected) << (c.text ? c.text : "(null)");
}

TEST_F(GroupText, AgreesWithPythonThousands) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  std::mt19937_64 rng(1080);
  std::vector<long long> values;
  std::ostringstream script;
  script << "for n in [";
  for (int i = 0; i < 500; ++i) {
    // Shifting by 0 to 63 bits spreads the values over all lengths, from one digit to nineteen,
    // instead of nearly always giving very long ones.
    long long v = static_cast<long long>(rng() >> (rng() % 64));
    if (rng() % 2) v = -v;
    values.push_back(v);
    script << v << ",";
  }
  script << "]:\n    print(format(n, ','))\n";
  orvtest::write_file("group.py", script.str());
  std::string output;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 group.py", &output), 0);
  std::istringstream lines(output);
  for (long long v : values) {
    std::string expected;
    // Python's grouped numbers contain no spaces, so one extraction reads one whole line. Missing
    // output ends the test here.
    ASSERT_TRUE(lines >> expected);
    EXPECT_EQ(text_group(std::to_string(v).c_str(), 3, ",", "RIGHT"), expected);
  }
}

// The source mixes a number, a numeric text and NULL to tell the two families apart: the general
// forms group the text as well, while the number forms treat it as NULL. Grouped values are stored
// as text, and NULL stays NULL.
TEST_F(GroupText, ArrayAndHashForms) {
  cmd_dim("a", 2);
  array_set_number_at("a", 0, 1000);
  array_set_string_at("a", 1, "12345");
  array_set_number_at("a", 2, rt_null_value());
  std::string d = opt_print_delimiter();
  // With a null joiner the pieces are joined by the print delimiter currently set.
  EXPECT_EQ(group_of_number_array("a", 3, ",", "", nullptr), "1,000" + d + "NULL" + d + "NULL");
  EXPECT_STREQ(group_of_array("a", 3, ",", "", " | "), "1,000 | 12,345 | NULL");
  EXPECT_STREQ(group_of_array("missing", 3, ",", "", nullptr), "");

  group_array_to_array("g", "a", 3, ",", "");
  const ArrayDesc* g = array_find("g");
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->used_count, 3);
  EXPECT_STREQ(array_slot_text(g, 0), "1,000");
  EXPECT_STREQ(array_slot_text(g, 1), "12,345");
  EXPECT_TRUE(rt_is_null(array_slot_number(g, 2)));
  group_number_array_to_array("g", "a", 3, ",", "");
  // Looked up again after the call has written the target anew, so that the earlier pointer is not
  // relied on.
  g = array_find("g");
  EXPECT_TRUE(rt_is_null(array_slot_number(g, 1)));

  // The hash keys are element positions counted from 1, whatever the array base, and the return
  // value is the number of elements.
  EXPECT_EQ(group_array_to_hash("h", "a", 3, ",", ""), 3);
  EXPECT_STREQ(hash_get_text("h", "2"), "12,345");
  EXPECT_TRUE(rt_is_null(hash_get_number("h", "3")));
  EXPECT_EQ(group_number_array_to_hash("h", "a", 3, ",", ""), 3);
  // The number form ran on the same hash, so its NULL has replaced the grouped text stored under
  // this key.
  EXPECT_TRUE(rt_is_null(hash_get_number("h", "2")));

  // The target that names the source is re-dimensioned first: every element reads as 0.
  group_array_to_array("a", "a", 3, ",", "");
  EXPECT_STREQ(array_slot_text(array_find("a"), 1), "0");

  cmd_dim("empty", -1);
  group_array_to_array("g", "empty", 3, ",", "");
  // An empty source empties the target as well: the three earlier elements of g are gone.
  EXPECT_EQ(array_find("g")->used_count, 0);
  // A missing source stops the program in the forms that store a result, whereas the form
  // returning text gave an empty string for it above.
  EXPECT_EXIT(group_array_to_array("g", "missing", 3, ",", ""), ::testing::ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(group_number_array_to_hash("h", "missing", 3, ",", ""), ::testing::ExitedWithCode(1),
              "Array not found");
}

TEST_F(GroupText, GroupToHash) {
  group_to_hash("h", "1000000", 3, ",", "");
  // The pieces lie under their positions, as the hash split stores them.
  EXPECT_EQ(hash_count("h"), 3);
  // In 1,000,000 the separators stand at positions 2 and 6, counted from 1. Each piece is keyed by
  // the separator that ends it, padded to twelve digits, and the last piece, which has none, gets
  // all nines.
  EXPECT_STREQ(hash_get_text("h", "000000000002"), "1");
  EXPECT_STREQ(hash_get_text("h", "000000000006"), "000");
  EXPECT_STREQ(hash_get_text("h", "999999999999"), "000");
  group_to_hash("h", "1000000", 10, ",", "");
  // Seven digits do not fill a group of ten, so there is nothing to split and the text lies under
  // key 1. The count of 1 also shows that the three earlier entries were cleared.
  EXPECT_EQ(hash_count("h"), 1);
  EXPECT_STREQ(hash_get_text("h", "1"), "1000000");
  // With a null separator the text is still grouped with commas, but it is stored whole under key
  // 1 instead of being split.
  group_to_hash("h", "1000000", 3, nullptr, "");
  EXPECT_EQ(hash_count("h"), 1);
  EXPECT_STREQ(hash_get_text("h", "1"), "1,000,000");
}

}  // namespace
