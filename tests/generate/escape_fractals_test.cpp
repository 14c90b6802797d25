// Escape-time fractals: the palette and wrap, the option words and their notes, the known
// pixels, symmetry, the checks and their messages, and every channel of larger pictures
// against numpy iterating the same formulas in the same order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "imageproc/python_peer.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/escape_fractals.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::pixels;
using gentest::px;
using gentest::screen;

// Checks the four escape-time pictures from their parts up to whole images. The palette arithmetic
// and the option words are tested alone first; then draw() sends a View to the command of one
// member, and the tests read pixels back and compare them exactly with values worked out by hand.
// Refused parameters are tested in child processes, and the last test hands the same views to a
// numpy script and compares the channels. Unsupported options are reported in __BASIC_NOTE.txt, so
// tests that check it rely on the file being absent at their start.
const double kNan = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The numbers are also sent to the numpy script, which tells Julia, tricorn and burning ship apart
// as 1, 2 and 3, so they cannot be reordered here alone.
enum Member { kMandelbrot = 0, kJulia = 1, kTricorn = 2, kBurningShip = 3 };

// The tests fill this by position, often with just the first four values, so the field order
// matters and new fields belong at the end with a default. draw() passes cReal and cImag to Julia
// alone.
struct View {
  double cx, cy, viewWidth, maxIter;
  double cReal = 0, cImag = 0;
  double offset = 0;
  const char* inside = nullptr;
  const char* palette = nullptr;
  double aa = 1;
};

void draw(Member m, const char* name, const View& v) {
  switch (m) {
    case kMandelbrot:
      cmd_createimage_mandelbrot(name, v.cx, v.cy, v.viewWidth, v.maxIter, v.offset, v.inside,
                                 v.palette, v.aa);
      break;
    case kJulia:
      cmd_createimage_julia(name, v.cx, v.cy, v.viewWidth, v.maxIter, v.cReal, v.cImag, v.offset,
                            v.inside, v.palette, v.aa);
      break;
    case kTricorn:
      cmd_createimage_tricorn(name, v.cx, v.cy, v.viewWidth, v.maxIter, v.offset, v.inside,
                              v.palette, v.aa);
      break;
    case kBurningShip:
      cmd_createimage_burning_ship(name, v.cx, v.cy, v.viewWidth, v.maxIter, v.offset, v.inside,
                                   v.palette, v.aa);
      break;
  }
}

// The comparison is exact, without a tolerance. The expected values in these tests are multiples
// of a quarter, which a double holds exactly.
void expect_pixel(const char* name, int32_t x, int32_t y, double r, double g, double b, double a) {
  EXPECT_EQ(px(name, x, y, 0), r) << x << "," << y;
  EXPECT_EQ(px(name, x, y, 1), g) << x << "," << y;
  EXPECT_EQ(px(name, x, y, 2), b) << x << "," << y;
  EXPECT_EQ(px(name, x, y, 3), a) << x << "," << y;
}

}  // namespace

using EscapeFractals = orvtest::RuntimeWorkDirTest;
using EscapeFractalsDeath = orvtest::RuntimeWorkDirTest;

TEST_F(EscapeFractals, WrapPaletteChannel) {
  struct Case {
    double a, b, want;
  } cases[] = {
      {200, 60, 4},  {36, 0, 36},    {-1, 0, 255},   {-1e-20, 0, 255}, {256, 0, 0},
      {300, 0.5, 44.5}, {kNan, 0, 0}, {kInf, 0, 0},   {0, -kInf, 0},    {255.5, 0, 255},
  };
  // The two arguments are added and the sum is brought into 0 to 255: 200 + 60 = 260 gives 4, and
  // -1 gives 255. A sum that is not finite gives 0. The cap at 255 matters twice: -1e-20 + 256
  // rounds to 256, and 255.5 lies above the last channel value.
  for (const Case& c : cases) EXPECT_EQ(gen_wrap_palette_channel(c.a, c.b), c.want) << c.a;
}

