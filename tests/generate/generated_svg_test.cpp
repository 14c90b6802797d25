// SVG forms of the gradients and the colour wheel: output modes, rect runs, key numbering,
// the temporary arrays, the wheel's box at negative coordinates, the checks of the VECTOR
// form, and every command's SVG checked by xmllint and rendered by rsvg-convert against its
// raster picture.
#include "runtime/generate/generated_svg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/generate/colorwheel.h"
#include "runtime/generate/createimage_messages.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::numbers;
using gentest::px;
using gentest::screen;

const double kNan = std::numeric_limits<double>::quiet_NaN();

std::string text(const char* hash, const char* key) {
  const char* t = hash_get_text(hash, key);
  return t != nullptr ? t : "";
}

// The element keys of the hash in key order (meta keys left out).
std::vector<std::string> element_keys(const char* name) {
  std::vector<std::string> keys;
  HashVar* h = hash_find(name);
  if (h == nullptr) return keys;
  for (HashEntry* e = h->entries; e != nullptr; e = e->next) {
    if (hash_is_visible_key(e->key)) keys.push_back(e->key);
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::vector<std::string> elements(const char* name) {
  std::vector<std::string> out;
  for (const std::string& k : element_keys(name)) out.push_back(text(name, k.c_str()));
  return out;
}

// A horizontal or vertical red-to-blue linear gradient over a w x h target.
void linear(const char* hash, const char* target, int w, int h, bool horizontal,
            double a0 = 255) {
  cmd_createimage_linear_gradient_svg(hash, target, 0, 0, horizontal ? w - 1 : 0,
                                      horizontal ? 0 : h - 1, 255, 0, 0, a0, 0, 0, 255, 255,
                                      nullptr);
}

void wheel_svg(const char* hash, const char* target, double cx, double cy, double radius,
               const char* outer = nullptr) {
  cmd_createimage_colorwheel_svg(hash, target, nullptr, cx, cy, radius, 1, outer, 0, nullptr, 0,
                                 nullptr);
}

// The hash's elements in key order wrapped in an <svg> root, checked by xmllint and
// rendered by rsvg-convert; the RGBA bytes of the rendering (empty on any failure).
std::vector<unsigned char> render(const char* hash) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                    text(hash, "__svgmeta.width") + "\" height=\"" +
                    text(hash, "__svgmeta.height") + "\">\n";
  for (const std::string& e : elements(hash)) svg += e + "\n";
  svg += "</svg>\n";
  orvtest::write_file("g.svg", svg);
  std::remove("g.png");
  std::remove("g.rgba");
  if (orvtest::run_command("/usr/bin/xmllint --noout g.svg") != 0) return {};
  if (orvtest::run_command("/usr/bin/rsvg-convert g.svg -o g.png") != 0) return {};
  if (orvtest::run_command("/usr/bin/convert g.png -depth 8 g.rgba") != 0) return {};
  std::ifstream in("g.rgba", std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

}  // namespace

using GeneratedSvg = orvtest::RuntimeWorkDirTest;
using GeneratedSvgDeath = orvtest::RuntimeWorkDirTest;

// RASTER draws and leaves the hash alone; VECTOR fills the hash and leaves the pixels;
// BOTH does both. The target stays the current DRAW target and is the canvas.
TEST_F(GeneratedSvg, OutputModes) {
  struct Case {
    const char* word;
    bool raster;
    bool vector;
  } cases[] = {{"RASTER", true, false}, {"VECTOR", false, true}, {"BOTH", true, true}};
  for (const Case& c : cases) {
    screen("T", 4, 3);
    array_fill_number("T", 7);
    cmd_draw_output("T", c.word);
    hash_clear_by_name("H");
    linear("H", "T", 4, 3, true);
    EXPECT_EQ(px("T", 0, 0, 0), c.raster ? 255 : 7) << c.word;
    EXPECT_EQ(px("T", 3, 2, 2), c.raster ? 255 : 7) << c.word;
    EXPECT_EQ(element_keys("H").size(), c.vector ? 12u : 0u) << c.word;
    EXPECT_EQ(text("H", "__svgmeta.width"), c.vector ? "4" : "") << c.word;
    EXPECT_EQ(text("H", "__svgmeta.height"), c.vector ? "3" : "") << c.word;
    EXPECT_EQ(text("H", "__svgmeta.canvas"), c.vector ? "T" : "") << c.word;
    EXPECT_EQ(draw_current_target(), array_find_or_error("T")) << c.word;
  }
  // RASTER never creates the hash.
  screen("R", 2, 2);
  cmd_draw_output("R", "RASTER");
  wheel_svg("NEWHASH", "R", 1, 1, 1);
  EXPECT_EQ(hash_find("NEWHASH"), nullptr);
}

// Left to right every pixel of a row differs: one rect per pixel; top to bottom a row is
// one colour: one rect per row, as wide as the picture. Fills are the stored channels.
TEST_F(GeneratedSvg, RectRuns) {
  screen("T", 3, 2);
  linear("H", "T", 3, 2, true);
  EXPECT_EQ(elements("H"),
            (std::vector<std::string>{
                "<rect x=\"0\" y=\"0\" width=\"1\" height=\"1\" fill=\"rgba(255,0,0,1)\" />",
                "<rect x=\"1\" y=\"0\" width=\"1\" height=\"1\" fill=\"rgba(127.5,0,127.5,1)\" />",
                "<rect x=\"2\" y=\"0\" width=\"1\" height=\"1\" fill=\"rgba(0,0,255,1)\" />",
                "<rect x=\"0\" y=\"1\" width=\"1\" height=\"1\" fill=\"rgba(255,0,0,1)\" />",
                "<rect x=\"1\" y=\"1\" width=\"1\" height=\"1\" fill=\"rgba(127.5,0,127.5,1)\" />",
                "<rect x=\"2\" y=\"1\" width=\"1\" height=\"1\" fill=\"rgba(0,0,255,1)\" />"}));
  screen("V", 40, 5);
  linear("W", "V", 40, 5, false);
  std::vector<std::string> rows = elements("W");
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "<rect x=\"0\" y=\"0\" width=\"40\" height=\"1\" fill=\"rgba(255,0,0,1)\" />");
  EXPECT_EQ(rows[4], "<rect x=\"0\" y=\"4\" width=\"40\" height=\"1\" fill=\"rgba(0,0,255,1)\" />");
  // Alpha 0 at the start colour: the first column writes no rect.
  screen("A", 3, 1);
  linear("X", "A", 3, 1, true, 0);
  std::vector<std::string> clear = elements("X");
  ASSERT_EQ(clear.size(), 2u);
  EXPECT_EQ(clear[0].rfind("<rect x=\"1\" y=\"0\"", 0), 0u) << clear[0];
}

// Keys of the numbers 1 to 7 already present: the first new element is number 8, and the
// old elements stay.
TEST_F(GeneratedSvg, KeysContinueAfterTheLargest) {
  for (int i = 1; i <= 7; ++i) {
    hash_set_string("H", svg_element_key(i).c_str(), "<g/>");
  }
  screen("T", 2, 1);
  cmd_createimage_four_corner_gradient_svg("H", "T", 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255, 9,
                                           9, 9, 255);
  EXPECT_EQ(element_keys("H").size(), 8u);
  EXPECT_EQ(text("H", "000000000007"), "<g/>");
  EXPECT_EQ(text("H", "000000000008"),
            "<rect x=\"0\" y=\"0\" width=\"2\" height=\"1\" fill=\"rgba(9,9,9,1)\" />");
}

// Each command leaves its temporary array behind under its own name, the target's size
// (the wheel's: its box), holding the SVG picture and a copy of the target's drawing state.
TEST_F(GeneratedSvg, TemporaryArraysStayBehind) {
  screen("T", 6, 4);
  array_fill_number("T", 7);
  cmd_draw_output("T", "VECTOR");
  numbers("LS", {0, 0, 1, 2, 3, 255, 5, 0, 4, 5, 6, 255});
  numbers("RS", {0, 1, 2, 3, 255, 5, 4, 5, 6, 255});
  struct Case {
    void (*call)();
    const char* temp;
    int w, h;
  } cases[] = {
      {[] { cmd_createimage_four_corner_gradient_svg("H", "T", 1, 1, 1, 255, 1, 1, 1, 255, 1, 1, 1, 255, 1, 1, 1, 255); },
       "__ovlnd_svg_4grad_temp__", 6, 4},
      {[] { cmd_createimage_linear_gradient_svg("H", "T", 0, 0, 5, 0, 1, 1, 1, 255, 2, 2, 2, 255, nullptr); },
       "__ovlnd_svg_lineargrad_temp__", 6, 4},
      {[] { cmd_createimage_linear_gradient_stops_svg("H", "T", "LS", nullptr); },
       "__ovlnd_svg_lineargradstops_temp__", 6, 4},
      {[] { cmd_createimage_radial_gradient_svg("H", "T", 2, 2, 0, 3, 1, 1, 1, 255, 2, 2, 2, 255, nullptr); },
       "__ovlnd_svg_radialgrad_temp__", 6, 4},
      {[] { cmd_createimage_radial_gradient_stops_svg("H", "T", 2, 2, "RS", nullptr); },
       "__ovlnd_svg_radialgradstops_temp__", 6, 4},
      {[] { cmd_createimage_elliptical_gradient_svg("H", "T", 2, 2, 3, 1, 1, 1, 1, 255, 2, 2, 2, 255, nullptr); },
       "__ovlnd_svg_egrad_tmp__", 6, 4},
      {[] { cmd_createimage_elliptical_gradient_stops_svg("H", "T", 2, 2, 3, 1, "RS", nullptr); },
       "__ovlnd_svg_egradst_tmp__", 6, 4},
      {[] { wheel_svg("H", "T", 2.5, 2, 1.5); }, "__ovlnd_svg_colorwheel_temp__", 3, 4},
  };
  for (const Case& c : cases) {
    c.call();
    ArrayDesc* temp = array_find(c.temp);
    ASSERT_NE(temp, nullptr) << c.temp;
    EXPECT_EQ(temp->width, c.w) << c.temp;
    EXPECT_EQ(temp->height, c.h) << c.temp;
    EXPECT_EQ(temp->draw.outputMode, kOutputVector) << c.temp;
    EXPECT_GT(px(c.temp, c.w / 2, c.h / 2, 3), 0) << c.temp;
    EXPECT_EQ(px("T", 0, 0, 3), 7) << c.temp;  // VECTOR: the target is untouched
  }
}

// A wheel centred at (10, 10) with radius 20 on 100 x 100: the box starts at (-10, -10), so
// rects lie at negative x and y, while the raster part draws only what is inside. The meta
// keys give the target's size.
TEST_F(GeneratedSvg, WheelBoxAtNegativeCoordinates) {
  screen("T", 100, 100);
  array_fill_number("T", 7);
  wheel_svg("H", "T", 10, 10, 20);
  std::vector<std::string> rects = elements("H");
  ASSERT_FALSE(rects.empty());
  EXPECT_EQ(rects.front().rfind("<rect x=\"", 0), 0u);
  int min_x = 1000;
  int min_y = 1000;
  int max_x = -1000;
  for (const std::string& r : rects) {
    int x = 0;
    int y = 0;
    int w = 0;
    ASSERT_EQ(std::sscanf(r.c_str(), "<rect x=\"%d\" y=\"%d\" width=\"%d\"", &x, &y, &w), 3) << r;
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x + w);
  }
  EXPECT_EQ(min_y, -10);
  EXPECT_LT(min_x, -5);
  EXPECT_LE(max_x, 30);
  EXPECT_EQ(text("H", "__svgmeta.width"), "100");
  EXPECT_EQ(text("H", "__svgmeta.height"), "100");
  EXPECT_EQ(text("H", "__svgmeta.canvas"), "T");
  // The top row of the box holds the top of the ring: straight up from the centre.
  EXPECT_NE(std::find_if(rects.begin(), rects.end(),
                         [](const std::string& r) { return r.rfind("<rect x=\"9\" y=\"-10\"", 0) == 0; }),
            rects.end());
  EXPECT_EQ(px("T", 10, 0, 3), 255);
  EXPECT_EQ(px("T", 40, 40, 0), 7);
}

