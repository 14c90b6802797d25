// Hashes: key hash and table growth, sorted enumeration, hidden keys, ARGS keys, reading
// and creating, merge and delete (self-delete included), slices and A1 ranges, text
// splitting, VALS into a hash, GOSUBX hash parameters and FOR...IN.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/gosub.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// A NaN passed as a number is how these tests say NULL: stored in a hash it reads back as "NULL"
// with element type 0, and as a slice bound it selects nothing.
const double kNull = std::nan("");

using Hashes = orvtest::RuntimeWorkDirTest;

using HashesDeath = Hashes;

// Gives the keys in view order, hidden ones included, or an empty list when the hash does not
// exist. The view is rebuilt first because a deletion frees it, and the keys are copied into
// strings so that the result outlives later changes to the hash.
std::vector<std::string> view_keys(const char* name) {
  std::vector<std::string> keys;
  HashVar* h = hash_find(name);
  if (!h) return keys;
  hash_rebuild_sorted_view(h);
  for (int32_t i = 0; i < h->sorted_count; ++i) keys.emplace_back(h->sorted_keys[i]);
  return keys;
}

// Drives a whole FOR...IN the way a program would: forin_begin assigns the first pair, forin_next
// each later one, and 0 ends the loop. Both calls must carry the same loop number (1 here), as it
// is what finds the saved state. k$ is copied in the body because the next step overwrites it.
std::vector<std::string> forin_keys(const char* name) {
  std::vector<std::string> keys;
  for (int r = forin_begin(1, name, "k$", "v", 0); r; r = forin_next(1, "k$", "v", 0)) {
    keys.emplace_back(var_get_string("k$"));
  }
  return keys;
}

using Keys = std::vector<std::string>;

}  // namespace

// FNV-1a folds in one byte at a time, so the empty key runs no step and returns the basis itself.
// That basis is not the usual 0xcbf29ce484222325, so a stock FNV-1a routine gives other codes than
// these.
TEST_F(Hashes, KeyHashIsFnv1aWithTheRuntimeBasis) {
  // Reference values computed independently (Python, 64-bit FNV-1a).
  EXPECT_EQ(hash_key_code(""), 0x14650fb0739d0383ull);
  EXPECT_EQ(hash_key_code("a"), 0x44bd8ad473cd9906ull);
  EXPECT_EQ(hash_key_code("ARGS"), 0x347e81af3d41a1b6ull);
  EXPECT_EQ(hash_key_code("日本"), 0xbcd01d5b5fb0a2c3ull);
}

// The count is the smallest power of two that holds twice the entries, kept within the two limits:
// 128 entries need 256, 129 need 258 and so get 512, 1000 need 2000 and get 2048. Ten million
// would need far more than the upper limit and is cut to 1048576.
TEST_F(Hashes, BucketCountIsAPowerOfTwoBetween256And1048576) {
  struct Case {
    int64_t n;
    int32_t buckets;
  } cases[] = {{0, 256}, {1, 256}, {128, 256}, {129, 512}, {1000, 2048},
               {524287, 1048576}, {524288, 1048576}, {10000000, 1048576}};
  for (const Case& c : cases) EXPECT_EQ(hash_bucket_count(c.n), c.buckets) << c.n;
}

// Three quarters of 256 is 192, so 191 entries still fit the first table and the insert that
// brings the 192nd doubles it.
TEST_F(Hashes, TableGrowsAtThreeQuartersLoad) {
  char key[32];
  for (int i = 0; i < 191; ++i) {
    std::snprintf(key, sizeof key, "k%d", i);
    hash_set_number("h", key, i);
  }
  HashVar* h = hash_find("h");
  EXPECT_EQ(h->bucket_count, 256);
  hash_set_number("h", "one more", 1);
  EXPECT_EQ(h->bucket_count, 512);
  // Growth has to carry each entry over to its new bucket. A lost key would read as 0, since
  // reading a number creates what it does not find.
  for (int i = 0; i < 191; ++i) {
    std::snprintf(key, sizeof key, "k%d", i);
    ASSERT_EQ(hash_get_number("h", key), i);
  }
  // Deleting drops the table; lookups scan the list until the next insert.
  hash_delete_key(h, "k5");
  EXPECT_EQ(h->buckets, nullptr);
  EXPECT_EQ(hash_get_text("h", "k6"), std::string("6"));
  // 192 entries less k5. The count also shows that none of the number reads above had to create a
  // key.
  EXPECT_EQ(h->entry_count, 191);
}

