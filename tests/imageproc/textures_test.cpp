// Ground and sphere textures and the chroma keys: the edge cases of each mode, every
// validation message in its order, and the pure colour functions against Python peers
// (skimage's lab2rgb, colorsys).
#include "runtime/imageproc/textures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "support/runtime_fixture.h"
#include "draw/draw_testing.h"

namespace {

using drawtest::pixel;
using drawtest::screen_filled;
using drawtest::set_pixel;
using TexturesTest = orvtest::RuntimeTest;
using TexturesDeathTest = orvtest::RuntimeWorkDirTest;

// A tile whose red channel is the column and green the row.
ArrayDesc* coded(const char* name, int w, int h) {
  // Every pixel starts opaque black. The loop below then puts 7 in blue, so a test can tell a
  // drawn tile pixel from the background by blue alone, whichever column or row was sampled.
  ArrayDesc* a = screen_filled(name, w, h, 0, 0, 0, 255);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) set_pixel(a, x, y, {double(x), double(y), 7, 255});
  }
  return a;
}

// Counts the pixels that differ from the given colour in at least one channel, compared exactly. A
// result of 0 therefore proves that a call left the whole array untouched.
int changed(const ArrayDesc* a, double r, double g, double b, double al) {
  int n = 0;
  for (int y = 0; y < a->height; ++y) {
    for (int x = 0; x < a->width; ++x) {
      const auto p = pixel(a, x, y);
      if (p.r != r || p.g != g || p.b != b || p.a != al) ++n;
    }
  }
  return n;
}

// The first number after the names is the row where drawing starts. A call that has rows to draw
// returns -1, and one that has none returns NaN.
TEST_F(TexturesTest, GroundTexture) {
  coded("tile", 4, 3);
  ArrayDesc* d = screen_filled("d", 10, 6, 200, 200, 200, 255);
  // The screen has rows 0 to 5, so start rows 6 and 9 both lie below it: the result is NaN and no
  // pixel may change.
  EXPECT_TRUE(std::isnan(cmd_draw_ground_texture("d", "tile", 6, 5, 0, 0, 1, 1, 0)));
  EXPECT_TRUE(std::isnan(cmd_draw_ground_texture("d", "tile", 9, 5, 0, 0, 1, 1, 0)));
  EXPECT_EQ(changed(d, 200, 200, 200, 255), 0);
  EXPECT_EQ(cmd_draw_ground_texture("d", "tile", -3, 5, 0, 0, 1, 1, 0), -1);
  EXPECT_EQ(changed(d, 200, 200, 200, 255), 60);  // every row from row 0 down
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) EXPECT_EQ(pixel(d, x, y).b, 7);
  }
  // Opacity 0: opaque pixels stay, transparent ones become 0, 0, 0, 0.
  ArrayDesc* t = screen_filled("t", 3, 3, 9, 9, 9, 0);
  // One opaque pixel in a transparent screen lets a single call show both outcomes of opacity 0.
  // The start row is 1, so row 0 has to keep its 9 while (1, 2) is cleared.
  set_pixel(t, 0, 2, {50, 50, 50, 255});
  EXPECT_EQ(cmd_draw_ground_texture("t", "tile", 1, 0, 0, 0, 1, 0, 0), -1);
  EXPECT_EQ(pixel(t, 0, 2).r, 50);
  EXPECT_EQ(pixel(t, 0, 0).r, 9);
  EXPECT_EQ(pixel(t, 1, 2).r, 0);
  EXPECT_EQ(pixel(t, 1, 2).a, 0);
  // Extreme offsets keep the tile index inside the tile.
  EXPECT_EQ(cmd_draw_ground_texture("d", "tile", 0, INT32_MIN, 1e300, -1e300, 1e-300, 1, 0), -1);
  // Only the return value is checked here: extreme rows and a huge scale must still complete as a
  // normal draw.
  EXPECT_EQ(cmd_draw_ground_texture("d", "tile", INT32_MIN, INT32_MAX, 0, 0, 1e300, 1, 0), -1);
}

