// Text into character arrays: one grapheme cluster per element, zero-filled remainder,
// surplus clusters dropped, copy on write, and the dimensioning rule of the ensure form.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/options.h"
#include "runtime/text/grapheme_arrays.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using GraphemeArrays = orvtest::RuntimeWorkDirTest;

// Numbers are marked with "#" so that the number 0, "#0.000000", cannot be mistaken for an element
// holding the text "0".
std::string element(const char* name, int i) {
  const Value v = array_peek_at(name, i);
  return elem_is_string(&v) ? std::string(v.text) : "#" + std::to_string(v.number);
}

}  // namespace

TEST_F(GraphemeArrays, StoresOneClusterPerElement) {
  cmd_dim("c", 5);
  // Puts a text into the last element, beyond the four clusters stored below, so the test can see
  // that the remainder is cleared.
  array_set_string_at("c", 5, "old");
  // A flag pair, e + U+0301, a ZWJ sequence and a kana.
  const char* text = "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5" "e\xCC\x81" "a\xE2\x80\x8D" "b" "\xE3\x81\x8B";
  ArrayDesc* a = text_graphemes_to_array("c", text);
  EXPECT_EQ(a->used_count, 4);
  EXPECT_EQ(element("c", 0), "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5");
  EXPECT_EQ(element("c", 1), "e\xCC\x81");
  // The joiner binds whatever follows it, even two plain letters, so a, U+200D and b land in one
  // element.
  EXPECT_EQ(element("c", 2), "a\xE2\x80\x8D" "b");
  EXPECT_EQ(element("c", 3), "\xE3\x81\x8B");
  EXPECT_EQ(element("c", 4), "#0.000000");
  EXPECT_EQ(element("c", 5), "#0.000000");  // earlier contents are cleared
}

TEST_F(GraphemeArrays, SurplusClustersAreDroppedAndSharedStorageCopied) {
  cmd_dim("c", 1);
  // Now d shares the storage of c. Filling c has to make a private copy first, or the letters
  // would show up in d as well.
  array_assign("d", "c");
  text_graphemes_to_array("c", "xyz");
  // Elements 0 and 1 are the whole room, so z is dropped without an error and is not counted.
  EXPECT_EQ(array_find("c")->used_count, 2);
  EXPECT_EQ(element("c", 1), "y");
  EXPECT_EQ(element("d", 0), "#0.000000");
}

TEST_F(GraphemeArrays, EnsureDimensionsOnlyAMissingArray) {
  // A missing array gets the larger of the two upper indexes: the one its clusters need and the
  // third argument. Three clusters from 0 need 2, which beats 1; below, 256 beats 2, and with
  // OPTION BASE 1 four clusters need 4.
  ArrayDesc* a = text_ensure_grapheme_array("n", "abc", 1);
  EXPECT_EQ(a->upper_index, 2);
  ArrayDesc* b = text_ensure_grapheme_array("m", "abc", 256);
  EXPECT_EQ(b->upper_index, 256);
  cmd_dim("keep", 0);
  // An existing array keeps its size, even if that leaves room for just one cluster.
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
