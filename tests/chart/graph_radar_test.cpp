// RADAR: settings and their fatal texts, spoke geometry, the even-odd fill, the raster and
// SVG renderers (element order, label placement), the canvas form's valueMax, and the SVG
// document checked by xmllint, rendered by rsvg-convert and, as PDF, by pdftoppm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "chart/chart_pixels.h"
#include "chart/chart_testing.h"
#include "runtime/chart/graph_basic.h"
#include "runtime/chart/graph_canvas.h"
#include "runtime/chart/graph_output.h"
#include "runtime/chart/graph_radar.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/options.h"
#include "runtime/draw/pixels.h"
#include "support/runtime_fixture.h"

using charttest::fatal;
using charttest::numbers;
using charttest::pixel;
using charttest::pixels_of;
using charttest::svg_elements;

namespace {

bool starts(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The pairs of a polygon element's points attribute.
std::vector<std::pair<int, int>> polygon_points(const std::string& element) {
  std::vector<std::pair<int, int>> out;
  size_t p = element.find("points=\"");
  if (p == std::string::npos) return out;
  const char* s = element.c_str() + p + 8;
  int x = 0, y = 0, used = 0;
  while (std::sscanf(s, "%d,%d %n", &x, &y, &used) == 2) {
    out.push_back({x, y});
    s += used;
  }
  return out;
}

void text_array(const char* name, const std::vector<const char*>& texts) {
  cmd_dim(name, static_cast<double>(texts.size()) - 1 + array_option_base());
  for (size_t i = 0; i < texts.size(); ++i) array_set_string_at(name, static_cast<double>(i), texts[i]);
}

}  // namespace

using GraphRadar = orvtest::RuntimeWorkDirTest;
using GraphRadarDeath = orvtest::RuntimeWorkDirTest;

TEST_F(GraphRadar, SpokePoints) {
  const struct {
    int32_t cx, cy, r, i, n;
    double start, fraction;
    int32_t x, y;
  } cases[] = {
      {400, 300, 252, 0, 5, -M_PI / 2, 1, 400, 48},  {400, 300, 252, 1, 5, -M_PI / 2, 1, 640, 222},
      {400, 300, 252, 2, 5, -M_PI / 2, 1, 548, 504}, {400, 300, 252, 3, 5, -M_PI / 2, 1, 252, 504},
      {400, 300, 252, 4, 5, -M_PI / 2, 1, 160, 222}, {400, 300, 252, 0, 5, -M_PI / 2, 0.2, 400, 250},
      // The fraction is held to 0 .. 1.
      {400, 300, 252, 1, 5, -M_PI / 2, 2.5, 640, 222}, {400, 300, 252, 1, 5, -M_PI / 2, -3, 400, 300},
      // Start angle 0 puts spoke 0 to the right; spokes run clockwise on the picture.
      {50, 50, 10, 0, 4, 0, 1, 60, 50},              {50, 50, 10, 1, 4, 0, 1, 50, 60},
  };
  for (const auto& c : cases) {
    int32_t x = -1, y = -1;
    graph_radar_point(c.cx, c.cy, c.r, c.i, c.n, c.start, c.fraction, &x, &y);
    EXPECT_EQ(x, c.x) << c.i << " " << c.fraction;
    EXPECT_EQ(y, c.y) << c.i << " " << c.fraction;
  }
  int32_t x = 0;
  graph_radar_point(0, 0, 10, 0, 4, 0, 1, &x, nullptr);
  graph_radar_point(0, 0, 10, 0, 4, 0, 1, nullptr, nullptr);
  EXPECT_EQ(x, 10);
}

TEST_F(GraphRadar, SvgGeometryAndOrder) {
  numbers("D", {5, 4, 3, 2, 1});
  text_array("LB", {"A", "A", "A", "A", "A"});
  hash_set_string("I", "title", "T");
  cmd_graph_radar_svg("S", "D", "I", "LB");
  std::vector<std::string> e = svg_elements("S");
  // Title, area, five rings, a spoke line and its label per spoke, outline.
  ASSERT_EQ(e.size(), 1u + 1 + 5 + 10 + 1);
  EXPECT_TRUE(starts(e[0], "<text x=\"360\" y=\"20\" font-size=\"16\"")) << e[0];
  EXPECT_TRUE(starts(e[1], "<polygon points=\"400,48 ")) << e[1];
  EXPECT_NE(e[1].find("\" fill=\"rgba(255,64,64,0.376471)\" stroke=\"none\" />"), std::string::npos) << e[1];
  for (int j = 0; j < 5; ++j) {
    EXPECT_NE(e[2 + j].find("fill=\"none\" stroke=\"rgba(208,208,208,1)\" stroke-width=\"1\""), std::string::npos);
  }
  // Rings at fractions 0.2 .. 1.0; the outermost meets the rim points.
  EXPECT_EQ(polygon_points(e[2])[0], std::make_pair(400, 250));
  const std::vector<std::pair<int, int>> rim = {{400, 48}, {640, 222}, {548, 504}, {252, 504}, {160, 222}};
  EXPECT_EQ(polygon_points(e[6]), rim);
  for (int i = 0; i < 5; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "<line x1=\"400\" y1=\"300\" x2=\"%d\" y2=\"%d\" stroke=\"rgba(0,0,0,1)\"",
                  rim[i].first, rim[i].second);
    EXPECT_TRUE(starts(e[7 + 2 * i], line)) << e[7 + 2 * i];
    EXPECT_TRUE(starts(e[8 + 2 * i], "<text ")) << e[8 + 2 * i];
  }
  // Labels without a graph font: 6 pixels a byte.
  EXPECT_TRUE(starts(e[8], "<text x=\"397\" y=\"44\" font-size=\"12\"")) << e[8];
  EXPECT_TRUE(starts(e[10], "<text x=\"644\" y=\"218\" font-size=\"12\"")) << e[10];
  EXPECT_TRUE(starts(e[12], "<text x=\"552\" y=\"516\"")) << e[12];
  EXPECT_TRUE(starts(e[14], "<text x=\"242\" y=\"516\"")) << e[14];
  EXPECT_TRUE(starts(e[16], "<text x=\"150\" y=\"218\"")) << e[16];
  EXPECT_NE(e[17].find("fill=\"none\" stroke=\"rgba(255,64,64,1)\" stroke-width=\"2\" />"), std::string::npos);
  // The values 5 .. 1 at fractions 1 .. 0.2 of the radius.
  std::vector<std::pair<int, int>> outline = polygon_points(e[17]);
  ASSERT_EQ(outline.size(), 5u);
  EXPECT_EQ(outline[0], std::make_pair(400, 48));
  EXPECT_EQ(polygon_points(e[1]), outline);
  EXPECT_EQ(std::string(hash_get_text("S", "__svgmeta.width")), "800");
  EXPECT_EQ(std::string(hash_get_text("S", "__svgmeta.height")), "600");
  EXPECT_EQ(hash_get_key("S", "000000000000")[0], '\0');
}

