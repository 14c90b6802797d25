// SAVEPDF of texts and pixel arrays: pages, sizes and text order as pdfinfo and pdftotext
// see them, qpdf's check, the line layout in the text layer, the canvas and the drawing
// state afterwards, the failure report (error 2003 and the log), the #n forms, the path
// rules and the read-lock redirect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "docwrite/pdf_testing.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/text.h"
#include "runtime/docwrite/pdf_writer.h"
#include "runtime/docwrite/savepdf.h"
#include "runtime/draw/draw_state.h"
#include "runtime/io/safe_output.h"

using officetest::OfficeTest;
using officetest::result;
using pdftest::count_of;

namespace {

// Adds nothing to OfficeTest and only names the suite. The tests write under relative names and
// read the same names back.
class SavePdf : public OfficeTest {};

namespace fs = std::filesystem;

// Each line ends in LF, the last one too. That final LF opens no further line, so lines_of(46)
// still fills exactly one page.
std::string lines_of(int n) {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

// The texts of the text layer's lines in file order, decoded from their UTF-16 hex.
std::vector<std::string> layer_hex(const std::string& pdf) {
  std::vector<std::string> out;
  // The search resumes just past the opening bracket of the last hit, so every shown string is
  // taken once. For "Tm <0061>" the four characters skipped are "Tm <" and the piece kept is
  // "0061".
  for (size_t at = pdf.find("Tm <"); at != std::string::npos; at = pdf.find("Tm <", at + 4)) {
    const size_t close = pdf.find('>', at);
    out.push_back(pdf.substr(at + 4, close - at - 4));
  }
  return out;
}

// The UTF-16 hex of a UTF-8 text, as the text layer writes it.
std::string take_hex(const std::string& text) {
  // The hex comes in a buffer the caller has to release with mem_free, so it is copied into the
  // string first.
  char* hex = pdf_utf16_hex(text.c_str());
  std::string out = hex;
  mem_free(hex);
  return out;
}

std::string repeat(const std::string& piece, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

TEST_F(SavePdf, PagesHoldFortySixLines) {
  const struct {
    int lines;
    int pages;
  } cases[] = {{46, 1}, {47, 2}, {92, 2}, {93, 3}};
  for (const auto& c : cases) {
    const std::string name = "p" + std::to_string(c.lines) + ".pdf";
    ASSERT_EQ(result(cmd_savepdf(name.c_str(), lines_of(c.lines).c_str(), 1, 3)), name);
    const std::string pdf = orvtest::read_file(name);
    EXPECT_EQ(count_of(pdf, "/Type /Page "), c.pages) << c.lines;
    // One text-showing operation per line proves that the page break neither drops nor repeats a
    // line.
    EXPECT_EQ(count_of(pdf, "> Tj ET\n"), c.lines);
    // Line 47 sits at the top of page 2: baseline 842 - (50 + 12).
    if (c.lines == 47) {
      EXPECT_EQ(count_of(pdf, "1 0 0 1 50 780 Tm"), 2);
    }
    // Three more for each page on top of a fixed part: 10, 13 and 16 for one, two and three pages.
    // A single page without a text layer gives 6, as the raster test expects, so the text layer
    // accounts for 4 of the 10.
    EXPECT_EQ(pdftest::check_xref(pdf), 3 * c.pages + 7);
    // Without the tools the loop goes on to the next case, so the checks on the raw bytes above
    // still run for all four files.
    if (!orvtest::peer_present(pdftest::have_pdf_tools(), "qpdf, poppler-utils")) continue;
    std::string report;
    EXPECT_TRUE(pdftest::qpdf_check(name, &report)) << report;
    EXPECT_EQ(pdftest::pdfinfo_field(name, "Pages"), std::to_string(c.pages));
    EXPECT_EQ(pdftest::pdfinfo_field(name, "Page size"), "595 x 842 pts (A4)");
  }
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string text = pdftest::pdftotext("p47.pdf");
  size_t at = 0;
  for (int i = 1; i <= 47; ++i) {
    at = text.find("line " + std::to_string(i) + "\n", at);
    ASSERT_NE(at, std::string::npos) << i;
  }
}

// The lines of a text as 72 clusters each (LF and CR LF ending a line), without regard to
// width: the layout of every text whose lines fit the text area.
std::vector<std::string> cluster_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t p = 0;
  while (p < text.size()) {
    const size_t start = p;
    int clusters = 0;
    while (p < text.size() && text[p] != '\n' && text[p] != '\r' && clusters < 72) {
      // At least one byte is taken each time, so a length of zero could not keep the loop on the
      // same spot for ever.
      p += std::max<size_t>(1, text_grapheme_length(text.c_str() + p));
      ++clusters;
    }
    std::string hex;
    // Each byte becomes one UTF-16 unit, which holds for ASCII only: "a" gives 0061 and a tab
    // gives 0009. Texts with multi-byte characters need take_hex instead.
    for (const char* c = text.c_str() + start; c < text.c_str() + p; ++c) {
      char unit[8];
      std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned char>(*c));
      hex += unit;
    }
    // An empty line has no entry, because the text layer writes nothing for it either.
    if (!hex.empty()) lines.push_back(hex);
    // For CR LF this steps over the CR and the next statement over the LF, so the pair ends one
    // line. An LF right after the 72nd cluster is consumed here too and makes no extra empty line.
    // At the end of the text p equals the size, which compare accepts.
    if (text.compare(p, 2, "\r\n") == 0) ++p;
    if (p < text.size() && (text[p] == '\n' || text[p] == '\r')) ++p;
  }
  return lines;
}

TEST_F(SavePdf, AsciiTextLaysOutByClustersWhereItFits) {
  const struct {
    const char* name;
    std::string text;
    int pages;
  } cases[] = {
      {"lines.pdf", lines_of(47), 2},
      {"words.pdf", "Hello, world\nThe quick brown fox\r\njumps over the lazy dog.\n\nEnd", 1},
      // 100 narrow characters still break after 72.
      {"narrow.pdf", repeat("i.", 50), 1},
      {"tabs.pdf", "a\tb\tc\n" + repeat("l", 72) + "\n", 1},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(result(cmd_savepdf(c.name, c.text.c_str(), 1, 3)), c.name);
    const std::string pdf = orvtest::read_file(c.name);
    // Compares content and break positions at once. The tabs case also shows that a tab stays in
    // the layer as 0009, and that a line of exactly 72 characters followed by LF stays one line.
    EXPECT_EQ(layer_hex(pdf), cluster_lines(c.text)) << c.name;
    EXPECT_EQ(count_of(pdf, "/Type /Page "), c.pages) << c.name;
  }
  // Checks the expectation itself: 100 characters have to split into 72 and 28, or the narrow case
  // would not exercise a break.
  EXPECT_EQ(cluster_lines(repeat("i.", 50)).size(), 2u);
}

TEST_F(SavePdf, LongLinesBreakAtSeventyTwoClusters) {
  // Clusters, not code points: i and a combining accent.
  ASSERT_EQ(result(cmd_savepdf("accents.pdf", repeat("i\xCC\x81", 100).c_str(), 1, 3)), "accents.pdf");
  // The text has 100 clusters but 200 code points. Counting code points would give three lines of
  // 72, 72 and 56; counting clusters gives two.
  const auto lines = layer_hex(orvtest::read_file("accents.pdf"));
  ASSERT_EQ(lines.size(), 2u);
  // One cluster is the two units 0069 0301, so no accent may be parted from its letter at the
  // break.
  EXPECT_EQ(lines[0], repeat("00690301", 72));
  EXPECT_EQ(lines[1], repeat("00690301", 28));
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  ASSERT_EQ(result(cmd_savepdf("short.pdf", "日本語の文章\n二行目はここ\nthird", 1, 3)), "short.pdf");
  // pdftotext closes the last line with LF although the source has none there, and ends the page
  // with a form feed.
  EXPECT_EQ(pdftest::pdftotext("short.pdf"), "日本語の文章\n二行目はここ\nthird\n\f");
}

// Columns of the page image that hold anything but white.
std::vector<bool> inked_columns(const std::vector<unsigned char>& rgb, int width, int height) {
  // The image is read row by row with three bytes a pixel. One sample below 255 in any row is
  // enough to mark the column, so faint edge pixels of a glyph count as ink too.
  std::vector<bool> inked(static_cast<size_t>(width), false);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        if (rgb[(static_cast<size_t>(y) * width + x) * 3 + c] != 255) inked[x] = true;
  return inked;
}

TEST_F(SavePdf, FullWidthLinesBreakWithinTheTextArea) {
  // 100 full-width characters: kana, every tenth a full-width digit counting the tens.
  std::string text;
  const char* kana[] = {"あ", "い", "う", "え", "お", "か", "き", "く", "け"};
  for (int i = 0; i < 100; ++i) {
    // The digit's last byte runs from 0x90 for i = 9 to 0x99 for i = 99. The remainder 9 takes
    // this branch, so the index into the nine kana stays within 0 to 8.
    text += i % 10 == 9 ? "\xEF\xBC" + std::string(1, static_cast<char>(0x90 + i / 10)) : kana[i % 10];
  }
  ASSERT_EQ(result(cmd_savepdf("wide.pdf", text.c_str(), 1, 3)), "wide.pdf");
  const auto lines = layer_hex(orvtest::read_file("wide.pdf"));
  // By cluster count alone 100 characters would need only two lines, so a third line shows that
  // the width ended the lines earlier.
  EXPECT_GE(lines.size(), 3u);
  std::string joined;
  for (const auto& line : lines) joined += line;
  // The pieces are joined without a separator: wherever the breaks fall, no character may be lost
  // or doubled there.
  EXPECT_EQ(joined, take_hex(text));
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string shown = pdftest::pdftotext("wide.pdf");
  EXPECT_GE(count_of(shown, "\n"), 3) << shown;
  shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
  EXPECT_EQ(shown, text + "\f");
  int w = 0, h = 0;
  // The image has one pixel per point, so its columns can be compared directly with the page's x
  // coordinates.
  const auto rgb = pdftest::pdftoppm_rgb("wide.pdf", &w, &h);
  ASSERT_EQ(w, 595);
  ASSERT_EQ(h, 842);
  const std::vector<bool> inked = inked_columns(rgb, w, h);
  for (int x = 0; x < w; ++x) {
    // The text area covers columns 50 to 544, which is 495 points between two margins of 50.
    if (x < 50 || x >= 545) {
      EXPECT_FALSE(inked[x]) << "column " << x;
    }
  }
  // The lines are filled: the last full-width glyph ends within one glyph of the area's end.
  bool near_end = false;
  // Looks at columns 525 to 544. Lines broken much too early would pass the margin check above but
  // leave this strip blank.
  for (int x = 545 - 20; x < 545; ++x) near_end = near_end || inked[x];
  EXPECT_TRUE(near_end);
}

TEST_F(SavePdf, CharactersBeyondTheBmpComeBackWhole) {
  // The first literal is split before the B because a hex escape takes in every hex digit that
  // follows, and B is one. These characters need a surrogate pair in UTF-16, and the text read
  // back has to hold each as one character again.
  const char* texts[] = {"A\xF0\x9F\x98\x80" "B caf\xC3\xA9", "\xF0\xA0\x80\x8B\xE5\xAD\x90 \xF0\x9F\x8D\xA3 x"};
  int k = 0;
  for (const char* text : texts) {
    const std::string name = "emoji" + std::to_string(++k) + ".pdf";
    ASSERT_EQ(result(cmd_savepdf(name.c_str(), text, 1, 3)), name);
    ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
    std::string report;
    EXPECT_TRUE(pdftest::qpdf_check(name, &report)) << report;
    EXPECT_EQ(pdftest::pdftotext(name), std::string(text) + "\n\f") << name;
  }
}

TEST_F(SavePdf, LineEndsAndEmptyLines) {
  const struct {
    const char* text;
    std::vector<std::string> shown;  // the layer's lines (an empty line has none)
    int slots;                       // lines the layout takes (the last baseline tells)
  } cases[] = {
      {"a\nb\n", {"0061", "0062"}, 2},
      {"a\n\nb", {"0061", "0062"}, 3},
      {"a\r\nb\r\n", {"0061", "0062"}, 2},
      // A lone CR ends a line as LF does.
      {"\r\ra\rb\r\n", {"0061", "0062"}, 4},
      {"ab\r", {"00610062"}, 1},
      {"a\r\rb", {"0061", "0062"}, 3},
      {"a\r\n\r\nb\n\rc", {"0061", "0062", "0063"}, 5},
  };
  int k = 0;
  // The last slot of each case holds text, since an empty last line would leave no baseline to
  // look for. In the final case LF followed by CR counts as two line ends, so the text takes five
  // slots: a, empty, b, empty, c.
  for (const auto& c : cases) {
    const std::string name = "l" + std::to_string(++k) + ".pdf";
    ASSERT_EQ(result(cmd_savepdf(name.c_str(), c.text, 1, 3)), name);
    const std::string pdf = orvtest::read_file(name);
    const auto lines = layer_hex(pdf);
    EXPECT_EQ(lines, c.shown) << name;
    // Slot 1 has baseline 780 and each further slot lies 16 lower. For a, an empty line and b, the
    // b belongs in slot 3 at 780 - 32 = 748, which proves that the empty line takes up room
    // although the layer has no entry for it.
    const std::string last = "1 0 0 1 50 " + std::to_string(842 - 62 - 16 * (c.slots - 1)) + " Tm";
    EXPECT_NE(pdf.find(last), std::string::npos) << name;
  }
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  // CR LF and CR text shows no stray character.
  EXPECT_EQ(pdftest::pdftotext("l3.pdf"), "a\nb\n\f");
  EXPECT_EQ(pdftest::pdftotext("l4.pdf"), "a\nb\n\f");
}

TEST_F(SavePdf, ClusterLongerThanALineStillMakesProgress) {
  // One cluster of over 4094 bytes: a base letter and 3000 combining accents.
  std::string text = "a";
  // Each accent is two bytes, so the cluster comes to 1 + 2 * 3000 = 6001 bytes.
  for (int i = 0; i < 3000; ++i) text += "\xCC\x81";
  text += "\nb";
  ASSERT_EQ(result(cmd_savepdf("long.pdf", text.c_str(), 1, 3)), "long.pdf");
  const auto lines = layer_hex(orvtest::read_file("long.pdf"));
  ASSERT_EQ(lines.size(), 2u);
  // The whole cluster has to arrive on one line, neither cut nor split, and the b after the LF has
  // to get a line of its own.
  EXPECT_EQ(lines[0], "0061" + repeat("0301", 3000));
  EXPECT_EQ(lines[1], "0062");
}

TEST_F(SavePdf, EmptyTextAndRasterGiveNoFonts) {
  ASSERT_EQ(result(cmd_savepdf("empty.pdf", "", 1, 3)), "empty.pdf");
  // With this option at 0 the page is written as a picture only. The empty text above leads to the
  // same file structure with the option untouched.
  opt_set_code(kOptPdfText, 0);
  ASSERT_EQ(result(cmd_savepdf("raster.pdf", "Hello\nWorld", 1, 3)), "raster.pdf");
  for (const char* name : {"empty.pdf", "raster.pdf"}) {
    const std::string pdf = orvtest::read_file(name);
    EXPECT_EQ(pdf.find("/Font"), std::string::npos) << name;
    EXPECT_EQ(pdftest::check_xref(pdf), 6) << name;
    EXPECT_NE(pdf.find("/Width 595 /Height 842"), std::string::npos);
  }
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("empty.pdf", &report)) << report;
  int w = 0, h = 0;
  const auto rgb = pdftest::pdftoppm_rgb("empty.pdf", &w, &h);
  EXPECT_EQ(w, 595);
  EXPECT_EQ(h, 842);
  // An empty text still yields one page, and every sample of it is white.
  EXPECT_EQ(rgb, std::vector<unsigned char>(595 * 842 * 3, 255));
}

