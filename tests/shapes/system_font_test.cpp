// System-font text on FreeType and fontconfig: the built-in name fails, metrics against
// Pillow on the file fc-match names, UTF-16 counts, the fallback to the built-in font when
// fontconfig serves nothing, Japanese through the fallback fonts, styles and clipping.
#include "runtime/shapes/system_font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "runtime/draw/draw_state.h"
#include "runtime/shapes/text_layout.h"
#include "support/runtime_fixture.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using SystemFontTest = orvtest::RuntimeTest;
using SystemFontFileTest = orvtest::RuntimeWorkDirTest;

// The runtime and the fc-match query both ask for this name. The comparison with Pillow holds only
// while the two resolve to the same face.
constexpr const char* kFamily = "DejaVu Sans";

// The ink is white, so on a black target the red channel is the coverage, from 0 to 255. The font
// state stays set until the next call, and the drawing and measuring functions read it from there.
void use_font(const char* name, const char* style = "Regular", double size = 12) {
  font_set_state(name, style, size, 1, 255, 255, 255);
}

// The red channel of every pixel, row by row.
std::vector<double> reds(const ArrayDesc* a) {
  std::vector<double> out;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) out.push_back(pixel(a, x, y).r);
  }
  return out;
}

// On a black target a sum of 0 means that no red was drawn at all.
double coverage_sum(const ArrayDesc* a) {
  double s = 0;
  for (double v : reds(a)) s += v;
  return s;
}

// The text drawn by font_draw_text on a fresh black target.
std::vector<double> drawn(const char* text, int w = 60, int h = 30) {
  screen_filled("d", w, h, 0, 0, 0, 255);
  font_draw_text("d", 2, 2, text);
  return reds(array_find("d"));
}

std::string fc_match_file(const char* family) {
  std::string out;
  // The format prints the bare path without a newline, so it can be pasted into the Python source
  // below. The quotes keep a family name with a space as one shell word.
  const std::string cmd = std::string("fc-match --format=%{file} '") + family + "'";
  // A failed command gives an empty string, which the caller must check before using the path.
  if (orvtest::run_command(cmd, &out) != 0) return "";
  return out;
}

TEST_F(SystemFontTest, DefaultNameFailsBothOperations) {
  for (const char* name : {"default", "Default", "DEFAULT", "dEfAuLt"}) {
    use_font(name);
    EXPECT_EQ(font_state()->isDefault, 1) << name;
    TextMetrics m{};
    // The width is set to a value other than 0 first, so the 0 checked below proves that a failing
    // call clears the struct.
    m.width = 99;
    EXPECT_EQ(gdi_text_metrics("Ab", &m), 0) << name;
    EXPECT_EQ(m.width, 0);  // cleared in every case
    ArrayDesc* t = screen_filled("t", 10, 10, 0, 0, 0, 255);
    EXPECT_EQ(font_draw_text_gdi(t, 10, 10, 0, 0, "Ab"), 0) << name;
    // The name alone decides, even with the flag cleared.
    font_state()->isDefault = 0;
    EXPECT_EQ(create_draw_font(), nullptr) << name;
    EXPECT_EQ(gdi_text_metrics("Ab", &m), 0) << name;
    EXPECT_EQ(font_draw_text_gdi(t, 10, 10, 0, 0, "Ab"), 0) << name;
  }
  EXPECT_EQ(gdi_text_metrics("Ab", nullptr), 0);
}

TEST_F(SystemFontTest, PixelHeightAt96Dpi) {
  EXPECT_EQ(font_pixel_height(12), 16);
  EXPECT_EQ(font_pixel_height(9), 12);
  EXPECT_EQ(font_pixel_height(0), 16);
  EXPECT_EQ(font_pixel_height(NAN), 16);
  EXPECT_EQ(font_pixel_height(0.2), 12);  // rounds to 0: the default cell
}

