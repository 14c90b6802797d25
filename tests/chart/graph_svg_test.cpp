// SVG element writers: keys, element texts, escaping (with the UTF-8 cleaning), the axis
// hash's keys, and the category, automatic and axis-hash label writers; elements with
// hostile labels checked by xmllint and rendered by rsvg-convert.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "chart/chart_testing.h"
#include "runtime/chart/graph_layout.h"
#include "runtime/chart/graph_svg.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::numbers;

namespace {

HashVar* svg_hash(const char* name) { return hash_find_or_create(name); }

// Zero padding makes the text order of the keys match their number order: 7 becomes 000000000007,
// which sorts before 000000000010.
std::string key(int n) {
  char k[32];
  std::snprintf(k, sizeof k, "%012d", n);
  return k;
}

std::string at(const char* hash, int n) { return hash_get_text(hash, key(n).c_str()); }

// The size is the room in the output buffer; the tests shrink it to find where the writer stops.
// The result must be NUL-terminated, as it is read here as a C string.
std::string escape(const char* s, size_t size = 1024) {
  std::vector<char> out(size);
  graph_xml_escape(s, out.data(), size);
  return out.data();
}

// The elements 1 .. counter - 1 wrapped in an <svg> root: well-formed for xmllint and
// rendered by rsvg-convert.
bool xml_and_render_ok(const char* hash, int32_t counter) {
  // The counter is the next free number, so the loop stops one before it. The renderer runs only
  // once xmllint has accepted the file.
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">\n";
  for (int i = 1; i < counter; ++i) svg += at(hash, i) + "\n";
  svg += "</svg>\n";
  orvtest::write_file("g.svg", svg);
  return orvtest::run_command("/usr/bin/xmllint --noout g.svg") == 0 &&
         orvtest::run_command("/usr/bin/rsvg-convert g.svg -o g.png") == 0;
}

}  // namespace

using GraphSvg = orvtest::RuntimeWorkDirTest;
using GraphSvgDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphSvg, ElementsAndKeys) {
  GraphTarget t{nullptr, svg_hash("H"), "H", 800, 600, 1};
  // A reference, so it follows the writers as they advance the target's own counter.
  int32_t& counter = t.counter;
  // Alpha is written as a fraction: 128 / 255 gives 0.501961. The width 0 passed last comes out as
  // stroke-width 1.
  graph_svg_line(&t, 1, 2, 3, 4, {0xff, 0x40, 0x40, 128}, 0);
  EXPECT_EQ(at("H", 1),
            "<line x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\" stroke=\"rgba(255,64,64,0.501961)\" stroke-width=\"1\" />");
  graph_svg_rect(&t, 5, 6, 7, 8, {1, 2, 3, 255});
  EXPECT_EQ(at("H", 2), "<rect x=\"5\" y=\"6\" width=\"7\" height=\"8\" fill=\"rgba(1,2,3,1)\" />");
  // A rectangle of zero width uses up no number either, which is why the text after it is element
  // 3.
  graph_svg_rect(&t, 5, 6, 0, 8, {1, 2, 3, 255});  // nothing
  graph_svg_text(&t, 10, 20, 12, {0, 0, 0, 255}, "a<b");
  EXPECT_EQ(at("H", 3), "<text x=\"10\" y=\"20\" font-size=\"12\" fill=\"rgba(0,0,0,1)\">a&lt;b</text>");
  // Empty and null texts likewise leave no gap: the rotated text below becomes element 4.
  graph_svg_text(&t, 10, 20, 12, {0, 0, 0, 255}, "");
  graph_svg_text(&t, 10, 20, 12, {0, 0, 0, 255}, nullptr);
  // A null anchor falls back to middle, and the rotation turns about the text's own point (7, 9).
  // Full transparency does not suppress the element.
  graph_svg_rotated_text(&t, 7, 9, 12, 45.5, {0, 0, 0, 0}, "t", nullptr);
  EXPECT_EQ(at("H", 4),
            "<text x=\"7\" y=\"9\" font-size=\"12\" text-anchor=\"middle\" fill=\"rgba(0,0,0,0)\" "
            "transform=\"rotate(45.5 7 9)\">t</text>");
  EXPECT_EQ(counter, 5);
  EXPECT_EQ(at("H", 1).substr(0, 5), "<line");
  // Neither a null target nor a default-constructed one may disturb the elements already written
  // to t.
  graph_svg_append(nullptr, "<g/>");
  GraphTarget none;
  graph_svg_append(&none, "<g/>");
  EXPECT_EQ(counter, 5);
}