TEST_F(EscapeFractals, PaletteTable) {
  struct Case {
    int32_t palette, m;
    double offset, r, g, b;
  } cases[] = {
      {kGenPaletteClassic, 3, 0, 36, 27.75, 19.5},
      {kGenPaletteGray, 20, 0, 4, 4, 4},
      {kGenPaletteFire, 1, 0, 79, 7.5, 2.75},
      {kGenPaletteOcean, 1, 4, 3.75, 33.5, 115},
      {kGenPaletteClassic, 0, -10, 246, 248.5, 251},
      {kGenPaletteGray, 5, kNan, 0, 0, 0},
      {9, 3, 0, 36, 27.75, 19.5},  // an unknown code draws as CLASSIC
  };
  // Each channel adds a multiple of m to a share of s = offset + 3 * m. For CLASSIC with m = 3, s
  // is 9 and the channels are 9 * 3 + 9 = 36, 7 * 3 + 0.75 * 9 = 27.75 and 5 * 3 + 0.5 * 9 = 19.5.
  // GRAY with m = 20 gives 200 + 60 = 260, which wraps to 4.
  for (const Case& c : cases) {
    double r = -1, g = -1, b = -1;
    gen_escape_time_color(c.palette, c.m, c.offset, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.palette << " " << c.m;
    EXPECT_EQ(g, c.g) << c.palette << " " << c.m;
    EXPECT_EQ(b, c.b) << c.palette << " " << c.m;
  }
}

TEST_F(EscapeFractals, Words) {
  struct Case {
    const char* word;
    int32_t value;
  } insides[] = {
      {nullptr, kGenInsideBlack}, {"", kGenInsideBlack},    {"pen", kGenInsidePen},
      {"ペン", kGenInsidePen},    {"Black", kGenInsideBlack}, {"黒", kGenInsideBlack},
  }, palettes[] = {
      {nullptr, kGenPaletteClassic}, {"", kGenPaletteClassic},     {"grey", kGenPaletteGray},
      {"Gray", kGenPaletteGray},     {"灰色", kGenPaletteGray},    {"グレー", kGenPaletteGray},
      {"Fire", kGenPaletteFire},     {"火", kGenPaletteFire},      {"炎", kGenPaletteFire},
      {"ocean", kGenPaletteOcean},   {"海", kGenPaletteOcean},     {"青", kGenPaletteOcean},
      {"標準", kGenPaletteClassic},  {"classic", kGenPaletteClassic},
  };
  // An unknown word returns the default as well, so for the default's own spellings the value
  // alone cannot tell a known word from an unknown one. The check for a missing note file at the
  // end does.
  for (const Case& c : insides) {
    EXPECT_EQ(gen_parse_inside_mode_tricorn(c.word), c.value) << (c.word ? c.word : "NULL");
  }
  for (const Case& c : palettes) {
    EXPECT_EQ(gen_parse_palette_mode_julia(c.word), c.value) << (c.word ? c.word : "NULL");
  }
  struct AaCase {
    double aa;
    int32_t want;
  } aas[] = {{kNan, 1}, {kInf, 1}, {-kInf, 1}, {1, 1},       {0, 1},
             {-4, 1},   {2, 2},    {4, 4},     {2.0000005, 2}, {3.9999995, 4}};
  // A value 5e-7 away from 2 or 4 is still taken as 2 or 4. Non-finite values and those of 1 or
  // less become 1 without a note, unlike 3 or 2.5.
  for (const AaCase& c : aas) EXPECT_EQ(gen_parse_aa_burning_ship(c.aa), c.want) << c.aa;
  // Everything above was silent.
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
}

TEST_F(EscapeFractals, NotesNameEachMember) {
  EXPECT_EQ(gen_parse_inside_mode_mandelbrot("WHITE"), kGenInsideBlack);
  EXPECT_EQ(gen_parse_palette_mode_julia("rainbow"), kGenPaletteClassic);
  EXPECT_EQ(gen_parse_aa_tricorn(3), 1);
  EXPECT_EQ(gen_parse_aa_burning_ship(2.5), 1);
  EXPECT_EQ(gen_parse_inside_mode_burning_ship("x"), kGenInsideBlack);
  EXPECT_EQ(gen_parse_palette_mode_tricorn("y"), kGenPaletteClassic);
  EXPECT_EQ(gen_parse_aa_mandelbrot(8), 1);
  // The note prints the number with six significant digits, so 1000000.5 appears as 1e+06.
  EXPECT_EQ(gen_parse_aa_julia(1e6 + 0.5), 1);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"マンデルブロ集合\") の insideMode \"WHITE\" には未対応です。このため BLACK 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"ジュリア集合\") の paletteMode \"rainbow\" には未対応です。このため CLASSIC 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"トライコーン集合\") の aa には 1 / 2 / 4 を指定してください。このため 1 扱いで処理しました。 (3)\n"
            "[NOTE] CREATEIMAGE(\"バーニングシップ集合\") の aa には 1 / 2 / 4 を指定してください。このため 1 扱いで処理しました。 (2.5)\n"
            "[NOTE] CREATEIMAGE(\"バーニングシップ集合\") の insideMode \"x\" には未対応です。このため BLACK 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"トライコーン集合\") の paletteMode \"y\" には未対応です。このため CLASSIC 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"マンデルブロ集合\") の aa には 1 / 2 / 4 を指定してください。このため 1 扱いで処理しました。 (8)\n"
            "[NOTE] CREATEIMAGE(\"ジュリア集合\") の aa には 1 / 2 / 4 を指定してください。このため 1 扱いで処理しました。 (1e+06)\n");
}

