// Regex selections over hash keys: sorted visible keys, composed keys cached in their
// entries, one count per cell across alias keys, the listing limit, the filtered copy and
// the values array.
#include "runtime/text/hash_regex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using ::testing::ExitedWithCode;
using orvtest::exact;

using HashRegexTest = orvtest::RuntimeTest;
using HashRegexDeathTest = orvtest::RuntimeTest;

// One cell as the table readers store it: under its name, its running number, its column
// and row, and its composite key, with ".complex" links from the first three.
void store_cell(const char* hash, double value) {
  // The composite key holds the cell number in its second field, here 1. The other names reach it
  // through their links, so all four count as the same cell.
  for (const char* key : {"A1", "1", "1,1", "A1,1,1,1"}) hash_set_number(hash, key, value);
  for (const char* key : {"A1.complex", "1.complex", "1,1.complex"}) hash_set_string(hash, key, "A1,1,1,1");
}

std::vector<std::string> keys_of(const char* name) {
  std::vector<std::string> keys;
  HashVar* h = hash_find(name);
  if (!h) return keys;
  // The sorted view may be out of date after a write, so it is rebuilt before sorted_count and
  // sorted_keys are read.
  hash_rebuild_sorted_view(h);
  for (int32_t i = 0; i < h->sorted_count; ++i) keys.emplace_back(h->sorted_keys[i]);
  return keys;
}

// A key that belongs to a numbered cell counts once per cell, other keys count one by one.
TEST_F(HashRegexTest, CountsOnePerCell) {
  for (const char* key : {"a1", "a2", "b1"}) hash_set_number("h", key, 1);
  EXPECT_EQ(hash_regex_count("h", "^a", ""), 2);
  EXPECT_EQ(hash_regex_count("h", "^A", "i"), 2);
  EXPECT_EQ(hash_regex_count("h", ".", ""), 3);  // no cell numbers: each key counts
  hash_set_number("n", "7", 1);
  hash_set_number("n", "007", 2);
  EXPECT_EQ(hash_regex_count("n", "7", ""), 1);  // the same cell number 7
  store_cell("c", 42);
  // All four visible keys of the cell contain a 1, yet the result is 1 because they share one cell
  // number.
  EXPECT_EQ(hash_regex_count("c", "1", ""), 1);
  EXPECT_EQ(hash_regex_count("c", "^A1,", ""), 1);
  // These three names are internal: metadata, a link and a reference. Even "." does not select
  // them.
  hash_set_number("hidden", "__svgmeta.x", 1);
  hash_set_number("hidden", "k.complex", 1);
  hash_set_number("hidden", "k.href", 1);
  EXPECT_EQ(hash_regex_count("hidden", ".", ""), 0);
  EXPECT_EQ(hash_regex_count("missing", ".", ""), 0);
  // An empty pattern selects nothing, though as a regex it would match each key.
  EXPECT_EQ(hash_regex_count("h", "", ""), 0);
}

// The cell number is the second field of a composite key: a positive integer with a comma on both
// sides. A plus sign is allowed; trailing letters, zero, a missing second comma and a value of
// 2^63 give -1.
TEST_F(HashRegexTest, CellNumbers) {
  const struct {
    const char* key;
    int64_t cell;
  } cases[] = {{"A1,5,1,5", 5}, {"x,,y", -1}, {"x,0,y", -1}, {"x,-3,y", -1}, {"x,+4,y", 4},
               {"x,4a,y", -1},  {"x,4", -1},  {"x", -1},     {"x,9223372036854775808,y", -1}};
  for (const auto& c : cases) EXPECT_EQ(composite_key_cell_number(c.key), c.cell) << c.key;
  const std::string long_field = "x," + std::string(63, '1') + ",y";
  EXPECT_EQ(composite_key_cell_number(long_field.c_str()), -1);  // 64 bytes and more
  store_cell("c", 1);
  hash_set_number("c", "12", 1);
  hash_set_number("c", "B2", 1);
  hash_set_number("c", "B2.complex", 5);  // a number link is ignored
  HashVar* h = hash_find("c");
  // Three ways to a number: "A1" and "1,1" follow their links to the composite key, "12" is a
  // number itself, and "B2" has neither and gives -1.
  EXPECT_EQ(hash_key_cell_id(h, "A1"), 1);
  EXPECT_EQ(hash_key_cell_id(h, "1,1"), 1);
  EXPECT_EQ(hash_key_cell_id(h, "12"), 12);
  EXPECT_EQ(hash_key_cell_id(h, "B2"), -1);
  EXPECT_STREQ(hash_key_composite(h, "1"), "A1,1,1,1");
  // The link of B2 holds a number and not a text, so there is no composite key to return.
  EXPECT_EQ(hash_key_composite(h, "B2"), nullptr);
}

TEST_F(HashRegexTest, ListingShowsCompositeKeys) {
  store_cell("c", 42);
  // The four aliases give a single line, under the composite key whichever of them matched.
  EXPECT_STREQ(hash_regex_text("c", "1", ""), "A1,1,1,1,42\n");
  hash_set_number("v", "key", 0.1);
  hash_set_string("v", "name", "text");
  // One line per key in sorted order, key and value parted by a comma. Both keys contain an e.
  EXPECT_STREQ(hash_regex_text("v", "e", ""), "key,0.1\nname,text\n");
  EXPECT_STREQ(hash_regex_text("v", "", ""), "");
  EXPECT_STREQ(hash_regex_text("missing", ".", ""), "");
}

