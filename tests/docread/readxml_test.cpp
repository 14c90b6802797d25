// READXML and READHTMLDATA: the keys of elements, counts, attributes and texts, HTML mode's
// lower-casing, void elements and blank text, end tags that close up to their element,
// the nesting bound, input selection and the transaction around the read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "docread/structured_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/docread/readjson.h"
#include "runtime/docread/readxml.h"
#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"

namespace {

using orvtest::entries_in_order;
using orvtest::exact;
using Lines = std::vector<std::string>;

// The document itself goes in the argument that FilesByPathAndByName uses for a file name. It is
// passed as a C string, so a NUL would end it.
void read_xml(const std::string& text) { cmd_read_structured("x", "XML", text.c_str(), ""); }
void read_html(const std::string& text) { cmd_read_structured("x", "HTML", text.c_str(), ""); }

std::string nested(int levels) {
  std::string doc;
  for (int i = 0; i < levels; ++i) doc += "<e>";
  for (int i = 0; i < levels; ++i) doc += "</e>";
  return doc;
}

}  // namespace

using ReadXml = orvtest::RuntimeWorkDirTest;
using ReadXmlDeathTest = orvtest::RuntimeWorkDirTest;

TEST_F(ReadXml, KeysOfElementsAttributesAndTexts) {
  struct Case {
    bool html;
    // The text pieces of an element join under one key. In XML mode the blanks around c give a
    // line feed, two spaces and a line feed, which HTML mode drops. HTML mode also closes BR by
    // itself, so a and b both belong to p.
    std::string doc;
    // Keys are compared in stored order. A count keeps the place it got with the first such
    // element and is updated there: in the first case r.c.#count stands before r.d although the
    // second c comes after d. The root has no index, its descendants do.
    Lines keys;
  };
  // An attribute without a value, such as d, gets no key, while unquoted values and blanks around
  // the equals sign are accepted. Entities that are not recognised stay as written: nbsp, Amp with
  // a capital, and amp without its semicolon.
  const Case cases[] = {
      {false, "<r><c/><d/><c/></r>",
       {"r.#type=s:element", "r.c.#count=n:2", "r.c[1].#type=s:element", "r.d.#count=n:1", "r.d[1].#type=s:element",
        "r.c[2].#type=s:element"}},
      {false, "<r>\n  <c>x</c>\n</r>",
       {"r.#type=s:element", "r.#text=s:\n  \n", "r.c.#count=n:1", "r.c[1].#type=s:element", "r.c[1].#text=s:x"}},
      {true, "<r>\n  <c>x</c>\n</r>",
       {"r.#type=s:element", "r.c.#count=n:1", "r.c[1].#type=s:element", "r.c[1].#text=s:x"}},
      {true, "<P>a<BR>b</P>",
       {"p.#type=s:element", "p.#text=s:ab", "p.br.#count=n:1", "p.br[1].#type=s:element"}},
      {false, "<r a=\"1 &amp; 2\" b='x' c=3 d e = \"y\"/>",
       {"r.#type=s:element", "r.@a=s:1 & 2", "r.@b=s:x", "r.@c=s:3", "r.@e=s:y"}},
      {true, "<A HREF=\"u\">t</A>", {"a.#type=s:element", "a.@href=s:u", "a.#text=s:t"}},
      {false, "<r>a<!--x-->b<![CDATA[<&>]]>c<?pi x?>d</r>", {"r.#type=s:element", "r.#text=s:ab<&>cd"}},
      {false, "<r>&lt;&#65;&#x42;&nbsp;&Amp;&amp</r>", {"r.#type=s:element", "r.#text=s:<AB&nbsp;&Amp;&amp"}},
      // A declared entity is never expanded: the declaration is skipped whole.
      {false, "<!DOCTYPE r [<!ENTITY e \"boom\">]><r>&e;</r>", {"r.#type=s:element", "r.#text=s:&e;"}},
      // A stray end tag closes every open element; text after it is outside them all.
      {false, "<r><a>x</b>y</a></r>",
       {"r.#type=s:element", "r.a.#count=n:1", "r.a[1].#type=s:element", "r.a[1].#text=s:x"}},
      {true, "<p>x</br>y</p>", {"p.#type=s:element", "p.#text=s:x"}},
      // End tags close up to their element.
      {false, "<r><a><b></a>t</r>",
       {"r.#type=s:element", "r.a.#count=n:1", "r.a[1].#type=s:element", "r.a[1].b.#count=n:1",
        "r.a[1].b[1].#type=s:element", "r.#text=s:t"}},
      // A second root of the same name reuses its path and counts its children anew.
      {false, "<r>1<c/></r><r>2<c/></r>",
       {"r.#type=s:element", "r.#text=s:12", "r.c.#count=n:1", "r.c[1].#type=s:element"}},
      {false, "text before <r/>", {"r.#type=s:element"}},
      {false, "no markup at all", {}},
      {false, "<r>unclosed <c", {"r.#type=s:element", "r.#text=s:unclosed "}},
      {false, "<\xE6\x97\xA5 \xE5\x80\xA4=\"v\"/>", {"\xE6\x97\xA5.#type=s:element", "\xE6\x97\xA5.@\xE5\x80\xA4=s:v"}},
      // A "." in a name is escaped in the keys, so it never reads as a separator.
      {false, "<r.x a.b=\"1\"><c.d/></r.x>",
       {"r\\.x.#type=s:element", "r\\.x.@a\\.b=s:1", "r\\.x.c\\.d.#count=n:1", "r\\.x.c\\.d[1].#type=s:element"}},
  };
  for (const Case& c : cases) {
    // An earlier key must be gone even when the document yields no keys at all, so every case
    // starts with one.
    hash_set_string("x", "stale", "gone after the read");
    if (c.html) {
      read_html(c.doc);
    } else {
      read_xml(c.doc);
    }
    EXPECT_EQ(entries_in_order("x"), c.keys) << c.doc;
  }
}

