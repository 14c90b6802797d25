// Charts to #n: the working hashes and their counters, the choice of SVG or PDF by the
// file name's extension, the refusals (index first, before anything is drawn), and whole
// programs writing the document to standard output and a PDF, checked by xmllint,
// rsvg-convert, pdfinfo and pdftoppm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "chart/chart_testing.h"
#include "docwrite/pdf_testing.h"
#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_histogram.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_radar.h"
#include "runtime/chart/graph_scatter.h"
#include "runtime/chart/graph_stacked.h"
#include "runtime/docwrite/pdf_svg.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/program.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using charttest::fatal;
using charttest::numbers;

namespace {

bool hash_exists(const char* name) { return hash_find(name) != nullptr; }

void bar_to(int32_t n) { cmd_graph_file(kGraphKindBar, n, "d", "info", nullptr, nullptr, nullptr, 10); }

// A two-statement program: data and options, then a BAR chart to #n.
const ProgramSite kSite = {"/src/bas/chart.bas", "chart.bas", "/src/bas"};

void program_data() {
  rt_statement_enter(10);
  cmd_dim("d", 2);
  for (int i = 0; i < 3; ++i) array_set_number_at("d", i, i + 1);
  hash_set_string("info", "title", "Sales & <costs>");
  hash_set_string("info", "xticklabels", "AUTO");
}

int run_program(StatementFn chart, std::initializer_list<const char*> args) {
  static const char* kept[8];
  int argc = 0;
  for (const char* a : args) kept[argc++] = a;
  const StatementDef st[] = {{10, program_data}, {20, chart}};
  ProgramDef p{kSite, st, 2};
  return rt_program_run(p, argc, const_cast<char**>(kept));
}

}  // namespace

using GraphOutput = orvtest::RuntimeWorkDirTest;
using GraphOutputDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphOutput, Extensions) {
  const struct {
    const char* path;
    const char* extension;
  } cases[] = {{"a.svg", ".svg"},     {"dir/a.SVG", ".SVG"}, {"a.b.Pdf", ".Pdf"}, {"noext", ""},
               {"dir.d/file", ""},     {"dir.d/", ""},        {".svg", ".svg"},   {nullptr, ""}};
  for (const auto& c : cases) EXPECT_STREQ(graph_output_extension(c.path), c.extension) << (c.path ? c.path : "null");
}

TEST_F(GraphOutput, WorkingHashesAndCounters) {
  orvtest::set_arguments({"prog", "one.svg", "two.SVG", "three.Pdf"});
  numbers("d", {1, 2, 3});
  hash_find_or_create("info");
  EXPECT_EQ(graph_output_counter(GraphOutputFamily::kBasic), 0);
  bar_to(1);
  bar_to(2);
  EXPECT_TRUE(hash_exists("__graph_output_1"));
  EXPECT_TRUE(hash_exists("__graph_output_2"));
  EXPECT_EQ(graph_output_counter(GraphOutputFamily::kBasic), 2);
  cmd_graph_scatter_file(1, "d", "d", "info", 10);
  EXPECT_TRUE(hash_exists("__scatter_graph_output_1"));
  EXPECT_FALSE(hash_exists("__graph_output_3"));
  EXPECT_EQ(graph_output_counter(GraphOutputFamily::kScatter), 1);
  EXPECT_NE(orvtest::read_file("one.svg").find("<svg"), std::string::npos);
  EXPECT_NE(orvtest::read_file("two.SVG").find("</svg>"), std::string::npos);
  bar_to(3);
  EXPECT_EQ(orvtest::read_file("three.Pdf").rfind("%PDF-", 0), 0u);
  // #-1 names the last argument.
  std::remove("three.Pdf");
  bar_to(-1);
  EXPECT_EQ(orvtest::read_file("three.Pdf").rfind("%PDF-", 0), 0u);
  EXPECT_TRUE(hash_exists("__graph_output_4"));
  const char* patterns[] = {"__graph_output_%d", "__stacked_graph_output_%d", "__scatter_graph_output_%d",
                            "__histogram_graph_output_%d", "__radar_graph_output_%d"};
  for (int i = 0; i < kGraphOutputFamilyCount; ++i) {
    EXPECT_STREQ(graph_output_hash_pattern(static_cast<GraphOutputFamily>(i)), patterns[i]);
  }
}

