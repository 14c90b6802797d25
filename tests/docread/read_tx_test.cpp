// Read transactions: tracked buffers found in any open transaction, staging hashes shared per
// name and frame, commits that keep the target's record and place, pops that leave targets
// alone and free everything; StrBuf growth and hand-over; character references and the
// HTML vocabulary.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/ascii.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/docread/read_tx.h"
#include "support/runtime_fixture.h"

namespace {

std::string text_of(const char* hash, const char* key) { return hash_get_text(hash, key); }

// Runs body in a new GOSUBX-like frame on top of the current one, then drops the frame.
template <class F>
void in_inner_frame(F body) {
  // Kept so that the old frame can be put back; body gets the new frame in order to look into it
  // directly.
  VarFrame* outer = frame_current();
  VarFrame* inner = frame_new(outer);
  frame_set_current(inner);
  // The frame count is kept apart from the current frame, so both are moved together here and
  // moved back together after body.
  frame_set_count(frame_count() + 1);
  body(inner);
  // The outer frame becomes current again before the inner one is freed, so the current frame
  // never points at released memory.
  frame_set_current(outer);
  frame_set_count(frame_count() - 1);
  frame_free(inner);
}

}  // namespace

using ReadTx = orvtest::RuntimeTest;
using ReadTxDeathTest = orvtest::RuntimeTest;

TEST_F(ReadTx, PopFreesTrackedBuffersAndStagingHashes) {
  // The bytes in use before the test; meeting exactly this number at the end proves that nothing
  // was left behind.
  uint64_t before = mem_used_bytes();
  read_tx_pop();  // none open: nothing
  read_tx_begin();
  EXPECT_EQ(read_tx_depth(), 1);
  // The results are dropped on purpose: the transaction holds the record by which the pop frees
  // them.
  read_tx_alloc(1000);
  tx_calloc(10, 200);
  read_tx_strdup("kept for the pop");
  read_tx_set_string("staged", "a", "1");
  read_tx_set_string("staged", "b", "2");
  // The two plain requests alone come to 1000 + 10 * 200 = 3000 bytes, and the string and the
  // staged hash go on top.
  EXPECT_GT(mem_used_bytes(), before + 3000);
  read_tx_pop();
  EXPECT_EQ(read_tx_depth(), 0);
  // A staged hash is not visible to an ordinary lookup, and the pop has not published it.
  EXPECT_EQ(hash_find("staged"), nullptr);
  EXPECT_EQ(mem_used_bytes(), before);
}

TEST_F(ReadTx, FreeAndReallocFindBuffersInAnyOpenTransaction) {
  uint64_t before = mem_used_bytes();
  // With no transaction holding a record of it, this buffer must be freed by the test itself.
  void* plain = mem_alloc(100);  // made with no transaction open
  read_tx_begin();
  auto* outer_buffer = static_cast<char*>(read_tx_alloc(16));
  read_tx_begin();
  auto* inner_buffer = static_cast<char*>(read_tx_alloc(16));
  // Reallocating updates the record of whichever transaction holds the buffer.
  outer_buffer = static_cast<char*>(read_tx_realloc(outer_buffer, 1 << 16));
  inner_buffer = static_cast<char*>(read_tx_realloc(inner_buffer, 1 << 16));
  auto* fresh = static_cast<char*>(read_tx_realloc(nullptr, 32));  // tracked by the innermost
  void* untracked = read_tx_realloc(plain, 4096);                   // stays untracked
  // Freeing a null pointer does nothing.
  tx_free(nullptr);
  // Freeing also strikes the buffer from its transaction; otherwise the pop below would free it a
  // second time.
  tx_free(inner_buffer);
  tx_free(untracked);
  read_tx_pop();  // frees fresh
  read_tx_pop();  // frees outer_buffer at its new address
  (void)fresh;
  EXPECT_EQ(mem_used_bytes(), before);
}

