// BASE64 against Python's base64 module, its lenient decoding rules, the array forms and
// the temporary limit; the hex codecs; argument quoting read back by a parser of the
// Windows command-line rules written here.
#include "runtime/numeric/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using ::testing::ExitedWithCode;
using orvtest::exact;

// Checks encoding and decoding against fixed cases and against Python on random bytes, then the
// array forms, the hex codecs and argument quoting. Functions that return a buffer to the caller
// go through owned or decoded, which copy it into a std::string and release it with mem_free.
// Results of base64_encode_text and base64_encode_array are compared directly and not freed here.
// Quoting is judged by parsing the quoted text back, so the round trip matters more than the exact
// spelling.
class Base64 : public orvtest::RuntimeTest {};

// Takes ownership of text and frees it after the copy. The copy ends at the first zero byte, so
// binary results need decoded instead; a null result reads as empty.
std::string owned(char* text) {
  std::string s = text ? text : "";
  mem_free(text);
  return s;
}

// Decodes text; "!" stands for invalid.
std::string decoded(const char* text) {
  // Starting both outputs at 99 shows that the decoder writes them on failure as well as on
  // success.
  uint64_t count = 99;
  int32_t valid = 99;
  char* bytes = base64_decode(text, &count, &valid);
  // A null pointer means invalid input. Valid input without data must still return a buffer, or
  // blanks would be reported as "!".
  if (bytes == nullptr) {
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(count, 0u);
    return "!";
  }
  EXPECT_EQ(valid, 1);
  // The length comes from count because decoded bytes may include zeros.
  std::string s(bytes, count);
  mem_free(bytes);
  return s;
}

TEST_F(Base64, EncodeAndDecodeCases) {
  EXPECT_STREQ(base64_encode_text(""), "");
  EXPECT_STREQ(base64_encode_text(nullptr), "");
  EXPECT_STREQ(base64_encode_text("abc"), "YWJj");
  EXPECT_STREQ(base64_encode_text("ab"), "YWI=");
  EXPECT_STREQ(base64_encode_text("a"), "YQ==");
  // Whitespace is skipped, and padding may close a group with more groups after it. An incomplete
  // group, data after padding within a group, or a foreign character is invalid. Leftover bits are
  // ignored: in "YR==", Y is 011000 and R is 010001, so the first eight bits give 0x61, "a", and
  // the remaining 0001 is dropped.
  const struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"YWJj", "abc"},     {" Y W\n J\tj\r\n", "abc"}, {"YQ==YQ==", "aa"}, {"   ", ""}, {"", ""},
      {"YWI", "!"},        {"YW=j", "!"},             {"YW*j", "!"},     {"=QQQ", "!"}, {"Y===", "!"},
      {"YWI=", "ab"},      {"YR==", "a"},
  };
  for (const auto& c : cases) EXPECT_EQ(decoded(c.text), c.bytes) << c.text;
  EXPECT_EQ(decoded(nullptr), "");
}

TEST_F(Base64, AgreesWithPython) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  orvtest::ScopedWorkDir dir;
  std::mt19937_64 rng(110);
  std::vector<std::string> samples;
  std::string all;
  for (int i = 0; i < 300; ++i) {
    std::string s(rng() % 70, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    samples.push_back(s);
    // Each sample is written as its decimal length, a newline and the raw bytes, so the bytes
    // themselves may contain newlines or zeros.
    all += std::to_string(s.size()) + "\n" + s;
  }
  orvtest::write_file("samples.bin", all);
  // An empty sample prints "-", which is not in the Base64 alphabet. A blank line would be skipped
  // by the >> below, and later samples would be compared with the wrong lines.
  orvtest::write_file("peer.py",
                      "import base64\n"
                      "data = open('samples.bin', 'rb').read()\n"
                      "while data:\n"
                      "    n, _, data = data.partition(b'\\n')\n"
                      "    n = int(n)\n"
                      "    print(base64.b64encode(data[:n]).decode() or '-')\n"
                      "    data = data[n:]\n");
  std::string output;
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 peer.py", &output), 0);
  std::istringstream lines(output);
  for (const auto& s : samples) {
    std::string expected;
    ASSERT_TRUE(lines >> expected);
    if (expected == "-") expected.clear();
    std::string ours = owned(base64_encode(s.data(), s.size()));
    EXPECT_EQ(ours, expected);
    EXPECT_EQ(decoded(ours.c_str()), s);
  }
}

// Three bytes become four characters: 6141 bytes make 2047 groups and 8188 characters, while one
// more byte starts another group and would need 8192.
TEST_F(Base64, TemporaryLimit) {
  std::string fits(6141, 'x'), over(6142, 'x');
  EXPECT_EQ(std::string(base64_encode_text(fits.c_str())).size(), 8188u);
  EXPECT_EXIT(base64_encode_text(over.c_str()), ExitedWithCode(1),
              exact("Temporary string too long / 【文字列処理】一時文字列が長すぎます。"));
}