TEST_F(GraphOutputDeath, Refusals) {
  orvtest::set_arguments({"prog", "chart.png", "noext", "dir.d/file", "ok.svg"});
  std::system("mkdir -p dir.d");
  numbers("d", {1, 2, 3});
  hash_find_or_create("info");
  for (int n : {1, 2, 3}) {
    EXPECT_EXIT(bar_to(n), testing::ExitedWithCode(1), fatal(kGraphMsgFileTarget)) << n;
  }
  // The index is resolved before the data are looked at.
  for (int n : {9, 5, -5, -6}) {
    EXPECT_EXIT(cmd_graph_file(kGraphKindBar, n, "missing", "info", nullptr, nullptr, nullptr, 10),
                testing::ExitedWithCode(1), fatal(kGraphMsgFileIndex)) << n;
    EXPECT_EXIT(cmd_graph_scatter_file(n, "missing", "missing", "info", 10), testing::ExitedWithCode(1),
                fatal(kGraphMsgFileIndex)) << n;
  }
  // The chart's own errors come after the counter moved; the file target's after drawing.
  EXPECT_EXIT(cmd_graph_file(0, 4, "d", "info", nullptr, nullptr, nullptr, 10), testing::ExitedWithCode(1),
              fatal(kGraphMsgUnsupported));
  // A saver that fails: its log is written, then GRAPH stops.
  orvtest::set_arguments({"prog", "nofolder/x.svg"});
  std::system("touch nofolder");
  EXPECT_EXIT(bar_to(1), testing::ExitedWithCode(1), fatal(kGraphMsgSvgSave));
}

TEST_F(GraphOutput, ProgramWritesTheDocumentToStandardOutput) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  orvtest::expect_in_child([] {
    if (std::freopen("stdout.svg", "w", stdout) == nullptr) std::_Exit(3);
    int code = run_program(+[] {
      rt_statement_enter(20);
      cmd_graph_file(kGraphKindBar, 0, "d", "info", nullptr, nullptr, nullptr, 20);
    }, {"chart"});
    std::fflush(stdout);
    EXPECT_EQ(code, 0);
  });
  std::string doc = orvtest::read_file("stdout.svg");
  EXPECT_NE(doc.find("<svg"), std::string::npos);
  EXPECT_NE(doc.find("Sales &amp; &lt;costs&gt;"), std::string::npos);
  EXPECT_EQ(orvtest::run_command("/usr/bin/xmllint --noout stdout.svg"), 0);
  EXPECT_EQ(orvtest::run_command("/usr/bin/rsvg-convert stdout.svg -o stdout.png"), 0);
  EXPECT_TRUE(orvtest::file_exists("stdout.png"));
}

TEST_F(GraphOutput, ProgramWritesAPdf) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/pdfinfo"), "poppler-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/pdftoppm"), "poppler-utils");
  orvtest::expect_in_child([] {
    int code = run_program(+[] {
      rt_statement_enter(20);
      // No texts: the chart is a vector page.
      hash_clear_by_name("info");
      cmd_graph_file(kGraphKindBar, 1, "d", "info", nullptr, nullptr, nullptr, 20);
    }, {"chart", "bars.pdf"});
    EXPECT_EQ(code, 0);
  });
  std::string info;
  EXPECT_EQ(orvtest::run_command("/usr/bin/pdfinfo bars.pdf", &info), 0);
  EXPECT_NE(info.find("Pages:"), std::string::npos);
  EXPECT_EQ(orvtest::run_command("/usr/bin/pdftoppm -r 24 -png bars.pdf page"), 0);
  EXPECT_TRUE(orvtest::file_exists("page-1.png") || orvtest::file_exists("page-01.png"));
}

