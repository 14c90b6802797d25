// SHUFFLE and UNSHUFFLE of texts: a permutation of the graphemes, undone after re-seeding,
// no draw for one grapheme, and the "too long" fatals.
#include "runtime/numeric/text_shuffle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "runtime/core/text.h"
#include "runtime/numeric/random.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using TextShuffle = orvtest::RuntimeTest;

TEST_F(TextShuffle, UnshuffleAfterTheSameSeedGivesTheTextBack) {
  // Each literal is split after a hex escape because a following a or b would be read as one more
  // hex digit. The second text holds five graphemes in 14 bytes: e with its accent, a, a flag made
  // of two code points, b and c.
  const std::string texts[] = {"abcdefghij", "e\xCC\x81" "a\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5" "bc", "xy"};
  for (const std::string& t : texts) {
    cmd_srand(7);
    std::string shuffled = text_shuffle(t.c_str());
    std::string a = shuffled, b = t;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << "the same bytes";
    // Sorted bytes would also match if a cluster had been torn apart, so the grapheme counts are
    // compared too.
    EXPECT_EQ(text_grapheme_count(shuffled.c_str()), text_grapheme_count(t.c_str()));
    // Seeding again rewinds the generator, so the unshuffle meets the same draws the shuffle used.
    cmd_srand(7);
    EXPECT_EQ(std::string(text_unshuffle(shuffled.c_str())), t);
  }
  cmd_srand(7);
  EXPECT_NE(std::string(text_shuffle("abcdefghijklmnop")), "abcdefghijklmnop");
}

TEST_F(TextShuffle, OneGraphemeDrawsNothing) {
  cmd_srand(3);
  // Read after seeding, so a draw by either call below would show.
  uint64_t state = rng_current_state();
  EXPECT_STREQ(text_shuffle("e\xCC\x81"), "e\xCC\x81");
  EXPECT_STREQ(text_unshuffle(""), "");
  EXPECT_EQ(rng_current_state(), state);
}

TEST_F(TextShuffle, TooLong) {
  static std::string text;
  text = std::string(8192, 'a');
  EXPECT_EXIT(text_shuffle(text.c_str()), ::testing::ExitedWithCode(1), "Shuffled string is too long");
  EXPECT_EXIT(text_unshuffle(text.c_str()), ::testing::ExitedWithCode(1), "Unshuffled string is too long");
}

}  // namespace