TEST_F(EscapeFractals, LongWordIsCutInTheNoteBuffer) {
  std::string word(600, 'Z');
  gen_parse_palette_mode_mandelbrot(word.c_str());
  std::string note = orvtest::read_file("__BASIC_NOTE.txt");
  ASSERT_FALSE(note.empty());
  // 511 bytes of note and the line end.
  EXPECT_EQ(note.size(), 512u);
  EXPECT_EQ(note.rfind("[NOTE] CREATEIMAGE(\"マンデルブロ集合\") の paletteMode \"ZZZ", 0), 0u);
}

TEST_F(EscapeFractals, KnownPixels) {
  screen("T", 3, 3);
  array_fill_number("T", 7);
  // Width 3 over three columns puts the middle row at c = -2, -0.5 and 1. From -2 the orbit goes
  // to 2 and stays, and since |z|^2 = 4 does not exceed 4 this is no escape. From 1 it runs 0, 1,
  // 2, 5: three values pass the test and the fourth fails, so m = 3.
  draw(kMandelbrot, "T", {-0.5, 0, 3, 50});
  // c = -2 never escapes: the inside colour.
  expect_pixel("T", 0, 1, 0, 0, 0, 255);
  // c = 1 escapes with m = 3.
  expect_pixel("T", 2, 1, 36, 27.75, 19.5, 255);
  EXPECT_EQ(array_find_or_error("T")->used_count, 36);

  // aa 3 and 2.5 sample once per pixel, as aa 1 does.
  std::vector<double> once = pixels("T");
  for (double aa : {3.0, 2.5, 1.0, 0.0, -4.0, kNan}) {
    View v{-0.5, 0, 3, 50};
    v.aa = aa;
    draw(kMandelbrot, "T", v);
    EXPECT_EQ(pixels("T"), once) << aa;
  }
  // Only aa 3 and 2.5 wrote a note (the log counts the second as a repeat of the first,
  // since the two differ only in their number).
  std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  EXPECT_EQ(notes.rfind("[NOTE] CREATEIMAGE(\"マンデルブロ集合\") の aa には 1 / 2 / 4 を指定してください。"
                        "このため 1 扱いで処理しました。 (3)\n", 0), 0u);
  EXPECT_EQ(notes.find("(0)"), std::string::npos);
  EXPECT_EQ(notes.find("(1)"), std::string::npos);
}

