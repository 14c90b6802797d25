// SVG forms of circles, ellipses, rectangles and arcs: native elements, transformed
// polylines and polygons, the raster fallbacks, output modes and empty shapes, documents
// checked by xmllint, and filled shapes rendered by rsvg-convert against our raster fills.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/paths.h"
#include "runtime/draw/svg_hash.h"
#include "runtime/shapes/arcs.h"
#include "runtime/shapes/circles.h"
#include "runtime/shapes/rectangles.h"
#include "runtime/shapes/shape_svg.h"
#include "shapes/shape_canvas.h"
#include "shapes/shapes_testing.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using shapetest::black_canvas;
using shapetest::element_keys;
using shapetest::hash_text;
using shapetest::lit;

// The element at position i in sorted key order. The tests index by drawing order, so a later draw
// into the same hash has to get a key that sorts after the earlier ones. An index past the end
// gives an empty string, so a missing element fails its comparison instead of reading out of
// range.
std::string element(const char* hash, size_t i) {
  const std::vector<std::string> keys = element_keys(hash);
  return i < keys.size() ? hash_text(hash, keys[i].c_str()) : std::string();
}

// Searching backwards from position 0 can match only at the start of s, so the rest of a long
// element is not scanned.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The "x,y" pairs of a points attribute.
std::vector<std::string> points_of(const std::string& e) {
  // An element without the attribute gives an empty list, so callers that take front() or back()
  // depend on the attribute being there.
  std::vector<std::string> out;
  const size_t a = e.find("points=\"");
  if (a == std::string::npos) return out;
  // The 8 is the length of points=" including its quote, so the list starts just after the opening
  // quote and ends before the closing one.
  const size_t b = e.find('"', a + 8);
  std::string list = e.substr(a + 8, b - a - 8);
  size_t p = 0;
  while (p < list.size()) {
    size_t q = list.find(' ', p);
    // The last pair has no space after it. Taking the end of the list as q sets p to size + 1,
    // which ends the loop: "1,2 3,2" gives "1,2" and then "3,2".
    if (q == std::string::npos) q = list.size();
    out.push_back(list.substr(p, q - p));
    p = q + 1;
  }
  return out;
}

// A 2 by 2 image of four opaque texels with four numbers each: red, green, blue and a dark grey.
// The differing colours make it a paint that one rgba() value cannot express.
ArrayDesc* image(const char* name) {
  ArrayDesc* img = black_canvas(name, 2, 2);
  const double texels[16] = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 9, 9, 9, 255};
  array_write_numbers(img, array_option_base(), 16, texels);
  return img;
}

bool has_rect_runs_only(const char* hash) {
  const std::vector<std::string> keys = element_keys(hash);
  // A hash without elements counts as a failure. Otherwise a fallback that wrote nothing would
  // pass the loop below.
  if (keys.empty()) return false;
  for (const std::string& k : keys) {
    if (!starts_with(hash_text(hash, k.c_str()), "<rect")) return false;
  }
  return true;
}

}  // namespace

using ShapeSvg = orvtest::RuntimeTest;
using ShapeSvgFile = orvtest::RuntimeWorkDirTest;