TEST_F(Hashes, LargestTableIsNotRebuiltOnEveryInsert) {
  // Past three quarters of 1048576 buckets the table cannot grow any more; inserting must
  // keep using it instead of rebuilding it (a walk over every entry) each time.
  HashVar* h = hash_find_or_create("big");
  // Twice 786430 is above the upper limit, so this asks for the largest table straight away and
  // the loop below never has to grow it.
  hash_rehash(h, 786430);  // one table of the final size up front
  ASSERT_EQ(h->bucket_count, 1048576);
  char key[32];
  // Three quarters of 1048576 is 786432, so this loop ends 8 entries past the load at which a
  // smaller table would have grown.
  for (int i = 0; i < 786440; ++i) {
    std::snprintf(key, sizeof key, "%d", i);
    HashEntry* e = hash_new_entry(h, key);
    hash_value_set_number(&e->value, i);
  }
  // The address is kept because a rebuild to the same size would leave bucket_count unchanged;
  // only a different pointer would give it away.
  HashEntry** table = h->buckets;
  for (int i = 786440; i < 786450; ++i) {
    std::snprintf(key, sizeof key, "%d", i);
    hash_new_entry(h, key);
  }
  EXPECT_EQ(h->buckets, table);
  EXPECT_EQ(h->bucket_count, 1048576);
  EXPECT_EQ(hash_find_entry(h, "786000")->value.number, 786000);
}

// Keys compare as bytes, not as numbers or letters of a language: "10" comes before "2" because
// '1' is below '2', and "B" (0x42) before "b" (0x62).
TEST_F(Hashes, EnumerationIsByteSorted) {
  hash_set_number("h", "2", 1);
  hash_set_number("h", "10", 1);
  hash_set_number("h", "1", 1);
  hash_set_number("h", "b", 1);
  hash_set_number("h", "B", 1);
  hash_set_number("h", "\xC3\xA9", 1);  // é sorts after every ASCII byte
  EXPECT_EQ(view_keys("h"), (Keys{"1", "10", "2", "B", "b", "\xC3\xA9"}));
  EXPECT_EQ(forin_keys("h"), (Keys{"1", "10", "2", "B", "b", "\xC3\xA9"}));
  EXPECT_STREQ(hash_key_at("h", 1), "10");
  // Six keys occupy positions 0 to 5 under base 0, so 6 is the first position past the end.
  // Positions outside the range give an empty text instead of an error.
  EXPECT_STREQ(hash_key_at("h", 6), "");
  EXPECT_STREQ(hash_key_at("h", -1), "");
  // The position follows the option base: under base 1 the first key is number 1, where the same
  // call gave "10" before.
  opt_set_base(1);
  EXPECT_STREQ(hash_key_at("h", 1), "1");
}

TEST_F(Hashes, EnumerationMatchesPythonsBytesSort) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  // Random keys over every non-NUL byte value, upper and lower case and multi-byte text.
  std::mt19937 rng(20261214);
  // Keys are written as decimal byte values, one key to a line, because the random bytes include
  // blanks and newlines that would break a plain listing. The unsigned char in the loop keeps
  // bytes from 0x80 up from being printed as negative numbers, which Python's bytes() refuses.
  std::string listing;
  for (int i = 0; i < 400; ++i) {
    std::string key;
    int n = 1 + static_cast<int>(rng() % 6);
    // The range is 1 to 255: a zero byte would end the key early, since keys are passed as C
    // strings.
    for (int k = 0; k < n; ++k) key += static_cast<char>(1 + rng() % 255);
    hash_set_number("h", key.c_str(), i);
  }
  for (const std::string& k : view_keys("h")) {
    for (unsigned char c : k) listing += std::to_string(c) + " ";
    listing += "\n";
  }
  orvtest::write_file("keys.txt", listing);
  orvtest::write_file("check.py",
                      "rows=[bytes(int(x) for x in l.split()) for l in open('keys.txt')]\n"
                      "print('sorted' if rows==sorted(rows) and len(set(rows))==len(rows) else 'unsorted')\n");
  std::string out;
  // The script opens keys.txt by its bare name, so it has to run in the directory the two files
  // were written to. Besides the order it checks that no key is listed twice, which matters as the
  // generator may repeat a short key.
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 check.py", &out), 0);
  EXPECT_EQ(out, "sorted\n");
}

// The two reads differ on a missing key: text returns "" and leaves the hash alone, while a number
// read stores a 0 under the key, taking the count from 1 to 2. A text read of a missing hash does
// not create the hash either.
TEST_F(Hashes, ReadingANumberCreatesTheKeyReadingTextDoesNot) {
  hash_set_number("h", "x", 1);
  EXPECT_STREQ(hash_get_text("h", "missing"), "");
  EXPECT_EQ(hash_count("h"), 1);
  EXPECT_EQ(hash_get_number("h", "missing"), 0);
  EXPECT_EQ(hash_count("h"), 2);
  EXPECT_EQ(hash_element_type("h", "missing"), 1);
  EXPECT_EQ(hash_exists_code("h"), 5);
  EXPECT_EQ(hash_exists_code("none"), 0);
  EXPECT_STREQ(hash_get_text("none", "k"), "");
  EXPECT_EQ(hash_find("none"), nullptr);
}