// PDF targets of charts with texts: every family's PDF is a picture page of the chart's
// raster form (compared with pdftoppm's rendering), with the document's texts as a text
// layer that pdftotext reads; nothing of the picture stays behind. Charts without texts
// keep the writer's vector page.
namespace {

void text_array(const char* name, std::initializer_list<const char*> texts) {
  cmd_dim(name, static_cast<double>(texts.size()) - 1 + array_option_base());
  int i = 0;
  for (const char* t : texts) array_set_string_at(name, i++, t);
}

// Data arrays "d", "e", "hist", category names "lb", series names "sn" and the info hash
// "I" with a title, axis labels and a small picture.
void chart_inputs() {
  numbers("d", {3, 5, 2, 6});
  numbers("e", {1, 4, 2, 3});
  numbers("hist", {1, 2, 2, 3, 3, 3, 4, 4, 5, 6});
  text_array("lb", {"Jan", "Feb", "Mar", "Apr"});
  text_array("sn", {"North", "South"});
  hash_set_string("I", "title", "Sales 2026");
  hash_set_string("I", "xlabel", "Month");
  hash_set_string("I", "ylabel", "Units");
  hash_set_number("I", "width", 240);
  hash_set_number("I", "height", 180);
}

struct PdfChart {
  const char* what;
  GraphOutputFamily family;
  void (*file)(int32_t n);
  void (*image)(const char* target);
  std::vector<const char*> texts;  // what pdftotext must find
};

const PdfChart kPdfCharts[] = {
    {"LINE", GraphOutputFamily::kBasic,
     [](int32_t n) { cmd_graph_file(kGraphKindLine, n, "d", "I", nullptr, "lb", nullptr, 10); },
     [](const char* t) { cmd_graph_image(kGraphKindLine, t, "d", "I", nullptr, "lb", nullptr); },
     {"Sales 2026", "Month", "Units"}},
    {"BAR", GraphOutputFamily::kBasic,
     [](int32_t n) { cmd_graph_file(kGraphKindBar, n, "d", "I", nullptr, "lb", nullptr, 10); },
     [](const char* t) { cmd_graph_image(kGraphKindBar, t, "d", "I", nullptr, "lb", nullptr); },
     {"Sales 2026", "Month"}},
    {"HBAR", GraphOutputFamily::kBasic,
     [](int32_t n) { cmd_graph_file(kGraphKindHbar, n, "d", "I", nullptr, "lb", nullptr, 10); },
     [](const char* t) { cmd_graph_image(kGraphKindHbar, t, "d", "I", nullptr, "lb", nullptr); },
     {"Sales 2026", "Apr"}},
    {"PIE", GraphOutputFamily::kBasic,
     [](int32_t n) { cmd_graph_file(kGraphKindPie, n, "d", "I", nullptr, "lb", nullptr, 10); },
     [](const char* t) { cmd_graph_image(kGraphKindPie, t, "d", "I", nullptr, "lb", nullptr); },
     {"Sales 2026", "Jan"}},
    {"STACKEDBAR", GraphOutputFamily::kStacked,
     [](int32_t n) { cmd_graph_stacked_file("STACKEDBAR", n, "d|e", "I", "lb", "sn", 10); },
     [](const char* t) { cmd_graph_stacked_image("STACKEDBAR", t, "d|e", "I", "lb", "sn"); },
     {"Sales 2026", "North", "Feb"}},
    {"STACKEDHBAR100", GraphOutputFamily::kStacked,
     [](int32_t n) { cmd_graph_stacked_file("STACKEDHBAR100", n, "d|e", "I", "lb", "sn", 10); },
     [](const char* t) { cmd_graph_stacked_image("STACKEDHBAR100", t, "d|e", "I", "lb", "sn"); },
     {"Sales 2026", "South"}},
    {"STACKEDLINE", GraphOutputFamily::kStacked,
     [](int32_t n) { cmd_graph_stacked_file("STACKEDLINE", n, "d|e", "I", "lb", "sn", 10); },
     [](const char* t) { cmd_graph_stacked_image("STACKEDLINE", t, "d|e", "I", "lb", "sn"); },
     {"Sales 2026", "North"}},
    {"SCATTER", GraphOutputFamily::kScatter,
     [](int32_t n) { cmd_graph_scatter_file(n, "d", "e", "I", 10); },
     [](const char* t) { cmd_graph_scatter_image(t, "d", "e", "I"); },
     {"Sales 2026"}},
    {"HISTOGRAM", GraphOutputFamily::kHistogram,
     [](int32_t n) { cmd_graph_histogram_file(n, "hist", "I", 10); },
     [](const char* t) { cmd_graph_histogram_image(t, "hist", "I"); },
     {"Sales 2026"}},
    {"RADAR", GraphOutputFamily::kRadar,
     [](int32_t n) { cmd_graph_radar_file(n, "d", "I", "lb", 10); },
     [](const char* t) { cmd_graph_radar_image(t, "d", "I", "lb"); },
     {"Sales 2026", "Mar"}},
};

// The pixel array's RGBA samples as bytes (valueMax 255).
std::vector<unsigned char> rgba_of(const char* name) {
  ArrayDesc* a = array_find(name);
  std::vector<unsigned char> rgba;
  if (a == nullptr) return rgba;
  const int64_t n = static_cast<int64_t>(a->width) * a->height * 4;
  for (int64_t k = 0; k < n; ++k) {
    rgba.push_back(static_cast<unsigned char>(std::lround(array_get_number_at(name, static_cast<double>(k)))));
  }
  return rgba;
}

// Pixels where a channel differs by more than 2.
int differing_pixels(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int n = 0;
  for (size_t p = 0; p + 2 < a.size() && p + 2 < b.size(); p += 3) {
    for (size_t c = 0; c < 3; ++c) {
      if (std::abs(int(a[p + c]) - int(b[p + c])) > 2) {
        ++n;
        break;
      }
    }
  }
  return n;
}

// x.pdf holds one page of w x h units that pdftoppm renders as the chart's raster form,
// drawn here by `image`: every pixel within the channel tolerance, so a missing title or
// label would show.
void expect_page_is_raster_form(void (*image)(const char* target), int w, int h) {
  int pw = 0, ph = 0;
  const std::vector<unsigned char> page = pdftest::pdftoppm_rgb("x.pdf", &pw, &ph);
  image("ref");
  const std::vector<unsigned char> ref = pdftest::over_white(rgba_of("ref"));
  EXPECT_EQ(pw, w);
  EXPECT_EQ(ph, h);
  ASSERT_EQ(page.size(), ref.size());
  EXPECT_EQ(differing_pixels(page, ref), 0);
}

// Two series "d" and "e" and the info hash "J" of a w x h chart without texts.
void plain_inputs(int w, int h) {
  numbers("d", {3, 5, 2, 6});
  numbers("e", {1, 4, 2, 3});
  hash_set_number("J", "width", w);
  hash_set_number("J", "height", h);
}

std::string working_hash(GraphOutputFamily family) {
  char name[64];
  std::snprintf(name, sizeof name, graph_output_hash_pattern(family), graph_output_counter(family));
  return name;
}

}  // namespace

