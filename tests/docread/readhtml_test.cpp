// READHTML and READHTMLTEXT: matches by substring, pattern and attribute, inner HTML and
// links, what the scanner never looks into (comments, script, style, matched elements),
// malformed markup, the page-to-text conversion and the transaction READHTML needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "docread/structured_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/docread/read_tx.h"
#include "runtime/docread/readhtml.h"
#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::entries_in_order;
using orvtest::exact;
using Lines = std::vector<std::string>;

// readhtml_select ends the process unless a transaction is open, so every read is bracketed here,
// and the entries are listed only after the commit.
Lines select(const std::string& html, const char* selector, int32_t mode = 0, const char* options = nullptr) {
  read_tx_begin();
  readhtml_select(html.c_str(), "h", selector, mode, options);
  read_tx_commit();
  return entries_in_order("h");
}

// The callers receive buffers they own, so the text is copied and then released with mem_free.
// Null becomes "(none)", which keeps an absent result apart from an empty one.
std::string take(char* text) {
  std::string s = text ? text : "(none)";
  mem_free(text);
  return s;
}

}  // namespace

using ReadHtml = orvtest::RuntimeTest;
using ReadHtmlDeathTest = orvtest::RuntimeWorkDirTest;

TEST_F(ReadHtml, MatchesAndTheirKeys) {
  struct Case {
    std::string html;
    const char* selector;
    int32_t mode;
    const char* options;
    Lines keys;
  };
  // Mode 0 looks for the selector as a substring of a tag, ignoring case. Mode 1 matches a pattern
  // against each tag on its own, so ^ also hits the later <span>, and case counts unless "i" is
  // given. Each match gets its text under its number and its inner markup under ".html", plus
  // ".href" or ".src" when the tag has one; alt gets no key. An empty selector matches nothing.
  const Case cases[] = {
      {"<p>Hello</p><p>World</p>", "<p", 0, nullptr,
       {"0=s:Hello", "0.html=s:Hello", "1=s:World", "1.html=s:World"}},
      {"<DIV Class=\"X\">a</DIV><div class=y>b</div>", "class=\"x\"", 0, nullptr, {"0=s:a", "0.html=s:a"}},
      {"<a href=\"u\">x</a><b>y</b>", "^<a", 1, nullptr, {"0=s:x", "0.html=s:x", "0.href=s:u"}},
      {"<div>x</div>", "DIV", 1, nullptr, {}},
      {"<div>x</div>", "DIV", 1, "i", {"0=s:x", "0.html=s:x"}},
      {"<div>x</div><span>y</span>", "^<[ds][ip]", 1, "g", {"0=s:x", "0.html=s:x", "1=s:y", "1.html=s:y"}},
      {"<div class=x><div class=x>in</div></div><p class=x>after</p>", "class=x", 0, nullptr,
       {"0=s:in", "0.html=s:<div class=x>in</div>", "1=s:after", "1.html=s:after"}},
      {"<img src=\"a.png\" alt='i'><img>", "<img", 0, nullptr, {"0=s:", "0.html=s:", "0.src=s:a.png", "1=s:", "1.html=s:"}},
      {"<a href='u'>text <p>more</p>", "<", 0, nullptr, {"0=s:", "0.html=s:", "0.href=s:u"}},
      {"<!-- <p>no</p> --><p>yes</p>", "<p", 0, nullptr, {"0=s:yes", "0.html=s:yes"}},
      {"<script>x='<p>no</p>'</script><style><p>no</p></style><p>yes</p>", "<p", 0, nullptr,
       {"0=s:yes", "0.html=s:yes"}},
      {"<script src=s.js>x='<p>'</script>", "<script", 0, nullptr, {"0=s:x='\n'", "0.html=s:x='<p>'", "0.src=s:s.js"}},
      {"<ul><li>a &amp; b</li><li><b>c</b>&nbsp;</li></ul>", "<ul", 0, nullptr,
       {"0=s:a & b\nc", "0.html=s:<li>a &amp; b</li><li><b>c</b>&nbsp;</li>"}},
      // No end tag for the match: empty content, and the scan ends.
      {"<p>unterminated <b", "<p", 0, nullptr, {"0=s:", "0.html=s:"}},
      {"<p>x<p>y", "<p", 0, nullptr, {"0=s:", "0.html=s:"}},
      {"<p/>x", "<p", 0, nullptr, {"0=s:", "0.html=s:"}},
      {"<p>x</p>", "", 0, nullptr, {}},
  };
  for (const Case& c : cases) {
    // Two cases expect no keys at all, so this entry shows that a read without matches still
    // empties the target.
    hash_set_string("h", "stale", "gone after the read");
    EXPECT_EQ(select(c.html, c.selector, c.mode, c.options), c.keys) << c.html << " / " << c.selector;
  }
}

TEST_F(ReadHtml, CompanionKeysAreNotCountedAndBaseMoves) {
  opt_set_base(1);
  select("<a href=x>1</a><a href=y>2</a>", "<a");
  // Each of the two matches also has ".html" and ".href" entries, yet the count stays at the
  // number of matches.
  EXPECT_EQ(hash_count("h"), 2);
  // With base 1 the matches are numbered 1 and 2, so "2.href" belongs to the second link.
  EXPECT_EQ(std::string(hash_get_text("h", "2.href")), "y");
  opt_set_base(0);
}

