// Charts to #n: the working hashes and their counters, the choice of SVG or PDF by the
// file name's extension, the refusals (index first, before anything is drawn), and whole
// programs writing the document to standard output and a PDF, checked by xmllint,
// rsvg-convert, pdfinfo and pdftoppm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "chart/chart_testing.h"
#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_scatter.h"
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
    EXPECT_EXIT(bar_to(n), testing::ExitedWithCode(1), fatal(kGraphFileTargetMessage)) << n;
  }
  // The index is resolved before the data are looked at.
  for (int n : {9, 5, -5, -6}) {
    EXPECT_EXIT(cmd_graph_file(kGraphKindBar, n, "missing", "info", nullptr, nullptr, nullptr, 10),
                testing::ExitedWithCode(1), fatal(kGraphFileIndexMessage)) << n;
    EXPECT_EXIT(cmd_graph_scatter_file(n, "missing", "missing", "info", 10), testing::ExitedWithCode(1),
                fatal(kGraphFileIndexMessage)) << n;
  }
  // The chart's own errors come after the counter moved; the file target's after drawing.
  EXPECT_EXIT(cmd_graph_file(0, 4, "d", "info", nullptr, nullptr, nullptr, 10), testing::ExitedWithCode(1),
              fatal(kGraphUnsupportedMessage));
  // A saver that fails: its log is written, then GRAPH stops.
  orvtest::set_arguments({"prog", "nofolder/x.svg"});
  std::system("touch nofolder");
  EXPECT_EXIT(bar_to(1), testing::ExitedWithCode(1), fatal(kGraphSvgSaveMessage));
}

TEST_F(GraphOutput, ProgramWritesTheDocumentToStandardOutput) {
  if (!orvtest::have_program("/usr/bin/xmllint") || !orvtest::have_program("/usr/bin/rsvg-convert")) {
    GTEST_SKIP() << "xmllint or rsvg-convert missing (scripts/install-deps installs them)";
  }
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
  if (!orvtest::have_program("/usr/bin/pdfinfo") || !orvtest::have_program("/usr/bin/pdftoppm")) {
    GTEST_SKIP() << "pdfinfo or pdftoppm missing (scripts/install-deps installs them)";
  }
  orvtest::expect_in_child([] {
    int code = run_program(+[] {
      rt_statement_enter(20);
      // Lines only: the PDF writer draws texts and arcs of an SVG hash only from the
      // "__svgmeta.canvas" picture, which GRAPH never names.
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
