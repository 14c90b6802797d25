// Text into character arrays: one grapheme cluster per element, zero-filled remainder,
// surplus clusters dropped, copy on write, and the dimensioning rule of the ensure form.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/grapheme_arrays.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using GraphemeArrays = orvtest::RuntimeWorkDirTest;

std::string element(const char* name, int i) {
  const Value v = array_peek_at(name, i);
  return elem_is_string(&v) ? std::string(v.text) : "#" + std::to_string(v.number);
}

}  // namespace

TEST_F(GraphemeArrays, StoresOneClusterPerElement) {
  cmd_dim("c", 5);
  array_set_string_at("c", 5, "old");
  // A flag pair, e + U+0301, a ZWJ sequence and a kana.
  const char* text = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5" "e\xCC\x81" "a\xE2\x80\x8D" "b" "\xE3\x81\x8B";
  ArrayDesc* a = text_graphemes_to_array("c", text);
  EXPECT_EQ(a->used_count, 4);
  EXPECT_EQ(element("c", 0), "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
  EXPECT_EQ(element("c", 1), "e\xCC\x81");
  EXPECT_EQ(element("c", 2), "a\xE2\x80\x8D" "b");
  EXPECT_EQ(element("c", 3), "\xE3\x81\x8B");
  EXPECT_EQ(element("c", 4), "#0.000000");
  EXPECT_EQ(element("c", 5), "#0.000000");  // earlier contents are cleared
}

TEST_F(GraphemeArrays, SurplusClustersAreDroppedAndSharedStorageCopied) {
  cmd_dim("c", 1);
  array_assign("d", "c");
  text_graphemes_to_array("c", "xyz");
  EXPECT_EQ(array_find("c")->used_count, 2);
  EXPECT_EQ(element("c", 1), "y");
  EXPECT_EQ(element("d", 0), "#0.000000");
}

TEST_F(GraphemeArrays, EnsureDimensionsOnlyAMissingArray) {
  ArrayDesc* a = text_ensure_grapheme_array("n", "abc", 1);
  EXPECT_EQ(a->upper_index, 2);
  ArrayDesc* b = text_ensure_grapheme_array("m", "abc", 256);
  EXPECT_EQ(b->upper_index, 256);
  cmd_dim("keep", 0);
  EXPECT_EQ(text_ensure_grapheme_array("keep", "long text", 256)->upper_index, 0);
  opt_set_base(1);
  EXPECT_EQ(text_ensure_grapheme_array("o", "abcd", 0)->upper_index, 4);
}

TEST_F(GraphemeArrays, Failures) {
  std::string huge = "e";
  for (int i = 0; i < 40; ++i) huge += "\xCC\x81";  // one cluster of 81 bytes
  EXPECT_EXIT(
      {
        cmd_dim("c", 3);
        text_graphemes_to_array("c", huge.c_str());
      },
      ::testing::ExitedWithCode(1), "String grapheme is too large");
  EXPECT_EXIT(text_graphemes_to_array("missing", "x"), ::testing::ExitedWithCode(1), "Array not found");
  EXPECT_EXIT(text_graphemes_to_array("9bad", "x"), ::testing::ExitedWithCode(1), "Invalid array name");
}

TEST_F(GraphemeArrays, TextToArrayDimensionsToTheGraphemeCount) {
  for (int base : {0, 1}) {
    opt_set_base(base);
    ArrayDesc* a = text_to_array("t", "xe\xCC\x81y");
    EXPECT_EQ(a->upper_index, base + 2);
    EXPECT_EQ(a->used_count, 3);
    EXPECT_EQ(element("t", base), "x");
    EXPECT_EQ(element("t", base + 1), "e\xCC\x81");
    EXPECT_EQ(element("t", base + 2), "y");
    ArrayDesc* empty = text_to_array("e", "");
    EXPECT_EQ(empty->upper_index, base - 1);
    EXPECT_EQ(array_element_count(empty), 0);
  }
}

TEST_F(GraphemeArrays, TextToArrayRefusesAnEmojiSequenceOf70Bytes) {
  // Seven people joined by six ZWJs (7 x 4 + 6 x 3 = 46 bytes), six of them with a
  // skin-tone modifier (6 x 4): one cluster of 70 bytes.
  const std::string man = "\xF0\x9F\x91\xA8", tone = "\xF0\x9F\x8F\xBB", zwj = "\xE2\x80\x8D";
  std::string seq;
  for (int i = 0; i < 7; ++i) {
    if (i) seq += zwj;
    seq += man;
    if (i < 6) seq += tone;
  }
  ASSERT_EQ(seq.size(), 70u);
  EXPECT_EXIT(text_to_array("t", seq.c_str()), ::testing::ExitedWithCode(1), "String grapheme is too large");
}