TEST_F(EscapeFractals, OneIterationAndJuliaOutsideTheRadius) {
  screen("M", 20, 10);
  // With one iteration z is still 0 when it is tested, so m reaches maxIter and the samples count
  // as inside. The offset of 10 would change escaped samples, and here it must have no effect.
  View v{-0.5, 0, 3, 1};
  v.offset = 10;
  draw(kMandelbrot, "M", v);
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 20; ++x) expect_pixel("M", x, y, 0, 0, 0, 255);
  }
  // Julia: z starts at the sample, so the corners (|z| > 2) escape with m = 0, the centre
  // does not.
  screen("J", 21, 21);
  // The view spans -4 to 4, so the corner has |z|^2 = 32. With m = 0 the colour comes from the
  // offset alone: 10, 0.75 * 10 and 0.5 * 10.
  View j{0, 0, 8, 1};
  j.offset = 10;
  draw(kJulia, "J", j);
  expect_pixel("J", 0, 0, 10, 7.5, 5, 255);
  expect_pixel("J", 10, 10, 0, 0, 0, 255);
}

TEST_F(EscapeFractals, PenInsideColour) {
  screen("T", 31, 21);
  cmd_draw_penset("T", 255, 0, 0, 255);
  // Column 15 of 31 and row 10 of 21 are the exact middle of the view. At the corner |c|^2 is
  // above 4, so the first step already leaves the radius: m = 1, and red is 9 + 3 = 12.
  View v{-0.5, 0, 3, 80};
  v.inside = "PEN";
  draw(kMandelbrot, "T", v);
  expect_pixel("T", 15, 10, 255, 0, 0, 255);  // c = -0.5: inside
  expect_pixel("T", 0, 0, 12, 9.25, 6.5, 255);  // far outside: escapes with m = 1
  // With aa 2 some pixel on the boundary mixes red samples with escaped grey ones.
  v.aa = 2;
  v.palette = "GRAY";
  draw(kMandelbrot, "T", v);
  bool mixed = false;
  for (int32_t y = 0; y < 21; ++y) {
    for (int32_t x = 0; x < 31; ++x) {
      double r = px("T", x, y, 0);
      double g = px("T", x, y, 1);
      // Escaped GRAY samples have equal red and green, so red above green needs a pen sample in
      // the pixel. One pen sample with three grey ones of 13 gives (255 + 39) / 4 = 73.5 red and
      // 39 / 4 = 9.75 green. Pure red is left out because it means four inside samples.
      if (r > g && !(r == 255 && g == 0)) mixed = true;
    }
  }
  EXPECT_TRUE(mixed);
  expect_pixel("T", 15, 10, 255, 0, 0, 255);
}

TEST_F(EscapeFractals, MirrorImagesAtZeroCentre) {
  // 33 rows: the row steps are exact, so rows y and 32 - y sample conjugate points.
  for (Member m : {kMandelbrot, kTricorn, kBurningShip}) {
    screen("T", 40, 33);
    View v{-0.4, 0, 3.5, 60};
    v.palette = "FIRE";
    draw(m, "T", v);
    std::vector<double> p = pixels("T");
    bool mirrored = true;
    for (int32_t y = 0; y < 33; ++y) {
      for (int32_t i = 0; i < 40 * 4; ++i) {
        if (p[static_cast<size_t>(y) * 160 + i] != p[static_cast<size_t>(32 - y) * 160 + i]) {
          mirrored = false;
        }
      }
    }
    // Conjugating c conjugates the orbit of Mandelbrot and tricorn and leaves |z| unchanged.
    // Burning ship takes absolute values first, so its two halves differ, which also shows that
    // this comparison is able to find a difference.
    EXPECT_EQ(mirrored, m != kBurningShip) << m;
  }
}