// After the names come the centre, radius, rotation, a background flag with its colour, opacity, a
// lighting flag with the light vector, then ambient and diffuse.
TEST_F(TexturesTest, SphereTexture) {
  coded("tex", 8, 4);
  ArrayDesc* d = screen_filled("d", 9, 9, 0, 0, 0, 255);
  // A sphere of radius 2 around (-5, -5) ends at -3, wholly off the screen, so the call returns
  // NaN and draws nothing.
  EXPECT_TRUE(std::isnan(cmd_draw_sphere_texture("d", "tex", -5, -5, 2, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1)));
  EXPECT_EQ(changed(d, 0, 0, 0, 255), 0);
  EXPECT_EQ(cmd_draw_sphere_texture("d", "tex", 4, 4, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1), -1);
  // Radius 1 covers the centre and its four direct neighbours, 5 pixels. The diagonal (3, 3) is
  // about 1.41 away and stays black.
  EXPECT_EQ(changed(d, 0, 0, 0, 255), 5);
  EXPECT_EQ(pixel(d, 4, 4).b, 7);
  EXPECT_EQ(pixel(d, 4, 3).b, 7);
  EXPECT_EQ(pixel(d, 5, 4).b, 7);
  EXPECT_EQ(pixel(d, 3, 3).b, 0);
  // Rotation 0 shows column 0.5 (4 of 8) at the centre, rotation 90 column 0.25 (2 of 8).
  cmd_draw_sphere_texture("d", "tex", 4, 4, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1);
  EXPECT_EQ(pixel(d, 4, 4).r, 4);
  cmd_draw_sphere_texture("d", "tex", 4, 4, 4, 90, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1);
  EXPECT_EQ(pixel(d, 4, 4).r, 2);
  // Lighting along the view: the centre gets diffuse + ambient (clamped), the rim ambient.
  ArrayDesc* w = screen_filled("white", 4, 4, 200, 200, 200, 255);
  (void)w;
  // The light vector has length 5, yet the centre is expected at 0.25 + 0.5 = 0.75 of the texel,
  // so the vector's length must not scale the diffuse part.
  cmd_draw_sphere_texture("d", "white", 4, 4, 4, 0, 0, 0, 0, 0, 1, 1, 0, 0, 5, 0.25, 0.5);
  EXPECT_DOUBLE_EQ(pixel(d, 4, 4).r, 200 * 0.75);
  // Column 8 is exactly one radius from the centre, so it still belongs to the sphere. The surface
  // there is at right angles to the light, which leaves only the ambient 0.25.
  EXPECT_DOUBLE_EQ(pixel(d, 8, 4).r, 200 * 0.25);
  // Background under a transparent texel: the background colour at full alpha.
  screen_filled("clear", 4, 4, 10, 10, 10, 0);
  // The screen starts with alpha 0, so the 255 read back below can only come from the sphere's
  // background.
  ArrayDesc* e = screen_filled("e", 5, 5, 0, 0, 0, 0);
  cmd_draw_sphere_texture("e", "clear", 2, 2, 2, 0, 1, 30, 60, 90, 1, 0, 0, 0, 1, 0, 1);
  EXPECT_EQ(pixel(e, 2, 2).r, 30);
  EXPECT_EQ(pixel(e, 2, 2).b, 90);
  EXPECT_EQ(pixel(e, 2, 2).a, 255);
  // Centre minus radius is 0, so the sphere's bounding box still touches the screen and the call
  // reports -1. Centre plus radius would not fit in 32 bits, so the bounds need wider arithmetic.
  EXPECT_EQ(cmd_draw_sphere_texture("e", "clear", INT32_MAX, INT32_MAX, INT32_MAX, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 1), -1);
}