using GraphOutputPdf = orvtest::RuntimeWorkDirTest;

TEST_F(GraphOutputPdf, ChartsWithTextsArePicturePagesWithTheirTexts) {
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  orvtest::set_arguments({"prog", "x.pdf"});
  chart_inputs();
  for (const PdfChart& c : kPdfCharts) {
    SCOPED_TRACE(c.what);
    std::remove("x.pdf");
    VarFrame* frame = frame_current();
    c.file(1);
    // The working hash is as the SVG form left it, and the picture is gone.
    EXPECT_EQ(frame_current(), frame);
    EXPECT_EQ(array_find(kGraphPdfCanvasName), nullptr);
    const std::string hash = working_hash(c.family);
    ASSERT_NE(hash_find(hash.c_str()), nullptr);
    EXPECT_EQ(hash_find_entry(hash_find(hash.c_str()), "__svgmeta.canvas"), nullptr);
    EXPECT_TRUE(pdftest::qpdf_check("x.pdf"));
    EXPECT_EQ(pdftest::pdfinfo_field("x.pdf", "Pages"), "1");
    EXPECT_EQ(pdftest::pdfinfo_field("x.pdf", "Page size").rfind("240 x 180 pts", 0), 0u);
    const std::string text = pdftest::pdftotext("x.pdf");
    for (const char* t : c.texts) EXPECT_NE(text.find(t), std::string::npos) << t << " in " << text;
    expect_page_is_raster_form(c.image, 240, 180);
  }
  EXPECT_TRUE(pdftest::leftover_free("."));
}

// A program's array of the picture's name elsewhere in the frames is neither drawn on nor
// removed, and a GOSUBX frame's chart leaves its frame as it was.
TEST_F(GraphOutputPdf, ThePictureTouchesNoArrayOfTheProgram) {
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  orvtest::set_arguments({"prog", "x.pdf"});
  chart_inputs();
  numbers(kGraphPdfCanvasName, {7, 8, 9});
  VarFrame* global = frame_current();
  VarFrame* callee = frame_new(global);
  frame_set_current(callee);
  cmd_graph_file(kGraphKindBar, 1, "d", "I", nullptr, "lb", nullptr, 10);
  EXPECT_EQ(frame_current(), callee);
  EXPECT_EQ(callee->arrays, nullptr);
  frame_set_current(global);
  frame_free(callee);
  ASSERT_NE(array_find(kGraphPdfCanvasName), nullptr);
  EXPECT_EQ(array_find(kGraphPdfCanvasName)->width, 0);
  EXPECT_EQ(array_get_number_at(kGraphPdfCanvasName, 2), 9);
  EXPECT_NE(pdftest::pdftotext("x.pdf").find("Sales 2026"), std::string::npos);
}