TEST_F(EscapeFractals, NonFiniteCentreAndOffset) {
  screen("T", 8, 6);
  // A comparison with NaN is false, so the escape test does not succeed and the samples run to the
  // iteration limit as inside.
  draw(kMandelbrot, "T", {kNan, 0, 3, 20});
  for (int32_t y = 0; y < 6; ++y) {
    for (int32_t x = 0; x < 8; ++x) expect_pixel("T", x, y, 0, 0, 0, 255);
  }
  // An infinite centre is no NaN: the first step leaves the radius, so every sample
  // escapes with m = 1.
  cmd_draw_penset("T", 1, 2, 3, 4);
  View v{0, kInf, 3, 20};
  v.inside = "ペン";
  draw(kTricorn, "T", v);
  expect_pixel("T", 3, 3, 12, 9.25, 6.5, 255);
  View n{0, kNan, 3, 20};
  n.inside = "ペン";
  draw(kBurningShip, "T", n);
  expect_pixel("T", 3, 3, 1, 2, 3, 4);
  // A NULL offset gives escaped samples (0, 0, 0) with alpha 255.
  View o{-0.5, 0, 3, 20};
  // The pen colour (1, 2, 3, 4) is the inside colour here, so black with alpha 255 at the corner
  // shows an escaped sample whose channels went from NaN to 0.
  o.offset = kNan;
  o.inside = "PEN";
  draw(kMandelbrot, "T", o);
  expect_pixel("T", 0, 0, 0, 0, 0, 255);
}

TEST_F(EscapeFractals, SharedStorageIsUnshared) {
  screen("A", 4, 4);
  array_fill_number("A", 9);
  array_assign("B", "A");
  draw(kJulia, "A", {0, 0, 3, 10, -0.8, 0.156});
  EXPECT_EQ(px("B", 0, 0, 0), 9);
  EXPECT_EQ(px("A", 0, 0, 3), 255);
}

TEST_F(EscapeFractalsDeath, Messages) {
  screen("T", 4, 4);
  struct Case {
    Member m;
    View v;
    const char* message;
  } cases[] = {
      {kMandelbrot, {0, 0, 0, 10},
       "CREATEIMAGE failed: viewWidth must be greater than zero / 【CREATEIMAGE】viewWidth は 0 より大きい有限値を指定してください。"},
      {kJulia, {0, 0, kNan, kNan},
       "CREATEIMAGE failed: viewWidth must be greater than zero / 【CREATEIMAGE】viewWidth は 0 より大きい有限値を指定してください。"},
      {kTricorn, {0, 0, kInf, 10},
       "CREATEIMAGE failed: viewWidth must be greater than zero / 【CREATEIMAGE】viewWidth は 0 より大きい有限値を指定してください。"},
      {kBurningShip, {0, 0, -1, 10},
       "CREATEIMAGE failed: viewWidth must be greater than zero / 【CREATEIMAGE】viewWidth は 0 より大きい有限値を指定してください。"},
      {kMandelbrot, {0, 0, 3, kNan},
       "CREATEIMAGE failed: maxIter must be a finite number / 【CREATEIMAGE】maxIter には有限の数値を指定してください。"},
      {kJulia, {0, 0, 3, -kInf, 0, 0},
       "CREATEIMAGE failed: maxIter must be a finite number / 【CREATEIMAGE】maxIter には有限の数値を指定してください。"},
      {kJulia, {0, 0, 3, 0.4, kNan, 0}, kGenMsgJuliaConstant},
      {kJulia, {0, 0, 3, 10, 0, kInf}, kGenMsgJuliaConstant},
      {kMandelbrot, {0, 0, 3, 0.4},
       "CREATEIMAGE failed: maxIter must be 1 or greater / 【CREATEIMAGE】maxIter は 1 以上を指定してください。"},
      {kBurningShip, {0, 0, 3, -5},
       "CREATEIMAGE failed: maxIter must be 1 or greater / 【CREATEIMAGE】maxIter は 1 以上を指定してください。"},
      {kTricorn, {0, 0, 3, 3e9}, kGenMsgIntRange},
  };
  // Rows with two bad values fix the order of the checks. Julia with NaN for both viewWidth and
  // maxIter reports viewWidth, and a NaN constant beside maxIter 0.4 reports the constant, so the
  // test for 1 or greater comes after the constant's check. A maxIter of 3e9 is finite but does
  // not fit an int32.
  for (const Case& c : cases) {
    EXPECT_EXIT(draw(c.m, "T", c.v), testing::ExitedWithCode(1), fatal(c.message)) << c.message;
  }
  View big{0, 0, 3, 10};
  // An aa of 3 or 1000000.5 gets a note and is replaced by 1, but 3e9 does not fit an int32 and is
  // fatal.
  big.aa = 3e9;
  EXPECT_EXIT(draw(kMandelbrot, "T", big), testing::ExitedWithCode(1), fatal(kGenMsgIntRange));
  cmd_dim("D", 10);
  EXPECT_EXIT(draw(kMandelbrot, "D", {0, 0, 3, 10}), testing::ExitedWithCode(1),
              fatal(kGenMsgMissingMeta));
}