using SavePdfSlow = SavePdf;

TEST_F(SavePdfSlow, PagePicturesAreDeflatedAndRenderAsDrawn) {
  ASSERT_EQ(result(cmd_savepdf("one.pdf", "Deflated page\n日本語の行\n", 1, 3)), "one.pdf");
  // The canvas holds the page just drawn: the picture the file must show.
  char message[1024];
  int32_t cw = 0, ch = 0;
  // This has to come before two.pdf is written, because that call draws its pages on the same
  // canvas and would replace the picture of one.pdf.
  const rt::owned<unsigned char> canvas(pdf_pixel_array_to_rgba(kPdfTextCanvas, &cw, &ch, message, sizeof message));
  ASSERT_TRUE(canvas) << message;
  // Copied as four bytes a pixel. The cast makes the product a size_t instead of a 32-bit one.
  const std::vector<unsigned char> drawn(canvas.get(), canvas.get() + static_cast<size_t>(cw) * ch * 4);
  ASSERT_EQ(result(cmd_savepdf("two.pdf", lines_of(60).c_str(), 1, 3)), "two.pdf");
  const size_t raw = 595u * 842u * 3u;
  for (const char* name : {"one.pdf", "two.pdf"}) {
    const std::string pdf = orvtest::read_file(name);
    const int pages = count_of(pdf, "/Type /Page ");
    EXPECT_EQ(count_of(pdf, "/BitsPerComponent 8 /Filter /FlateDecode /Length "), pages) << name;
    // A raw page is 1,502,970 bytes, so the one-page file has to stay below 150,297 and the
    // two-page file below 300,594.
    EXPECT_LT(pdf.size(), raw * pages / 10) << name;
  }
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  int w = 0, h = 0;
  // The canvas copy has an alpha channel and the rendered page has none, so the copy is laid over
  // white before the two are compared.
  EXPECT_EQ(pdftest::pdftoppm_rgb("one.pdf", &w, &h), pdftest::over_white(drawn));
  // The same file with its streams stored plainly renders pixel for pixel alike.
  for (const char* name : {"one.pdf", "two.pdf"}) {
    std::string report;
    EXPECT_TRUE(pdftest::qpdf_check(name, &report)) << report;
    const std::string plain = std::string("plain-") + name;
    ASSERT_EQ(orvtest::run_command("qpdf --stream-data=uncompress " + std::string(name) + " " + plain), 0);
    // Makes sure the streams really were expanded. Otherwise the comparison below would set two
    // compressed files against each other and prove nothing.
    EXPECT_EQ(count_of(orvtest::read_file(plain), "/FlateDecode"), 0) << plain;
    EXPECT_EQ(pdftest::pdftoppm_rgb(name, &w, &h), pdftest::pdftoppm_rgb(plain, &w, &h)) << name;
  }
  EXPECT_EQ(pdftest::pdfinfo_field("two.pdf", "Pages"), "2");
}