TEST_F(Hashes, ValueConversions) {
  hash_set_string("h", "t", " 12.5");
  hash_set_string("h", "bad", "12x");
  hash_set_string("h", "hex", " 0x10");
  hash_set_string("h", "empty", "");
  hash_set_number("h", "n", 0.1);
  hash_set_number("h", "null", kNull);
  hash_set_number("h", "third", 1.0 / 3.0);
  EXPECT_EQ(hash_get_number("h", "t"), 12.5);
  EXPECT_EQ(hash_get_number("h", "bad"), 0);
  EXPECT_EQ(hash_get_number("h", "hex"), 0);
  EXPECT_EQ(hash_get_number("h", "empty"), 0);
  EXPECT_STREQ(hash_get_text("h", "n"), "0.1");
  EXPECT_STREQ(hash_get_text("h", "null"), "NULL");
  EXPECT_STREQ(hash_get_text("h", "third"), "0.3333333333333333");
  EXPECT_EQ(hash_element_type("h", "t"), 2);
  EXPECT_EQ(hash_element_type("h", "n"), 1);
  EXPECT_EQ(hash_element_type("h", "null"), 0);
  Value v{};
  hash_get_into_value(&v, "h", "t");
  ASSERT_TRUE(elem_is_string(&v));
  EXPECT_STREQ(v.text, " 12.5");
  // This form reports a missing key as NULL, where hash_get_number would report 0.
  hash_get_into_value(&v, "h", "nothing");
  EXPECT_TRUE(elem_is_null(&v));
  hash_get_into_value(&v, "h", "n");
  EXPECT_EQ(v.number, 0.1);
  elem_clear(&v);
}

// The zero in the middle would end a C string after one byte, so a copy made by text length would
// lose two of the three. The merge has to go by the stored length, and the check uses memcmp for
// the same reason.
TEST_F(Hashes, BytesKeepTheirLengthThroughCopies) {
  const char bytes[] = {'a', 0, 'b'};
  hash_set_bytes("h", "raw", bytes, 3);
  hash_merge("copy", "h");
  HashEntry* e = hash_find_entry(hash_find("copy"), "raw");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value.type, kHashBytes);
  EXPECT_EQ(e->value.length, 3u);
  EXPECT_EQ(std::memcmp(e->value.bytes, bytes, 3), 0);
}

// A negative key -k stands for argument number 4 - k here: "-1" is "3" and "-3" is "1". "-4" would
// land on the program name but yields "", so counting from the end never reaches key "0"; that key
// is also left out of hash_count, which gives 3 for 4 entries.
TEST_F(Hashes, ArgsNegativeKeysCountFromTheEnd) {
  const char* argv[] = {"prog", "first", "second", "third"};
  EXPECT_EQ(args_fill(4, argv), 4);
  struct Case {
    const char* key;
    const char* text;
  } cases[] = {{"0", "prog"}, {"1", "first"}, {"-1", "third"}, {"-3", "first"},
               {"-4", ""}, {"-9", ""}, {"4", ""}};
  for (const Case& c : cases) EXPECT_STREQ(hash_get_text("ARGS", c.key), c.text) << c.key;
  EXPECT_EQ(hash_count("ARGS"), 3);
  EXPECT_EQ(hash_get_number("ARGS", "-4"), 0);
  EXPECT_EQ(hash_get_number("ARGS", "7"), 0);
  EXPECT_EQ(hash_find("ARGS")->entry_count, 4);  // ARGS is never grown by a read
  // hash_get_key shows the translation itself: "-2" becomes the stored key "2".
  EXPECT_STREQ(hash_get_key("ARGS", "-2"), "2");
  // Other hashes take "-1" as an ordinary key.
  hash_set_number("h", "-1", 5);
  EXPECT_EQ(hash_get_number("h", "-1"), 5);
}

// Hiding affects the count, not access: a hidden key can still be read by name, and FOR...IN still
// visits it. A key is hidden by its beginning (__svgmeta. or __sqlmeta.) or by its ending (.href,
// .src, .html or .complex).
TEST_F(Hashes, HiddenKeysAreStoredButNotCounted) {
  hash_set_number("h", "x", 1);
  hash_set_number("h", "__svgmeta.width", 2);
  hash_set_number("h", "a.href", 3);
  EXPECT_EQ(hash_count("h"), 1);
  EXPECT_EQ(hash_get_number("h", "a.href"), 3);
  EXPECT_EQ(forin_keys("h"), (Keys{"__svgmeta.width", "a.href", "x"}));
  // The last row holds near misses that must stay visible: a prefix without its underscores, a
  // suffix without its dot, and a suffix one letter short.
  struct Case {
    const char* key;
    bool visible;
  } cases[] = {{"x", true},          {"__svgmeta.", false}, {"__sqlmeta.q", false},
               {"p.src", false},     {"p.html", false},     {"c.complex", false},
               {"svgmeta.x", true},  {"href", true},        {"x.hre", true}};
  for (const Case& c : cases) EXPECT_EQ(hash_is_visible_key(c.key), c.visible) << c.key;
}