TEST_F(ReadTx, UntrackedBufferOutlivesItsTransaction) {
  read_tx_begin();
  auto* kept = static_cast<char*>(read_tx_strdup("survivor"));
  // From here on the caller owns the buffer and has to release it with mem_free.
  read_tx_untrack(kept);
  read_tx_pop();
  EXPECT_STREQ(kept, "survivor");
  mem_free(kept);
}

TEST_F(ReadTx, TwoStagingsOfOneNameShareOneHash) {
  // The second name is longer than a stored name: it is compared cut the same way.
  const char* names[] = {"table", "a_name_well_past_the_thirty_five_byte_limit_of_names"};
  for (const char* name : names) {
    read_tx_begin();
    HashVar* first = read_tx_staging_hash(name);
    read_tx_set_string(name, "k1", "one");
    read_tx_set_string(name, "k2", "two");
    // Asking again returns the same hash with its keys in it, so a reader can fetch it at each
    // step without losing what it has staged.
    EXPECT_EQ(read_tx_staging_hash(name), first) << name;
    EXPECT_EQ(first->entry_count, 2) << name;
    read_tx_commit();
    ASSERT_NE(hash_find(name), nullptr) << name;
    EXPECT_EQ(hash_count(name), 2) << name;
    EXPECT_EQ(text_of(name, "k1"), "one");
    EXPECT_EQ(text_of(name, "k2"), "two");
  }
}

TEST_F(ReadTx, CommitReplacesEveryKeyAndKeepsTheRecordInPlace) {
  hash_set_string("target", "old1", "x");
  hash_set_string("target", "old2", "y");
  // Code elsewhere may hold this pointer over a commit, so its address is compared afterwards.
  HashVar* record = hash_find("target");
  hash_set_number("later", "n", 5);  // made after the target: ahead of it in the frame list
  read_tx_begin();
  read_tx_set_string("target", "new", "z");
  read_tx_set_string("target", "new", "z2");  // a second set replaces the value
  read_tx_commit();
  // The commit put the new contents into the existing record instead of making another one.
  EXPECT_EQ(hash_find("target"), record);
  // Both old keys are gone, and the two sets of "new" count as one entry.
  EXPECT_EQ(hash_count("target"), 1);
  EXPECT_EQ(text_of("target", "new"), "z2");
  EXPECT_EQ(hash_find_entry(record, "old1"), nullptr);
  EXPECT_EQ(hash_get_number("later", "n"), 5);
  hash_set_number("after", "m", 6);  // made after the commit: both still found
  EXPECT_EQ(hash_get_number("after", "m"), 6);
  EXPECT_EQ(text_of("target", "new"), "z2");
}

TEST_F(ReadTx, PopLeavesTheTargetAsItWas) {
  hash_set_string("target", "old", "kept");
  read_tx_begin();
  read_tx_set_string("target", "new", "dropped");
  // Clears the staged copy; the target itself is reached by nothing but a commit.
  hash_clear(read_tx_staging_hash("target"));
  read_tx_pop_all_at_exit();  // what the fatal path runs
  EXPECT_EQ(hash_count("target"), 1);
  EXPECT_EQ(text_of("target", "old"), "kept");
}

TEST_F(ReadTx, NewTargetJoinsTheFrameChosenAtStaging) {
  VarFrame* global = frame_current();
  // Both names are staged while the inner frame is current. The plain name belongs to that frame,
  // and the one beginning with @ goes to the global frame.
  in_inner_frame([&](VarFrame* inner) {
    read_tx_begin();
    read_tx_set_string("local", "k", "in the inner frame");
    read_tx_set_string("@shared", "k", "in the global frame");
    read_tx_commit();
    EXPECT_NE(frame_find_hash(inner, "local"), nullptr);
    EXPECT_EQ(frame_find_hash(global, "local"), nullptr);
    EXPECT_NE(frame_find_hash(global, "@shared"), nullptr);
  });
  EXPECT_EQ(hash_find("local"), nullptr);  // went with the inner frame
  EXPECT_EQ(text_of("@shared", "k"), "in the global frame");
}

