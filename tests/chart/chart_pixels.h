// Helpers of the chart renderer tests: pixels of a chart picture, the colours in it, the
// elements of an SVG element hash, and the rendering of such a hash by rsvg-convert.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/draw/pixels.h"
#include "runtime/imagefile/loadimage.h"
#include "support/test_support.h"

namespace charttest {

struct Rgba {
  double r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

inline Rgba pixel(const ArrayDesc* a, int32_t x, int32_t y) {
  int64_t s = array_option_base() + (static_cast<int64_t>(y) * a->width + x) * 4;
  return {array_slot_number(a, s), array_slot_number(a, s + 1), array_slot_number(a, s + 2),
          array_slot_number(a, s + 3)};
}

inline bool is_rgb(const ArrayDesc* a, int32_t x, int32_t y, int r, int g, int b) {
  Rgba p = pixel(a, x, y);
  return p.r == r && p.g == g && p.b == b;
}

// The (x, y) of every pixel of that colour.
inline std::set<std::pair<int, int>> pixels_of(const ArrayDesc* a, int r, int g, int b) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < a->height; ++y)
    for (int x = 0; x < a->width; ++x)
      if (is_rgb(a, x, y, r, g, b)) out.insert({x, y});
  return out;
}

inline std::string svg_key(int n) {
  char k[32];
  std::snprintf(k, sizeof k, "%012d", n);
  return k;
}

// The elements "%012d" from 1 up to the first missing key.
inline std::vector<std::string> svg_elements(const char* hash) {
  std::vector<std::string> out;
  for (int n = 1;; ++n) {
    std::string k = svg_key(n);
    if (hash_get_key(hash, k.c_str())[0] == '\0') break;
    out.push_back(hash_get_text(hash, k.c_str()));
  }
  return out;
}

// The hash's elements as a document on a white page, rendered by rsvg-convert without
// antialiasing (crisp edges) and read back into the pixel array `into`. The elements are
// moved by half a pixel, so a point (x, y) names the centre of pixel (x, y) as it does in
// the raster forms. False when the renderer failed.
inline bool render_svg_hash(const char* hash, int32_t W, int32_t H, const char* into) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(W) +
                    "\" height=\"" + std::to_string(H) + "\" shape-rendering=\"crispEdges\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\" />\n";
  svg += "<g transform=\"translate(0.5,0.5)\">\n";
  for (const std::string& e : svg_elements(hash)) svg += e + "\n";
  svg += "</g>\n</svg>\n";
  orvtest::write_file("cross.svg", svg);
  if (orvtest::run_command("/usr/bin/rsvg-convert cross.svg -o cross.png") != 0) return false;
  return cmd_loadimage("cross.png", into, nullptr, nullptr, 1, 0, 0)[0] != '\0';
}

// "" when the two pictures have the same size and every sample alike, else where they
// first differ.
inline std::string picture_difference(const ArrayDesc* a, const ArrayDesc* b) {
  if (a->width != b->width || a->height != b->height) return "sizes differ";
  const int64_t base = array_option_base();
  for (int64_t i = 0; i < static_cast<int64_t>(a->width) * a->height * 4; ++i) {
    double x = array_slot_number(a, base + i), y = array_slot_number(b, base + i);
    if (x != y) {
      int64_t p = i / 4;
      return "pixel " + std::to_string(p % a->width) + "," + std::to_string(p / a->width) + " sample " +
             std::to_string(i % 4) + ": " + std::to_string(x) + " against " + std::to_string(y);
    }
  }
  return "";
}

// True when some pixel within one pixel of (x, y) has the colour (channels within tol).
inline bool near_colour(const ArrayDesc* a, int x, int y, int r, int g, int b, int tol = 8) {
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      int px = x + dx, py = y + dy;
      if (px < 0 || py < 0 || px >= a->width || py >= a->height) continue;
      Rgba p = pixel(a, px, py);
      if (std::fabs(p.r - r) <= tol && std::fabs(p.g - g) <= tol && std::fabs(p.b - b) <= tol) return true;
    }
  }
  return false;
}

}  // namespace charttest