// The source is key green except for a red corner at (0, 0) and a black one at (3, 3), so the
// count of changed pixels tells which of them were drawn.
TEST_F(TexturesTest, ChromaKeyPlacementAndModes) {
  ArrayDesc* s = screen_filled("s", 4, 4, 0, 255, 0, 255);
  set_pixel(s, 0, 0, {255, 0, 0, 255});
  set_pixel(s, 3, 3, {0, 0, 0, 255});
  // The array "d" is refilled several times below while this pointer stays in use, so the refill
  // has to keep the same descriptor.
  ArrayDesc* d = screen_filled("d", 6, 6, 50, 50, 50, 255);
  // Both placements miss by the smallest step: x = 6 is the first column right of the screen, and
  // x = -4 puts the 4-wide source just left of it.
  EXPECT_TRUE(std::isnan(cmd_draw_chromakey("d", "s", 6, 0, "RGB", 0, 255, 0, 10, 1, 0, nullptr)));
  EXPECT_TRUE(std::isnan(cmd_draw_chromakey2("d", "s", -4, 0, "RGB", 0, 255, 0, 0, -1, 0, 1, 0, nullptr)));
  // The red corner lands on (-1, -1) and is clipped, and green is keyed out. The lower-case mode
  // name must work like "RGB".
  EXPECT_EQ(cmd_draw_chromakey("d", "s", -1, -1, "rgb", 0, 255, 0, 10, 1, 0, "SCREEN"), -1);
  EXPECT_EQ(changed(d, 50, 50, 50, 255), 1);  // only the black pixel (3,3) -> (2,2)
  EXPECT_EQ(pixel(d, 2, 2).r, 0);
  // CHROMAKEY2 with the key 0, 0, 0 keys nothing; CHROMAKEY removes exactly the black pixel.
  screen_filled("d", 6, 6, 50, 50, 50, 255);
  cmd_draw_chromakey2("d", "s", 0, 0, "RGB", 0, 0, 0, 0, -1, 0, 1, 0, nullptr);
  // All 4 x 4 source pixels are drawn, and the black one counts too because it differs from the
  // grey 50.
  EXPECT_EQ(changed(d, 50, 50, 50, 255), 16);
  screen_filled("d", 6, 6, 50, 50, 50, 255);
  cmd_draw_chromakey("d", "s", 0, 0, "RGB", 0, 0, 0, 0, 1, 0, nullptr);
  // Tolerance 0 still matches an equal colour, so 16 - 1 = 15 pixels are drawn.
  EXPECT_EQ(changed(d, 50, 50, 50, 255), 15);
  // MATH goes through the transform: origin at the centre, y up.
  screen_filled("d", 6, 6, 50, 50, 50, 255);
  cmd_draw_origin_center("d");
  cmd_draw_chromakey("d", "s", 0, 0, "RGB", 0, 255, 0, 10, 1, 0, "math");
  int32_t px = 0, py = 0;
  // Asks the draw state where user point (0, 0) lands instead of repeating the arithmetic. The red
  // source corner must be found on that pixel.
  draw_user_to_pixel(&d->draw, 0, 0, &px, &py);
  EXPECT_EQ(pixel(d, px, py).r, 255);
  // Draw mode -1 takes the destination's blend mode; 9 is REPLACE.
  screen_filled("d", 6, 6, 50, 50, 50, 255);
  cmd_draw_drawmode("d", 1);  // ADD
  cmd_draw_chromakey("d", "s", 0, 0, "RGB", 0, 0, 0, 0, 1, -1, nullptr);
  // 50 + 255 = 305: the sum is stored as it is, not clamped to 255.
  EXPECT_EQ(pixel(d, 0, 0).r, 305);
  cmd_draw_chromakey("d", "s", 0, 0, "RGB", 0, 0, 0, 0, 1, 9, nullptr);
  EXPECT_EQ(pixel(d, 0, 0).r, 255);
  // Source equal to destination draws from the unchanged snapshot.
  ArrayDesc* same = coded("same", 4, 1);
  // No pixel can equal the key 999, so the whole row is copied one column to the right. Copying in
  // place from left to right would spread column 0 everywhere; the expected 0, 0, 1, 2 rules that
  // out.
  cmd_draw_chromakey("same", "same", 1, 0, "RGB", 999, 999, 999, 0, 1, 0, nullptr);
  EXPECT_EQ(pixel(same, 0, 0).r, 0);
  EXPECT_EQ(pixel(same, 1, 0).r, 0);
  EXPECT_EQ(pixel(same, 2, 0).r, 1);
  EXPECT_EQ(pixel(same, 3, 0).r, 2);
}

