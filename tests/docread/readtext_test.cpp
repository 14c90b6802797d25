// READTEXT and its plain and HTML modes: bytes unchanged, the NUL rules of each mode,
// missing files and arguments, standard input as #0 and the registration as read input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/core/startup.h"
#include "runtime/docread/readtext.h"
#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::exact;

// The reads hand over memory that must go back through mem_free, so the text is copied first. The
// copy ends at the first NUL.
std::string take(char* text) {
  std::string s = text;
  mem_free(text);
  return s;
}

using ReadText = orvtest::RuntimeWorkDirTest;
using ReadTextDeathTest = ReadText;

TEST_F(ReadText, BytesUnchangedAndRegistered) {
  // A byte order mark, CRLF line ends and a last byte that is not valid UTF-8: a read that
  // converted or trimmed the text would change one of them.
  const std::string bytes = "\xEF\xBB\xBFline one\r\nline two\r\n\xE6\x97\xA5\xFF";
  orvtest::write_file("t.txt", bytes);
  EXPECT_EQ(take(cmd_readtext("t.txt")), bytes);
  EXPECT_TRUE(file_is_read_locked("t.txt"));
  EXPECT_EQ(take(readtext_path_plain("t.txt")), bytes);
  EXPECT_EQ(take(readhtml_read_path("t.txt")), bytes);
  orvtest::write_file("empty.txt", "");
  EXPECT_EQ(take(cmd_readtext("empty.txt")), "");
}

TEST_F(ReadText, MissingFileOrArgumentIsEmpty) {
  orvtest::set_arguments({"prog", "t.txt", "missing.txt"});
  orvtest::write_file("t.txt", "abc");
  EXPECT_EQ(take(cmd_readtext("missing.txt")), "");
  EXPECT_FALSE(file_is_read_locked("missing.txt"));
  EXPECT_EQ(take(cmd_readtext("")), "");
  EXPECT_EQ(take(cmd_readtext(nullptr)), "");
  // Negative numbers count from the end of the arguments: -1 is missing.txt and -2 is t.txt. 3 is
  // past the end and -3 would reach the program name; both give empty text, not an error.
  struct Case {
    int32_t n;
    const char* expected;
  } cases[] = {{1, "abc"}, {-2, "abc"}, {2, ""}, {-1, ""}, {3, ""}, {-3, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(take(cmd_readtext_by_index(c.n)), c.expected) << c.n;
    EXPECT_EQ(take(readtext_argument_plain(c.n)), c.expected) << c.n;
  }
}

TEST_F(ReadText, PlainModeStopsAtNul) {
  // The length 12 (6 + 1 + 5) is needed, since a string made from the literal alone would end at
  // the NUL.
  orvtest::write_file("nul.txt", std::string("before\0after", 12));
  EXPECT_EQ(take(readtext_path_plain("nul.txt")), "before");
}

TEST_F(ReadTextDeathTest, NulIsFatalInTheTextAndHtmlModes) {
  orvtest::write_file("nul.txt", std::string("before\0after", 12));
  EXPECT_EXIT(cmd_readtext("nul.txt"), ::testing::ExitedWithCode(1),
              exact("READTEXT input contains NUL / 入力にNULバイトが含まれています。"));
  EXPECT_EXIT(readhtml_read_path("nul.txt"), ::testing::ExitedWithCode(1),
              exact("READHTML/READHTMLTEXT input contains NUL / 入力にNULバイトが含まれています。"));
}

TEST_F(ReadTextDeathTest, StandardInputToItsEnd) {
  // The child reads #0 from a file put on descriptor 0 and writes what it got.
  orvtest::write_file("in.txt", std::string("one\r\ntwo\n\xEF\xBB\xBF", 12));
  orvtest::write_file("innul.txt", std::string("a\0b", 3));
  // The exit code carries the result out of the child: 7 for equal text, 8 for different text, 3
  // if the file could not be opened. A fatal error in the read exits with 1 and so cannot pass.
  EXPECT_EXIT(
      {
        FILE* in = std::freopen("in.txt", "rb", stdin);
        if (in == nullptr) std::exit(3);
        char program[] = "prog";
        char* argv[] = {program};
        input_prepare_sources(1, argv);
        char* text = cmd_readtext_by_index(0);
        std::exit(std::string(text) == std::string("one\r\ntwo\n\xEF\xBB\xBF") ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
  // Nothing in this block exits after the read, so the test passes only if the read itself stops
  // at the NUL.
  EXPECT_EXIT(
      {
        FILE* in = std::freopen("innul.txt", "rb", stdin);
        if (in == nullptr) std::exit(3);
        char program[] = "prog";
        char* argv[] = {program};
        input_prepare_sources(1, argv);
        cmd_readtext_by_index(0);
      },
      ::testing::ExitedWithCode(1), exact("READTEXT input contains NUL"));
}

}  // namespace