TEST_F(ReadXml, StructBaseZeroIndexesFromZeroButCountsFromOne) {
  // The option outlives this read, so it is put back before the check. With base 0 the two c
  // elements become c[0] and c[1], but their count stays 2.
  int32_t saved = opt_code(kOptStructBase);
  opt_set_code(kOptStructBase, 0);
  read_xml("<r><c/><c/></r>");
  opt_set_code(kOptStructBase, saved);
  EXPECT_EQ(entries_in_order("x"),
            (Lines{"r.#type=s:element", "r.c.#count=n:2", "r.c[0].#type=s:element", "r.c[1].#type=s:element"}));
}

TEST_F(ReadXml, AnOverLongNameSkipsItsTag) {
  // One byte over the limit drops the whole tag with its attribute and opens no element, so the t
  // counts as text of r.
  read_xml("<r><" + std::string(kXmlMaxNameBytes + 1, 'n') + " a='1'>t</r>");
  EXPECT_EQ(entries_in_order("x"), (Lines{"r.#type=s:element", "r.#text=s:t"}));
}

TEST_F(ReadXml, TwoHundredFiftySixOpenElementsAreRead) {
  read_xml(nested(kXmlMaxOpenElements));
  // The root gives one entry, its type, and each of the n - 1 elements inside it gives two, a
  // count and a type: 1 + 2 * (n - 1) = 2n - 1.
  EXPECT_EQ(hash_find("x")->entry_count, 2 * kXmlMaxOpenElements - 1);
}

TEST_F(ReadXml, FilesByPathAndByName) {
  orvtest::write_file("doc.xml", "\xEF\xBB\xBF<r>file</r>");
  // The bytes 0x93 0xFA are Shift_JIS for U+65E5, so the declared encoding has to be applied to
  // get the three UTF-8 bytes expected below.
  orvtest::write_file("sjis.xml", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><r>\x93\xFA</r>");
  cmd_read_structured("x", "XML", "doc.xml", "path");
  EXPECT_EQ(hash_get_text("x", "r.#text"), std::string("file"));
  cmd_read_structured("x", "XML", "sjis.xml", "");
  EXPECT_EQ(hash_get_text("x", "r.#text"), std::string("\xE6\x97\xA5"));
}

TEST_F(ReadXml, InputSourceByNumber) {
  orvtest::write_file("one.html", "<HTML><Body>b</Body></HTML>");
  char program[] = "prog";
  char one[] = "one.html";
  char* argv[] = {program, one};
  input_prepare_sources(2, argv);
  cmd_read_structured_by_index("x", "HTML", 1);
  EXPECT_EQ(hash_get_text("x", "html.body[1].#text"), std::string("b"));
}

TEST_F(ReadXmlDeathTest, FailuresStopAndLeaveTheTargetAsItWas) {
  const char* nesting = "READXML/READHTMLDATA failed: nesting too deep / 【構造読込】ネストが深すぎます。";
  EXPECT_EXIT(read_xml(nested(kXmlMaxOpenElements + 1)), ::testing::ExitedWithCode(1), exact(nesting));
  EXPECT_EXIT(cmd_read_structured("x", "XML", "missing.xml", "path"), ::testing::ExitedWithCode(1),
              exact("Could not open XML/HTML input file"));
  EXPECT_EXIT(cmd_read_structured("x", "XML", nullptr, ""), ::testing::ExitedWithCode(1),
              exact("READXML/READHTMLDATA string argument is NULL"));
  std::string long_path = "<r>";
  // Twenty names of 250 letters need over 5000 bytes in one path, whereas 20 levels are far below
  // the nesting bound, so the path length is what stops the read.
  for (int i = 0; i < 20; ++i) long_path += "<" + std::string(250, 'a') + ">";
  EXPECT_EXIT(read_xml(long_path), ::testing::ExitedWithCode(1), exact("Structured path too long"));
  // The target keeps its keys: the exit handler that looks at it runs after the release.
  EXPECT_EXIT(
      {
        hash_set_string("x", "old", "kept");
        std::atexit([] {
          // This runs in the child as it exits. The failing document has already opened r and c by
          // then, so a single entry with its old value shows that keys read before the failure did
          // not reach the target.
          if (hash_count("x") == 1 && std::string(hash_get_text("x", "old")) == "kept") std::fputs("target kept\n", stderr);
        });
        read_xml("<r><c>" + nested(kXmlMaxOpenElements) + "</c></r>");
      },
      ::testing::ExitedWithCode(1), "ネストが深すぎます。(.|\n)*target kept");
}

TEST_F(ReadXmlDeathTest, StandardInputIsReadToItsEnd) {
  // Standard input is read twice: the second read finds it at its end, gets an empty document and
  // still clears the target, so exit code 7 needs zero entries after it.
  orvtest::write_file("in.xml", "<r>in</r>");
  EXPECT_EXIT(
      {
        if (std::freopen("in.xml", "rb", stdin) == nullptr) std::exit(3);
        char program[] = "prog";
        char* argv[] = {program};
        input_prepare_sources(1, argv);
        cmd_read_structured_by_index("x", "XML", 0);
        bool first = std::string(hash_get_text("x", "r.#text")) == "in";
        cmd_read_structured_by_index("x", "XML", 0);
        std::exit(first && hash_count("x") == 0 ? 7 : 8);
      },
      ::testing::ExitedWithCode(7), "");
}
