// GRAPH options: presence and readings, colours and series colours, tick-label modes and
// the checked tick number format (against Python's %-formatting).
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include "chart/chart_testing.h"
#include "runtime/chart/graph_options.h"
#include "runtime/core/ascii.h"
#include "runtime/core/hashes.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::hex;

using GraphOptions = orvtest::RuntimeWorkDirTest;
using GraphOptionsDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphOptions, PresenceNumbersTextsAndFlags) {
  // A hash that does not exist, a null name and an empty name all mean that no option is set.
  EXPECT_FALSE(graph_option_present("I", "width"));
  EXPECT_FALSE(graph_option_present(nullptr, "width"));
  EXPECT_FALSE(graph_option_present("", "width"));
  hash_set_string("I", "width", "");
  hash_set_string("I", "min", "abc");
  hash_set_number("I", "grid", 0);
  hash_set_number("I", "autoscale", null());
  hash_set_string("I", "title", "T");
  EXPECT_TRUE(graph_option_present("I", "width"));
  // Option keys are matched with their case, unlike the mode words.
  EXPECT_FALSE(graph_option_present("I", "Width"));
  EXPECT_EQ(graph_option_number("I", "width", 800), 0);
  // The fallback serves only an absent key: text that is not a number reads as 0, not as 5.
  EXPECT_EQ(graph_option_number("I", "min", 5), 0);
  EXPECT_EQ(graph_option_number("I", "max", 100), 100);
  EXPECT_STREQ(graph_option_text("I", "title", "x"), "T");
  const char* mine = "mine";
  // This compares pointers, not texts: for an absent key the caller's own fallback pointer comes
  // back.
  EXPECT_EQ(graph_option_text("I", "xlabel", mine), mine);
  EXPECT_TRUE(graph_option_flag("I", "autoscale", false));  // NULL is on
  EXPECT_FALSE(graph_option_grid("I", 'x'));
  // The axis's own key overrides "grid", so y is on although "grid" is 0. Without either key, as
  // in "J", the grid is on.
  hash_set_number("I", "ygrid", 2);
  EXPECT_TRUE(graph_option_grid("I", 'y'));
  EXPECT_TRUE(graph_option_grid("J", 'x'));
  // "width" holding "" reads 0, below 1, so the new image takes 800.
  EXPECT_EQ(graph_option_int("I", "width", 800), 0);
}

// Halves round away from zero. 1e12 fits in 64 bits and is then held at the 32-bit limit, but
// 1e300 does not fit and reads as 0, as do infinity and NULL. A present key that reads as 0 does
// not fall back to 7.
TEST_F(GraphOptions, IntegersRoundIn64BitsThenSaturate) {
  const struct {
    double v;
    int32_t want;
  } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {1e12, INT32_MAX}, {-1e12, INT32_MIN},
               {1e300, 0}, {-1e300, 0}, {inf(), 0}, {null(), 0}};
  for (const auto& c : cases) {
    hash_set_number("I", "barwidth", c.v);
    EXPECT_EQ(graph_option_int("I", "barwidth", 7), c.want) << c.v;
  }
  EXPECT_EQ(graph_option_int("I", "linewidth", 7), 7);
}

// Six digits keep the fallback's alpha, 200, and eight digits bring their own, 0x40 = 64. A wrong
// length, a missing # or one bad digit returns the whole fallback, never a partly read colour.
TEST_F(GraphOptions, Colours) {
  const struct {
    const char* text;
    uint8_t r, g, b, a;
  } cases[] = {
      {"#4080ff", 0x40, 0x80, 0xff, 200}, {"#4080FF40", 0x40, 0x80, 0xff, 64},
      {"#4080f", 1, 2, 3, 200},           {"#4080ff4", 1, 2, 3, 200},
      {"4080ff", 1, 2, 3, 200},           {"#4080fg", 1, 2, 3, 200},
      {"", 1, 2, 3, 200},                 {nullptr, 1, 2, 3, 200},
  };
  for (const auto& c : cases) {
    const GraphColor k = graph_parse_color(c.text, {1, 2, 3, 200});
    EXPECT_EQ(hex(k.r, k.g, k.b), hex(c.r, c.g, c.b)) << (c.text ? c.text : "null");
    EXPECT_EQ(k.a, c.a) << (c.text ? c.text : "null");
  }
  EXPECT_EQ(ascii_hex_value('f'), 15);
  EXPECT_EQ(ascii_hex_value('G'), -1);

  // Five digits are malformed, so the key's own default colour applies.
  hash_set_string("I", "gridcolor", "#12345");
  GraphColor grid = graph_option_color("I", "gridcolor");
  EXPECT_EQ(hex(grid.r, grid.g, grid.b), "#d0d0d0");
  hash_set_string("I", "textcolor", "#102030");
  // "ticklabelcolor" is not set here and takes its colour from "textcolor".
  GraphColor tick = graph_option_color("I", "ticklabelcolor");
  EXPECT_EQ(hex(tick.r, tick.g, tick.b), "#102030");
}