// The inner commit creates "both" while the outer staging is still open. The outer commit must
// then find that hash and replace its contents; adding a second one would leave two of the same
// name. The key "inner" is therefore gone at the end.
TEST_F(ReadTx, InnerCommitOfTheSameNameIsNotDuplicatedByTheOuter) {
  read_tx_begin();
  read_tx_set_string("both", "outer", "1");
  read_tx_begin();
  read_tx_set_string("both", "inner", "2");
  read_tx_commit();
  read_tx_commit();
  int found = 0;
  // Walks the whole list, since a lookup by name would stop at the first match and hide a
  // duplicate.
  for (HashVar* h = frame_current()->hashes; h; h = h->next) found += std::string(h->name) == "both";
  EXPECT_EQ(found, 1);
  EXPECT_EQ(hash_count("both"), 1);
  EXPECT_EQ(text_of("both", "outer"), "1");
}

TEST_F(ReadTx, ExitReleaseEmptiesNestedTransactionsWithoutLeaks) {
  hash_set_string("target", "old", "kept");
  // Read after the target is made, so its memory is part of both measurements.
  uint64_t before = mem_used_bytes();
  // Twenty levels of ten buffers and one staged hash each, all open at once: 200 buffers for a
  // single call to release.
  for (int depth = 0; depth < 20; ++depth) {
    read_tx_begin();
    for (int i = 0; i < 10; ++i) read_tx_alloc(64);
    read_tx_set_string("target", std::to_string(depth).c_str(), "staged");
  }
  read_tx_pop_all_at_exit();
  EXPECT_EQ(read_tx_depth(), 0);
  EXPECT_EQ(mem_used_bytes(), before);
  EXPECT_EQ(hash_count("target"), 1);
  read_tx_pop_all_at_exit();  // again: nothing left
}

TEST_F(ReadTxDeathTest, StagingNeedsAnOpenTransaction) {
  EXPECT_EXIT(read_tx_staging_hash("h"), ::testing::ExitedWithCode(1), "HTML transaction is not active");
  EXPECT_EXIT(read_tx_set_string("h", "k", "v"), ::testing::ExitedWithCode(1), "HTML transaction is not active");
}

TEST_F(ReadTx, StrBufGrowsByDoublingAndHandsOver) {
  // The first pass gives plain buffers that the test must free, the second gives buffers that
  // belong to an open transaction.
  for (int tracked = 0; tracked <= 1; ++tracked) {
    if (tracked) read_tx_begin();
    StrBuf b;
    strbuf_init(&b);
    b.tracked = tracked;
    // Taking from a buffer that was never written to gives an allocated empty string and not a
    // null pointer, so it has to be released like the others.
    char* empty = strbuf_take(&b);
    EXPECT_STREQ(empty, "");
    strbuf_push_char(&b, 'a');
    EXPECT_EQ(b.capacity, kStrBufFirstCapacity);
    strbuf_append(&b, "bc", 0);  // count 0: nothing
    std::string long_text(100, 'x');
    strbuf_append(&b, long_text.c_str(), long_text.size());
    // 1 + 100 = 101 bytes and the closing zero fit into 128.
    EXPECT_EQ(b.capacity, 128u);
    EXPECT_EQ(b.length, 101u);
    // One code point for each UTF-8 length from one to four bytes, then the first value past the
    // Unicode range, which adds nothing.
    const uint32_t points[] = {0x41, 0xE9, 0x3042, 0x1F600, 0x110000};
    for (uint32_t cp : points) strbuf_push_utf8(&b, cp);
    char* text = strbuf_take(&b);
    EXPECT_EQ(std::string(text), "a" + long_text + "A\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80");
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0u);
    strbuf_push_char(&b, 'z');  // reusable
    char* again = strbuf_take(&b);
    EXPECT_STREQ(again, "z");
    if (tracked) {
      // The strings are still tracked after being handed over, so freeing them by hand as well
      // would free them twice.
      read_tx_pop();  // frees all three
    } else {
      mem_free(empty);
      mem_free(text);
      mem_free(again);
    }
  }
}