TEST_F(TexturesTest, SoftKeyFunctions) {
  // These are the values a softEnd of -1 stands for in CHROMAKEY2. They depend on the key mode,
  // whose name may be in lower case.
  EXPECT_EQ(chroma_default_soft_end("rgb"), 96);
  EXPECT_EQ(chroma_default_soft_end("YUV"), 0.12);
  EXPECT_EQ(chroma_default_soft_end("HSB"), 0.22);
  EXPECT_EQ(chroma_default_soft_end("LAB"), 0.22);
  EXPECT_EQ(smoothstep_unit(0.5), 0.5);
  EXPECT_EQ(chroma_soft_ramp(inf(), 0, 1), 1);
  EXPECT_EQ(chroma_soft_ramp(0.1, 0.1, 0.1), 0);  // hard: at softStart removed
  EXPECT_EQ(chroma_soft_ramp(0.11, 0.1, 0.1), 1);
  // A black key has no dominant channel, so even an identical colour is kept at alpha 1. The
  // CHROMAKEY2 draw with key 0, 0, 0 above relies on this.
  EXPECT_EQ(chroma_rgb_key_alpha(0, 0, 0, 0, 0, 0, 0, 96), 1);
  EXPECT_EQ(chroma_rgb_key_alpha(0, 255, 0, 0, 255, 0, 0, 96), 0);
  // The greens are 55 apart, which by distance alone would fall part-way along the 0 to 96 ramp,
  // yet the result must be exactly 0.
  EXPECT_EQ(chroma_rgb_key_alpha(0, 200, 0, 0, 255, 0, 0, 96), 0);  // stronger in the dominant
  // The hues are 340 degrees apart one way round and 20 the other. The shorter way counts, and
  // dividing by 180 keeps the result within 0 to 1.
  EXPECT_EQ(color_hue_distance(350, 10), 20.0 / 180);
  // Red has hue 0, so the hue difference is 10 / 180 = 0.056, inside the tolerance 0.06. The
  // weighted HSV distance checked further below would be about 0.079, so the match cannot rest on
  // that.
  EXPECT_TRUE(chroma_key_match("HSV", 350, 1, 1, 0.06, 255, 0, 0, 255));
  // The pixel is black and the other key parts are 0, but a null key component must still prevent
  // a match.
  EXPECT_FALSE(chroma_key_match("RGB", null(), 0, 0, 1, 0, 0, 0, 255));
  // Unmixing and despill.
  double r = 100, g = 200, b = 100;
  // Takes the key's share out of a mixed colour: at alpha 0.5, red gives 100 / 0.5 = 200 and green
  // (200 - 0.5 * 255) / 0.5 = 145.
  chroma_unmix_key(0, 255, 0, 0.5, 255, &r, &g, &b);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 145);
  r = 100, g = 200, b = 100;
  // At alpha 1 the colour holds no share of the key, so it comes back unchanged.
  chroma_unmix_key(0, 255, 0, 1, 255, &r, &g, &b);
  EXPECT_EQ(g, 200);
  // The two numbers after the key are the spill strength and the alpha. Green exceeds the other
  // channels by 100; at strength 1 and alpha 0.5 half of that goes, giving 150, and red gains 10.
  chroma_suppress_spill(0, 255, 0, 1, 0.5, &r, &g, &b);
  EXPECT_EQ(g, 150);
  EXPECT_EQ(r, 110);
  // With alpha 1 the pixel is fully kept, so even full strength leaves green at 150.
  chroma_suppress_spill(0, 255, 0, 1, 1, &r, &g, &b);
  EXPECT_EQ(g, 150);
  double kr = 0, kg = 0, kb = 0;
  // The 65535 is the channel maximum: the key comes back on the source's own scale, not as 0 to 1.
  chroma_key_to_source_rgb("HSV", 120, 1, 1, 65535, &kr, &kg, &kb);
  EXPECT_EQ(kg, 65535);
  EXPECT_EQ(kr, 0);
}