TEST_F(GraphRadar, SvgOptions) {
  numbers("D", {1, 2, 3, 4});
  // No title and no grid: the area comes first, then the spokes, then the outline; the
  // old contents of the hash are gone.
  hash_set_string("S", "old", "x");
  hash_set_number("I", "grid", 0);
  hash_set_number("I", "linewidth", 0);
  hash_set_number("I", "width", 100);
  hash_set_number("I", "height", -5);
  cmd_graph_radar_svg("S", "D", "I", nullptr);
  std::vector<std::string> e = svg_elements("S");
  ASSERT_EQ(e.size(), 1u + 4 + 1);
  EXPECT_TRUE(starts(e[0], "<polygon ")) << e[0];
  EXPECT_NE(e[0].find("stroke=\"none\""), std::string::npos);
  EXPECT_TRUE(starts(e[1], "<line x1=\"50\" y1=\"300\" x2=\"50\" y2=\"292\"")) << e[1];
  EXPECT_NE(e[5].find("stroke-width=\"1\" />"), std::string::npos) << e[5];
  EXPECT_EQ(hash_get_key("S", "old")[0], '\0');
  EXPECT_EQ(std::string(hash_get_text("S", "__svgmeta.height")), "600");

  // "levels" within 1e-9 of an integer counts as that integer.
  hash_clear_by_name("I");
  hash_set_number("I", "levels", 3.0000000001);
  cmd_graph_radar_svg("S", "D", "I", nullptr);
  EXPECT_EQ(svg_elements("S").size(), 1u + 3 + 4 + 1);

  // "autoscale" 0 with "max" 10: the value 25 sits on the rim, 5 half-way.
  numbers("D", {25, 5, 0, 10});
  hash_clear_by_name("I");
  hash_set_number("I", "autoscale", 0);
  hash_set_number("I", "max", 10);
  hash_set_number("I", "grid", 0);
  cmd_graph_radar_svg("S", "D", "I", nullptr);
  std::vector<std::pair<int, int>> pts = polygon_points(svg_elements("S").back());
  const std::vector<std::pair<int, int>> want = {{400, 48}, {526, 300}, {400, 300}, {148, 300}};
  EXPECT_EQ(pts, want);

  // A NULL value draws its vertex at the centre and leaves the range.
  numbers("D", {4, null(), 2});
  cmd_graph_radar_svg("S", "D", nullptr, nullptr);
  pts = polygon_points(svg_elements("S").back());
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[0], std::make_pair(400, 48));
  EXPECT_EQ(pts[1], std::make_pair(400, 300));
}