// A number that names no character (0, a surrogate, or above 1114111) is still a reference and
// gives U+FFFD; twenty nines must not wrap round to a valid value. Without digits or a closing
// semicolon there is no reference. Names are matched with case.
TEST_F(ReadTx, CharacterReferences) {
  struct Case {
    const char* input;
    bool decoded;
    const char* appended;
    // Counts from the ampersand through the semicolon, so "&#x41;" gives 6. For "&lt;&gt;" it is
    // 4, as one call decodes one reference.
    size_t consumed;
  };
  const Case cases[] = {
      {"&#x41;", true, "A", 6},
      {"&#X41;rest", true, "A", 6},
      {"&#65;", true, "A", 5},
      {"&#0;", true, "\xEF\xBF\xBD", 4},
      {"&#xD800;", true, "\xEF\xBF\xBD", 8},
      {"&#1114112;", true, "\xEF\xBF\xBD", 10},
      {"&#1114111;", true, "\xF4\x8F\xBF\xBF", 10},
      {"&#x0000000041;", true, "A", 14},
      {"&#99999999999999999999;", true, "\xEF\xBF\xBD", 23},
      {"&#;", false, "", 0},
      {"&#x;", false, "", 0},
      {"&#65", false, "", 0},
      {"&#65 ;", false, "", 0},
      {"&amp;", true, "&", 5},
      {"&Amp;", false, "", 0},
      {"&nbsp;", true, " ", 6},
      {"&ensp;", true, " ", 6},
      {"&emsp;", true, "\xE3\x80\x80", 6},
      {"&lt;&gt;", true, "<", 4},
      {"&quot;", true, "\"", 6},
      {"&apos;", true, "'", 6},
      {"&copy;", true, "\xC2\xA9", 6},
      {"&hellip;", true, "\xE2\x80\xA6", 8},
      {"&amp", false, "", 0},
      {"&;", false, "", 0},
      {"&unknown;", false, "", 0},
      {"& amp;", false, "", 0},
  };
  for (const Case& c : cases) {
    StrBuf b;
    strbuf_init(&b);
    size_t consumed = 0;
    EXPECT_EQ(decode_html_entity(c.input, &consumed, &b), c.decoded) << c.input;
    char* text = strbuf_take(&b);
    EXPECT_STREQ(text, c.appended) << c.input;
    // The count is checked for decoded references alone; for the others the text must stay empty.
    if (c.decoded) {
      EXPECT_EQ(consumed, c.consumed) << c.input;
    }
    mem_free(text);
  }
  // A name longer than 63 bytes is no reference.
  std::string long_name = "&" + std::string(64, 'a') + ";";
  StrBuf b;
  strbuf_init(&b);
  size_t consumed = 0;
  EXPECT_FALSE(decode_html_entity(long_name.c_str(), &consumed, &b));
}

// Void elements are matched in lower case only, so a caller has to lower the tag name first. '@'
// and '[' are the neighbours of 'A' and 'Z' and catch a range that is off by one.
TEST_F(ReadTx, VoidElementsAndLowerCase) {
  const char* voids[] = {"area", "base",  "br",   "col",    "embed", "hr",    "img",
                         "input", "link", "meta", "param", "source", "track", "wbr"};
  for (const char* name : voids) EXPECT_TRUE(is_void_html_element(name)) << name;
  for (const char* name : {"BR", "div", "", "brx", "p"}) EXPECT_FALSE(is_void_html_element(name)) << name;
  EXPECT_EQ(ascii_lower('A'), 'a');
  EXPECT_EQ(ascii_lower('Z'), 'z');
  EXPECT_EQ(ascii_lower('a'), 'a');
  EXPECT_EQ(ascii_lower('@'), '@');
  EXPECT_EQ(ascii_lower('['), '[');
  // Bytes above ASCII pass unchanged, or lowering would damage UTF-8 text.
  EXPECT_EQ(ascii_lower('\xC4'), '\xC4');
}