TEST_F(ReadHtml, SeveralTargetsInOnePass) {
  const char* targets[] = {"outer", "inner"};
  const char* selectors[] = {"<section", "<p"};
  const int32_t modes[] = {0, 0};
  const char* options[] = {nullptr, nullptr};
  read_tx_begin();
  // The four arrays are parallel: position i gives the target, selector, mode and options of one
  // request. Each target numbers its own matches, so the third paragraph is key 1 in "inner".
  readhtml_select_multi("<p>1</p><section><p>2</p></section><p>3</p>", 2, targets, selectors, modes, options);
  read_tx_commit();
  EXPECT_EQ(entries_in_order("outer"), (Lines{"0=s:2", "0.html=s:<p>2</p>"}));
  // The section's match hides its paragraph from every target.
  EXPECT_EQ(entries_in_order("inner"), (Lines{"0=s:1", "0.html=s:1", "1=s:3", "1.html=s:3"}));
}

TEST_F(ReadHtml, PageText) {
  struct Case {
    std::string html;
    std::string title;
    std::string body;
  };
  // Block tags such as h1, li and td separate lines, but a comment or a style element does not:
  // "a" and "c" join into "ac". The <body> inside the script string is not taken for the start of
  // the body. A title that is never closed gives an empty title, and its text falls to the body.
  const Case cases[] = {
      {"<html><head><title>T &amp; t</title><script>var b='<body>x</body>'</script></head>"
       "<body><h1>Head</h1>\n  <p>para one</p><p>two</p></body></html>",
       "T & t", "Head\npara one\ntwo"},
      {"<ul><li>a</li><li>b</li></ul><table><tr><td>c</td><td>d</td></tr></table>", "", "a\nb\nc\nd"},
      {"<p>&nbsp;x&nbsp;</p>\r\n\r\n<p>\t&emsp;y</p>", "", "x\n\xE3\x80\x80y"},
      {"<title>only title", "", "only title"},
      {"<p>a<!-- b --><style>p{}</style>c</p>", "", "ac"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    // Both start as null, so an output that was never set would show up as "(none)" instead of an
    // empty string.
    char* title = nullptr;
    char* body = nullptr;
    readhtmltext_core(c.html.c_str(), &title, &body);
    EXPECT_EQ(take(title), c.title) << c.html;
    EXPECT_EQ(take(body), c.body) << c.html;
  }
  char* body = nullptr;
  // The title pointer may be null when only the body is wanted.
  readhtmltext_core("<body>b</body>", nullptr, &body);
  EXPECT_EQ(take(body), "b");
}

TEST_F(ReadHtml, TidyLinesAndFragmentText) {
  // Every line is trimmed and blank ones are dropped, with no line break left at the end.
  EXPECT_EQ(take(text_tidy_lines("  a \r\n\n\t b\t\n \n")), "a\nb");
  EXPECT_EQ(take(text_tidy_lines("")), "");
  char name[kHtmlTagNameBuffer];
  EXPECT_STREQ(html_tag_name("<DiV class=x>", name), "div");
  EXPECT_STREQ(html_tag_name("</h1>", name), "h1");
  EXPECT_STREQ(html_tag_name("<1a>", name), "");
  EXPECT_STREQ(html_tag_name("<a\"b>", name), "");
  // A name as long as the buffer leaves no room for the terminator, and the result is then empty,
  // not a shortened name that could equal another tag's.
  EXPECT_STREQ(html_tag_name(("<" + std::string(kHtmlTagNameBuffer, 'a') + ">").c_str(), name), "");
  const char* tag = "<a title='x > y' HREF = \"u v\" data-x=1>";
  // The ">" inside the quoted title does not end the tag; the end found is the last character of
  // the string.
  EXPECT_EQ(html_tag_end(tag) - tag, static_cast<long>(std::string(tag).size() - 1));
  // Attribute names match in any case and allow spaces around the equals sign. The unquoted value
  // of data-x stops at the end of the tag.
  EXPECT_EQ(take(html_attribute_value(tag, html_tag_end(tag), "href")), "u v");
  EXPECT_EQ(take(html_attribute_value(tag, html_tag_end(tag), "data-x")), "1");
  EXPECT_EQ(take(html_attribute_value(tag, html_tag_end(tag), "src")), "(none)");
}

TEST_F(ReadHtmlDeathTest, ReadHtmlNeedsAnOpenTransaction) {
  // Called directly and not through select, which would have opened the transaction.
  EXPECT_EXIT(readhtml_select("<p>x</p>", "h", "<p", 0, nullptr), ::testing::ExitedWithCode(1),
              exact("HTML transaction is not active"));
}

TEST_F(ReadHtmlDeathTest, PageTextOfAnInputSource) {
  orvtest::write_file("page.html", "<title>t</title><body>b</body>");
  // The explicit length of 10 carries the NUL into the file; without it the string would stop
  // after "<p>a".
  orvtest::write_file("nul.html", std::string("<p>a\0b</p>", 10));
  char program[] = "prog";
  char page[] = "page.html";
  char nul[] = "nul.html";
  char* argv[] = {program, page, nul};
  input_prepare_sources(3, argv);
  char* title = nullptr;
  char* body = nullptr;
  cmd_readhtmltext_by_index(1, &title, &body);
  EXPECT_EQ(take(title), "t");
  EXPECT_EQ(take(body), "b");
  // Source 2 is nul.html. The NUL has to be refused, since the HTML functions take C strings and
  // would silently lose everything after it.
  EXPECT_EXIT(cmd_readhtmltext_by_index(2, &title, &body), ::testing::ExitedWithCode(1),
              exact("READHTML/READHTMLTEXT input contains NUL / 入力にNULバイトが含まれています。"));
}
