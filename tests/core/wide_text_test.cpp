// UTF-8 <-> UTF-16 conversions (checked against Python's codecs), path conversions, the
// directory test, the current directory and the directory part of a path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "runtime/core/memory.h"
#include "runtime/core/wide_text.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// utf8_to_wide hands back a heap buffer that the caller must release with mem_free. Copying it
// into a string first lets the tests compare by value. Neither direction carries a length, so text
// ends at the first NUL and a sample with an embedded NUL would be cut short.
std::u16string to_wide(const std::string& s) {
  char16_t* w = utf8_to_wide(s.c_str());
  std::u16string r = w;
  mem_free(w);
  return r;
}

std::string from_wide(const std::u16string& w) {
  char* s = utf8_from_wide(w.c_str());
  std::string r = s;
  mem_free(s);
  return r;
}

// Formats the value of each code unit, not its bytes in memory, so the digits come out in
// big-endian order on every host: U+1F600 gives "d83dde00", just what Python prints for utf-16-be.
std::string hex16(const std::u16string& w) {
  std::string out;
  char buf[8];
  for (char16_t c : w) {
    std::snprintf(buf, sizeof buf, "%04x", static_cast<unsigned>(c));
    out += buf;
  }
  return out;
}

}  // namespace

using WideText = orvtest::RuntimeTest;