TEST_F(SystemFontTest, MetricsMatchPillow) {
  const std::string file = fc_match_file(kFamily);
  ASSERT_FALSE(file.empty()) << "fc-match missing (scripts/install-deps)";
  const std::string chars = "AgW.j|M";
  std::string out;
  // Pillow takes pixels, so 16 here matches the 12 points that use_font sets. The script prints
  // ascent and descent first and then one length per character, and the reads below must keep that
  // order.
  const std::string py = "/usr/bin/python3 -c \"from PIL import ImageFont\nf = ImageFont.truetype('" + file +
                         "', 16)\nprint(*f.getmetrics())\nprint(*[f.getlength(c) for c in '" + chars + "'])\"";
  ASSERT_EQ(orvtest::run_command(py, &out), 0) << "python3-pil missing (scripts/install-deps)";
  std::istringstream in(out);
  double ascent = 0, descent = 0;
  in >> ascent >> descent;
  use_font(kFamily);
  TextMetrics m{};
  ASSERT_EQ(gdi_text_metrics("Ag", &m), 1);
  EXPECT_EQ(m.ascent, ascent);
  EXPECT_EQ(m.descent, descent);
  EXPECT_EQ(m.height, ascent + descent);
  EXPECT_EQ(m.lineHeight, m.height);
  EXPECT_EQ(m.bottom, m.height);
  EXPECT_EQ(m.charCount, 2);
  double sum = 0;
  // The stream goes on where the ascent and descent ended, so each length belongs to the character
  // at the same place in the string.
  for (char c : chars) {
    double length = 0;
    in >> length;
    const char text[2] = {c, 0};
    ASSERT_EQ(gdi_text_metrics(text, &m), 1);
    // One pixel of slack is allowed, since the two sides may round or hint an advance differently.
    EXPECT_NEAR(m.width, length, 1.0) << c;
    EXPECT_EQ(m.right, m.width);
    sum += m.width;
  }
  // The extent of a text is the sum of its advances.
  ASSERT_EQ(gdi_text_metrics(chars.c_str(), &m), 1);
  // This one is exact: the widths measured one by one must add up, so no kerning may be applied
  // between characters.
  EXPECT_EQ(m.width, sum);
  // font_measure_text takes the system measurement.
  TextMetrics n{};
  font_measure_text("Ag", &n);
  EXPECT_EQ(n.ascent, ascent);
}

TEST_F(SystemFontTest, CharCountIsUtf16Units) {
  use_font(kFamily);
  TextMetrics m{};
  // The emoji lies above U+FFFF and takes two UTF-16 units, so with the "a" the count is 3, not
  // the 2 code points or the 5 bytes.
  ASSERT_EQ(gdi_text_metrics("a\xF0\x9F\x98\x80", &m), 1);
  EXPECT_EQ(m.charCount, 3);
  ASSERT_EQ(gdi_text_metrics("日本語", &m), 1);
  EXPECT_EQ(m.charCount, 3);
  // An empty text and a null one both succeed. Failure is kept for a font that cannot be served.
  EXPECT_EQ(gdi_text_metrics("", &m), 1);
  EXPECT_EQ(m.width, 0);
  EXPECT_EQ(gdi_text_metrics(nullptr, &m), 1);
}

TEST_F(SystemFontTest, DrawsCoverageInTheFontColour) {
  ArrayDesc* t = screen_filled("t", 40, 24, 0, 0, 0, 255);
  // The three channels are in the ratio 4:2:1, so at half coverage on black they are 100, 50 and
  // 25. A wrong blend in one channel breaks the ratio.
  font_set_state(kFamily, "Regular", 12, 1, 200, 100, 50);
  ASSERT_EQ(font_draw_text_gdi(t, 40, 24, 2, 2, "Hi"), 1);
  int full = 0, partial = 0;
  for (int y = 0; y < 24; ++y) {
    for (int x = 0; x < 40; ++x) {
      auto p = pixel(t, x, y);
      if (p.r == 0) continue;
      // Coverage c gives alpha c x 255 / 255: the channels keep the colour's ratios.
      EXPECT_NEAR(p.g * 2, p.r, 1e-9);
      EXPECT_NEAR(p.b * 4, p.r, 1e-9);
      if (p.r == 200) ++full; else ++partial;
      EXPECT_GE(x, 2);
      EXPECT_GE(y, 2);
      // The bound is the top at 2, the 16 pixels of a 12-point font, and 4 more as a margin.
      EXPECT_LT(y, 2 + 16 + 4);
    }
  }
  EXPECT_GT(full, 10);  // the stems of H are fully covered
  // A space is measured but draws nothing, and reports success.
  ArrayDesc* s = screen_filled("s", 20, 20, 0, 0, 0, 255);
  TextMetrics m{};
  ASSERT_EQ(gdi_text_metrics(" ", &m), 1);
  EXPECT_GT(m.width, 0);
  EXPECT_EQ(font_draw_text_gdi(s, 20, 20, 0, 0, " "), 1);
  EXPECT_EQ(coverage_sum(s), 0);
  // Partly outside: the inside is drawn.
  ArrayDesc* o = screen_filled("o", 6, 6, 0, 0, 0, 255);
  EXPECT_EQ(font_draw_text_gdi(o, 6, 6, -4, -3, "MM"), 1);
  EXPECT_GT(coverage_sum(o), 0);
  // Text wholly outside the target still reports success, so a return of 1 does not mean that
  // pixels were changed.
  EXPECT_EQ(font_draw_text_gdi(o, 6, 6, 100, 100, "MM"), 1);
}