TEST_F(GraphSvg, Escaping) {
  const struct {
    // Some literals are split after a hex escape because the escape takes in every hex digit that
    // follows: without the split, \x01 and b would form the single byte 0x1b.
    const char* in;
    const char* out;
  } cases[] = {
      {"<&>\"'", "&lt;&amp;&gt;&quot;'"},
      {"a\x01" "b\tc\nd\re\x1f", "ab\tc\nd\re"},
      {"x\xff" "y", "x\xEF\xBF\xBDy"},
      {"\xe5\x80", "\xEF\xBF\xBD"},             // a cut three-byte character: one U+FFFD
      {"\xc3\xa9\xef\xbf\xbd", "\xc3\xa9\xef\xbf\xbd"},  // a real U+FFFD stays
      {"\xef\xbf\xbe\xef\xbf\xbf", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFE, U+FFFF: no XML characters
      {nullptr, ""},
  };
  // The null case must not reach the stream as a char pointer, so a word is printed in its place.
  for (const auto& c : cases) EXPECT_EQ(escape(c.in), c.out) << (c.in ? c.in : "null");
  // Cut between characters: 2000 bytes of Japanese in 1024 bytes leave whole characters.
  std::string jp;
  for (int i = 0; i < 667; ++i) jp += "\xe5\x80\xa4";  // 値
  std::string e = escape(jp.c_str());
  // The bound is 1016 bytes, and the longest run of whole three-byte characters within it is 1014.
  // The lower bound of 1000 catches a cut made far too early.
  EXPECT_LE(e.size(), 1024u - 9 + 1);
  EXPECT_EQ(e.size() % 3, 0u);
  EXPECT_GT(e.size(), 1000u);
  // An entity that would not fit is left out whole.
  EXPECT_EQ(escape("ab&", 15), "ab");
  // One byte more room is enough: the result has 7 bytes, yet it needs a buffer of 16, so the
  // writer keeps a reserve beyond the terminating NUL.
  EXPECT_EQ(escape("ab&", 16), "ab&amp;");
}

TEST_F(GraphSvg, HostileLabelsStayWellFormed) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  std::string jp;
  for (int i = 0; i < 667; ++i) jp += "\xe6\x97\xa5";
  std::string controls;
  // Starts at 1 because the labels are passed as C strings, which a zero byte would end.
  for (int c = 1; c < 32; ++c) controls += static_cast<char>(c);
  // The second label collects malformed UTF-8: an overlong form, a surrogate, a value above
  // U+10FFFF, the noncharacter U+FFFE and a character cut after two bytes.
  const std::string labels[] = {controls, "bad \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80 \xef\xbf\xbe \xe6\x97", jp,
                                "<&>\"'"};
  GraphTarget t{nullptr, svg_hash("H"), "H", 800, 600, 1};
  int32_t& counter = t.counter;
  for (const std::string& l : labels) {
    graph_svg_text(&t, 5, 20, 12, {0, 0, 0, 255}, l.c_str());
    graph_svg_rotated_text(&t, 5, 40, 12, 30, {0, 0, 0, 255}, l.c_str(), "end");
  }
  // Numbers 1..31 as labels become control bytes through elem_to_byte_text.
  numbers("P", {0, 1, 2});
  numbers("L", {1, 10, 31});
  // Matches the 200 by 100 root element that xml_and_render_ok writes.
  t.width = 200;
  t.height = 100;
  graph_svg_category_labels(&t, {10, 10, 180, 0, 60, 3, 0, 0}, "P", "L", {0, 0, 0, 255});
  EXPECT_TRUE(xml_and_render_ok("H", counter));
}

