// INPUT from pipes and files: the last line without a line end, end of input, time-outs
// with defaults, trimming, MAXLEN, the numeric forms, the array and element forms and the
// argument checks. Each test feeds standard input in a child process.
#include "runtime/io/input_statement.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using ::testing::ExitedWithCode;
using orvtest::exact;

namespace {

using InputStatement = orvtest::RuntimeWorkDirTest;
using InputStatementDeath = orvtest::RuntimeWorkDirTest;

// A numeric INPUT gives NaN for a line that holds no number. NaN is unequal even to itself, so the
// tests check for it with isnan.
constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// Standard input becomes a pipe holding bytes; the writer is closed unless keep_open.
void feed_stdin(const std::string& bytes, bool keep_open = false) {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  if (!bytes.empty() && write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  if (!keep_open) close(fds[1]);
  dup2(fds[0], 0);
  close(fds[0]);
  // Clears an end-of-file mark that stdin may carry from its former descriptor, which could
  // otherwise hide the new bytes.
  std::clearerr(stdin);
  // The prompts go nowhere (a test that wants them captures standard output afterwards).
  int null_fd = open("/dev/null", O_WRONLY);
  // Text still in stdout's buffer has to leave before descriptor 1 changes, or it would go to
  // /dev/null.
  std::fflush(stdout);
  dup2(null_fd, 1);
  close(null_fd);
}

std::string status() { return opt_text(kOptTextInputStatus); }

// Turns the flag and value pairs of input_core into single arguments: a negative timeout means no
// time-out was given, and a null fallback means no default. The eighth and ninth arguments, the
// MAXLEN flag and value, are 0, so the length isn't limited.
const char* input_with(const char* prompt, double timeout, const char* fallback, int32_t trim) {
  return input_core(prompt, timeout >= 0, timeout, fallback != nullptr, fallback, 0, 1, 0, 0, 0, 0, trim);
}

TEST_F(InputStatement, LastLineWithoutLineEndIsALine) {
  orvtest::expect_in_child([] {
    // This comes before the capture starts because feed_stdin itself points standard output at
    // /dev/null.
    feed_stdin("first\nabc");
    ::testing::internal::CaptureStdout();
    EXPECT_STREQ(input_line("Name"), "first");
    EXPECT_EQ(status(), "INPUT");
    EXPECT_STREQ(input_line(nullptr), "abc");
    EXPECT_EQ(status(), "INPUT");
    // A time-out turns the end of input into the empty text with status EOF. The plain form ends
    // the program there, as the first case of Failures shows.
    EXPECT_STREQ(input_with(nullptr, 5, nullptr, 0), "");
    EXPECT_EQ(status(), "EOF");
    EXPECT_STREQ(input_with(nullptr, -1, "dflt", 0), "dflt");
    EXPECT_EQ(status(), "EOF");
    // Each of the four calls writes a question mark, with or without a prompt: "Name?" and then
    // three times "?".
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Name????");
  });
}

TEST_F(InputStatement, TimeoutZeroGivesTheDefault) {
  orvtest::expect_in_child([] {
    // A complete line is already waiting, yet a time-out of 0 takes the default without reading.
    // The call with 2 then gets "typed", so the two calls before it consumed nothing.
    feed_stdin("typed\n", true);
    EXPECT_STREQ(input_with(nullptr, 0, "dflt", 0), "dflt");
    EXPECT_EQ(status(), "TIMEOUT");
    // A silent writer and a short time-out: the empty text without a default.
    EXPECT_STREQ(input_with(nullptr, 0, nullptr, 0), "");
    EXPECT_EQ(status(), "TIMEOUT");
    EXPECT_STREQ(input_with(nullptr, 2, nullptr, 0), "typed");
    EXPECT_EQ(status(), "INPUT");
  });
}

// Bytes already in the stream's buffer are read at once, though the writer stays silent.
TEST_F(InputStatement, BufferedLinesDoNotWait) {
  orvtest::expect_in_child([] {
    // With the writer open, a second read that waited on the emptied pipe would run into its
    // time-out and give "" instead of "b".
    feed_stdin("a\nb\n", true);
    EXPECT_STREQ(input_with(nullptr, 3, nullptr, 0), "a");
    EXPECT_STREQ(input_with(nullptr, 3, nullptr, 0), "b");
    EXPECT_EQ(status(), "INPUT");
  });
}

TEST_F(InputStatement, TrimmingAndLineEnds) {
  struct Case {
    std::string line;
    // 0 keeps all blanks, 1 cuts ASCII blanks at both ends, and 2 also cuts the ideographic space
    // U+3000, written here as E3 80 80. The value 7 behaves like 1. Under 1 the spaces inside a
    // pair of U+3000 stay, because they are not at the ends.
    int32_t trim;
    // For "ab\r\r\n" only the last CR belongs to the line end. The other is part of the text, so
    // it stays under 0 and is cut as a blank under 1.
    std::string expected;
    // The status is decided after trimming: a line of three spaces counts as EMPTY under 1.
    const char* status;
  } cases[] = {
      {"\xE3\x80\x80 x \xE3\x80\x80\n", 2, "x", "INPUT"},
      {"\xE3\x80\x80 x \xE3\x80\x80\n", 1, "\xE3\x80\x80 x \xE3\x80\x80", "INPUT"},
      {"  x y\t\n", 1, "x y", "INPUT"},
      {"  x y\t\n", 7, "x y", "INPUT"},
      {"  x \n", 0, "  x ", "INPUT"},
      {"ab\r\r\n", 0, "ab\r", "INPUT"},
      {"ab\r\r\n", 1, "ab", "INPUT"},
      {"   \n", 1, "", "EMPTY"},
      {"\xE3\x80\x80\n", 2, "", "EMPTY"},
  };
  for (const Case& c : cases) {
    orvtest::expect_in_child([&] {
      feed_stdin(c.line);
      EXPECT_EQ(std::string(input_with(nullptr, -1, nullptr, c.trim)), c.expected) << c.trim;
      EXPECT_EQ(status(), c.status);
    });
  }
  orvtest::expect_in_child([] {
    // An empty line takes the default as well, but the status still says EMPTY, so a program can
    // tell it from a typed "dflt".
    feed_stdin("\n");
    EXPECT_STREQ(input_with(nullptr, -1, "dflt", 0), "dflt");
    EXPECT_EQ(status(), "EMPTY");
  });
}

TEST_F(InputStatement, MaxlenCountsGraphemes) {
  orvtest::expect_in_child([] {
    // The literal is split after \x81 because the following "e" is a hex digit and would be read
    // as part of the escape.
    feed_stdin("abcd\ne\xCC\x81" "e\xCC\x81xyz\n");
    // The "d" beyond the limit is dropped with its line: the next call starts at the second line.
    EXPECT_STREQ(input_core(nullptr, 0, 0, 0, nullptr, 0, 1, 1, 3, 0, 3, 0), "abc");
    // An "e" with its combining accent takes three bytes but counts as one, so a limit of 3 gives
    // two accented letters and "x", 7 bytes in all.
    EXPECT_STREQ(input_core(nullptr, 0, 0, 0, nullptr, 0, 1, 1, 3, 0, 0, 0), "e\xCC\x81" "e\xCC\x81x");
  });
}

TEST_F(InputStatement, Numbers) {
  struct Case {
    std::string line;
    double expected;
  } cases[] = {{" 42 \n", 42}, {"12abc\n", kNull}, {"\n", kNull}, {"-1.5e3", -1500}, {"0x10\n", 16}};
  // Blanks around a number are allowed, but the rest of the line must be the number: "12abc" gives
  // NaN, not 12.
  for (const Case& c : cases) {
    orvtest::expect_in_child([&] {
      feed_stdin(c.line);
      double v = input_number(nullptr);
      if (std::isnan(c.expected)) {
        EXPECT_TRUE(std::isnan(v)) << c.line;
      } else {
        EXPECT_EQ(v, c.expected) << c.line;
      }
    });
  }
  orvtest::expect_in_child([] {
    feed_stdin("\nabc\n", true);
    EXPECT_EQ(input_number_core(nullptr, 1, 5, 1, 9, 0, 1, 0, 0, 0, 0, 0), 9) << "empty line: the default";
    // The default 9 replaces a missing answer, not a wrong one, so "abc" gives NaN although a
    // default is present.
    EXPECT_TRUE(std::isnan(input_number_core(nullptr, 1, 5, 1, 9, 0, 1, 0, 0, 0, 0, 0))) << "not a number";
    EXPECT_EQ(input_number_core(nullptr, 1, 0, 1, 7, 0, 1, 0, 0, 0, 0, 0), 7);
    EXPECT_EQ(status(), "TIMEOUT");
  });
}

TEST_F(InputStatement, ArrayAndElementForms) {
  orvtest::expect_in_child([] {
    opt_set_base(1);
    cmd_dim("existing", 5);
    array_set_string_at("existing", 4, "old");
    feed_stdin("xy\nabc\nq\xCC\x81r\n");
    // A size of 0 keeps the array's own size. "xy" is spread over elements 1 and 2, one character
    // each, and the count in use drops to 2, so the "old" at index 4 no longer counts.
    input_array("existing", nullptr, 0);
    ArrayDesc* a = array_find("existing");
    EXPECT_EQ(a->upper_index, 5);
    EXPECT_EQ(a->used_count, 2);
    EXPECT_STREQ(array_peek_at("existing", 1).text, "x");
    EXPECT_STREQ(array_peek_at("existing", 2).text, "y");
    EXPECT_EQ(array_get_number_at("existing", 4), 0);
    // No array "fresh" exists yet, so the size 5 creates it, and "abc" fills its first three
    // elements.
    input_array("fresh", nullptr, 5);
    EXPECT_EQ(array_find("fresh")->upper_index, 5);
    EXPECT_STREQ(array_peek_at("fresh", 3).text, "c");
    // An element takes only the first grapheme: "q" with its accent is stored and "r" is dropped.
    input_element("existing", 3, nullptr);
    EXPECT_STREQ(array_peek_at("existing", 3).text, "q\xCC\x81");
    // The descriptor was found before "fresh" was created, so this relies on a new array leaving
    // existing descriptors in place.
    EXPECT_EQ(a->used_count, 3);
  });
}

void feed_and_input(const char* bytes) {
  feed_stdin(bytes);
  input_line(nullptr);
}

void feed_and_number(const char* bytes) {
  feed_stdin(bytes);
  input_number(nullptr);
}

// The array is made first, so the failure comes from the input and not from a missing array.
void feed_and_element(const char* bytes) {
  cmd_dim("c", 2);
  feed_stdin(bytes);
  input_element("c", 0, nullptr);
}

TEST_F(InputStatementDeath, Failures) {
  EXPECT_EXIT(feed_and_input(""), ExitedWithCode(1), exact("INPUT reached EOF"));
  EXPECT_EXIT(
      {
        feed_stdin(std::string("a\0b\n", 4));
        input_line(nullptr);
      },
      ExitedWithCode(1), exact("INPUT contains NUL"));
  // 1e400 is beyond the largest double, about 1.8e308. That ends the program, whereas text that is
  // no number gives NaN.
  EXPECT_EXIT(feed_and_number("1e400\n"), ExitedWithCode(1), exact("INPUT numeric value out of range"));
  EXPECT_EXIT(feed_and_element("\n"), ExitedWithCode(1),
              exact("String array assignment requires at least one character"));
  EXPECT_EXIT(input_core(nullptr, 1, kNull, 0, nullptr, 0, 1, 0, 0, 0, 0, 0), ExitedWithCode(1),
              exact("INPUT TIMEOUT requires a finite non-negative value"));
  EXPECT_EXIT(input_core(nullptr, 1, -1, 0, nullptr, 0, 1, 0, 0, 0, 0, 0), ExitedWithCode(1),
              exact("INPUT TIMEOUT requires a finite non-negative value"));
  EXPECT_EXIT(input_core(nullptr, 0, 0, 0, nullptr, 0, 1, 1, 2.5, 0, 0, 0), ExitedWithCode(1),
              exact("INPUT MAXLEN requires a non-negative integer"));
  // 2147483648 is 2^31, one more than a signed 32-bit integer can hold, so it is refused although
  // it is a whole number.
  EXPECT_EXIT(input_core(nullptr, 0, 0, 0, nullptr, 0, 1, 1, 2147483648.0, 0, 0, 0), ExitedWithCode(1),
              exact("INPUT MAXLEN requires a non-negative integer"));
  EXPECT_EXIT(elem_set_grapheme("none", 0, "x"), ExitedWithCode(1), exact("Array not found"));
  EXPECT_EXIT(
      {
        cmd_dim("c", 1);
        elem_set_grapheme("c", 0, nullptr);
      },
      ExitedWithCode(1), exact("String array assignment requires a value"));
}

}  // namespace