TEST_F(GraphRadar, RasterLayout) {
  numbers("D", {5, 4, 3, 2, 1});
  numbers("LB", {56, 56, 56, 56, 56});  // the byte "8": every corner of its glyph is set
  hash_set_string("I", "textcolor", "#0000ff");
  cmd_graph_radar_image("P", "D", "I", "LB");
  ArrayDesc* a = array_find("P");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 800);
  EXPECT_EQ(a->height, 600);
  // Label corners: spoke 0 above its rim point, spoke 1 to its right.
  EXPECT_TRUE(charttest::is_rgb(a, 399, 41, 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 401, 45, 0, 0, 255));
  EXPECT_FALSE(charttest::is_rgb(a, 398, 41, 0, 0, 255));
  EXPECT_FALSE(charttest::is_rgb(a, 399, 40, 0, 0, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 644, 215, 0, 0, 255));
  EXPECT_FALSE(charttest::is_rgb(a, 643, 215, 0, 0, 255));
  // The outline is drawn last: the rim vertex of the largest value has its colour.
  EXPECT_TRUE(charttest::is_rgb(a, 400, 48, 255, 64, 64));
  // The spokes run to the rim in the axis colour; rings are polygons at 0.2 .. 1.0.
  EXPECT_TRUE(charttest::is_rgb(a, 160, 222, 0, 0, 0));
  EXPECT_TRUE(charttest::is_rgb(a, 400, 100, 0, 0, 0));
  int32_t x = 0, y = 0;
  graph_radar_point(400, 300, 252, 3, 5, -M_PI / 2, 0.8, &x, &y);
  EXPECT_TRUE(charttest::is_rgb(a, x + 1, y, 208, 208, 208));
  // The fill is translucent (alpha 96) inside the data polygon, the background outside.
  EXPECT_EQ(pixel(a, 420, 300).a, 96);
  EXPECT_TRUE(charttest::is_rgb(a, 420, 300, 255, 64, 64));
  EXPECT_TRUE(charttest::is_rgb(a, 700, 100, 255, 255, 255));
  EXPECT_EQ(pixel(a, 700, 100).a, 255);

  // A 100 x 100 picture: radius 8.
  hash_set_number("I", "width", 100);
  hash_set_number("I", "height", 100);
  hash_set_number("I", "grid", 0);
  numbers("D", {0, 0, 0, 0});
  cmd_graph_radar_image("P", "D", "I", nullptr);
  a = array_find("P");
  EXPECT_TRUE(charttest::is_rgb(a, 50, 42, 0, 0, 0));
  EXPECT_TRUE(charttest::is_rgb(a, 50, 41, 255, 255, 255));
  EXPECT_TRUE(charttest::is_rgb(a, 58, 50, 0, 0, 0));
  EXPECT_TRUE(charttest::is_rgb(a, 59, 50, 255, 255, 255));
}

TEST_F(GraphRadar, ZeroValuesFillNothing) {
  numbers("D", {0, 0, 0});
  hash_set_number("I", "grid", 0);
  hash_set_string("I", "fillcolor", "#00ff00");
  hash_set_string("I", "axiscolor", "#ffffff");
  cmd_graph_radar_image("P", "D", "I", nullptr);
  ArrayDesc* a = array_find("P");
  EXPECT_TRUE(pixels_of(a, 0, 255, 0).empty());
  std::set<std::pair<int, int>> centre = {{400, 300}};
  EXPECT_EQ(pixels_of(a, 255, 64, 64), centre);
}