// Lab to sRGB against skimage.color.lab2rgb over a grid of in-gamut colours.
TEST_F(TexturesTest, LabToSrgbAgreesWithSkimage) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("skimage"), "python3-skimage");
  // The script and its output use relative file names, so the work directory has to be in place
  // before either is written.
  orvtest::ScopedWorkDir dir;
  // The grid has 10 * 9 * 9 = 810 colours. Printing 17 significant digits lets each double be read
  // back exactly.
  const std::string script =
      "import numpy as np, warnings\n"
      "from skimage.color import lab2rgb\n"
      "warnings.simplefilter('ignore')\n"
      "for L in range(5, 100, 10):\n"
      "  for a in range(-60, 61, 15):\n"
      "    for b in range(-60, 61, 15):\n"
      "      rgb = lab2rgb(np.array([[[L, a, b]]], dtype=float))[0][0]\n"
      "      print(L, a, b, *('%.17g' % v for v in rgb))\n";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // script before Python opens it.
  std::ofstream("lab.py") << script;
  ASSERT_EQ(std::system("/usr/bin/python3 lab.py > lab.txt"), 0);
  std::ifstream in("lab.txt");
  double L, a, b, r, g, bb;
  int checked = 0;
  while (in >> L >> a >> b >> r >> g >> bb) {
    double mr = 0, mg = 0, mb = 0;
    chroma_lab_to_srgb(L, a, b, &mr, &mg, &mb);
    // The function returns values outside 0 to 1 unclamped, while skimage clips them, so such
    // colours cannot be compared.
    if (mr < 0 || mr > 1 || mg < 0 || mg > 1 || mb < 0 || mb > 1) continue;  // out of gamut
    EXPECT_NEAR(mr, r, 1e-3) << L << " " << a << " " << b;
    EXPECT_NEAR(mg, g, 1e-3) << L << " " << a << " " << b;
    EXPECT_NEAR(mb, bb, 1e-3) << L << " " << a << " " << b;
    ++checked;
  }
  // The loop also ends on empty or unreadable output; without this count the test would then pass
  // having compared nothing.
  EXPECT_GT(checked, 200);
}