// Without texts, the chart's PDF is the writer's vector page of the working hash, byte for
// byte, and holds no picture.
TEST_F(GraphOutputPdf, ChartsWithoutTextsKeepTheVectorPage) {
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  orvtest::set_arguments({"prog", "x.pdf"});
  plain_inputs(240, 180);
  const struct {
    const char* what;
    GraphOutputFamily family;
    void (*file)(int32_t n);
  } cases[] = {
      {"BAR", GraphOutputFamily::kBasic,
       [](int32_t n) { cmd_graph_file(kGraphKindBar, n, "d", "J", nullptr, nullptr, nullptr, 10); }},
      {"STACKEDBAR", GraphOutputFamily::kStacked,
       [](int32_t n) { cmd_graph_stacked_file("STACKEDBAR", n, "d|e", "J", nullptr, nullptr, 10); }},
      {"SCATTER", GraphOutputFamily::kScatter, [](int32_t n) { cmd_graph_scatter_file(n, "d", "e", "J", 10); }},
      {"RADAR", GraphOutputFamily::kRadar, [](int32_t n) { cmd_graph_radar_file(n, "d", "J", nullptr, 10); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.file(1);
    const std::string hash = working_hash(c.family);
    ASSERT_FALSE(orvtest::read_file(cmd_savepdf_svg("plain.pdf", hash.c_str(), 1, 10)).empty());
    const std::string bytes = orvtest::read_file("x.pdf");
    EXPECT_EQ(bytes, orvtest::read_file("plain.pdf"));
    EXPECT_EQ(bytes.find("/Image"), std::string::npos);
    EXPECT_TRUE(pdftest::qpdf_check("x.pdf"));
  }
}

// A PDF save that fails with a picture drawn: the writer's log, then GRAPH's message.
TEST_F(GraphOutputDeath, PdfSaveOfAChartWithTextsFails) {
  orvtest::set_arguments({"prog", "nofolder/x.pdf"});
  std::system("touch nofolder");
  chart_inputs();
  EXPECT_EXIT(cmd_graph_file(kGraphKindPie, 1, "d", "I", nullptr, "lb", nullptr, 10), testing::ExitedWithCode(1),
              fatal(kGraphMsgPdfSave));
  EXPECT_FALSE(orvtest::read_file("__SAVEPDF_ERROR.log").empty());
}

// Charts whose elements have no path form (PIE's arcs) are picture pages of their raster
// form even without any text, and a text layer only for the texts they have (STACKEDLINE's
// value labels).
TEST_F(GraphOutputPdf, ChartsWithoutPathFormsArePicturePages) {
  ORVTEST_NEED_PEER(pdftest::have_pdf_tools(), "qpdf, poppler-utils");
  orvtest::set_arguments({"prog", "x.pdf"});
  plain_inputs(120, 90);
  const struct {
    const char* what;
    void (*file)(int32_t n);
    void (*image)(const char* target);
    bool texts;
  } cases[] = {
      {"PIE", [](int32_t n) { cmd_graph_file(kGraphKindPie, n, "d", "J", nullptr, nullptr, nullptr, 10); },
       [](const char* t) { cmd_graph_image(kGraphKindPie, t, "d", "J", nullptr, nullptr, nullptr); }, false},
      {"STACKEDLINE", [](int32_t n) { cmd_graph_stacked_file("STACKEDLINE", n, "d|e", "J", nullptr, nullptr, 10); },
       [](const char* t) { cmd_graph_stacked_image("STACKEDLINE", t, "d|e", "J", nullptr, nullptr); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.file(1);
    const std::string bytes = orvtest::read_file("x.pdf");
    EXPECT_NE(bytes.find("/Subtype /Image /Width 120 /Height 90"), std::string::npos);
    EXPECT_EQ(bytes.find("/Font") != std::string::npos, c.texts);
    EXPECT_TRUE(pdftest::qpdf_check("x.pdf"));
    expect_page_is_raster_form(c.image, 120, 90);
    EXPECT_EQ(array_find(kGraphPdfCanvasName), nullptr);
  }
}