// The results fit highest numeric key - base + 1, with 0 as the highest key when none is numeric:
// 4 - 0 + 1 = 5 and 4 - 1 + 1 = 4 for "n", then 1 and 0 for "ab". A hash without numeric keys thus
// has length 1 under base 0.
TEST_F(Hashes, NumericLength) {
  for (int i = 0; i <= 4; ++i) hash_set_number("n", std::to_string(i).c_str(), i);
  hash_set_number("ab", "a", 1);
  hash_set_number("ab", "b", 1);
  EXPECT_EQ(hash_numeric_length(hash_find("n")), 5);
  EXPECT_EQ(hash_numeric_length(hash_find("ab")), 1);
  opt_set_base(1);
  EXPECT_EQ(hash_numeric_length(hash_find("n")), 4);
  EXPECT_EQ(hash_numeric_length(hash_find("ab")), 0);
}

// A slice resolves to a half-open range, first included and last not. Start -2 with length 2 in 5
// elements gives 3 to 5; length -2 from start 1 runs backwards and ends with element 1, giving 0
// to 2. An end is inclusive, so 1 to 3 becomes 1 to 4. Start -9 is raised to 0 before the length
// applies, which is why it still yields two elements.
TEST_F(Hashes, SliceRanges) {
  struct Case {
    int64_t length;
    double start, second;
    int32_t kind;
    bool any;
    int64_t first, last;
  } cases[] = {
      {5, -2, 2, kSliceStartLength, true, 3, 5},
      {5, 1, -2, kSliceStartLength, true, 0, 2},
      {5, 2, 0, kSliceIndex, true, 2, 3},
      {5, 5, 0, kSliceIndex, false, 0, 0},
      {5, 1, 3, kSliceStartEnd, true, 1, 4},
      {5, 1, 99, kSliceStartEnd, true, 1, 5},
      {5, 3, 1, kSliceStartEnd, false, 0, 0},
      {5, 0, 99, kSliceStartLength, true, 0, 5},
      {5, 0, 0, kSliceStartLength, false, 0, 0},
      {5, kNull, 1, kSliceStartLength, false, 0, 0},
      {5, 1, kNull, kSliceStartEnd, false, 0, 0},
      {0, 0, 1, kSliceStartLength, false, 0, 0},
      {5, -9, 2, kSliceStartLength, true, 0, 2},
  };
  for (const Case& c : cases) {
    int64_t f = -1, g = -1;
    bool any = hash_resolve_slice(c.length, c.start, c.second, c.kind, &f, &g);
    EXPECT_EQ(any, c.any) << c.start << "," << c.second << " kind " << c.kind;
    // The bounds are compared only when both sides agree that there is a range; for an empty slice
    // the returned flag is all that counts.
    if (any && c.any) {
      EXPECT_EQ(f, c.first) << c.start << "," << c.second;
      EXPECT_EQ(g, c.last) << c.start << "," << c.second;
    }
  }
}

// Columns count in base 26 with A as 1, so AA is 26 + 1 = 27 and AZ is 26 + 26 = 52. Rows start at
// 1, which rules out A0.
TEST_F(Hashes, A1References) {
  struct Case {
    const char* cell;
    bool valid;
    int64_t column, row;
  } cases[] = {{"A1", true, 1, 1},   {"z9", true, 26, 9},   {"AA10", true, 27, 10},
               {"AZ1", true, 52, 1}, {"A0", false, 0, 0},   {"1A", false, 0, 0},
               {"A", false, 0, 0},   {"A1x", false, 0, 0},  {"", false, 0, 0}};
  for (const Case& c : cases) {
    int64_t col = 0, row = 0;
    EXPECT_EQ(parse_a1_reference(c.cell, &col, &row), c.valid) << c.cell;
    if (c.valid) {
      EXPECT_EQ(col, c.column) << c.cell;
      EXPECT_EQ(row, c.row) << c.cell;
      char name[16];
      // The comparison ignores case because column and row keep no trace of it: "z9" parses to 26
      // and 9, the same as "Z9".
      EXPECT_STRCASEEQ(hash_a1_cell_name(col, row, name, sizeof name), c.cell);
    }
  }
  char small[3];
  // "AA10" takes 5 bytes with its terminator. A buffer that is too small gets an empty name, not a
  // shortened one that would point to another cell.
  EXPECT_STREQ(hash_a1_cell_name(27, 10, small, sizeof small), "");
}

TEST_F(Hashes, SliceTextJoinsSelections) {
  for (int i = 0; i <= 4; ++i) hash_set_number("h", std::to_string(i).c_str(), i * 10);
  hash_set_string("h", "A1", "a1");
  hash_set_string("h", "B1", "b1");
  hash_set_number("h", "A2", 2.5);
  // The first item takes the last two of keys 0 to 4, giving 30 and 40. The missing key still
  // takes a place, as [NULL]. The range names its corners in reverse, yet is walked row by row
  // from the top left: A1, B1, A2, B2, where B2 is missing. That makes 2 + 1 + 4 = 7 values.
  const HashSliceItem items[] = {
      {kSliceStartLength, -2, 2, nullptr, nullptr},
      {kSliceKey, 0, 0, "nokey", nullptr},
      {kSliceA1, 0, 0, "B2", "A1"},
  };
  EXPECT_STREQ(hash_slice_text("h", items, 3), "30,40,[NULL],a1,b1,2.5,[NULL]");
  EXPECT_EQ(hash_slice_count("h", items, 3), 7);
  opt_set_print_delimiter(" | ");
  opt_set_print_null("-");
  EXPECT_STREQ(hash_slice_text("h", items, 2), "30 | 40 | -");
}