// WHITE fills the corners of the box with white rects; TRANSPARENT and KEEP leave them out.
TEST_F(GeneratedSvg, WheelOuterModesInTheBox) {
  struct Case {
    const char* word;
    bool corner;
  } cases[] = {{"WHITE", true}, {"TRANSPARENT", false}, {"KEEP", false}};
  for (const Case& c : cases) {
    screen("T", 30, 30);
    hash_clear_by_name("H");
    wheel_svg("H", "T", 10, 10, 10, c.word);
    std::vector<std::string> rects = elements("H");
    ASSERT_FALSE(rects.empty()) << c.word;
    const std::string white = "<rect x=\"0\" y=\"0\" width=\"";
    EXPECT_EQ(rects.front().rfind(white, 0) == 0, c.corner) << c.word << ": " << rects.front();
    if (c.corner) {
      EXPECT_NE(rects.front().find("fill=\"rgba(255,255,255,1)\""), std::string::npos);
    }
    for (const std::string& r : rects) {
      int x = 0;
      int y = 0;
      int w = 0;
      ASSERT_EQ(std::sscanf(r.c_str(), "<rect x=\"%d\" y=\"%d\" width=\"%d\"", &x, &y, &w), 3);
      EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= 20 && y < 20) << r;  // inside the box only
    }
  }
}