TEST_F(SystemFontTest, DrawTextUsesTheSystemFont) {
  use_font(kFamily);
  const std::vector<double> system = drawn("Ab");
  use_font("default");
  // If the system font silently fell back to the built-in one, the two pictures would be equal and
  // this would fail.
  EXPECT_NE(drawn("Ab"), system);
}

TEST_F(SystemFontTest, StylesWordsIgnoreCase) {
  use_font(kFamily, "Regular");
  const std::vector<double> regular = drawn("Hello");
  use_font(kFamily, "Bold");
  const std::vector<double> bold = drawn("Hello");
  use_font(kFamily, "BOLD");
  EXPECT_EQ(drawn("Hello"), bold);
  EXPECT_NE(bold, regular);
  use_font(kFamily, "Italic");
  const std::vector<double> italic = drawn("Hello");
  EXPECT_NE(italic, regular);
  use_font(kFamily, "oblique");
  EXPECT_EQ(drawn("Hello"), italic);
  use_font(kFamily, "Bold Italic");
  const std::vector<double> both = drawn("Hello");
  // Bold Italic must differ from each single style, which shows that both words take effect
  // together.
  EXPECT_NE(both, bold);
  EXPECT_NE(both, italic);
  use_font(kFamily, "Underline");
  const std::vector<double> underline = drawn("Hello");
  use_font(kFamily, "Strikeout");
  const std::vector<double> strike = drawn("Hello");
  EXPECT_NE(underline, regular);
  EXPECT_NE(strike, regular);
  EXPECT_NE(strike, underline);
  use_font(kFamily, "ClearType");
  EXPECT_EQ(drawn("Hello"), regular);  // grayscale coverage either way
}

TEST_F(SystemFontTest, JapaneseComesFromAFallbackFont) {
  use_font(kFamily);
  // A code point no font has shows the missing-glyph box.
  const std::vector<double> box = drawn("\xF4\x8F\xBF\xBD");
  std::vector<std::vector<double>> glyphs;
  for (const char* c : {"日", "本", "語"}) {
    glyphs.push_back(drawn(c));
    EXPECT_NE(glyphs.back(), box) << c;
    EXPECT_GT(coverage_sum(array_find("d")), 0) << c;
  }
  EXPECT_NE(glyphs[0], glyphs[1]);
  EXPECT_NE(glyphs[1], glyphs[2]);
  TextMetrics m{};
  ASSERT_EQ(gdi_text_metrics("日本語", &m), 1);
  // A full-width character at 16 pixels is expected to be about 16 wide; 12 each leaves room for
  // narrower fonts.
  EXPECT_GE(m.width, 3 * 12);
}

TEST_F(SystemFontFileTest, WithoutFontsTheBuiltInFontTakesOver) {
  // This configuration names no font directory, so fontconfig has nothing to offer.
  std::ofstream("empty.conf") << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  use_font("default");
  TextMetrics builtin{};
  font_measure_text("Ab?", &builtin);
  screen_filled("t", 10, 10, 0, 0, 0, 255);
  cmd_draw_textalign("t", "CENTER", "MIDDLE");
  // The measurements and pixels of the built-in font are taken before the environment changes, as
  // the reference for the fallback.
  const std::vector<double> builtin_pixels = drawn("Ab?");
  // The variable holds for the whole process. The checks from here to unsetenv are EXPECT and not
  // ASSERT, so a failure among them does not leave the test with the variable still set.
  ASSERT_EQ(setenv("FONTCONFIG_FILE", (dir_.path() + "/empty.conf").c_str(), 1), 0);
  use_font(kFamily);
  EXPECT_EQ(create_draw_font(), nullptr);
  TextMetrics m{};
  EXPECT_EQ(gdi_text_metrics("Ab?", &m), 0);
  // The call before failed and font_measure_text still gives the built-in numbers, so the fallback
  // sits in font_measure_text and not in gdi_text_metrics.
  font_measure_text("Ab?", &m);
  EXPECT_EQ(m.width, builtin.width);
  EXPECT_EQ(m.height, builtin.height);
  EXPECT_EQ(m.ascent, builtin.ascent);
  EXPECT_EQ(m.charCount, builtin.charCount);
  EXPECT_EQ(drawn("Ab?"), builtin_pixels);
  ArrayDesc* t = array_find("t");
  // The direct call reports 0 and does not fall back by itself, while font_draw_text above drew
  // the built-in glyphs.
  EXPECT_EQ(font_draw_text_gdi(t, 10, 10, 0, 0, "Ab"), 0);
  // With the configuration back, the face is served again.
  unsetenv("FONTCONFIG_FILE");
  EXPECT_NE(create_draw_font(), nullptr);
}

}  // namespace