TEST_F(Hashes, InvalidA1RangeIsLoggedAndYieldsNothing) {
  hash_set_number("h", "A1", 1);
  // The bad range comes first so that the result also shows that later items are still handled,
  // and that the skipped one leaves no stray delimiter: "1", not ",1".
  const HashSliceItem items[] = {{kSliceA1, 0, 0, "A0", "B2"}, {kSliceKey, 0, 0, "A1", nullptr}};
  EXPECT_STREQ(hash_slice_text("h", items, 2), "1");
  EXPECT_EQ(hash_slice_count("h", items, 2), 1);
  std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_NE(log.find("Hash range h{A0:B2} is not a valid A1 range."), std::string::npos) << log;
}

// Two values of 9000 bytes and a comma make 18001 bytes. Text over the limit stops the program
// instead of being cut short.
TEST_F(HashesDeath, SliceTextTooLong) {
  std::string big(9000, 'x');
  hash_set_string("h", "0", big.c_str());
  hash_set_string("h", "1", big.c_str());
  const HashSliceItem items[] = {{kSliceStartLength, 0, 2, nullptr, nullptr}};
  EXPECT_EXIT(hash_slice_text("h", items, 1), ::testing::ExitedWithCode(1), "Hash slice string is too long");
}

// Each piece is stored under the position, counted from 1, of the delimiter that ends it: the
// commas of "a,b,,c" are at 2, 4 and 5. Zero padding to 12 digits makes byte order agree with
// numeric order, and the last piece, which no delimiter ends, gets all nines so that it sorts
// last.
TEST_F(Hashes, SplitKeysArePositionsOfTheDelimiter) {
  hash_split_text("s", "a,b,,c", ",");
  EXPECT_EQ(view_keys("s"), (Keys{"000000000002", "000000000004", "000000000005", "999999999999"}));
  EXPECT_STREQ(hash_get_text("s", "000000000002"), "a");
  EXPECT_STREQ(hash_get_text("s", "000000000004"), "b");
  EXPECT_STREQ(hash_get_text("s", "000000000005"), "");
  EXPECT_STREQ(hash_get_text("s", "999999999999"), "c");
  HashVar* h = hash_find("s");
  EXPECT_EQ(h->bucket_count, 256);
  EXPECT_NE(h->buckets, nullptr);

  // An empty delimiter splits nothing, so the whole text is the last piece. The keys of the
  // earlier split must be gone.
  hash_split_text("s", "whole text", "");
  EXPECT_EQ(view_keys("s"), (Keys{"999999999999"}));
  EXPECT_STREQ(hash_get_text("s", "999999999999"), "whole text");
  EXPECT_EQ(hash_find("s"), h);  // replaced in place
}

// A position is the number of clusters before the delimiter plus one. In the second text both
// marks have just one cluster before them, so both come out at 2, and the repeat gets a numbered
// suffix; without it the second piece would overwrite the first.
TEST_F(Hashes, SplitCountsGraphemesAndNumbersRepeatsInsideOneCluster) {
  // "e" + U+0301 is one cluster: the comma after it is at grapheme position 2.
  hash_split_text("s", "e\xCC\x81,x", ",");
  EXPECT_EQ(view_keys("s"), (Keys{"000000000002", "999999999999"}));
  // Two combining marks inside one cluster split at the same position.
  hash_split_text("m", "e\xCC\x81\xCC\x81", "\xCC\x81");
  EXPECT_EQ(view_keys("m"),
            (Keys{"000000000002", "000000000002.000000000001", "999999999999"}));
  EXPECT_STREQ(hash_get_text("m", "000000000002"), "e");
}

TEST_F(HashesDeath, SplitPartLimit) {
  std::string text(100000, ',');  // 100001 pieces
  hash_set_number("s", "keep", 1);
  // The exit happens in a child process, so "s" still holds "keep" here afterwards.
  EXPECT_EXIT(hash_split_text("s", text.c_str(), ","), ::testing::ExitedWithCode(1),
              "String split part limit exceeded");
  std::string fits(99999, ',');  // 100000 pieces fit
  hash_split_text("s", fits.c_str(), ",");
  // Exactly 100000 entries also shows that "keep" was replaced, not added to.
  EXPECT_EQ(hash_find("s")->entry_count, 100000);
}