// Entries of the hash in insertion order (key, value type, bytes) and its next free number.
std::vector<std::string> hash_state(const char* name) {
  std::vector<std::string> out;
  HashVar* h = hash_find(name);
  if (h == nullptr) return out;
  for (HashEntry* e = h->entries; e != nullptr; e = e->next) {
    const bool bytes = e->value.type == kHashText || e->value.type == kHashBytes;
    out.push_back(std::string(e->key) + " " + std::to_string(e->value.type) + " " +
                  (bytes ? std::string(e->value.bytes, e->value.length) : ""));
  }
  out.push_back("next " + std::to_string(hash_next_element_number(h)));
  return out;
}

// Every command's hash equals the one the per-element writer makes from the temporary
// array the command leaves behind, on a hash holding elements and other keys before, for
// packed and Value storage (the fill cores leave real or Value pictures; the byte and word
// kinds are the SVG hash writer's own cases).
TEST_F(GeneratedSvg, HashEqualsThePerElementWriter) {
  struct Case {
    const char* name;
    const char* temp;
    void (*call)(const char* hash);
    double wheel_cx;  // the wheel's centre and radius place its box; NaN for the gradients
    double wheel_cy;
    double wheel_radius;
  } cases[] = {
      {"four corners", kGenSvgFourCornerTemp, [](const char* hash) { cmd_createimage_four_corner_gradient_svg(hash, "T", 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 128, 255, 255, 0, 255); }, kNan, 0, 0},
      {"one colour", kGenSvgFourCornerTemp, [](const char* hash) { cmd_createimage_four_corner_gradient_svg(hash, "T", 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255, 9, 9, 9, 255); }, kNan, 0, 0},
      {"linear", kGenSvgLinearTemp, [](const char* hash) { cmd_createimage_linear_gradient_svg(hash, "T", 4, 3, 50, 20, 255, 128, 0, 0, 10, 40, 200, 255, "REFLECT"); }, kNan, 0, 0},
      {"linear stops", kGenSvgLinearStopsTemp, [](const char* hash) { cmd_createimage_linear_gradient_stops_svg(hash, "T", "LS", nullptr); }, kNan, 0, 0},
      {"radial", kGenSvgRadialTemp, [](const char* hash) { cmd_createimage_radial_gradient_svg(hash, "T", 30, 12, 3, 14, 255, 255, 0, 255, 0, 60, 120, 255, "REPEAT"); }, kNan, 0, 0},
      {"radial stops", kGenSvgRadialStopsTemp, [](const char* hash) { cmd_createimage_radial_gradient_stops_svg(hash, "T", 12, 12, "RS", "REFLECT"); }, kNan, 0, 0},
      {"elliptical", kGenSvgEllipticalTemp, [](const char* hash) { cmd_createimage_elliptical_gradient_svg(hash, "T", 20, 15, 18, 7, 0, 0, 0, 255, 240, 250, 255, 255, nullptr); }, kNan, 0, 0},
      {"elliptical stops", kGenSvgEllipticalStopsTemp, [](const char* hash) { cmd_createimage_elliptical_gradient_stops_svg(hash, "T", 20, 15, 9, 12, "RS", "REPEAT"); }, kNan, 0, 0},
      {"colour wheel", kGenSvgColorWheelTemp, [](const char* hash) { wheel_svg(hash, "T", 30, 12, 15, "WHITE"); }, 30, 12, 15},
      {"wheel past the corner", kGenSvgColorWheelTemp, [](const char* hash) { wheel_svg(hash, "T", -3, -5, 11); }, -3, -5, 11},
  };
  const int w = 64;
  const int h = 24;
  std::vector<int> kinds_met(4, 0);
  for (const bool value_only : {false, true}) {
    // A fresh runtime for each pass: the temporary arrays are reused, never narrowed.
    orvtest::reset_runtime_state();
    frame_set_current(frame_new(nullptr));
    frame_set_count(1);
    array_set_value_storage_only(value_only);
    numbers("LS", {3, 2, 255, 0, 0, 255, 20, 10, 0, 255, 0, 255, 60, 20, 0, 0, 255, 255});
    numbers("RS", {2, 250, 10, 0, 255, 9, 0, 200, 40, 255, 16, 30, 30, 220, 255});
    for (const Case& c : cases) {
      const std::string label = std::string(c.name) + (value_only ? " (Value storage)" : "");
      for (const char* hash : {"H", "P"}) {
        hash_clear_by_name(hash);
        hash_set_string(hash, svg_element_key(3).c_str(), "<g/>");
        hash_set_string(hash, "__svgmeta.width", "1");
        hash_set_number(hash, "other", 4);
      }
      screen("T", w, h);
      c.call("H");
      const ArrayDesc* temp = array_find_or_error(c.temp);
      kinds_met[static_cast<int>(array_elem_kind(temp))] += 1;
      int32_t ox = 0;
      int32_t oy = 0;
      if (!std::isnan(c.wheel_cx)) {
        const GenWheelBox box = gen_colorwheel_checked_box(c.wheel_cx, c.wheel_cy, c.wheel_radius, 1, 0, 0);
        ox = box.x0;
        oy = box.y0;
      }
      int64_t sequence = svg_next_sequence("P");
      svg_raster_to_rects("P", temp, ox, oy, &sequence);
      draw_select_target("T");
      svg_write_meta("P", w, h);
      const std::vector<std::string> want = hash_state("P");
      EXPECT_GT(want.size(), 5u) << label;
      EXPECT_EQ(hash_state("H"), want) << label;
    }
  }
  array_set_value_storage_only(false);
  EXPECT_GT(kinds_met[static_cast<int>(ElemKind::kF64)], 0);
  EXPECT_GT(kinds_met[static_cast<int>(ElemKind::kValue)], 0);
}