// Without "fillcolor" the series walk through eight fixed colours and start again at index 8. Only
// the alpha, 77, shows the passed base colour at work.
TEST_F(GraphOptions, SeriesColours) {
  const char* palette[] = {"#4080ff", "#ff7060", "#50b46e", "#ffbe40",
                           "#aa64dc", "#40bec8", "#f082be", "#919191", "#4080ff", "#ff7060"};
  for (int i = 0; i < 10; ++i) {
    const GraphColor k = graph_series_color("I", i, {0x40, 0x80, 0xff, 77});
    EXPECT_EQ(hex(k.r, k.g, k.b), palette[i]) << i;
    EXPECT_EQ(k.a, 77);
  }
  // The presence of "fillcolor" switches from the palette to shades of the base, even though its
  // value equals the default. The shades repeat after four and fit factors of 0.82, 1.16 and 0.68,
  // cut to whole numbers and capped at 255: red 64 gives 52, 74 and 43.
  hash_set_string("I", "fillcolor", "#4080ff");
  const char* shades[] = {"#4080ff", "#3468d1", "#4a94ff", "#2b57ad", "#4080ff"};
  for (int i = 0; i < 5; ++i) {
    const GraphColor k = graph_series_color("I", i, {0x40, 0x80, 0xff, 255});
    EXPECT_EQ(hex(k.r, k.g, k.b), shades[i]) << i;
  }
}

// The last argument decides only when the key is absent: true gives custom labels, false none. A
// word in the hash wins over it, in any case of letters, so "Off" holds against true.
TEST_F(GraphOptions, TickLabelModes) {
  EXPECT_EQ(graph_parse_tick_label_mode("I", "xticklabels", false), kTickOff);
  EXPECT_EQ(graph_parse_tick_label_mode("I", "xticklabels", true), kTickCustom);
  hash_set_string("I", "xticklabels", "auto");
  EXPECT_EQ(graph_parse_tick_label_mode("I", "xticklabels", false), kTickAuto);
  hash_set_string("I", "yticklabels", "Off");
  EXPECT_EQ(graph_parse_tick_label_mode("I", "yticklabels", true), kTickOff);
}

TEST_F(GraphOptionsDeath, TickLabelModeRefused) {
  hash_set_string("I", "xticklabels", "ON");
  EXPECT_EXIT(graph_parse_tick_label_mode("I", "xticklabels", false), testing::ExitedWithCode(1),
              fatal(kGraphMsgTickMode));
}

TEST_F(GraphOptions, TickFormatsAccepted) {
  char buf[128];
  graph_check_tick_format(buf, sizeof buf, 3.14159, "%5.1f%%");
  EXPECT_STREQ(buf, "  3.1%");
  // A null or empty format falls back to the default one, which prints 0.1 without binary rounding
  // digits.
  graph_check_tick_format(buf, sizeof buf, 3.14159, nullptr);
  EXPECT_STREQ(buf, "3.14159");
  graph_check_tick_format(buf, sizeof buf, 0.1, "");
  EXPECT_STREQ(buf, "0.1");
  graph_check_tick_format(buf, sizeof buf, 2.5, "%.2f");
  EXPECT_STREQ(buf, "2.50");
  // The result is already ten characters long, so the zero padding to width 8 adds nothing.
  graph_check_tick_format(buf, sizeof buf, 2.5, "%+08.3e");
  EXPECT_STREQ(buf, "+2.500e+00");
  graph_check_tick_format(buf, sizeof buf, 2.5, "x=%g%%");
  EXPECT_STREQ(buf, "x=2.5%");
  // Four bytes hold three characters and the terminating zero.
  graph_check_tick_format(buf, 4, 12345.0, "%.0f");
  EXPECT_STREQ(buf, "123");  // cut to the buffer
}