TEST_F(GraphSvg, AxisHashLabels) {
  // Stored out of order on purpose, so the ascending positions below must come from sorting.
  hash_set_string("AX", "x,2.5", "c");
  hash_set_string("AX", "x,1", "a");
  // The axis letter matches in either case, but this stays a separate entry from x,1; with the y
  // key left out, three labels remain.
  hash_set_number("AX", "X,1", 7);
  hash_set_string("AX", "y,0", "y");
  GraphAxisLabel* items = nullptr;
  int32_t n = graph_axis_hash_labels("AX", 'x', &items);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(items[0].position, 1);
  EXPECT_STREQ(items[0].text, "a");  // equal positions keep the hash's order
  EXPECT_STREQ(items[1].text, "7");
  EXPECT_EQ(items[2].position, 2.5);
  // The caller frees the list, passing the count it was given.
  graph_free_axis_labels(items, n);
  EXPECT_EQ(graph_axis_hash_labels("NONE", 'x', &items), 0);
  EXPECT_EQ(items, nullptr);
  GraphAxisLabel a{1, nullptr}, b{2, nullptr};
  // Equal positions compare as 0, so the order kept between a and 7 above cannot come from this
  // comparison; the sort has to preserve it.
  EXPECT_EQ(graph_compare_axis_labels(a, b), -1);
  EXPECT_EQ(graph_compare_axis_labels(b, a), 1);
  EXPECT_EQ(graph_compare_axis_labels(a, a), 0);
}

TEST_F(GraphSvg, AxisKeysUnderADecimalCommaLocale) {
  // With a comma as the decimal sign, a locale-bound parse of 2.5 would stop at the point and give
  // 2.
  ORVTEST_NEED_PEER(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr,
                    "locales (scripts/install-deps generates de_DE.UTF-8)");
  hash_set_string("AX", "x,2.5", "c");
  GraphAxisLabel* items = nullptr;
  ASSERT_EQ(graph_axis_hash_labels("AX", 'x', &items), 1);
  EXPECT_EQ(items[0].position, 2.5);
  graph_free_axis_labels(items, 1);
}

TEST_F(GraphSvgDeath, AxisKeysRefused) {
  // In turn: no number, overflow to infinity, trailing text, nothing after the comma, and NaN.
  for (const char* k : {"x,abc", "x,1e999", "x,2px", "x,", "y,nan"}) {
    // The hash is filled in the parent process, so a bad key left from the previous round could
    // cause the exit in place of the one under test.
    hash_clear_by_name("AX");
    hash_set_string("AX", k, "v");
    GraphAxisLabel* items = nullptr;
    EXPECT_EXIT(graph_axis_hash_labels("AX", k[0], &items), testing::ExitedWithCode(1),
                fatal(kGraphMsgAxisKey))
        << k;
  }
}

TEST_F(GraphSvg, AutoTickLabels) {
  hash_set_number("I", "xgridcount", 6);
  hash_set_string("I", "xticklabels", "AUTO");
  GraphTarget t{nullptr, svg_hash("H"), "H", 800, 600, 1};
  int32_t& counter = t.counter;
  const int32_t left = 60, width = 720;
  graph_svg_tick_labels(&t, {left, 40, width, 510, 40 + 510 - 1, 10, 0, 100}, "I", kTickAuto, kTickOff, {0, 0, 0, 255});
  ASSERT_EQ(counter, 7);
  // Six labels over categories 0 to 9 are 9 / 5 = 1.8 apart. The text shows the exact value while
  // the place is the nearest category: 3.6 is drawn at 4 and 5.4 at 5.
  const char* texts[] = {"0", "1.8", "3.6", "5.4", "7.2", "9"};
  const int categories[] = {0, 2, 4, 5, 7, 9};
  for (int i = 0; i < 6; ++i) {
    std::string e = at("H", i + 1);
    int x = graph_tick_position(categories[i], 10, left, width);
    EXPECT_NE(e.find("x=\"" + std::to_string(x) + "\" y=\"565\""), std::string::npos) << e;
    EXPECT_NE(e.find(std::string(">") + texts[i] + "</text>"), std::string::npos) << e;
  }
  // y labels: from max down to min, anchored at the end left of the plot.
  hash_clear_by_name("H");
  counter = 1;
  graph_svg_tick_labels(&t, {left, 40, width, 510, 40 + 510 - 1, 10, 0, 100}, "I", kTickOff, kTickAuto, {0, 0, 0, 255});
  ASSERT_EQ(counter, 6);
  // The label sits 8 left of the plot (60 - 8 = 52) and 4 below its value's line: 40 + 4 = 44 at
  // the top, 549 + 4 = 553 at the bottom.
  EXPECT_NE(at("H", 1).find("x=\"52\" y=\"44\" font-size=\"12\" text-anchor=\"end\""), std::string::npos);
  EXPECT_NE(at("H", 1).find(">100</text>"), std::string::npos);
  EXPECT_NE(at("H", 5).find("y=\"553\""), std::string::npos) << at("H", 5);
  EXPECT_NE(at("H", 5).find(">0</text>"), std::string::npos);
}