TEST_F(WideText, RoundTripsAndReplacement) {
  EXPECT_EQ(to_wide("abc"), u"abc");
  EXPECT_EQ(to_wide("\xE3\x81\x82"), u"\u3042");
  EXPECT_EQ(to_wide("\xF0\x9F\x98\x80"), u"\U0001F600");
  // The literal is split because a hex escape takes in every hex digit that follows it: "\xFFb"
  // would be read as one escape.
  EXPECT_EQ(to_wide("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(to_wide("\xE3\x81"), u"\uFFFD");           // truncated sequence: one replacement
  // After ED a second byte may be 80 to 9F at most, so A0 cannot continue it. ED, A0 and 80 each
  // become a replacement of their own, unlike E3 81 above, which is a proper start and counts
  // once.
  EXPECT_EQ(to_wide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(to_wide(""), u"");
  // A null argument gives an allocated empty string, not null, so the result is used and released
  // like any other.
  char16_t* empty = utf8_to_wide(nullptr);
  EXPECT_EQ(empty[0], 0);
  mem_free(empty);
  EXPECT_EQ(from_wide(u"\u3042\U0001F600"), "\xE3\x81\x82\xF0\x9F\x98\x80");
  // The lone surrogate is built from a number because a u"" literal cannot name one. It turns into
  // U+FFFD, and the x after it must survive.
  EXPECT_EQ(from_wide(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  char* e = utf8_from_wide(nullptr);
  EXPECT_STREQ(e, "");
  mem_free(e);
}

// Python's UTF-8 decoder replaces each maximal ill-formed subpart with one U+FFFD, the
// same rule as ours: compare on a set of awkward byte strings.
TEST_F(WideText, MatchesPythonDecoderOnIllFormedInput) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  const std::string samples[] = {
      "\xC0\xAF",        "\xE0\x80\xAF", "\xF4\x90\x80\x80", "\xF0\x9F\x98",  "\x80\x80",
      "a\xC3",           "\xE2\x82\xAC", "\xF8\x88\x80\x80", "\xEF\xBF\xBF", "\xED\x9F\xBF\xED\xA0",
      "\xF0\x90\x80\x80" "\xC2\x80"};
  orvtest::ScopedWorkDir work;
  std::string input;
  for (const std::string& s : samples) {
    // Hex keeps the ill-formed bytes out of the text file, one sample to a line. The loop variable
    // is unsigned because a negative char would be widened before formatting: C0 would print as
    // ffffffc0, cut to "fff" by the buffer.
    for (unsigned char c : s) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%02x", c);
      input += buf;
    }
    input += "\n";
  }
  orvtest::write_file("in.txt", input);
  std::string out;
  int rc = orvtest::run_command(
      "/usr/bin/python3 -c \"import sys\n"
      "for l in open('in.txt'):\n"
      "  s=bytes.fromhex(l.strip()).decode('utf-8','replace').encode('utf-16-be')\n"
      "  print(s.hex())\"",
      &out);
  ASSERT_EQ(rc, 0);
  std::string mine;
  // Each line ends in a newline as Python's print writes it, so the two outputs can be compared
  // whole.
  for (const std::string& s : samples) mine += hex16(to_wide(s)) + "\n";
  EXPECT_EQ(mine, out);
}

TEST_F(WideText, PathConversions) {
  char16_t* w = path_utf8_to_wide("a/b\\c");
  EXPECT_EQ(std::u16string(w), u"a\\b\\c");
  mem_free(w);
  char* n = path_to_native("a\\b/c");
  EXPECT_STREQ(n, "a/b/c");
  mem_free(n);
  EXPECT_EQ(path_is_separator('/'), 1);
  EXPECT_EQ(path_is_separator('\\'), 1);
  EXPECT_EQ(path_is_separator(':'), 0);
}

TEST_F(WideText, DirectoryOf) {
  struct Case {
    const char* path;
    const char* dir;
  };
  // Separators before the last name are dropped, so "dir//file" gives "dir", but a root keeps its
  // own: "/x" gives "/". A drive is not treated as a root, hence "C:" without a backslash. A path
  // with no directory part gives ".".
  const Case cases[] = {
      {"C:\\dir\\prog.exe", "C:\\dir"}, {"C:\\prog.exe", "C:"}, {"\\prog.exe", "\\"}, {"dir//file", "dir"},
      {"prog.exe", "."},                {"", "."},              {"/usr/bin/x", "/usr/bin"}, {"/x", "/"},
  };
  char out[64];
  for (const Case& c : cases) {
    ASSERT_EQ(path_directory_of(c.path, out, sizeof out), 1) << c.path;
    EXPECT_STREQ(out, c.dir) << c.path;
  }
  EXPECT_EQ(path_directory_of(nullptr, out, sizeof out), 1);
  EXPECT_STREQ(out, ".");
  // The filler shows that a failed call clears the buffer instead of leaving old text. "abcd"
  // needs five bytes with its terminator and fails in four, while "abc" fits exactly.
  char small[4] = "zzz";
  EXPECT_EQ(path_directory_of("abcd/x", small, 4), 0);  // needs length + 1
  EXPECT_STREQ(small, "");
  EXPECT_EQ(path_directory_of("abc/x", small, 4), 1);
  EXPECT_STREQ(small, "abc");
  EXPECT_EQ(path_directory_of("a/b", nullptr, 4), 0);
}

TEST_F(WideText, FilesDirectoriesAndCurrentDirectory) {
  orvtest::ScopedWorkDir work;
  FILE* f = file_open_utf8("sub\xE3\x81\x82.txt", "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("x", f);
  std::fclose(f);
  EXPECT_EQ(orvtest::read_file("sub\xE3\x81\x82.txt"), "x");
  EXPECT_EQ(file_open_utf8("missing\\nothere.txt", "rb"), nullptr);
  EXPECT_EQ(path_is_directory("."), 1);
  EXPECT_EQ(path_is_directory("sub\xE3\x81\x82.txt"), 0);
  EXPECT_EQ(path_is_directory("nope"), 0);
  char buf[4096];
  ASSERT_NE(rt_current_directory(buf, sizeof buf), nullptr);
  EXPECT_EQ(std::string(buf), work.path());
  // A buffer as long as the path has no room for the terminator and must be refused; one byte more
  // is enough.
  EXPECT_EQ(rt_current_directory(buf, work.path().size()), nullptr);
  EXPECT_NE(rt_current_directory(buf, work.path().size() + 1), nullptr);
}