TEST_F(Base64, ArrayForms) {
  const double null = rt_null_value();
  // Each element is one byte value. An error of 1e-10 is tolerated but 1e-4 is not, and a single
  // unusable element, be it NULL, text or outside 0 to 255, turns the whole result into the text
  // "NULL".
  const struct {
    std::vector<double> values;
    const char* text;
    const char* expected;
  } cases[] = {
      {{97, 98, 99}, nullptr, "YWJj"}, {{97.0000000001}, nullptr, "YQ=="}, {{96.9999}, nullptr, "NULL"},
      {{256}, nullptr, "NULL"},        {{-1}, nullptr, "NULL"},            {{null}, nullptr, "NULL"},
      {{97}, "text", "NULL"},
  };
  for (const auto& c : cases) {
    cmd_dim("a", static_cast<double>(c.values.size()) - 1);
    for (size_t i = 0; i < c.values.size(); ++i) array_set_number_at("a", static_cast<double>(i), c.values[i]);
    if (c.text) array_set_string_at("a", 0, c.text);
    EXPECT_STREQ(base64_encode_array("a"), c.expected) << c.expected;
  }
  cmd_dim("e", -1);
  EXPECT_STREQ(base64_encode_array("e"), "");
  EXPECT_EXIT(base64_encode_array("missing"), ExitedWithCode(1), "Array not found");

  base64_decode_to_array("d", "YWJj");
  const ArrayDesc* d = array_find("d");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->used_count, 3);
  EXPECT_EQ(array_slot_number(d, 0), 97);
  EXPECT_EQ(array_slot_number(d, 2), 99);
  // Invalid input replaces the earlier three elements with a single NULL. Blank input below is
  // valid and leaves no elements, with the upper index one below the base.
  base64_decode_to_array("d", "YW=j");
  d = array_find("d");
  EXPECT_EQ(d->used_count, 1);
  EXPECT_EQ(d->upper_index, array_option_base());
  EXPECT_TRUE(rt_is_null(array_slot_number(d, 0)));
  base64_decode_to_array("d", " \n ");
  d = array_find("d");
  EXPECT_EQ(d->used_count, 0);
  EXPECT_EQ(d->upper_index, array_option_base() - 1);
}

// Encoding writes uppercase digits, while decoding takes either case: 4A and 4b give J and K. An
// odd number of digits or a non-hex character ends the process.
TEST_F(Base64, HexCodecs) {
  EXPECT_EQ(owned(hex_encode_text("JK\xFF")), "4A4BFF");
  EXPECT_EQ(owned(hex_encode_text(nullptr)), "");
  EXPECT_EQ(owned(hex_payload_decode("4A4b")), "JK");
  EXPECT_EQ(owned(hex_payload_decode(nullptr)), "");
  EXPECT_EXIT(hex_payload_decode("ABC"), ExitedWithCode(1), exact("Invalid hex payload from Excel runtime"));
  EXPECT_EXIT(hex_payload_decode("4G"), ExitedWithCode(1), exact("Invalid hex payload from Excel runtime"));
}

// The Windows rules for one quoted argument: 2n backslashes before a quote give n and end or
// open quoting, 2n + 1 give n and a literal quote; other backslashes are literal.
std::string parse_windows_argument(const std::string& line) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < line.size();) {
    if (line[i] == '\\') {
      size_t run = 0;
      while (i + run < line.size() && line[i + run] == '\\') ++run;
      // Three backslashes before a quote give one backslash and a literal quote; two give one
      // backslash and switch quoting.
      if (i + run < line.size() && line[i + run] == '"') {
        out.append(run / 2, '\\');
        if (run % 2) out += '"';
        else quoted = !quoted;
        i += run + 1;
      } else {
        out.append(run, '\\');
        i += run;
      }
    } else if (line[i] == '"') {
      quoted = !quoted;
      ++i;
    } else {
      out += line[i++];
    }
  }
  // Quoting left open would let the argument swallow whatever follows it on the line.
  EXPECT_FALSE(quoted) << line;
  return out;
}

TEST_F(Base64, ShellQuoteRoundTrips) {
  EXPECT_EQ(owned(shell_quote_argument("a\"b")), "\"a\\\"b\"");
  // The final backslash must be doubled, or it would escape the closing quote; the one inside a\b
  // stays single.
  EXPECT_EQ(owned(shell_quote_argument("end\\")), "\"end\\\\\"");
  EXPECT_EQ(owned(shell_quote_argument("a\\b")), "\"a\\b\"");
  EXPECT_EQ(owned(shell_quote_argument(nullptr)), "\"\"");
  std::mt19937_64 rng(1100);
  // So few characters make runs of backslashes next to quotes frequent. The array has no
  // terminator, so sizeof gives exactly five choices.
  const char pieces[] = {'a', ' ', '"', '\\', 'x'};
  for (int i = 0; i < 2000; ++i) {
    std::string s;
    for (size_t n = rng() % 12; n > 0; --n) s += pieces[rng() % sizeof pieces];
    std::string quoted = owned(shell_quote_argument(s.c_str()));
    ASSERT_EQ(parse_windows_argument(quoted), s) << quoted;
  }
}

}  // namespace