// More pages than a file of stored pictures could hold below 2 GiB (1,428 of A4).
TEST_F(SavePdfSlow, TextOfManyPagesFitsOnceDeflated) {
  // As stored pictures 1500 pages would take 2,254,455,000 bytes, more than the 2,147,483,648 of 2
  // GiB.
  const int pages = 1500;
  ASSERT_EQ(result(cmd_savepdf("many.pdf", lines_of(46 * pages).c_str(), 1, 3)), "many.pdf")
      << rt_recoverable_error()->message;
  EXPECT_LT(fs::file_size("many.pdf"), 200u * 1024 * 1024);
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  EXPECT_EQ(pdftest::pdfinfo_field("many.pdf", "Pages"), std::to_string(pages));
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("many.pdf", &report)) << report;
  std::string last;
  // Extraction starts at the last page and goes to standard output, so the captured text is that
  // page alone.
  orvtest::run_command("pdftotext -raw -f " + std::to_string(pages) + " many.pdf - 2>/dev/null", &last);
  // The last page holds the last 46 lines.
  EXPECT_EQ(last.rfind("line " + std::to_string(46 * (pages - 1) + 1) + "\n", 0), 0u) << last;
  EXPECT_NE(last.find("line " + std::to_string(46 * pages) + "\n\f"), std::string::npos) << last;
}