TEST_F(GraphSvg, AxisLabelPlacement) {
  hash_set_string("AX", "y,50", "half");
  hash_set_string("AX", "x,4", "last");
  GraphTarget t{nullptr, svg_hash("H"), "H", 800, 600, 1};
  int32_t& counter = t.counter;
  graph_svg_axis_labels(&t, {60, 40, 720, 510, 40 + 510 - 1, 5, 0, 100}, "I", "AX", {0, 0, 0, 255});
  ASSERT_EQ(counter, 3);
  // The y key was stored first, yet the x label is written first. Category 4 is the last of 5, so
  // it lands on the plot's last column, 60 + 720 - 1 = 779.
  EXPECT_NE(at("H", 1).find("x=\"779\" y=\"565\""), std::string::npos) << at("H", 1);
  int y = graph_map_y(50, 0, 100, 40, 510) + 4;
  EXPECT_NE(at("H", 2).find("x=\"52\" y=\"" + std::to_string(y) + "\""), std::string::npos) << at("H", 2);
}

TEST_F(GraphSvgDeath, AxisLabelsOutOfRange) {
  GraphTarget t{nullptr, svg_hash("H"), "H", 800, 600, 1};
  hash_set_string("AX", "x,-1", "v");
  EXPECT_EXIT(graph_svg_axis_labels(&t, {60, 40, 720, 510, 40 + 510 - 1, 5, 0, 100}, "I", "AX", {0, 0, 0, 255}),
              testing::ExitedWithCode(1), fatal(kGraphMsgXLabelRange));
  hash_clear_by_name("AX");
  hash_set_string("AX", "y,101", "v");
  EXPECT_EXIT(graph_svg_axis_labels(&t, {60, 40, 720, 510, 40 + 510 - 1, 5, 0, 100}, "I", "AX", {0, 0, 0, 255}),
              testing::ExitedWithCode(1), fatal(kGraphMsgYLabelRange));
  hash_set_number("I", "ytickangle", inf());
  // The maximum is raised to 101 here so that the label y,101 left in the hash is in range and the
  // infinite angle is what stops the call.
  EXPECT_EXIT(graph_svg_axis_labels(&t, {60, 40, 720, 510, 40 + 510 - 1, 5, 0, 101}, "I", "AX", {0, 0, 0, 255}),
              testing::ExitedWithCode(1), fatal(kGraphMsgTickFontAngle));
}

TEST_F(GraphSvg, CategoryLabels) {
  numbers("P", {0, 4, null()});
  cmd_dim("L", 2);
  array_set_string_at("L", 0, "first");
  array_set_number_at("L", 1, 65);  // "A"
  array_set_string_at("L", 2, "skipped");
  GraphTarget t{nullptr, svg_hash("H"), "H", 800, 600, 1};
  int32_t& counter = t.counter;
  // The count covers pairs, including the one whose position is null; that pair is dropped only
  // when the labels are written, so the counter ends at 3.
  EXPECT_EQ(graph_label_pair_count("P", "L"), 3);
  EXPECT_EQ(graph_label_pair_count(nullptr, "L"), 0);
  t.width = 800;
  t.height = 600;
  graph_svg_category_labels(&t, {60, 40, 720, 0, 549, 5, 0, 0}, "P", "L", {0, 0, 0, 255});
  ASSERT_EQ(counter, 3);
  // Both x values agree with centring at 6 units a character: 60 - 30 / 2 = 45 for five letters
  // and 779 - 6 / 2 = 776 for one.
  EXPECT_EQ(at("H", 1), "<text x=\"45\" y=\"565\" font-size=\"12\" fill=\"rgba(0,0,0,1)\">first</text>");
  EXPECT_EQ(at("H", 2), "<text x=\"776\" y=\"565\" font-size=\"12\" fill=\"rgba(0,0,0,1)\">A</text>");
  // A bottom row near the picture's edge puts the labels at H - 2.
  counter = 1;
  t.width = 800;
  // The usual row, 549 + 16 = 565, would lie below a picture 560 high, so 558 is used.
  t.height = 560;
  graph_svg_category_labels(&t, {60, 40, 720, 0, 549, 5, 0, 0}, "P", "L", {0, 0, 0, 255});
  EXPECT_NE(at("H", 1).find("y=\"558\""), std::string::npos);
}