TEST_F(HashRegexTest, KeysAreComposedOnceAndCached) {
  const std::string voiced = "\xE3\x81\x8B\xE3\x82\x99";  // か + voiced mark
  hash_set_number("k", voiced.c_str(), 1);
  // The key is stored as two code points and the pattern is one composed character, so they can
  // only meet after the key is composed.
  EXPECT_EQ(hash_regex_count("k", "\xE3\x81\x8C", ""), 1);  // が
  HashEntry* e = hash_find_entry(hash_find("k"), voiced.c_str());
  ASSERT_NE(e->normalized_key, nullptr);
  EXPECT_STREQ(e->normalized_key, "\xE3\x81\x8C");
  const char* cached = e->normalized_key;
  EXPECT_EQ(hash_regex_count("k", "^\xE3\x81\x8C$", ""), 1);
  // Compares pointers, not texts: the second search must have used the cached key and not built a
  // new one.
  EXPECT_EQ(e->normalized_key, cached);
}

TEST_F(HashRegexTest, FilterCopiesEveryEntryOfACell) {
  store_cell("c", 42);
  hash_set_string("c", "B1", "text");
  hash_regex_filter("t", "c", "1", "");
  // One matching key brings its whole cell along. B1 comes in by its own match, and the links do
  // not show because keys_of reads only the visible keys.
  EXPECT_EQ(keys_of("t"), (std::vector<std::string>{"1", "1,1", "A1", "A1,1,1,1", "B1"}));
  EXPECT_EQ(hash_get_number("t", "A1"), 42);
  EXPECT_STREQ(hash_get_text("t", "B1"), "text");
  hash_regex_filter("t", "c", "", "");
  // The target is emptied even if nothing is selected; what an earlier filter left there does not
  // survive.
  EXPECT_TRUE(keys_of("t").empty());
  hash_regex_filter("t", "missing", ".", "");
  EXPECT_TRUE(keys_of("t").empty());
  hash_regex_filter("c", "c", ".", "");  // the source is cleared first
  EXPECT_TRUE(keys_of("c").empty());
}

TEST_F(HashRegexTest, ValuesIntoArray) {
  // The digit in the key gives its value, a1 to 1 and so on. For "b" the expression reads the
  // terminator and gives -48, which none of the patterns below selects.
  for (const char* key : {"a1", "a2", "a3", "b"}) hash_set_number("h", key, key[1] - '0');
  hash_set_string("h", "a4", "text");
  cmd_dim("arr", 9);
  // Filled with 99 so that elements the command fails to reset would be seen.
  for (int k = 0; k <= 9; ++k) array_set_number_at("arr", k, 99);
  hash_regex_values_to_array("arr", "h", "^a[1-3]", "");
  ArrayDesc* a = array_find("arr");
  EXPECT_EQ(a->upper_index, 9);
  // The array keeps its size: used_count tells how many values were stored and the elements after
  // them are 0.
  EXPECT_EQ(a->used_count, 3);
  EXPECT_EQ(array_get_number_at("arr", 0), 1);
  EXPECT_EQ(array_get_number_at("arr", 2), 3);
  EXPECT_EQ(array_get_number_at("arr", 3), 0);
  EXPECT_EQ(array_get_number_at("arr", 9), 0);
  hash_regex_values_to_array("small", "h", "^a", "");
  // A missing array is dimensioned to fit, four values at 0 to 3. The text under a4 cannot be a
  // number and is stored as NULL.
  EXPECT_EQ(array_find("small")->upper_index, 3);
  EXPECT_TRUE(std::isnan(array_get_number_at("small", 3)));  // a text value
  hash_regex_values_to_array("arr", "h", "zzz", "");
  EXPECT_EQ(array_find("arr")->upper_index, 9);
  // Without a match an existing array keeps its size but loses its contents.
  EXPECT_EQ(array_find("arr")->used_count, 0);
  EXPECT_EQ(array_get_number_at("arr", 0), 0);
  hash_regex_values_to_array("none", "h", "", "");
  // Nothing selected and no array to keep: an empty one is created, whose upper index lies one
  // below the base.
  EXPECT_EQ(array_find("none")->upper_index, -1);
  store_cell("c", 5);
  hash_regex_values_to_array("cells", "c", "1", "");
  // The four aliases of the cell give one value, as in the count.
  EXPECT_EQ(array_find("cells")->used_count, 1);
}

TEST_F(HashRegexTest, SharedArrayIsCopiedBeforeWriting) {
  hash_set_number("h", "a", 7);
  cmd_dim("arr", 3);
  array_assign("other", "arr");
  array_set_number_at("other", 0, 5);  // other made private; arr keeps 0
  array_assign("other", "arr");
  hash_regex_values_to_array("arr", "h", "a", "");
  EXPECT_EQ(array_get_number_at("arr", 0), 7);
  // Neither the 5 written earlier nor the 7: the second assignment shared arr's zeros, and the
  // command copied them before it wrote to arr.
  EXPECT_EQ(array_get_number_at("other", 0), 0);
}

// GoogleTest runs suites whose names end in DeathTest before the others, hence the second name for
// the same fixture.
TEST_F(HashRegexDeathTest, ListingAbove32767BytesIsFatal) {
  const std::string value(1000, 'v');
  // 40 lines of a key, a comma, 1000 bytes and a line end come to 40190 bytes, well above the
  // limit.
  for (int i = 0; i < 40; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "k%d", i);
    hash_set_string("big", key, value.c_str());
  }
  EXPECT_EXIT(hash_regex_text("big", "k", ""), ExitedWithCode(1), exact("Hash regex string is too long"));
  EXPECT_EXIT(hash_regex_count("big", "[k", ""), ExitedWithCode(1), exact("Regex failed: Invalid regex pattern"));
}

}  // namespace
