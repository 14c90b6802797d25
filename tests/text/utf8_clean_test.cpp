// The UTF-8 cleaning rule (U+FFFD per maximal ill-formed subsequence, C0 controls but TAB,
// LF and CR dropped) against Python's decoder with errors="replace", its XML form read back
// by xmllint, and cuts between characters.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "runtime/text/utf8_clean.h"
#include "support/test_support.h"

namespace {

std::string clean(const std::string& s) {
  std::string out;
  utf8_clean_each(s.data(), s.size(), [&](const char* b, size_t n) { out.append(b, n); });
  return out;
}

std::string hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

const char* kSamples[] = {
    "plain",          "\xc3\xa9t\xc3\xa9",     "\xff\xfe",         "\xc0\xaf",
    "\xe0\x80\xaf",   "\xed\xa0\x80",          "\xf4\x90\x80\x80", "\xf0\x9f\x98",
    "\xe6\x97\xa5\xe6", "a\x01\x1f\tb\nc\rd\x7f", "\xef\xbf\xbd",   "\xf8\x88\x80\x80\x80",
};

}  // namespace

TEST(Utf8Clean, MatchesPythonReplace) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  std::string command =
      "python3 -c 'import sys\n"
      "for h in sys.argv[1:]:\n"
      "    t = bytes.fromhex(h).decode(\"utf-8\", \"replace\")\n"
      "    t = \"\".join(c for c in t if ord(c) >= 32 or c in \"\\t\\n\\r\")\n"
      "    print(t.encode().hex())'";
  for (const char* s : kSamples) command += " " + hex(s);
  std::string out;
  ASSERT_EQ(orvtest::run_command(command, &out), 0);
  std::string ours;
  for (const char* s : kSamples) ours += hex(clean(s)) + "\n";
  EXPECT_EQ(ours, out);
}

TEST(Utf8Clean, CutLengths) {
  const struct {
    const char* s;
    size_t limit, want;
  } cases[] = {{"abc", 2, 2}, {"\xe6\x97\xa5\xe6\x97\xa5", 5, 3}, {"\xe6\x97\xa5", 2, 0},
               {"a\xff" "b", 2, 2}, {"", 4, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_cut_length(c.s, std::string(c.s).size(), c.limit), c.want) << c.s;
  }
}

// The XML form of every sample, with markup and the non-characters U+FFFE and U+FFFF, as
// character data and as an attribute value of one document that xmllint reads without a
// complaint; markup comes out as the four entities, the non-characters as U+FFFD.
TEST(Utf8Clean, XmlFormIsReadByXmllint) {
  auto xml = [](const std::string& s) {
    std::string out;
    utf8_clean_xml_each(s.data(), s.size(), [&](const char* b, size_t n) { out.append(b, n); });
    return out;
  };
  EXPECT_EQ(xml("<a href=\"x\">&'</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;'&lt;/a&gt;");
  EXPECT_EQ(xml("\xef\xbf\xbe-\xef\xbf\xbf-\xef\xbf\xbd"), "\xef\xbf\xbd-\xef\xbf\xbd-\xef\xbf\xbd");
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  orvtest::ScopedWorkDir dir;
  std::string document = "<r>\n";
  std::vector<std::string> texts(std::begin(kSamples), std::end(kSamples));
  texts.push_back("]]><!--&\"<\xef\xbf\xbe\xef\xbf\xbf");
  for (const std::string& t : texts) document += "<t v=\"" + xml(t) + "\">" + xml(t) + "</t>\n";
  orvtest::write_file("t.xml", document + "</r>\n");
  std::string complaints;
  EXPECT_EQ(orvtest::run_command("xmllint --noout t.xml 2>&1", &complaints), 0);
  EXPECT_EQ(complaints, "");
}