TEST_F(SavePdf, CanvasStaysAndDrawingStateIsRestored) {
  // The font, the colour and a target other than the text canvas are set beforehand, so that a
  // save which leaves its own settings behind shows up below.
  font_set_state("Serif", "Bold", 20, 1, 10, 20, 30);
  pdftest::make_pixel_array("target", 4, 4, {});
  draw_select_target("target");
  // The accessors return pointers to the live state, so copies are taken. Comparing through kept
  // pointers would compare the state with itself.
  const FontState font_before = *font_state();
  const PaintRegisters paints_before = *paint_registers();
  ASSERT_EQ(result(cmd_savepdf("s.pdf", "日本語\nabc", 1, 3)), "s.pdf");
  EXPECT_EQ(std::memcmp(font_state(), &font_before, sizeof font_before), 0);
  EXPECT_EQ(std::memcmp(paint_registers(), &paints_before, sizeof paints_before), 0);
  const ArrayDesc* canvas = array_find("__ovlnd_pdf_text_canvas__");
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(canvas->width, 595);
  EXPECT_EQ(canvas->height, 842);
  // Compares the array itself and not just its size: the target chosen before the save has to be
  // current again, although the text was drawn on the canvas.
  EXPECT_EQ(draw_current_target(), array_find("target"));
}