TEST_F(ShapeSvg, NativeCircleAndEllipseElements) {
  ArrayDesc* t = black_canvas("T", 40, 40);
  cmd_draw_strokeset("T", 10, 20, 30, 255);
  // Alpha 51 of 255 is exactly 0.2, which gives the fill text expected below a short decimal.
  cmd_draw_fillset("T", 1, 2, 3, 51);
  cmd_draw_circle_svg("H", "T", 10, 20, 5);
  EXPECT_TRUE(starts_with(element("H", 0),
                          "<circle cx=\"10\" cy=\"20\" r=\"5\" fill=\"none\" stroke=\"rgba(10,20,30,1)\" "))
      << element("H", 0);
  EXPECT_FALSE(lit(t).empty());  // the raster copy
  // A 10 by 5 box covers pixels 0 to 9 and 0 to 4, so the centre is (4.5, 2) and the radii are 4.5
  // and 2, half the distance between the outermost pixels.
  cmd_draw_ellipse_svg("H", "T", 0, 0, 10, 5);
  EXPECT_TRUE(starts_with(element("H", 1),
                          "<ellipse cx=\"4.5\" cy=\"2\" rx=\"4.5\" ry=\"2\" fill=\"none\" stroke=\"rgba(10,20,30,1)\" "))
      << element("H", 1);
  cmd_draw_circle_filled_svg("H", "T", 10, 20, 5);
  EXPECT_EQ(element("H", 2), "<circle cx=\"10\" cy=\"20\" r=\"5\" fill=\"rgba(1,2,3,0.2)\" />");
  cmd_draw_ellipse_filled_svg("H", "T", 0, 0, 10, 5);
  EXPECT_EQ(element("H", 3), "<ellipse cx=\"4.5\" cy=\"2\" rx=\"4.5\" ry=\"2\" fill=\"rgba(1,2,3,0.2)\" />");
  EXPECT_EQ(hash_text("H", "__svgmeta.width"), "40");
  EXPECT_EQ(hash_text("H", "__svgmeta.canvas"), "T");
  // The origin moves the native element's centre to the pixel.
  cmd_draw_origin("T", 3, 4);
  cmd_draw_circle_svg("H", "T", 10, 20, 5);
  EXPECT_TRUE(starts_with(element("H", 4), "<circle cx=\"13\" cy=\"24\" r=\"5\" "));
}

TEST_F(ShapeSvg, TransformedRingsArePolylinesAndPolygons) {
  black_canvas("T", 60, 60);
  cmd_draw_scale("T", 2, 2);
  cmd_draw_circle_svg("H", "T", 10, 12, 5);
  cmd_draw_circle_filled_svg("H", "T", 10, 12, 5);
  cmd_draw_ellipse_svg("H", "T", 2, 2, 9, 5);
  cmd_draw_ellipse_filled_svg("H", "T", 2, 2, 9, 5);
  // The four draws alternate outline and filled, so an odd index is a filled shape.
  for (size_t i = 0; i < 4; ++i) {
    const std::string e = element("H", i);
    const bool filled = i % 2 == 1;
    EXPECT_TRUE(starts_with(e, filled ? "<polygon points=\"" : "<polyline points=\"")) << e;
    const std::vector<std::string> p = points_of(e);
    ASSERT_GE(p.size(), 3u);
    // A polyline must repeat its first point to close the ring, while a polygon closes itself and
    // must not repeat it.
    EXPECT_EQ(p.front() == p.back(), !filled) << e;
    EXPECT_NE(e.find(filled ? "fill=\"rgba(255,255,255,1)\"" : "fill=\"none\" stroke="), std::string::npos);
  }
  // The top of the ring is (10, 12 - 5) = (10, 7) in user space, and the scale of 2 takes it to
  // (20, 14).
  EXPECT_EQ(points_of(element("H", 0)).front(), "20,14");  // the scaled top of the ring
}