// The HSV and HSL distances against an oracle on Python's colorsys.
TEST_F(TexturesTest, HueDistancesAgreeWithColorsys) {
  orvtest::ScopedWorkDir dir;
  // The fixed seed gives the same 500 samples on each run. Hue is weighted by the smaller of the
  // two saturations, because a near-grey colour has hardly any meaningful hue. Note that
  // rgb_to_hls returns lightness before saturation.
  const std::string script =
      "import colorsys, math, random\n"
      "random.seed(5)\n"
      "def hd(a, b):\n"
      "  e = abs(a % 360 - b % 360)\n"
      "  return (360 - e if e > 180 else e) / 180\n"
      "for i in range(500):\n"
      "  r, g, b = (random.randrange(256) for _ in range(3))\n"
      "  k1, k2, k3 = random.uniform(0, 360), random.random(), random.random()\n"
      "  h, s, v = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)\n"
      "  sg = min(max(min(s, k2), 0), 1)\n"
      "  dv = math.sqrt(2.0 * sg * hd(h * 360, k1) ** 2 + 1.6 * (s - k2) ** 2 + 0.28 * (v - k3) ** 2)\n"
      "  h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)\n"
      "  sg = min(max(min(s, k2), 0), 1)\n"
      "  dl = math.sqrt(2.2 * sg * hd(h * 360, k1) ** 2 + 1.5 * (s - k2) ** 2 + 0.35 * (l - k3) ** 2)\n"
      "  print(r, g, b, repr(k1), repr(k2), repr(k3), repr(dv), repr(dl))\n";
  std::ofstream("hue.py") << script;
  ASSERT_EQ(std::system("python3 hue.py > hue.txt"), 0);
  std::ifstream in("hue.txt");
  double r, g, b, k1, k2, k3, dv, dl;
  int n = 0;
  while (in >> r >> g >> b >> k1 >> k2 >> k3 >> dv >> dl) {
    EXPECT_NEAR(color_distance("HSV", k1, k2, k3, r, g, b, 255), dv, 1e-9) << r << " " << g << " " << b;
    // HSB is another name for HSV here, so it is held to the same expected distance.
    EXPECT_NEAR(color_distance("HSB", k1, k2, k3, r, g, b, 255), dv, 1e-9);
    EXPECT_NEAR(color_distance("HSL", k1, k2, k3, r, g, b, 255), dl, 1e-9) << r << " " << g << " " << b;
    ++n;
  }
  // Reading stops at the first value that does not parse, so the exact count proves that every
  // sample was compared.
  EXPECT_EQ(n, 500);
}

// One call that must end the process, with the text it must print. The message is used as a
// regular expression, so literal brackets in it need escaping.
struct FatalCase {
  std::function<void()> run;
  std::string message;
};

// Each call runs in a child process, so its exit does not end the test and leaves no change behind
// for the next case. It must exit with code 1 and print the message to stderr.
void expect_fatal_in_order(const std::vector<FatalCase>& cases) {
  for (const FatalCase& c : cases) {
    EXPECT_EXIT(c.run(), ::testing::ExitedWithCode(1), c.message) << c.message;
  }
}