// Key 1 holds the text before the first number, key 2 the text before the second, and so on. Sign,
// exponent and a bare leading point belong to the number, hence ", y=" without the minus. When the
// text opens with a number there is no empty entry for the nothing before it, so " apples" gets
// key 1.
TEST_F(Hashes, ValsIntoAHashKeepsTheTextBetweenNumbers) {
  EXPECT_EQ(cmd_vals_hash("v", "x=12, y=-3.5e2 and .5"), 3);
  EXPECT_STREQ(hash_get_text("v", "1"), "x=");
  EXPECT_STREQ(hash_get_text("v", "2"), ", y=");
  EXPECT_STREQ(hash_get_text("v", "3"), " and ");
  EXPECT_EQ(cmd_vals_hash("v", "12 apples"), 1);
  EXPECT_STREQ(hash_get_text("v", "1"), " apples");
  EXPECT_EQ(hash_count("v"), 1);
  EXPECT_EQ(cmd_vals_hash("v", ""), 0);
}

// Values of the source win over those of the destination (n goes from 5 to 1), and keys only the
// destination has are kept. Merging a hash into itself must neither lose nor double entries.
TEST_F(Hashes, MergeCopiesVisibleValues) {
  hash_set_number("src", "n", 1);
  hash_set_string("src", "t", "text");
  hash_set_number("src", "x.href", 9);
  hash_set_number("dst", "n", 5);
  hash_set_number("dst", "keep", 2);
  EXPECT_EQ(hash_merge("dst", "src"), 3);
  EXPECT_EQ(hash_get_number("dst", "n"), 1);
  EXPECT_STREQ(hash_get_text("dst", "t"), "text");
  EXPECT_EQ(hash_get_number("dst", "keep"), 2);
  EXPECT_EQ(hash_find_entry(hash_find("dst"), "x.href"), nullptr);
  EXPECT_EQ(hash_merge("dst", "dst"), 3);
  EXPECT_EQ(hash_find("dst")->entry_count, 3);
  EXPECT_EQ(hash_merge("dst", "missing"), 0);
}

TEST_F(Hashes, DeleteKeysOfAnotherHash) {
  hash_set_number("a", "1", 1);
  hash_set_number("a", "2", 2);
  hash_set_number("a", "3", 3);
  hash_set_number("b", "2", 0);
  hash_set_number("b", "9", 0);
  // The result counts the keys of the second hash, not the deletions: only "2" exists in both, yet
  // 2 is returned.
  EXPECT_EQ(hash_delete_keys_of("a", "b"), 2);
  EXPECT_EQ(view_keys("a"), (Keys{"1", "3"}));
}

TEST_F(Hashes, DeleteKeysOfItselfEmptiesTheVisibleKeys) {
  // Each deletion frees the view being walked; the keys are taken out first.
  char key[16];
  for (int i = 0; i < 300; ++i) {
    std::snprintf(key, sizeof key, "k%03d", i);
    hash_set_number("a", key, i);
  }
  hash_set_number("a", "p.src", 1);
  // 300 visible keys and the hidden one are counted, but the hidden one is not deleted.
  EXPECT_EQ(hash_delete_keys_of("a", "a"), 301);
  EXPECT_EQ(view_keys("a"), (Keys{"p.src"}));
}

TEST_F(Hashes, DroppingUnsetEntriesKeepsTheOthersInOrderAndFindable) {
  HashVar* h = hash_find_or_create("a");
  // Measured after the hash was created, because hash_clear at the end empties the hash without
  // freeing the hash itself.
  uint64_t before = mem_used_bytes();
  for (int i = 0; i < 1000; ++i) {
    HashEntry* e = hash_new_entry(h, ("k" + std::to_string(i)).c_str());
    if (i % 3 == 0) {
      hash_value_set_text(&e->value, "held", 4, kHashBytes);
      // The text is released before the entry is marked unset. Setting the type first would hide
      // that the entry still owns memory, and the check at the end would find it.
      hash_value_clear(&e->value);
      e->value.type = kHashUnset;
    } else {
      hash_value_set_number(&e->value, i);
    }
  }
  // Of 0 to 999, the multiples of 3 number 334, which leaves 666.
  EXPECT_EQ(hash_drop_unset_entries(h), 334);
  EXPECT_EQ(h->entry_count, 666);
  EXPECT_NE(h->buckets, nullptr);  // lookups keep their table
  // New entries go to the front of the list, so the walk meets the numbers in falling order from
  // 999. Multiples of 3 are never neighbours, so one extra step down is enough to pass each: 999
  // is skipped to 998, then 997, then 996 is skipped to 995.
  int expected = 999;
  for (HashEntry* e = h->entries; e; e = e->next, --expected) {
    if (expected % 3 == 0) --expected;
    ASSERT_EQ(std::string(e->key), "k" + std::to_string(expected));
  }
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(hash_find_entry(h, ("k" + std::to_string(i)).c_str()) != nullptr, i % 3 != 0) << i;
  }
  EXPECT_EQ(hash_drop_unset_entries(h), 0);
  hash_clear(h);
  EXPECT_EQ(mem_used_bytes(), before);
}