TEST_F(ShapeSvg, FallbacksAndModes) {
  image("IMG");
  // An image fill with a solid stroke keeps the native outline.
  black_canvas("T", 30, 30);
  cmd_draw_fillset_image("T", "IMG", "GLOBAL");
  cmd_draw_circle_svg("H", "T", 10, 10, 4);
  EXPECT_TRUE(starts_with(element("H", 0), "<circle "));
  // Each fallback writes to a hash of its own, because the check for rect runs looks at all the
  // elements in a hash.
  cmd_draw_circle_filled_svg("F", "T", 10, 10, 4);
  EXPECT_TRUE(has_rect_runs_only("F"));
  EXPECT_NE(array_find(kSvgFillTempCanvas), nullptr);
  cmd_draw_rect_filled_svg("G", "T", 2, 2, 6, 6);
  EXPECT_TRUE(has_rect_runs_only("G"));
  // An image stroke sends the outlines through the stroke canvas.
  black_canvas("U", 30, 30);
  cmd_draw_strokeset_image("U", "IMG", "GLOBAL");
  cmd_draw_ellipse_svg("S", "U", 3, 3, 12, 8);
  EXPECT_TRUE(has_rect_runs_only("S"));
  EXPECT_NE(array_find(kSvgStrokeTempCanvas), nullptr);
  cmd_draw_arc_svg("S2", "U", 10, 10, 6, 0, 180, "CW", 0);
  EXPECT_TRUE(has_rect_runs_only("S2"));
  cmd_draw_roundrect_svg("S3", "U", 2, 2, 12, 12, 3, 3);
  EXPECT_TRUE(has_rect_runs_only("S3"));
  // So does an active clip.
  black_canvas("C", 20, 20);
  // The clip keeps columns 0 to 9. The rectangle drawn below spans 2 to 13, so it crosses the
  // clip's edge and its outline cannot be written whole.
  cmd_draw_moveto("C", 0, 0);
  cmd_draw_lineto("C", 9, 0);
  cmd_draw_lineto("C", 9, 19);
  cmd_draw_lineto("C", 0, 19);
  cmd_draw_closepath("C");
  cmd_draw_clip("C");
  cmd_draw_rect_svg("K", "C", 2, 2, 12, 12);
  EXPECT_TRUE(has_rect_runs_only("K"));

  // RASTER: the raster only, no element and no meta keys; VECTOR: the element only.
  ArrayDesc* r = black_canvas("R", 30, 30);
  cmd_draw_output("R", "RASTER");
  cmd_draw_circle_svg("M", "R", 10, 10, 4);
  cmd_draw_rect_svg("M", "R", 2, 2, 5, 5);
  cmd_draw_arc_svg("M", "R", 10, 10, 6, 0, 90, "CW", 0);
  // The hash may not exist when nothing was written, so it is looked up before it is counted.
  EXPECT_EQ(hash_find("M") ? hash_count("M") : 0, 0);
  EXPECT_FALSE(lit(r).empty());
  cmd_draw_rect_filled_svg("M", "R", 2, 2, 5, 5);  // the filled rectangle ignores the mode
  // The single element also confirms that the three outline calls before it left none behind.
  EXPECT_EQ(element_keys("M").size(), 1u);
  ArrayDesc* v = black_canvas("V", 30, 30);
  cmd_draw_output("V", "VECTOR");
  cmd_draw_circle_svg("N", "V", 10, 10, 4);
  cmd_draw_rect_svg("N", "V", 2, 2, 5, 5);
  cmd_draw_arc_svg("N", "V", 10, 10, 6, 0, 90, "CW", 1);
  cmd_draw_circle_filled_svg("N", "V", 10, 10, 4);
  EXPECT_EQ(element_keys("N").size(), 4u);
  EXPECT_TRUE(lit(v).empty());
}

TEST_F(ShapeSvg, EmptyShapesRewriteOnlyTheMetaKeys) {
  black_canvas("T", 30, 20);
  cmd_draw_circle_svg("H", "T", 10, 10, -1);
  cmd_draw_circle_filled_svg("H", "T", 10, 10, -1);
  cmd_draw_ellipse_svg("H", "T", 1, 1, 0, 4);
  cmd_draw_ellipse_filled_svg("H", "T", 1, 1, 4, -2);
  cmd_draw_rect_svg("H", "T", 1, 1, 0, 4);
  cmd_draw_rect_filled_svg("H", "T", 1, 1, 4, 0);
  cmd_draw_roundrect_svg("H", "T", 1, 1, -1, 4, 2, 2);
  cmd_draw_arc_svg("H", "T", 10, 10, -3, 0, 90, "CW", 0);
  // A sweep from 0 to 360 counts as empty here, not as a full circle, although the radius is
  // valid.
  cmd_draw_arc_svg("H", "T", 10, 10, 5, 0, 360, "CW", 0);
  EXPECT_TRUE(element_keys("H").empty());
  EXPECT_EQ(hash_text("H", "__svgmeta.width"), "30");
  EXPECT_EQ(hash_text("H", "__svgmeta.height"), "20");
}