// Most cases carry several bad arguments at once and expect only the earliest check to speak. Each
// following case repairs the fault just reported, which pins the order of the checks.
TEST_F(TexturesDeathTest, GroundAndSphereMessages) {
  screen_filled("d", 4, 4, 0, 0, 0, 255);
  screen_filled("t", 2, 2, 0, 0, 0, 255);
  cmd_dim("flat", 15);
  ArrayDesc* short_tile = screen_filled("short", 2, 2, 0, 0, 0, 255);
  // The array still claims 2 x 2 pixels, which need 16 values, but holds only 8. That gets it past
  // the pixel array check and fails the later size check.
  array_resize_storage(short_tile, 8);
  const std::string g = "DRAW\\(\"GROUND_TEXTURE\"\\) failed: ";
  const std::string s = "DRAW\\(\"SPHERE_TEXTURE\"\\) failed: ";
  // NAN as scale, opacity or light component must be rejected, so the checks have to fail on
  // unordered comparisons. The last sphere case switches lighting off, so its zero light vector is
  // accepted and the size check is reached.
  expect_fatal_in_order({
      {[] { cmd_draw_ground_texture("flat", "flat", 0, 0, 0, 0, -1, 2, 0); }, g + "destination must be a pixel array / 【DRAW】GROUND_TEXTURE の描画先は"},
      {[] { cmd_draw_ground_texture("d", "flat", 0, 0, 0, 0, -1, 2, 0); }, g + "tile must be a pixel array / 【DRAW】GROUND_TEXTURE のタイル画像は"},
      {[] { cmd_draw_ground_texture("d", "t", 0, 0, 0, 0, NAN, 2, 0); }, g + "scale must be > 0 / 【DRAW】GROUND_TEXTURE の scale"},
      {[] { cmd_draw_ground_texture("d", "short", 0, 0, 0, 0, 1, 2, 0); }, g + "opacity must be between 0.0 and 1.0 / "},
      {[] { cmd_draw_ground_texture("d", "short", 0, 0, 0, 0, 1, 1, 0); }, g + "tile pixel buffer too small / 【DRAW】GROUND_TEXTURE のタイル画像ピクセル数が不足しています。"},
      {[] { cmd_draw_ground_texture("d", "missing", 0, 0, 0, 0, 1, 1, 0); }, "Array not found"},
      {[] { cmd_draw_sphere_texture("flat", "flat", 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, NAN, 0, 0, 9, 9); }, s + "destination must be a pixel array / "},
      {[] { cmd_draw_sphere_texture("d", "flat", 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, NAN, 0, 0, 9, 9); }, s + "texture must be a pixel array / "},
      {[] { cmd_draw_sphere_texture("d", "t", 0, 0, 0, 0, 0, 0, 0, 0, 9, 1, NAN, 0, 0, 9, 9); }, s + "radius must be > 0 / "},
      {[] { cmd_draw_sphere_texture("d", "t", 0, 0, 1, 0, 0, 0, 0, 0, NAN, 1, NAN, 0, 0, 9, 9); }, s + "opacity must be between 0.0 and 1.0 / "},
      {[] { cmd_draw_sphere_texture("d", "t", 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, NAN, 0, 0, 9, 9); }, s + "light vector must be finite / "},
      {[] { cmd_draw_sphere_texture("d", "t", 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 9, 9); }, s + "ambient must be between 0.0 and 1.0 / "},
      {[] { cmd_draw_sphere_texture("d", "t", 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 9); }, s + "diffuse must be between 0.0 and 1.0 / "},
      {[] { cmd_draw_sphere_texture("d", "t", 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1); }, s + "light vector must not be zero / "},
      {[] { cmd_draw_sphere_texture("d", "short", 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1); }, s + "texture pixel buffer too small / "},
  });
}