// numpy iterates each member over the whole grid with the same operations in the same
// order; every channel must be equal.
TEST_F(EscapeFractals, MatchesNumpy) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  struct Case {
    Member m;
    View v;
    int32_t pen[4];
  } cases[] = {
      {kMandelbrot, {-0.6, 0.05, 3.2, 60, 0, 0, 0, nullptr, nullptr, 1}, {0, 0, 0, 255}},
      {kMandelbrot, {-0.745, 0.11, 0.05, 120, 0, 0, 17.5, "PEN", "GRAY", 2}, {200, 10, 30, 128}},
      {kJulia, {0, 0, 3.4, 80, -0.8, 0.156, 0, nullptr, "OCEAN", 1}, {0, 0, 0, 255}},
      {kJulia, {0.1, -0.2, 2.5, 50, 0.285, 0.01, -40, "PEN", "FIRE", 2}, {9, 99, 199, 255}},
      {kTricorn, {-0.3, 0, 4, 60, 0, 0, 3, nullptr, "FIRE", 1}, {0, 0, 0, 255}},
      {kTricorn, {-0.3, 0.2, 3, 40, 0, 0, 0, nullptr, "CLASSIC", 2}, {0, 0, 0, 255}},
      {kBurningShip, {-0.5, -0.5, 3.5, 70, 0, 0, 0, nullptr, "OCEAN", 1}, {0, 0, 0, 255}},
      {kBurningShip, {-1.75, -0.03, 0.12, 90, 0, 0, 1e3, "PEN", nullptr, 2}, {1, 2, 3, 4}},
  };
  const int32_t w = 160, h = 120;
  std::vector<double> input;
  std::vector<double> ours;
  for (const Case& c : cases) {
    screen("T", w, h);
    cmd_draw_penset("T", c.pen[0], c.pen[1], c.pen[2], c.pen[3]);
    draw(c.m, "T", c.v);
    std::vector<double> p = pixels("T");
    ours.insert(ours.end(), p.begin(), p.end());
    // These codes are the script's own numbering. The comparison is case-sensitive and an
    // unmatched name becomes 0, so a new row has to spell its palette in capitals.
    double palette = c.v.palette == nullptr ? 0
                     : std::string(c.v.palette) == "GRAY" ? 1
                     : std::string(c.v.palette) == "FIRE" ? 2
                     : std::string(c.v.palette) == "OCEAN" ? 3 : 0;
    // A non-null word is sent as PEN, so a row that wants the black inside has to leave it null;
    // "BLACK" would be compared with the pen colour.
    double inside = c.v.inside != nullptr ? 1 : 0;
    // Each case is 17 doubles, the row length the script reshapes by. Adding a value means
    // changing that number and the positions the script reads.
    input.insert(input.end(), {static_cast<double>(c.m), w, h, c.v.cx, c.v.cy, c.v.viewWidth,
                               c.v.maxIter, c.v.cReal, c.v.cImag, c.v.offset, palette, c.v.aa,
                               inside, static_cast<double>(c.pen[0]), static_cast<double>(c.pen[1]),
                               static_cast<double>(c.pen[2]), static_cast<double>(c.pen[3])});
  }
  // The order of the operations is part of the test, because a regrouped sum can round differently
  // and the match is exact. m counts the passes whose |z|^2 test held, and the going mask freezes
  // z and m of escaped samples. For aa 2 the samples lie a quarter step on either side of the
  // pixel's point, as (0 + 0.5) / 2 - 0.5 = -0.25, and their sum is divided by 4; for aa 1 the
  // shift is 0.
  const char* script = R"PY(