// Everything is created inside an inner frame, so freeing that frame must bring the memory use
// back to the figure taken before it existed: entries, sorted view, split result, loop variable
// and the state of an unfinished loop.
TEST_F(Hashes, ClearAndDestroyFreeEverything) {
  uint64_t before = mem_used_bytes();
  VarFrame* outer = frame_current();
  VarFrame* inner = frame_new(outer);
  frame_set_current(inner);
  for (int i = 0; i < 1000; ++i) hash_set_string("h", std::to_string(i).c_str(), "value");
  hash_rebuild_sorted_view(hash_find("h"));
  hash_split_text("s", "a;b;c", ";");
  hash_clear_by_name("h");
  EXPECT_EQ(hash_count("h"), 0);
  hash_set_number("h", "again", 1);
  forin_begin(3, "h", nullptr, "v", 0);  // leaves a live FOR...IN state
  // The outer frame becomes current before the inner one is freed; otherwise the runtime would be
  // left with a freed frame as its current one.
  frame_set_current(outer);
  frame_free(inner);
  EXPECT_EQ(mem_used_bytes(), before);
}

TEST_F(Hashes, ForInAssignsKeysAndValues) {
  hash_set_number("h", "a", 5);
  hash_set_string("h", "b", "日本語");
  std::vector<std::string> keys;
  std::vector<double> values;
  for (int r = forin_begin(7, "h", "k$", "v", 0); r; r = forin_next(7, "k$", "v", 0)) {
    keys.emplace_back(var_get_string("k$"));
    values.push_back(var_get_number("v"));
  }
  EXPECT_EQ(keys, (Keys{"a", "b"}));
  EXPECT_EQ(values, (std::vector<double>{5, 3}));  // a text counts its graphemes
  // The step that returns 0 also removes the loop's state, so the same loop can start afresh.
  EXPECT_EQ(forin_state_find(frame_current(), 7), nullptr);

  std::vector<std::string> texts;
  // A null key name runs the loop over values alone. With the last argument 1 and a text variable,
  // the values arrive as text, the number 5 included.
  for (int r = forin_begin(8, "h", nullptr, "v$", 1); r; r = forin_next(8, nullptr, "v$", 1)) {
    texts.emplace_back(var_get_string("v$"));
  }
  EXPECT_EQ(texts, (Keys{"5", "日本語"}));
}

TEST_F(Hashes, ForInIntoCharacterArrays) {
  // An uncomposed voicing mark is a cluster of its own; e + U+0301 is one cluster.
  hash_set_string("h", "ka", "か\xE3\x82\x99" "e\xCC\x81");
  // A name without $ takes the key as a character array, and the last argument 1 does the same for
  // the value. The arrays do not exist yet, so they are dimensioned to 256 and then filled, with 0
  // in the elements past the text.
  ASSERT_EQ(forin_begin(1, "h", "key", "chars", 1), 1);
  ArrayDesc* key = array_find("key");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->upper_index, 256);
  EXPECT_EQ(key->used_count, 2);
  EXPECT_STREQ(array_peek_at("key", 0).text, "k");
  EXPECT_STREQ(array_peek_at("key", 1).text, "a");
  EXPECT_EQ(array_peek_at("key", 2).number, 0);
  ArrayDesc* chars = array_find("chars");
  EXPECT_EQ(chars->used_count, 3);
  EXPECT_STREQ(array_peek_at("chars", 0).text, "か");
  EXPECT_STREQ(array_peek_at("chars", 1).text, "\xE3\x82\x99");
  EXPECT_STREQ(array_peek_at("chars", 2).text, "e\xCC\x81");
  EXPECT_EQ(forin_next(1, "key", "chars", 1), 0);
}

TEST_F(Hashes, ForInVisitsOnlyTheKeysCountedAtTheStart) {
  hash_set_number("h", "a", 1);
  hash_set_number("h", "b", 1);
  int runs = 0;
  for (int r = forin_begin(2, "h", "k$", "v", 0); r; r = forin_next(2, "k$", "v", 0)) {
    ++runs;
    // The new keys "z1" and "z2" sort after "a" and "b", so a loop that looked at the current
    // count would reach them and go on.
    hash_set_number("h", std::string("z").append(std::to_string(runs)).c_str(), 1);
  }
  EXPECT_EQ(runs, 2);
}

TEST_F(Hashes, ForInOverEmptyOrMissingHashRunsNothing) {
  hash_clear_by_name("empty");
  EXPECT_EQ(forin_begin(4, "empty", "k$", "v", 0), 0);
  EXPECT_EQ(forin_begin(5, "missing", "k$", "v", 0), 0);
  // A loop that never runs gets no forin_next call to tidy up after it, so forin_begin must leave
  // no state behind.
  EXPECT_EQ(frame_current()->forins, nullptr);
}