TEST_F(ShapeSvg, RectangleAndArcElements) {
  black_canvas("T", 30, 30);
  // Width 3 and height 2 from (1, 2) cover columns 1 to 3 and rows 2 to 3, so the far corner is
  // (3, 3) and not (4, 4).
  cmd_draw_rect_svg("H", "T", 1, 2, 3, 2);
  EXPECT_TRUE(starts_with(element("H", 0), "<polyline points=\"1,2 3,2 3,3 1,3 1,2\" fill=\"none\" stroke=\"rgba(255,255,255,1)\" "))
      << element("H", 0);
  cmd_draw_rect_filled_svg("H", "T", 1, 2, 3, 2);
  EXPECT_EQ(element("H", 1), "<polygon points=\"1,2 3,2 3,3 1,3\" fill=\"rgba(255,255,255,1)\" />");
  // Zero radii: the plain rectangle's elements.
  cmd_draw_roundrect_svg("H", "T", 1, 2, 3, 2, 0, 0);
  // One negative radius with one zero radius is treated like two zeros.
  cmd_draw_roundrect_filled_svg("H", "T", 1, 2, 3, 2, -1, 0);
  EXPECT_EQ(element("H", 2), element("H", 0));
  EXPECT_EQ(element("H", 3), element("H", 1));
  // With radius 2 the outline starts where the top edge leaves the corner arc, at (2, 0).
  cmd_draw_roundrect_svg("H", "T", 0, 0, 11, 11, 2, 2);
  std::vector<std::string> p = points_of(element("H", 4));
  EXPECT_EQ(p.front(), "2,0");
  EXPECT_EQ(p.back(), "2,0");
  cmd_draw_roundrect_filled_svg("H", "T", 0, 0, 11, 11, 2, 2);
  p = points_of(element("H", 5));
  EXPECT_EQ(p.front(), "2,0");
  EXPECT_NE(p.back(), "2,0");
  // With the last argument 1 the outline starts and ends at the centre. Angle 0 lies to the right,
  // so the second point is (10 + 5, 10).
  cmd_draw_arc_svg("H", "T", 10, 10, 5, 0, 90, "CW", 1);
  p = points_of(element("H", 6));
  EXPECT_TRUE(starts_with(element("H", 6), "<polyline "));
  EXPECT_EQ(p.front(), "10,10");
  EXPECT_EQ(p[1], "15,10");
  EXPECT_EQ(p.back(), "10,10");
}

