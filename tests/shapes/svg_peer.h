// The SVG hash of a stroked figure rendered by rsvg-convert beside our raster copy of it:
// every pixel inked in one picture lies within one pixel of a pixel inked in the other.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "draw/draw_testing.h"
#include "shapes/shapes_testing.h"

namespace shapetest {

// Writes stem.svg (the hash's elements over a white page), checks it with xmllint, renders
// it with rsvg-convert and compares the inked pixels with the raster's: every raster pixel
// below 255 in red lies within one pixel of a rendered pixel with any ink, and every
// rendered pixel inked to more than a third (red below 170) within one pixel of a raster
// pixel. The faintest fringe of the renderer's antialiasing is left out of the second test.
// Returns how many pixels the raster inks.
inline int expect_svg_inks_like_raster(const char* hash, const ArrayDesc* raster, const std::string& stem) {
  constexpr int kStrongInk = 170;
  const int w = raster->width, h = raster->height;
  std::string svg = svg_document(hash);
  svg.insert(svg.find('\n') + 1, "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n");
  std::ofstream(stem + ".svg") << svg;
  EXPECT_EQ(std::system(("xmllint --noout " + stem + ".svg").c_str()), 0);
  EXPECT_EQ(std::system(("rsvg-convert " + stem + ".svg -o " + stem + ".png && /usr/bin/convert " + stem +
                         ".png -depth 8 " + stem + ".rgba")
                            .c_str()),
            0);
  std::ifstream in(stem + ".rgba", std::ios::binary);
  std::vector<unsigned char> peer((std::istreambuf_iterator<char>(in)), {});
  if (peer.size() != static_cast<size_t>(w) * h * 4) {
    ADD_FAILURE() << "rendered " << peer.size() << " bytes";
    return 0;
  }
  auto ours = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && drawtest::pixel(raster, x, y).r < 255;
  };
  auto theirs = [&](int x, int y) { return x >= 0 && y >= 0 && x < w && y < h && peer[(y * w + x) * 4] < 255; };
  auto theirs_strong = [&](int x, int y) { return theirs(x, y) && peer[(y * w + x) * 4] < kStrongInk; };
  auto near = [](const std::function<bool(int, int)>& inked, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (inked(x + dx, y + dy)) return true;
      }
    }
    return false;
  };
  int inked = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (theirs_strong(x, y)) {
        EXPECT_TRUE(near(ours, x, y)) << "rsvg only " << x << "," << y;
      }
      if (ours(x, y)) {
        ++inked;
        EXPECT_TRUE(near(theirs, x, y)) << "ours only " << x << "," << y;
      }
    }
  }
  return inked;
}

}  // namespace shapetest