TEST_F(HashesDeath, FatalErrors) {
  struct Case {
    // A plain function pointer; the + before each lambda forces that conversion, which works only
    // because none of them captures anything.
    void (*run)();
    const char* message;
  } cases[] = {
      {+[] { hash_set_number("h", nullptr, 1); }, "Hash key must not be NULL"},
      {+[] { hash_get_number("h", nullptr); }, "Hash key must not be NULL"},
      {+[] { hash_set_number("9h", "k", 1); }, "Invalid array name"},
      {+[] { forin_next(99, "k$", "v", 0); },
       "FOR...IN state not found / 【FOR...IN】反復状態が見つかりません。"},
      {+[] {
         // Storing bytes with a zero inside is allowed; the error comes only when they are asked
         // for as HTML text.
         const char bytes[] = {'a', 0, 'b'};
         hash_set_bytes("h", "p", bytes, 3);
         hash_get_html_text("h", "p");
       },
       "READHTML input contains NUL / 入力にNULバイトが含まれています。"},
  };
  for (const Case& c : cases) EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
}

// The value under the key with ".html" added comes first, and the plain key serves when there is
// none. A missing hash gives "".
TEST_F(Hashes, HtmlTextPrefersTheHtmlKey) {
  hash_set_string("h", "p", "plain");
  EXPECT_STREQ(hash_get_html_text("h", "p"), "plain");
  hash_set_string("h", "p.html", "<b>rich</b>");
  EXPECT_STREQ(hash_get_html_text("h", "p"), "<b>rich</b>");
  EXPECT_STREQ(hash_get_html_text("none", "p"), "");
}

TEST_F(Hashes, HashParameterIsACopyOfTheCallersHash) {
  hash_set_number("data", "n", 1);
  hash_set_number("data", "x.html", 2);
  // The frame is pushed first so that "p" is created in the called routine's frame, while "data"
  // is still found from there. Hidden keys are not passed along, and gosub_returnx discards the
  // copy with its change to 99.
  gosub_push_frame();
  gosub_copy_hash_param("p", "data");
  HashVar* p = frame_find_hash(frame_current(), "p");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(hash_get_number("p", "n"), 1);
  EXPECT_EQ(hash_find_entry(p, "x.html"), nullptr);
  hash_set_number("p", "n", 99);
  gosub_returnx();
  EXPECT_EQ(hash_get_number("data", "n"), 1);
}

TEST_F(Hashes, ManyKeysStayFindable) {
  char key[32];
  for (int i = 0; i < 100000; ++i) {
    std::snprintf(key, sizeof key, "key%d", i);
    hash_set_number("big", key, i);
  }
  HashVar* h = hash_find("big");
  EXPECT_EQ(h->entry_count, 100000);
  // 131072 buckets grow at 98304 entries, which 100000 exceeds; the next size would not grow
  // before 196608.
  EXPECT_EQ(h->bucket_count, 262144);
  for (int i = 0; i < 100000; i += 997) {
    std::snprintf(key, sizeof key, "key%d", i);
    ASSERT_EQ(hash_get_number("big", key), i);
  }
  hash_rebuild_sorted_view(h);
  for (int32_t i = 1; i < h->sorted_count; ++i) {
    // Strictly less, not merely in order, so a key listed twice would fail too.
    ASSERT_LT(std::strcmp(h->sorted_keys[i - 1], h->sorted_keys[i]), 0);
  }
}

TEST_F(Hashes, RandomOperationsMatchAnOrderedMap) {
  // Inserts, updates, deletions (which drop the table) and clears in random order; the
  // hash must always agree with an ordered map, lookups and sorted view alike.
  std::map<std::string, double> model;
  std::mt19937 rng(11);
  char key[16];
  for (int step = 0; step < 4000; ++step) {
    // With only 300 keys over 4000 steps, the same keys are inserted, updated and deleted many
    // times.
    std::snprintf(key, sizeof key, "k%u", static_cast<unsigned>(rng() % 300));
    unsigned op = rng() % 100;
    if (op < 60) {
      hash_set_number("h", key, step);
      model[key] = step;
    } else if (op < 95) {
      // The first steps may delete before anything was inserted, so the hash is created here if
      // needed.
      hash_delete_key(hash_find_or_create("h"), key);
      model.erase(key);
    } else if (op < 96) {
      hash_clear_by_name("h");
      model.clear();
    } else {
      auto it = model.find(key);
      HashEntry* e = hash_find_entry(hash_find("h"), key);
      ASSERT_EQ(e != nullptr, it != model.end()) << key;
      if (e) {
        ASSERT_EQ(e->value.number, it->second);
      }
    }
    if (step % 97 == 0) {
      std::vector<std::string> expect;
      // std::map orders strings by unsigned byte value, the same order as the sorted view, so the
      // lists compare without sorting.
      for (const auto& kv : model) expect.push_back(kv.first);
      ASSERT_EQ(view_keys("h"), expect) << step;
      ASSERT_EQ(hash_count("h"), static_cast<int32_t>(model.size()));
    }
  }
}