import numpy as np
p = np.fromfile('in.f64')
out = []
for c in p.reshape(-1, 17):
    member, w, h = int(c[0]), int(c[1]), int(c[2])
    cx, cy, vw, maxit, cr, ci, off = c[3], c[4], c[5], int(c[6]), c[7], c[8], c[9]
    pal, aa, inside = int(c[10]), int(c[11]), int(c[12])
    ins = np.array([0.0, 0.0, 0.0, 255.0]) if inside == 0 else c[13:17].astype(float)
    vh = vw * h / w
    dx = 1.0 if w == 1 else float(w - 1)
    dy = 1.0 if h == 1 else float(h - 1)
    sx, sy = vw / dx, vh / dy
    colre = (np.arange(w, dtype=float) / dx - 0.5) * vw + cx
    rowim = (np.arange(h, dtype=float) / dy - 0.5) * vh + cy
    sums = np.zeros((h, w, 4))
    def wrap(a, b):
        with np.errstate(invalid='ignore'):
            v = np.fmod(a + b, 256.0)
        v = np.where(np.isfinite(v), v, 0.0)
        v = np.where(v < 0, v + 256.0, v)
        return np.minimum(v, 255.0)
    for k in range(aa):
        im = rowim + ((k + 0.5) / aa - 0.5) * sy
        for l in range(aa):
            re = colre + ((l + 0.5) / aa - 0.5) * sx
            RE = np.broadcast_to(re[None, :], (h, w)).copy()
            IM = np.broadcast_to(im[:, None], (h, w)).copy()
            if member == 1:
                zr, zi, kr, ki = RE, IM, cr, ci
            else:
                zr, zi, kr, ki = np.zeros((h, w)), np.zeros((h, w)), RE, IM
            m = np.zeros((h, w), dtype=np.int64)
            going = np.ones((h, w), dtype=bool)
            with np.errstate(invalid='ignore', over='ignore'):
                for it in range(maxit):
                    if member == 3:
                        a = np.abs(zr); b = np.abs(zi)
                        out_ = a * a + b * b > 4.0
                        nr = a * a - b * b + kr
                        ni = 2.0 * a * b + ki
                    else:
                        out_ = zr * zr + zi * zi > 4.0
                        nr = zr * zr - zi * zi + kr
                        ni = (-2.0 if member == 2 else 2.0) * zr * zi + ki
                    going = going & ~out_
                    if not going.any():
                        break
                    zr = np.where(going, nr, zr)
                    zi = np.where(going, ni, zi)
                    m = m + going
            esc = m < maxit
            md = m.astype(float)
            s = off + 3.0 * md
            if pal == 1:
                r = wrap(10 * md, s); g = r; b = r
            elif pal == 2:
                r = wrap(12 * md + 64, s); g = wrap(6 * md, 0.5 * s); b = wrap(2 * md, 0.25 * s)
            elif pal == 3:
                r = wrap(2 * md, 0.25 * s); g = wrap(6 * md + 24, 0.5 * s); b = wrap(12 * md + 96, s)
            else:
                r = wrap(9 * md, s); g = wrap(7 * md, 0.75 * s); b = wrap(5 * md, 0.5 * s)
            col = np.stack([r, g, b, np.full((h, w), 255.0)], axis=-1)
            sums = sums + np.where(esc[..., None], col, ins[None, None, :])
    out.append((sums / float(aa * aa)).ravel())
np.concatenate(out).tofile('out.f64')
)PY";
  std::vector<double> ref = imgtest::run_python_peer(script, input);
  // The sizes must agree before elements can be paired. Eight cases of 160 * 120 pixels with four
  // channels make 614400 values.
  ASSERT_EQ(ref.size(), ours.size());
  gentest::expect_same_elements(ref, ours, "numpy");
}