TEST_F(GraphRadar, PolygonFillRule) {
  ArrayDesc* a = graph_create_canvas("C", 12, 12, {0, 0, 0, 0}, 255);
  auto filled = [&] {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 12; ++x)
        if (pixel(a, x, y).a != 0) out.insert({x, y});
    graph_fill_canvas(a, 12, 12, {0, 0, 0, 0});
    return out;
  };
  // A square: the bottom row is the lower end of both side edges and is left out; the
  // horizontal edges never cross.
  const int32_t sx[] = {2, 6, 6, 2}, sy[] = {1, 1, 4, 4};
  graph_fill_polygon(a, 12, 12, sx, sy, 4, {1, 1, 1, 255});
  std::set<std::pair<int, int>> want;
  for (int y = 1; y <= 3; ++y)
    for (int x = 2; x <= 6; ++x) want.insert({x, y});
  EXPECT_EQ(filled(), want);
  // A triangle: crossings rounded half away from zero, both span ends drawn.
  const int32_t tx[] = {0, 10, 0}, ty[] = {0, 4, 4};
  graph_fill_polygon(a, 12, 12, tx, ty, 3, {1, 1, 1, 255});
  want.clear();
  const int ends[] = {0, 3, 5, 8};  // row y: x from 0 to 10 * y / 4 rounded
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x <= ends[y]; ++x) want.insert({x, y});
  EXPECT_EQ(filled(), want);
  // Fewer than three vertices, and a polygon beyond the canvas: nothing, no fault.
  graph_fill_polygon(a, 12, 12, tx, ty, 2, {1, 1, 1, 255});
  const int32_t fx[] = {-100000, 100000, 0}, fy[] = {-2000000000, -2000000000, 2000000000};
  graph_fill_polygon(a, 12, 12, fx, fy, 3, {1, 1, 1, 255});
  EXPECT_FALSE(filled().empty());
  // The outline closes back to the first vertex.
  graph_draw_outline(a, 12, 12, sx, sy, 4, {1, 1, 1, 255});
  std::set<std::pair<int, int>> ring = filled();
  EXPECT_TRUE(ring.count({2, 2}) && ring.count({6, 2}) && ring.count({4, 4}) && !ring.count({4, 2}));
  graph_draw_outline(a, 12, 12, sx, sy, 1, {1, 1, 1, 255});
  EXPECT_TRUE(filled().empty());
}

// The fill against a model that looks at every edge in every row: random polygons, star
// shaped or not, partly off the canvas.
TEST_F(GraphRadar, FillMatchesEdgeScanModel) {
  const int W = 40, H = 30;
  ArrayDesc* a = graph_create_canvas("C", W, H, {0, 0, 0, 0}, 255);
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    int n = 3 + static_cast<int>(rng() % 12);
    std::vector<int32_t> xs(n), ys(n);
    for (int i = 0; i < n; ++i) {
      xs[i] = static_cast<int32_t>(rng() % 60) - 10;
      ys[i] = static_cast<int32_t>(rng() % 50) - 10;
    }
    graph_fill_canvas(a, W, H, {0, 0, 0, 0});
    graph_fill_polygon(a, W, H, xs.data(), ys.data(), n, {1, 1, 1, 255});
    std::set<std::pair<int, int>> want;
    for (int y = -10; y < 40; ++y) {
      std::vector<int> c;
      for (int i = 0; i < n; ++i) {
        int j = (i + 1) % n;
        if ((ys[i] <= y && y < ys[j]) || (ys[j] <= y && y < ys[i])) {
          double t = static_cast<double>(y - ys[i]) * (xs[j] - xs[i]) / (ys[j] - ys[i]);
          c.push_back(xs[i] + static_cast<int>(std::round(t)));
        }
      }
      std::sort(c.begin(), c.end());
      for (size_t k = 0; k + 1 < c.size(); k += 2)
        for (int x = c[k]; x <= c[k + 1]; ++x)
          if (x >= 0 && x < W && y >= 0 && y < H) want.insert({x, y});
    }
    std::set<std::pair<int, int>> got;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        if (pixel(a, x, y).a != 0) got.insert({x, y});
    ASSERT_EQ(got, want) << "round " << round;
  }
}

