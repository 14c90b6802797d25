// READ #n, READLINE and READDATA: field splitting, the number rule, single targets, lists,
// whole arrays and hashes, SKIP, and the target service's all-or-nothing commit.
#include "runtime/io/read_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using ::testing::ExitedWithCode;
using orvtest::exact;

namespace {

using ReadData = orvtest::RuntimeWorkDirTest;
using ReadDataDeath = orvtest::RuntimeWorkDirTest;
using ReadLine = orvtest::RuntimeWorkDirTest;
using ReadLineDeath = orvtest::RuntimeWorkDirTest;
using TargetService = orvtest::RuntimeWorkDirTest;

// A stream over the given bytes (a file in the test's directory); closed by the fixture's
// caller at the end of the test.
struct Bytes {
  FILE* f = nullptr;
  explicit Bytes(const std::string& bytes, const std::string& name = "in") {
    orvtest::write_file(name, bytes);
    f = std::fopen(name.c_str(), "rb");
  }
  ~Bytes() {
    if (f) std::fclose(f);
  }
};

// Gives a marker for an element without a text, so a number in the wrong place shows up as a
// failed comparison and not as a null pointer. The array itself must exist.
std::string text_of(const char* name, int64_t slot) {
  const char* t = array_slot_text(array_find(name), slot);
  return t ? t : "<number>";
}

// A field is NULL when it isn't a number as a whole: 12abc isn't read as 12, and 1e999x is NULL
// although its numeric part would overflow. A complete number that overflows or underflows is
// refused, as is inf, while nan gives NULL. Blanks, tabs and CR around a number are ignored.
TEST_F(ReadData, NumberRule) {
  struct Case {
    const char* text;
    bool ok;
    double value;  // NaN: NULL
  } cases[] = {
      {"1", true, 1},       {" 2 ", true, 2},     {"x", true, NAN},     {"", true, NAN},
      {"  ", true, NAN},    {"12abc", true, NAN}, {"1e999x", true, NAN}, {"0x10", true, 16},
      {"nan", true, NAN},   {"\t-2.5\r", true, -2.5}, {"1e999", false, 0}, {"-1e999", false, 0},
      {"1e-400", false, 0}, {"inf", false, 0},
  };
  for (const Case& c : cases) {
    double x = 0;
    EXPECT_EQ(readdata_parse_number(c.text, &x), c.ok) << c.text;
    // NULL needs its own branch, because a NaN compares unequal to everything, itself included.
    if (c.ok && std::isnan(c.value)) {
      EXPECT_TRUE(rt_is_null(x)) << c.text;
    }
    if (c.ok && !std::isnan(c.value)) {
      EXPECT_EQ(x, c.value) << c.text;
    }
  }
}

TEST_F(ReadData, FourNumbersAndTheFieldCount) {
  Bytes in("1, 2 ,x,\n");
  // The 7s would show a target that was left unset. The comma at the end of the line makes an
  // empty fourth field, so four fields are counted and the last one is NULL.
  double out[4] = {7, 7, 7, 7};
  EXPECT_EQ(readdata_numbers_stream(out, 4, in.f), 4);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  EXPECT_TRUE(rt_is_null(out[2]));
  EXPECT_TRUE(rt_is_null(out[3]));
}

TEST_F(ReadData, DelimiterIsExactBytes) {
  opt_set_data_delimiter("::");
  // Matching runs from the left: in a:::b the first two colons are the delimiter and the third
  // belongs to the second field. A line with just the delimiter has two empty fields.
  Bytes in("a:::b\n::\n");
  int32_t count = 0;
  char** fields = readdata_all_texts_stream(in.f, &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(fields[0], "a");
  EXPECT_STREQ(fields[1], ":b");
  // The caller owns each text as well as the array that holds them, and releases both with
  // mem_free.
  for (int i = 0; i < count; ++i) mem_free(fields[i]);
  mem_free(fields);
  fields = readdata_all_texts_stream(in.f, &count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(fields[0], "");
  EXPECT_STREQ(fields[1], "");
  for (int i = 0; i < count; ++i) mem_free(fields[i]);
  mem_free(fields);
}

TEST_F(ReadData, FirstFieldOnlyAndWholeLineForStrings) {
  Bytes in("3,4\n a,b \n");
  // The number took the first field and the call used up the whole line, so the 4 is gone. The
  // string form takes its line unsplit, with blanks and comma.
  EXPECT_EQ(readdata_number_stream(in.f), 3);
  readdata_string_stream("s$", in.f);
  EXPECT_STREQ(var_get_string("s$"), " a,b ");
}

TEST_F(ReadData, HashElementLines) {
  Bytes in(",x\nabc\nnan\n12\n");
  // Each call uses one line. An empty first field gives NULL, and a field that isn't a number is
  // stored as text. That includes nan, which the plain number rule would turn into NULL.
  for (const char* key : {"a", "b", "c", "d"}) readdata_hash_elem_stream("h", key, in.f);
  EXPECT_TRUE(rt_is_null(hash_get_number("h", "a")));
  EXPECT_STREQ(hash_get_text("h", "b"), "abc");
  EXPECT_STREQ(hash_get_text("h", "c"), "nan");
  EXPECT_EQ(hash_get_number("h", "d"), 12);
  EXPECT_EQ(read_pending_token_blocks(), 0);
}

TEST_F(ReadData, EmptyLineIntoHashElementUnderFill) {
  // With this option set, the empty line stores NULL under the key. Without it the same input
  // stops the program, as the failure cases of this file show.
  opt_set_code(kOptReaddataMissing, 1);
  Bytes in("\n");
  readdata_hash_elem_stream("h", "k", in.f);
  EXPECT_TRUE(rt_is_null(hash_get_number("h", "k")));
  EXPECT_EQ(hash_count("h"), 1);
}

TEST_F(ReadData, HashFillUnderBase1) {
  opt_set_base(1);
  hash_set_number("h", "old", 5);
  // The fill replaces the whole hash, so the old key disappears. Keys count from the option base:
  // the four fields go to 1, 2, 3 and 4, and the empty third one is NULL.
  Bytes in("10,abc,,7\n\n");
  readdata_hash_stream("h", in.f);
  EXPECT_EQ(hash_count("h"), 4);
  EXPECT_EQ(hash_get_number("h", "1"), 10);
  EXPECT_STREQ(hash_get_text("h", "2"), "abc");
  EXPECT_TRUE(rt_is_null(hash_get_number("h", "3")));
  EXPECT_EQ(hash_get_number("h", "4"), 7);
  // An empty line has no fields here and leaves the hash empty; it isn't one empty field.
  readdata_hash_stream("h", in.f);
  EXPECT_EQ(hash_count("h"), 0);
}

TEST_F(ReadData, ArrayFillNumbersAndTexts) {
  for (int base : {0, 1}) {
    opt_set_base(base);
    // The same line is read once as numbers and once as texts. As a number the empty field is
    // NULL; as a text it stays an empty string and still counts as used.
    Bytes in("3,,x\n3,,x\n\n", "in" + std::to_string(base));
    EXPECT_EQ(readdata_num_array_stream("n", in.f), 3);
    ArrayDesc* n = array_find("n");
    EXPECT_EQ(n->upper_index, base + 2);
    EXPECT_EQ(n->used_count, 3);
    EXPECT_EQ(array_slot_number(n, base), 3);
    EXPECT_TRUE(rt_is_null(array_slot_number(n, base + 1)));
    EXPECT_TRUE(rt_is_null(array_slot_number(n, base + 2)));
    EXPECT_EQ(readdata_str_array_stream("t$", in.f), 3);
    EXPECT_EQ(text_of("t$", base), "3");
    EXPECT_EQ(text_of("t$", base + 1), "");
    EXPECT_EQ(text_of("t$", base + 2), "x");
    EXPECT_EQ(array_find("t$")->used_count, 3);
    EXPECT_EQ(readdata_num_array_stream("n", in.f), 0);
    // Empty means an upper index one below the base: -1 under base 0, 0 under base 1. The
    // descriptor fetched earlier must still be the live one after the refill.
    EXPECT_EQ(n->upper_index, base - 1);
    EXPECT_EQ(n->used_count, 0);
  }
}

TEST_F(ReadData, ArrayFillEndsPixelArrayStatus) {
  // The upper index 63 gives 64 elements, enough for 4 by 4 pixels of four elements each.
  ArrayDesc* p = cmd_dim("p", 4 * 4 * 4 - 1);
  p->width = 4;
  p->height = 4;
  Bytes in("1,2\n");
  readdata_num_array_stream("p", in.f);
  // The fill leaves two values, so the old width and height would claim 64 elements that are no
  // longer there. Clearing them keeps pixel code within the array.
  EXPECT_EQ(p->width, 0);
  EXPECT_EQ(p->height, 0);
  EXPECT_LE(pix_usable_element_count(p), array_element_count(p));
}

TEST_F(ReadData, VarIntoCharacterArray) {
  orvtest::write_file("src", "héllo\n");
  std::vector<std::string> argv_texts = {"prog", "src"};
  char* argv[] = {argv_texts[0].data(), argv_texts[1].data()};
  input_prepare_sources(2, argv);
  // The name has no $ and no array exists, so the line goes into a new array with one character
  // per element.
  readdata_var_n("c", 1);
  ArrayDesc* c = array_find("c");
  EXPECT_EQ(c->upper_index, 256);
  // Five characters, although the line has six bytes: the accented letter takes two bytes in UTF-8
  // but one element.
  EXPECT_EQ(c->used_count, 5);
  EXPECT_EQ(text_of("c", 1), "é");
}

TEST_F(ReadData, SkipCounts) {
  Bytes in("a\nb\nc\nd\n");
  readdata_skip_stream(in.f, 2.9);
  readdata_string_stream("s$", in.f);
  EXPECT_STREQ(var_get_string("s$"), "c");  // 2.9 passed a and b
  // Zero, a negative count and NULL skip nothing, so d is still the next line.
  for (double none : {0.0, -1.0, rt_null_value()}) readdata_skip_stream(in.f, none);
  readdata_string_stream("s$", in.f);
  EXPECT_STREQ(var_get_string("s$"), "d");
}

// A lone CR doesn't end a line, so this input is a single line and a skip of five runs into the
// end. That isn't an error in itself, and the stream is left with its end and error marks cleared.
TEST_F(ReadData, SkipPastTheEndClearsTheIndicators) {
  Bytes in("a\rb\rc\r");
  readdata_skip_stream(in.f, 5);
  EXPECT_FALSE(std::feof(in.f));
  EXPECT_FALSE(std::ferror(in.f));
}

TEST_F(ReadData, NumbersDefaultFromTheDefaultSource) {
  orvtest::write_file("src", "4,5,6\n\n");
  std::vector<std::string> argv_texts = {"prog", "src"};
  char* argv[] = {argv_texts[0].data(), argv_texts[1].data()};
  input_prepare_sources(2, argv);
  double a = 0, b = 0;
  // Two targets take the first two of three fields; the rest of the line is dropped.
  EXPECT_EQ(readdata_numbers_default(2, &a, &b), 2);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, 5);
  EXPECT_EQ(readdata_numbers_default(0), 0);  // consumes the empty line
}

TEST_F(ReadDataDeath, Failures) {
  struct Case {
    std::string bytes;
    std::function<void(FILE*)> run;
    const char* message;
  } cases[] = {
      {"1e999\n", [](FILE* f) { readdata_number_stream(f); }, "READDATA numeric value out of range"},
      {"1,1e999\n", [](FILE* f) { double o[2]; readdata_numbers_stream(o, 2, f); },
       "READDATA numeric value out of range"},
      {"", [](FILE* f) { readdata_number_stream(f); }, "READDATA attempted at EOF"},
      {std::string("a\0b\n", 4), [](FILE* f) { readdata_number_stream(f); }, "READDATA input contains NUL"},
      {"\n", [](FILE* f) { readdata_hash_elem_stream("h", "k", f); }, "READDATA line has fewer values than expected"},
      {"x\n", [](FILE* f) { char* o[1]; readdata_texts_stream(o, 0, f); }, "READDATA target count out of range"},
      {"x\n", [](FILE* f) { readdata_skip_stream(f, 1e19); }, "READDATA SKIP count out of range"},
      {"x\n", [](FILE* f) { readdata_skip_stream(f, 1.0 / 0.0); }, "READDATA SKIP count must be finite"},
      {"a\rb\r", [](FILE* f) { readdata_skip_stream(f, 1); readdata_number_stream(f); }, "READDATA attempted at EOF"},
      {"1e999\n", [](FILE* f) { readdata_hash_stream("h", f); }, "READDATA numeric value out of range"},
  };
  for (const Case& c : cases) {
    // Each case opens its own stream, so none begins where an earlier one stopped reading.
    Bytes in(c.bytes);
    EXPECT_EXIT(c.run(in.f), ExitedWithCode(1), exact(c.message)) << c.message;
  }
}

TEST_F(ReadDataDeath, EmptyLineIntoTwoDefaultTargetsUnderFillToo) {
  orvtest::write_file("src", "\n");
  // Sources and option are set inside the function, which runs in the child process of the exit
  // check, so both rounds start with an unread line.
  auto two_targets = [](int fill) {
    std::vector<std::string> t = {"prog", "src"};
    char* argv[] = {t[0].data(), t[1].data()};
    input_prepare_sources(2, argv);
    opt_set_code(kOptReaddataMissing, fill);
    double a = 0;
    double b = 0;
    readdata_numbers_default(2, &a, &b);
  };
  // The fill option helps a single hash element, but not a list of two targets: an empty line
  // stops the program under both settings.
  for (int fill : {0, 1}) {
    EXPECT_EXIT(two_targets(fill), ExitedWithCode(1), exact("READDATA line has fewer values than expected"));
  }
}

// The CR before the newline belongs to the line end, so three characters remain. The missing array
// is created with upper index 256, one character per element.
TEST_F(ReadLine, IntoArraysAndStrings) {
  Bytes in("abc\r\n  a,b  \nabcdefgh\n");
  readline_array_stream("c", 0, in.f);
  ArrayDesc* c = array_find("c");
  EXPECT_EQ(c->upper_index, 256);
  EXPECT_EQ(c->used_count, 3);
  EXPECT_EQ(text_of("c", 0) + text_of("c", 1) + text_of("c", 2), "abc");
  readline_var_stream("s$", in.f);
  // Blanks and commas stay, since READLINE neither trims nor splits.
  EXPECT_STREQ(var_get_string("s$"), "  a,b  ");
  // DIM 4 has five elements, so the eight-character line is cut after e and the array doesn't
  // grow.
  cmd_dim("f", 4);
  readline_array_stream("f", 0, in.f);
  ArrayDesc* f = array_find("f");
  EXPECT_EQ(f->upper_index, 4);
  EXPECT_EQ(f->used_count, 5);
  EXPECT_EQ(text_of("f", 4), "e");
  // Both counters at zero mean that the finished reads left no temporary storage behind.
  EXPECT_EQ(read_pending_batches(), 0);
  EXPECT_EQ(read_pending_target_blocks(), 0);
}

TEST_F(ReadLine, CrLfEqualsLf) {
  Bytes crlf("x y\r\n", "crlf");
  Bytes lf("x y\n", "lf");
  readline_var_stream("a$", crlf.f);
  readline_var_stream("b$", lf.f);
  EXPECT_STREQ(var_get_string("a$"), var_get_string("b$"));
}

TEST_F(ReadLineDeath, Failures) {
  Bytes in("one\ntwo\n");
  // The first read gives the name its value and the second tries to change it, which is refused
  // for a constant. The input has two lines, so the stop can't come from its end.
  EXPECT_EXIT(
      {
        readline_var_stream("_K$", in.f);
        readline_var_stream("_K$", in.f);
      },
      ExitedWithCode(1), exact("Cannot reassign to constant"));
  Bytes empty("", "empty");
  EXPECT_EXIT(readline_var_stream("a$", empty.f), ExitedWithCode(1), exact("READLINE attempted at EOF"));
  Bytes nul(std::string("a\0\n", 3), "nul");
  EXPECT_EXIT(readline_var_stream("a$", nul.f), ExitedWithCode(1), exact("READLINE input contains NUL"));
}

// Assigning a target parses and keeps the value inside the block. The variable, the array and the
// hash change at the commit, which this test never makes, so they must still show their old values
// afterwards.
TEST_F(TargetService, AbandonedBlockChangesNothingAndIsFreed) {
  var_set_number("x", 1);
  cmd_dim("a", 3);
  hash_set_number("h", "k", 9);
  ReadDataTargetBlock* block = readdata_targets_new();
  readdata_target_set(block, 0, kTargetNumber, "x", 0, nullptr);
  readdata_target_set(block, 1, kTargetNumberElem, "a", 2, nullptr);
  readdata_target_set(block, 2, kTargetHashElem, "h", 0, "k");
  readdata_target_assign(block, 0, "5");
  readdata_target_assign(block, 1, "6");
  readdata_target_assign(block, 2, "text");
  EXPECT_EQ(var_get_number("x"), 1);
  EXPECT_EQ(array_get_number_at("a", 2), 0);
  EXPECT_EQ(hash_get_number("h", "k"), 9);
  EXPECT_EQ(read_pending_target_blocks(), 1);
  // The exit routine takes no argument and still frees the block, so pending blocks are tracked
  // outside the caller.
  readdata_free_targets_at_exit();
  EXPECT_EQ(read_pending_target_blocks(), 0);
  EXPECT_EQ(var_get_number("x"), 1);
}

TEST_F(TargetService, CommitReachesTheGosubxCaller) {
  cmd_dim("a", 3);
  VarFrame* caller = frame_current();
  VarFrame* callee = frame_new(caller);
  // In the callee, p stands for the caller's array a. The callee has to be the current frame while
  // targets are set and committed, because that is where p is known.
  gosub_bind_array_param(callee, "p", caller, "a");
  frame_set_current(callee);
  ReadDataTargetBlock* block = readdata_targets_new();
  readdata_target_set(block, 0, kTargetNumberElem, "p", 1, nullptr);
  readdata_target_set(block, 1, kTargetStringElem, "p", 2, nullptr);
  readdata_target_assign(block, 0, "42");
  readdata_target_assign(block, 1, "t");
  // The commit also frees the block, so the pending count is zero below without a separate call.
  readdata_targets_commit(block, 2);
  // The caller becomes current again before the callee is freed, or the current frame would point
  // to released memory.
  frame_set_current(caller);
  frame_free(callee);
  EXPECT_EQ(array_get_number_at("a", 1), 42);
  EXPECT_EQ(text_of("a", 2), "t");
  EXPECT_EQ(read_pending_target_blocks(), 0);
}

// Both targets reach the same array under two names. If each name had its own working copy, the
// later one to be put in place would wipe out the other's element, so 1 and 2 couldn't both
// survive.
TEST_F(TargetService, ArrayAndItsAliasShareOneCopy) {
  cmd_dim("a", 3);
  VarFrame* caller = frame_current();
  VarFrame* callee = frame_new(caller);
  gosub_bind_array_param(callee, "p", caller, "a");
  frame_set_current(callee);
  ReadDataTargetBlock* block = readdata_targets_new();
  readdata_target_set(block, 0, kTargetNumberElem, "p", 1, nullptr);
  readdata_target_set(block, 1, kTargetNumberElem, "a", 2, nullptr);
  readdata_target_assign(block, 0, "1");
  readdata_target_assign(block, 1, "2");
  readdata_targets_commit(block, 2);
  frame_set_current(caller);
  frame_free(callee);
  EXPECT_EQ(array_get_number_at("a", 1), 1);
  EXPECT_EQ(array_get_number_at("a", 2), 2);
  // Index 2 is the highest one written, so three elements count as used although DIM 3 made four.
  EXPECT_EQ(array_find("a")->used_count, 3);
}

// Two targets for the same variable are applied in order and the later value, 2, wins. The
// elements k and the empty key of one hash stay apart, and an empty text stored in the latter
// reads as NULL.
TEST_F(TargetService, SameVariableSharesOneStaging) {
  Bytes in("");
  ReadDataTargetBlock* block = readdata_targets_new();
  readdata_target_set(block, 0, kTargetNumber, "x", 0, nullptr);
  readdata_target_set(block, 1, kTargetNumber, "x", 0, nullptr);
  readdata_target_set(block, 2, kTargetHashElem, "h", 0, "k");
  readdata_target_set(block, 3, kTargetHashElem, "h", 0, "");
  readdata_target_assign(block, 0, "1");
  readdata_target_assign(block, 1, "2");
  readdata_target_assign(block, 2, "abc");
  readdata_target_assign(block, 3, "");
  readdata_targets_commit(block, 4);
  EXPECT_EQ(var_get_number("x"), 2);
  EXPECT_STREQ(hash_get_text("h", "k"), "abc");
  EXPECT_TRUE(rt_is_null(hash_get_number("h", "")));
}

// The first target already holds a staged copy of its text when the second refuses 1e999, so a
// half-filled block has to be released.
TEST_F(TargetService, FailedStagingIsFreedAtExit) {
  // The child stops on a refused value with one block pending; its exit handlers free it
  // (the sanitizer build reports a leak otherwise).
  EXPECT_EXIT(
      {
        ReadDataTargetBlock* block = readdata_targets_new();
        readdata_target_set(block, 0, kTargetString, "s$", 0, nullptr);
        readdata_target_set(block, 1, kTargetNumber, "x", 0, nullptr);
        readdata_target_assign(block, 0, "kept");
        readdata_target_assign(block, 1, "1e999");
      },
      ExitedWithCode(1), exact("READDATA numeric value out of range"));
}

}  // namespace