// Every command's SVG, wrapped in an <svg> root, is well-formed for xmllint and renders in
// rsvg-convert to the command's own raster picture within 1 per channel.
TEST_F(GeneratedSvg, RenderingMatchesTheRaster) {
  ORVTEST_NEED_PEER(orvtest::have_program("xmllint"), "libxml2-utils");
  ORVTEST_NEED_PEER(orvtest::have_program("rsvg-convert"), "librsvg2-bin");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/convert"), "imagemagick");
  numbers("LS", {3, 2, 255, 0, 0, 255, 20, 10, 0, 255, 0, 255, 36, 20, 0, 0, 255, 255});
  numbers("RS", {2, 250, 10, 0, 255, 9, 0, 200, 40, 255, 16, 30, 30, 220, 255});
  struct Case {
    const char* name;
    void (*call)();
  } cases[] = {
      {"four corners", [] { cmd_createimage_four_corner_gradient_svg("H", "T", 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255); }},
      {"linear", [] { cmd_createimage_linear_gradient_svg("H", "T", 4, 3, 30, 20, 255, 128, 0, 255, 10, 40, 200, 255, "REFLECT"); }},
      {"linear stops", [] { cmd_createimage_linear_gradient_stops_svg("H", "T", "LS", nullptr); }},
      {"radial", [] { cmd_createimage_radial_gradient_svg("H", "T", 20, 15, 3, 14, 255, 255, 0, 255, 0, 60, 120, 255, "REPEAT"); }},
      {"radial stops", [] { cmd_createimage_radial_gradient_stops_svg("H", "T", 12, 12, "RS", "REFLECT"); }},
      {"elliptical", [] { cmd_createimage_elliptical_gradient_svg("H", "T", 20, 15, 18, 7, 0, 0, 0, 255, 240, 250, 255, 255, nullptr); }},
      {"elliptical stops", [] { cmd_createimage_elliptical_gradient_stops_svg("H", "T", 20, 15, 9, 12, "RS", "REPEAT"); }},
      {"colour wheel", [] { wheel_svg("H", "T", 20, 15, 15, "WHITE"); }},
  };
  const int w = 40;
  const int h = 30;
  for (const Case& c : cases) {
    screen("T", w, h);
    array_fill_number("T", 0);  // transparent: the wheel's box is all that is drawn
    hash_clear_by_name("H");
    c.call();
    std::vector<unsigned char> png = render("H");
    ASSERT_EQ(png.size(), static_cast<size_t>(w * h * 4)) << c.name;
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        for (int k = 0; k < 4; ++k) {
          const double want = px("T", x, y, k);
          const int d = static_cast<int>(std::ceil(std::fabs(png[(y * w + x) * 4 + k] - want)));
          worst = std::max(worst, d);
        }
      }
    }
    EXPECT_LE(worst, 1) << c.name;
  }
}