// The fill of the SVG form's area polygon against librsvg's rendering of that polygon:
// the two agree except along the edge.
TEST_F(GraphRadar, FillAgreesWithRsvg) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/convert"), "imagemagick");
  const int W = 600, H = 600;
  numbers("D", {9, 3, 7, 1, 8, 5, 2, 6, 0, 4, 9});
  hash_set_number("I", "width", W);
  hash_set_number("I", "height", H);
  hash_set_string("I", "fillcolor", "#000000ff");
  cmd_graph_radar_svg("S", "D", "I", nullptr);
  std::string area = svg_elements("S")[0];
  std::vector<std::pair<int, int>> pts = polygon_points(area);
  ASSERT_EQ(pts.size(), 11u);
  std::vector<int32_t> xs, ys;
  for (auto [x, y] : pts) {
    xs.push_back(x);
    ys.push_back(y);
  }
  ArrayDesc* a = graph_create_canvas("C", W, H, {255, 255, 255, 255}, 255);
  graph_fill_polygon(a, W, H, xs.data(), ys.data(), 11, {0, 0, 0, 255});
  orvtest::write_file("area.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"600\" height=\"600\">" +
                                      area + "</svg>");
  ASSERT_EQ(orvtest::run_command("/usr/bin/rsvg-convert -b white area.svg -o area.png"), 0);
  ASSERT_EQ(orvtest::run_command("/usr/bin/convert area.png -colorspace gray -depth 8 gray:area.raw"), 0);
  std::string raw = orvtest::read_file("area.raw");
  ASSERT_EQ(raw.size(), static_cast<size_t>(W) * H);
  int inside = 0, differ = 0;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      bool ours = pixel(a, x, y).r == 0;
      bool peer = static_cast<unsigned char>(raw[static_cast<size_t>(y) * W + x]) < 128;
      inside += peer;
      differ += ours != peer;
    }
  }
  EXPECT_GT(inside, 40000);
  // The edge is about 2500 pixels long; the fill puts both span ends in.
  EXPECT_LT(differ, 3000) << differ << " of " << inside;
}

TEST_F(GraphRadar, CanvasForm) {
  numbers("D", {1, 2, 3});
  ArrayDesc* c = graph_create_canvas("C", 400, 300, {1, 2, 3, 4}, 255);
  (void)c;
  hash_set_number("I", "maxvalue", 65535);
  hash_set_string("I", "bgcolor", "#102030");
  cmd_graph_radar_canvas("C", "D", "I", nullptr);
  ArrayDesc* a = array_find("C");
  EXPECT_EQ(a->width, 400);
  EXPECT_EQ(pix_value_max(a), 65535);
  EXPECT_EQ(a->image.pixelMode, pix_mode_from_value_max(65535));
  EXPECT_DOUBLE_EQ(pixel(a, 0, 0).r, 0x10 * 257.0);
  EXPECT_EQ(pixel(a, 0, 0).a, 65535);
  // Without "maxvalue" the canvas keeps its own.
  hash_clear_by_name("I");
  cmd_graph_radar_canvas("C", "D", "I", nullptr);
  EXPECT_EQ(pix_value_max(array_find("C")), 65535);
  EXPECT_EQ(pixel(array_find("C"), 0, 0).r, 65535);
}

// The drawn values are the ones checked, even when the target is the data array.
TEST_F(GraphRadar, TargetIsDataArray) {
  numbers("D", {0, 0, 0});
  hash_set_number("I", "grid", 0);
  hash_set_number("I", "width", 60);
  hash_set_number("I", "height", 60);
  hash_set_string("I", "fillcolor", "#00ff00");
  cmd_graph_radar_image("D", "D", "I", nullptr);
  EXPECT_TRUE(pixels_of(array_find("D"), 0, 255, 0).empty());
}

// The #n form: RADAR's own counter names the working hash; the documents pass xmllint and
// render with rsvg-convert, the PDF with pdftoppm.
TEST_F(GraphRadar, FileForm) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/rsvg-convert"), "librsvg2-bin");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/pdftoppm"), "poppler-utils");
  orvtest::set_arguments({"prog", "line.svg", "radar.svg", "radar.pdf"});
  numbers("D", {3, 1, 4, 1, 5, 9});
  text_array("LB", {"<a&b>", "\"q\"", "日本", "x", "", "end"});
  hash_set_string("I", "title", "Radar & <co>");
  cmd_graph_file(kGraphKindLine, 1, "D", nullptr, nullptr, nullptr, nullptr, 10);
  cmd_graph_radar_file(2, "D", "I", "LB", 10);
  EXPECT_EQ(svg_elements("__radar_graph_output_1").size(), 1u + 1 + 5 + 6 + 5 + 1);  // no element for ""
  EXPECT_EQ(hash_find("__radar_graph_output_2"), nullptr);
  // The PDF is made from a chart without title and labels: a vector page.
  cmd_graph_radar_file(3, "D", nullptr, nullptr, 10);
  EXPECT_NE(hash_find("__radar_graph_output_2"), nullptr);
  EXPECT_EQ(orvtest::run_command("/usr/bin/xmllint --noout radar.svg"), 0);
  EXPECT_EQ(orvtest::run_command("/usr/bin/rsvg-convert radar.svg -o radar.png"), 0);
  EXPECT_TRUE(orvtest::file_exists("radar.png"));
  EXPECT_EQ(orvtest::run_command("/usr/bin/pdftoppm -r 20 -png radar.pdf page"), 0);
  EXPECT_TRUE(orvtest::file_exists("page-1.png"));
}