// The order pinned here is destination, source, key mode, tolerances, spill, opacity, ranges of
// the key mode, and last the source size.
TEST_F(TexturesDeathTest, ChromaKeyMessages) {
  screen_filled("d", 4, 4, 0, 0, 0, 255);
  screen_filled("s", 2, 2, 0, 0, 0, 255);
  cmd_dim("flat", 15);
  ArrayDesc* short_src = screen_filled("short", 2, 2, 0, 0, 0, 255);
  array_resize_storage(short_src, 8);
  const std::string c = "DRAW\\(\"CHROMAKEY\"\\) failed: ";
  const std::string c2 = "DRAW\\(\"CHROMAKEY2\"\\) failed: ";
  // Key hue 400 first goes unreported because tolerance and opacity are checked before the ranges,
  // while a NAN key passes the range check. In CHROMAKEY2 a softEnd of -1 becomes the RGB default
  // 96, so softStart 100 fails against it and softStart 1 does not.
  expect_fatal_in_order({
      {[] { cmd_draw_chromakey("flat", "flat", 0, 0, nullptr, 0, 0, 0, -1, 9, 0, nullptr); }, c + "destination must be a pixel array / "},
      {[] { cmd_draw_chromakey("d", "flat", 0, 0, nullptr, 0, 0, 0, -1, 9, 0, nullptr); }, c + "source must be a pixel array / "},
      {[] { cmd_draw_chromakey("d", "s", 0, 0, nullptr, 0, 0, 0, -1, 9, 0, nullptr); }, c + "unsupported key mode / "},
      {[] { cmd_draw_chromakey("d", "s", 0, 0, "XYZ", 0, 0, 0, -1, 9, 0, nullptr); }, c + "unsupported key mode / "},
      {[] { cmd_draw_chromakey("d", "s", 0, 0, "HSL", 400, 0, 0, -1, 9, 0, nullptr); }, c + "tolerance must be 0 or greater / "},
      {[] { cmd_draw_chromakey("d", "s", 0, 0, "HSL", 400, 0, 0, 2, 9, 0, nullptr); }, c + "opacity must be between 0.0 and 1.0 / "},
      {[] { cmd_draw_chromakey("d", "short", 0, 0, "HSB", 0, 0, 0, 2, 1, 0, nullptr); }, c + "HSL/HSV/HSB expects H=0..360"},
      {[] { cmd_draw_chromakey("d", "short", 0, 0, "YUV", 0, 0.65, 0, 2, 1, 0, nullptr); }, c + "YUV expects Y=0.0..1.0"},
      {[] { cmd_draw_chromakey("d", "short", 0, 0, "LAB", 0, 0, -129, 2, 1, 0, nullptr); }, c + "LAB expects L=0..100"},
      {[] { cmd_draw_chromakey("d", "short", 0, 0, "LAB", NAN, 0, 0, 2, 1, 0, nullptr); }, c + "source pixel buffer too small / "},
      {[] { cmd_draw_chromakey2("flat", "flat", 0, 0, nullptr, 0, 0, 0, -1, -1, 9, 9, 0, nullptr); }, c2 + "destination must be a pixel array / "},
      {[] { cmd_draw_chromakey2("d", "flat", 0, 0, nullptr, 0, 0, 0, -1, -1, 9, 9, 0, nullptr); }, c2 + "source must be a pixel array / "},
      {[] { cmd_draw_chromakey2("d", "s", 0, 0, "", 0, 0, 0, -1, -1, 9, 9, 0, nullptr); }, c2 + "unsupported key mode / "},
      {[] { cmd_draw_chromakey2("d", "s", 0, 0, "RGB", 0, 0, 0, -1, -1, 9, 9, 0, nullptr); }, c2 + "softStart must be 0 or greater / "},
      {[] { cmd_draw_chromakey2("d", "s", 0, 0, "RGB", 0, 0, 0, 100, -1, 9, 9, 0, nullptr); }, c2 + "softEnd must be greater than or equal to softStart / "},
      {[] { cmd_draw_chromakey2("d", "s", 0, 0, "RGB", 0, 0, 0, 1, NAN, 9, 9, 0, nullptr); }, c2 + "softEnd must be greater than or equal to softStart / "},
      {[] { cmd_draw_chromakey2("d", "s", 0, 0, "RGB", 0, 0, 0, 1, -1, 9, 9, 0, nullptr); }, c2 + "spill must be between 0.0 and 1.0 / "},
      {[] { cmd_draw_chromakey2("d", "s", 0, 0, "RGB", 0, 0, 0, 1, -1, 1, 9, 0, nullptr); }, c2 + "opacity must be between 0.0 and 1.0 / "},
      {[] { cmd_draw_chromakey2("d", "short", 0, 0, "HSV", 0, 0, 0, 0, 2, 1, 1, 0, nullptr); }, c2 + "HSL/HSV/HSB expects H=0..360, S/L/V=0.0..1.0, softEnd=0.0..1.0"},
      {[] { cmd_draw_chromakey2("d", "short", 0, 0, "YUV", 2, 0, 0, 0, -1, 1, 1, 0, nullptr); }, c2 + "YUV expects"},
      {[] { cmd_draw_chromakey2("d", "short", 0, 0, "LAB", 101, 0, 0, 0, -1, 1, 1, 0, nullptr); }, c2 + "LAB expects"},
      {[] { cmd_draw_chromakey2("d", "short", 0, 0, "LAB", 50, 0, 0, 0, -1, 1, 1, 0, nullptr); }, c2 + "source pixel buffer too small / 【DRAW】CHROMAKEY2 の貼り付け元ピクセル数が不足しています。"},
  });
}

}  // namespace