// The VECTOR form meets the raster form's checks in the same order and with the same
// messages; the wheel's box is never converted from an unchecked centre.
TEST_F(GeneratedSvgDeath, VectorFormStopsWithTheRasterMessages) {
  screen("T", 20, 20);
  cmd_draw_output("T", "VECTOR");
  numbers("S11", std::vector<double>(11, 1));
  cmd_dim("D", 10);
  struct Case {
    void (*call)();
    const char* message;
  } cases[] = {
      {[] { wheel_svg("H", "T", kNan, 10, 5); }, kGenMsgWheelCentre},
      {[] { wheel_svg("H", "T", 10, 10, kNan); }, kGenMsgWheelRadius},
      {[] { wheel_svg("H", "T", 1e12, 10, 5); }, kGenMsgIntRange},
      {[] { cmd_createimage_linear_gradient_stops_svg("H", "T", "S11", nullptr); }, kGenMsgLinearStopsCount},
      {[] { cmd_createimage_linear_gradient_svg("H", "T", 0, 0, kNan, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr); },
       kGenMsgLinearPoints},
      {[] { cmd_createimage_four_corner_gradient_svg("H", "NOPE", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); },
       "Array not found"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(c.call(), testing::ExitedWithCode(1), fatal(c.message)) << c.message;
  }
  EXPECT_EXIT(wheel_svg("H", "D", 1, 1, 1), testing::ExitedWithCode(1), "DRAW");
}