TEST_F(ShapeSvgFile, DocumentsAreValidAndFillsAgreeWithRsvg) {
  ASSERT_TRUE(orvtest::have_program("xmllint")) << "scripts/install-deps installs libxml2-utils";
  ASSERT_TRUE(orvtest::have_program("rsvg-convert")) << "scripts/install-deps installs librsvg2-bin";
  ASSERT_TRUE(orvtest::file_exists("/usr/bin/convert")) << "scripts/install-deps installs imagemagick";
  // Both functions of a case must draw with the same numbers, since their results are compared
  // pixel by pixel. The lambdas capture nothing, which lets them convert to plain function
  // pointers.
  struct Case {
    const char* what;
    void (*raster)(const char*);
    void (*svg)(const char*, const char*);
  } cases[] = {
      {"circle r 20", [](const char* t) { cmd_draw_circle_filled(t, 40, 35, 20); },
       [](const char* h, const char* t) { cmd_draw_circle_filled_svg(h, t, 40, 35, 20); }},
      {"circle r 31", [](const char* t) { cmd_draw_circle_filled(t, 45, 40, 31); },
       [](const char* h, const char* t) { cmd_draw_circle_filled_svg(h, t, 45, 40, 31); }},
      {"ellipse", [](const char* t) { cmd_draw_ellipse_filled(t, 5, 8, 71, 45); },
       [](const char* h, const char* t) { cmd_draw_ellipse_filled_svg(h, t, 5, 8, 71, 45); }},
      {"rounded r 20", [](const char* t) { cmd_draw_roundrect_filled(t, 4, 6, 70, 60, 20, 20); },
       [](const char* h, const char* t) { cmd_draw_roundrect_filled_svg(h, t, 4, 6, 70, 60, 20, 20); }},
  };
  // These must match the width and height written in the document text below, or the sizes of the
  // two pictures differ.
  const int32_t w = 90, h = 80;
  for (const Case& c : cases) {
    ArrayDesc* a = black_canvas("T", w, h);
    c.raster("T");
    black_canvas("U", w, h);
    cmd_draw_output("U", "VECTOR");
    // The loop variable is a reference into the array, so the subtraction gives the case's index.
    // The hashes D0 to D3 keep one case's elements out of the next document.
    const std::string hash = std::string("D") + std::to_string(&c - cases);
    c.svg(hash.c_str(), "U");
    // The elements in pixel coordinates, shifted half a pixel so a coordinate names the
    // centre of its pixel.
    std::string doc = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"80\">\n"
                      "<g transform=\"translate(0.5 0.5)\">\n";
    for (const std::string& k : element_keys(hash.c_str())) doc += hash_text(hash.c_str(), k.c_str()) + "\n";
    doc += "</g>\n</svg>\n";
    orvtest::write_file("d.svg", doc);
    ASSERT_EQ(std::system("xmllint --noout d.svg"), 0) << c.what;
    // The black background matches our canvas. The raw grey output has no header and one byte per
    // pixel, so the file must hold 90 * 80 = 7200 bytes.
    ASSERT_EQ(std::system("rsvg-convert -b black d.svg -o d.png && /usr/bin/convert d.png -colorspace gray -depth 8 gray:d.raw"), 0);
    const std::string raw = orvtest::read_file("d.raw");
    ASSERT_EQ(raw.size(), static_cast<size_t>(w * h));
    size_t both = 0, either = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const bool ours = shapetest::channel(a, x, y, 0) >= 128;
        // Plain char may be signed, and then a byte of 200 would read as -56 and count as dark
        // without the cast.
        const bool peer = static_cast<unsigned char>(raw[static_cast<size_t>(y * w + x)]) >= 128;
        both += ours && peer;
        either += ours || peer;
      }
    }
    // Two blank pictures would agree trivially and make the ratio below divide by zero.
    ASSERT_GT(either, 0u);
    // Pixels lit in both pictures over pixels lit in either. This leaves room for differences
    // along the edge: 1200 shared of 1250 gives 0.96 and passes, while a shifted or resized shape
    // loses on both counts.
    EXPECT_GE(static_cast<double>(both) / static_cast<double>(either), 0.95) << c.what;
  }
  // A document of every form passes xmllint.
  black_canvas("W", 40, 40);
  cmd_draw_width("W", 3);
  const double dash[2] = {4, 2};
  cmd_draw_dash("W", 2, dash);
  cmd_draw_circle_svg("A", "W", 10, 10, 5);
  cmd_draw_ellipse_svg("A", "W", 2, 2, 20, 10);
  cmd_draw_rect_svg("A", "W", 2, 2, 20, 10);
  cmd_draw_roundrect_svg("A", "W", 2, 2, 20, 10, 3, 3);
  // The direction is given in Japanese, meaning clockwise. The count of eight below requires this
  // call to yield an element as well.
  cmd_draw_arc_svg("A", "W", 20, 20, 8, 10, 300, "時計回り", 1);
  // The scale comes after the five outlines, so it changes only the three filled shapes that
  // follow.
  cmd_draw_scale("W", 1.5, 1.5);
  cmd_draw_circle_filled_svg("A", "W", 10, 10, 5);
  cmd_draw_ellipse_filled_svg("A", "W", 2, 2, 20, 10);
  cmd_draw_roundrect_filled_svg("A", "W", 2, 2, 20, 10, 4, 2);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before xmllint reads it.
  std::ofstream("all.svg") << shapetest::svg_document("A");
  EXPECT_EQ(element_keys("A").size(), 8u);
  EXPECT_EQ(std::system("xmllint --noout all.svg"), 0);
}