TEST_F(SavePdf, FailuresAreRecordedAndLogged) {
  // The control character makes the save fail. The last argument, 7, is the line number that has
  // to come back both in the error record and in the log.
  EXPECT_EQ(result(cmd_savepdf("bad.pdf", "a\x01", 1, 7)), "");
  const RecoverableError* e = rt_recoverable_error();
  EXPECT_EQ(e->code, 2003);
  EXPECT_STREQ(e->command, "SAVEPDF");
  EXPECT_STREQ(e->category, "PDF");
  EXPECT_EQ(e->line, 7);
  const std::string message = e->message;
  EXPECT_EQ(message.rfind("SAVEPDF failed: bad.pdf: invalid control character", 0), 0u) << message;
  EXPECT_NE(message.find(".pdf: invalid control character / 【PDF保存】PDFを保存できません。保存先、容量、権限、PDF上限を確認してください。"),
            std::string::npos)
      << message;
  std::string log = orvtest::read_file("__SAVEPDF_ERROR.log");
  EXPECT_NE(log.find("[Line 7] Save failed: bad.pdf | reason: invalid control character"), std::string::npos) << log;
  EXPECT_NE(log.find(" | reason: invalid control character"), std::string::npos) << log;
  EXPECT_NE(log.find("[行 7] 保存失敗: bad.pdf |"), std::string::npos) << log;
  // A failed save leaves neither the target nor a leftover of the write in the folder.
  EXPECT_FALSE(orvtest::file_exists("bad.pdf"));
  EXPECT_TRUE(pdftest::leftover_free("."));

  // Index 1 is arg.pdf and there is no index 5. So the #5 case fails for want of an argument,
  // while #1 serves the successful call at the end.
  set_args({"prog", "arg.pdf"});
  const struct {
    const char* what;
    // The calls are held as functions so that each runs inside the loop, directly before its own
    // message is read. A later failure would replace the record.
    std::function<char*()> call;
    std::string expected;
  } cases[] = {
      {"#0", [] { return cmd_savepdf_by_index(0, "x", 1, 9); },
       "SAVEPDF failed: #0: stdout not supported for pdf / "},
      {"#5", [] { return cmd_savepdf_image_by_index(5, "img", 1, 9); },
       "SAVEPDF failed: (no path): 引数 #5 が指定されていません / "},
      {"empty path", [] { return cmd_savepdf("", "x", 1, 9); }, "SAVEPDF failed: (no path): empty path / "},
      {"parent", [] { return cmd_savepdf("a/../b.pdf", "x", 1, 9); },
       "SAVEPDF failed: a/../b.pdf: parent path not allowed / "},
      {"folder", [] { return cmd_savepdf("dir/", "x", 1, 9); }, "SAVEPDF failed: dir/: invalid file name / "},
      {"lib", [] { return cmd_savepdf("lib/x.pdf", "x", 1, 9); }, "SAVEPDF failed: lib/x.pdf: unsafe write target / "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(result(c.call()), "") << c.what;
    // Each expected prefix runs up to the " / " separator, so the reason has to match in full and
    // not just in its beginning.
    EXPECT_EQ(std::string(rt_recoverable_error()->message).rfind(c.expected, 0), 0u)
        << c.what << ": " << rt_recoverable_error()->message;
  }
  // Value 2 selects the SYSTEM method, which the message reports as unavailable. It is set back to
  // 1 below, since the last call has to succeed.
  opt_set_code(kOptSavePdf, 2);
  pdftest::make_pixel_array("img", 1, 1, {0, 0, 0, 255});
  EXPECT_EQ(result(cmd_savepdf_image("sys.pdf", "img", 1, 9)), "");
  EXPECT_NE(std::string(rt_recoverable_error()->message)
                .find(": OPTION SAVEPDF SYSTEM is unavailable on this platform / この環境ではSYSTEM方式を利用できません / "),
            std::string::npos);
  // Without the report flag nothing is recorded.
  rt_clear_recoverable_error();
  opt_set_code(kOptSavePdf, 1);
  // With the flag at 0 the call still returns an empty string, but the record keeps code 0.
  // Without the clearing above, the previous failure's code would still be there.
  EXPECT_EQ(result(cmd_savepdf_by_index(0, "x", 0, 9)), "");
  EXPECT_EQ(rt_recoverable_error()->code, 0);
  EXPECT_EQ(result(cmd_savepdf_by_index(1, "x", 1, 9)), "arg.pdf");
  EXPECT_TRUE(orvtest::file_exists("arg.pdf"));
}

TEST_F(SavePdf, PathRules) {
  const struct {
    const char* path;
    const char* target;
  } cases[] = {{"report", "report.pdf"}, {"report.txt", "report.txt.pdf"}, {"REPORT.PDF", "REPORT.PDF"},
               {"sub/dir/r.pdf", "sub/dir/r.pdf"}};
  // The extension is recognised in either case, and another extension is kept with .pdf added
  // after it. The test does not create sub/dir, so the save has to.
  for (const auto& c : cases) {
    EXPECT_EQ(result(cmd_savepdf(c.path, "x", 1, 2)), c.target);
    EXPECT_TRUE(orvtest::file_exists(c.target)) << c.target;
  }
}

TEST_F(SavePdf, ReadLockedTargetGoesToTheFallbackFolder) {
  orvtest::write_file("in.pdf", "original");
  // Registering the path marks the file as a source that was read, which makes the save below go
  // elsewhere instead of overwriting it.
  file_register_read_path("in.pdf");
  const std::string written = result(cmd_savepdf("in.pdf", "hello", 1, 4));
  ASSERT_NE(written, "");
  EXPECT_NE(written, "in.pdf");
  // Only the folder changes; the file name stays the same. The returned path is the one actually
  // written, so a caller has to use it and not the path it passed in.
  EXPECT_EQ(fs::path(written).filename(), "in.pdf");
  EXPECT_EQ(orvtest::read_file("in.pdf"), "original");
  EXPECT_EQ(orvtest::read_file(written).rfind("%PDF-1.4", 0), 0u);
  // The redirected save succeeds, yet it leaves a notice in the same log that takes the failures.
  const std::string log = orvtest::read_file("__SAVEPDF_ERROR.log");
  EXPECT_NE(log.find("[Line 4] Notice: in.pdf | reason: read-locked source file; saved to " + written),
            std::string::npos)
      << log;
}

TEST_F(SavePdf, PixelArrayPage) {
  std::vector<double> samples;
  std::vector<unsigned char> bytes;
  for (int k = 0; k < 6 * 4; ++k) {
    // The pattern varies the alpha samples too: the first pixel has 3 * 53 = 159 and the second
    // 371 - 256 = 115. A page that ignored alpha would therefore differ from the blended picture
    // expected below.
    const unsigned char v = static_cast<unsigned char>(k * 53 % 256);
    samples.push_back(v);
    bytes.push_back(v);
  }
  pdftest::make_pixel_array("pic", 3, 2, samples);
  // The first name is the path, which gains .pdf, and the second is the array.
  ASSERT_EQ(result(cmd_savepdf_image("pic", "pic", 1, 5)), "pic.pdf");
  const std::string pdf = orvtest::read_file("pic.pdf");
  EXPECT_NE(pdf.find("/Kids [3 0 R] /Count 1"), std::string::npos);
  EXPECT_EQ(pdftest::check_xref(pdf), 6);
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  std::string report;
  EXPECT_TRUE(pdftest::qpdf_check("pic.pdf", &report)) << report;
  int w = 0, h = 0;
  // The page takes the size of the array, one point per pixel, so the rendered samples can be
  // compared one by one.
  EXPECT_EQ(pdftest::pdftoppm_rgb("pic.pdf", &w, &h), pdftest::over_white(bytes));
  // A plain array is refused with the conversion's message.
  cmd_dim("plain", 3);
  EXPECT_EQ(result(cmd_savepdf_image("plain.pdf", "plain", 1, 5)), "");
  EXPECT_NE(std::string(rt_recoverable_error()->message)
                .find(": array is not a pixel array (missing width/height metadata) / "),
            std::string::npos);
}

}  // namespace