TEST_F(GraphRadarDeath, Messages) {
  numbers("D", {1, 2, 3});
  numbers("TWO", {1, 2});
  numbers("L2", {1, 2});
  numbers("PLAIN", {1, 2, 3, 4});
  for (double v : {2.5, 21.0, 0.0, -1.0, null(), inf()}) {
    hash_set_number("LV", "levels", v);
    EXPECT_EXIT(cmd_graph_radar_svg("S", "D", "LV", nullptr), testing::ExitedWithCode(1),
                fatal(kGraphMsgRadarLevels));
  }
  // The count is checked before "levels", the settings before the target.
  EXPECT_EXIT(cmd_graph_radar_image("P", "TWO", "LV", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgRadarCount));
  EXPECT_EXIT(cmd_graph_radar_canvas("PLAIN", "D", "LV", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgRadarLevels));
  EXPECT_EXIT(cmd_graph_radar_svg("1bad", "D", "LV", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgRadarLevels));
  EXPECT_EXIT(cmd_graph_radar_image("P", "D", nullptr, "L2"), testing::ExitedWithCode(1),
              fatal(kGraphMsgRadarLabels));
  EXPECT_EXIT(cmd_graph_radar_image("P", "NONE", nullptr, nullptr), testing::ExitedWithCode(1),
              fatal("Array not found"));
  EXPECT_EXIT(cmd_graph_radar_image("P", "D", nullptr, "NONE"), testing::ExitedWithCode(1),
              fatal("Array not found"));
  for (double v : {null(), inf(), -inf()}) {
    hash_set_number("SA", "startangle", v);
    EXPECT_EXIT(cmd_graph_radar_svg("S", "D", "SA", nullptr), testing::ExitedWithCode(1),
                fatal(kGraphMsgRadarStartAngle));
  }
  for (double v : {-1.0, inf()}) {
    numbers("BADV", {1, v, 3});
    EXPECT_EXIT(cmd_graph_radar_image("P", "BADV", nullptr, nullptr), testing::ExitedWithCode(1),
                fatal(kGraphMsgRadarValues));
  }
  cmd_dim("TXT", 2);
  array_set_string_at("TXT", 2, "t");
  EXPECT_EXIT(cmd_graph_radar_svg("S", "TXT", nullptr, nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgRadarValues));
  hash_set_number("NOMAX", "autoscale", 0);
  EXPECT_EXIT(cmd_graph_radar_svg("S", "D", "NOMAX", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgRadarNeedsMax));
  for (double v : {0.0, -2.0, null(), inf()}) {
    hash_set_number("MX", "autoscale", 0);
    hash_set_number("MX", "max", v);
    EXPECT_EXIT(cmd_graph_radar_svg("S", "D", "MX", nullptr), testing::ExitedWithCode(1),
                fatal(kGraphMsgRadarMax));
  }
  EXPECT_EXIT(cmd_graph_radar_canvas("PLAIN", "D", nullptr, nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgCanvas));
  hash_set_number("MV", "maxvalue", 0);
  EXPECT_EXIT(cmd_graph_radar_image("P", "D", "MV", nullptr), testing::ExitedWithCode(1),
              fatal(kGraphMsgMaxValue));
  // #n: the argument index is resolved before anything is checked or drawn.
  EXPECT_EXIT(cmd_graph_radar_file(9, "TWO", nullptr, nullptr, 1), testing::ExitedWithCode(1),
              fatal(kGraphMsgFileIndex));
}

TEST_F(GraphRadar, NullAutoscaleCountsAsOn) {
  numbers("D", {1, 2, 4});
  hash_set_number("I", "autoscale", null());
  hash_set_number("I", "grid", 0);
  cmd_graph_radar_svg("S", "D", "I", nullptr);
  EXPECT_EQ(polygon_points(svg_elements("S").back())[2].second, 300 + 126);
}