// Exactly one floating-point conversion is allowed, in the order flags, width, precision. Width
// and precision stop at two digits: 99 passes in the Python comparison, 100 is refused here. "%*f"
// and "%n" would make printf read arguments that are not passed.
TEST_F(GraphOptionsDeath, TickFormatsRefused) {
  const char* refused[] = {"%d", "%lf", "%5s", "%f %f", "none", "%f%", "%", "%5-f", "%.1.2f",
                           "%2147483647f", "%.999999999e", "%100f", "%.100f", "%*f", "%n"};
  for (const char* f : refused) {
    char buf[128];
    EXPECT_EXIT(graph_check_tick_format(buf, sizeof buf, 1.0, f), testing::ExitedWithCode(1),
                fatal(kGraphMsgTickFormat))
        << f;
  }
}

TEST_F(GraphOptions, TickFormatsMatchPython) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  const char* formats[] = {"%5.1f%%", "%.2f", "%+08.3e", "x=%g%%", "%#.0f", "% .99e", "%-12G",
                           "%099.2f", "%.15g", "%E"};
  const double values[] = {1e300, -0.0, 1e-300, 0.1, -123.456};
  std::string script = "import sys\nfor f in sys.argv[1:]:\n";
  // These values repeat the array above in the same order, with formats outside and values inside
  // as in the loop below. Change both together, since the outputs are compared as one text.
  script += "    for v in (1e300, -0.0, 1e-300, 0.1, -123.456):\n";
  // Cutting at 127 characters matches the 128-byte buffer with its terminating zero: 1e300 under
  // "%.2f" runs to 304 characters.
  script += "        print(((f % v).encode()[:127]).decode())\n";
  std::string command = "python3 -c '" + script + "'";
  // The formats go through the shell in single quotes, so none may contain one.
  for (const char* f : formats) command += std::string(" '") + f + "'";
  std::string out;
  ASSERT_EQ(orvtest::run_command(command, &out), 0);
  std::string ours;
  for (const char* f : formats) {
    for (double v : values) {
      char buf[128];
      graph_check_tick_format(buf, sizeof buf, v, f);
      ours += std::string(buf) + "\n";
    }
  }
  EXPECT_EQ(ours, out);
}

TEST_F(GraphOptions, TickFormatIgnoresADecimalCommaLocale) {
  // The condition itself switches the process to German number rules, under which plain printf
  // would write "2,5".
  ORVTEST_NEED_PEER(std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr,
                    "locales (scripts/install-deps generates de_DE.UTF-8)");
  char buf[128];
  graph_check_tick_format(buf, sizeof buf, 2.5, "%.1f");
  EXPECT_STREQ(buf, "2.5");
}

// The angles and the font size share one message, and infinity is refused with either sign.
TEST_F(GraphOptionsDeath, TickAngleAndFontSizeRefused) {
  hash_set_number("I", "xtickangle", null());
  hash_set_number("J", "ytickangle", inf());
  hash_set_number("K", "tickfontsize", -inf());
  EXPECT_EXIT(graph_option_angle("I", "xtickangle"), testing::ExitedWithCode(1),
              fatal(kGraphMsgTickFontAngle));
  EXPECT_EXIT(graph_option_angle("J", "ytickangle"), testing::ExitedWithCode(1),
              fatal(kGraphMsgTickFontAngle));
  EXPECT_EXIT(graph_option_tick_font_size("K"), testing::ExitedWithCode(1),
              fatal(kGraphMsgTickFontAngle));
}

TEST_F(GraphOptions, SharedKeyDefaults) {
  EXPECT_EQ(graph_option_default("width")->number_default, 800);
  EXPECT_STREQ(graph_option_default("fillcolor")->text_default, "#4080ff");
  EXPECT_STREQ(graph_option_default("xtickformat")->text_default, "%.15g");
  EXPECT_EQ(graph_option_default("startangle")->number_default, -90);
  // An unknown key yields a null pointer, so check the result before reading a default from it.
  EXPECT_EQ(graph_option_default("nosuchkey"), nullptr);
}
