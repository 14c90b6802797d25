// Sierpinski triangle and carpet: geometry, both modes, level caps and notes, colours,
// the checks and their messages, and every pixel against a Python replay of both
// constructions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "imageproc/python_peer.h"
#include "runtime/core/arrays.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/sierpinski.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::pixels;
using gentest::px;
using gentest::screen;

// Passed as an argument, NaN selects the default: 8 for the margin and 1.0 for the triangle's
// seed. As the step count or level it is an error, as the message cases show.
const double kNan = std::numeric_limits<double>::quiet_NaN();
// Must differ from the alpha values the figures write, 255 for black and white and 40 for the
// test's pen, or drawn() could not tell them from untouched pixels.
constexpr double kBackground = 7;

// Each call sets the array up again and refills it, so a name can be reused within a test without
// traces of the previous figure. value_max is left at 0 except where a test shows that it does not
// scale the colours.
ArrayDesc* blank(const char* name, int32_t w, int32_t h, double value_max = 0) {
  ArrayDesc* a =
      cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, value_max, 0);
  array_fill_number(name, kBackground);
  return a;
}

// Looks at alpha because it works for every colour used: black leaves 0 in the colour channels but
// still writes 255 here.
bool drawn(const char* name, int32_t x, int32_t y) { return px(name, x, y, 3) != kBackground; }

}  // namespace

using Sierpinski = orvtest::RuntimeWorkDirTest;
using SierpinskiDeath = orvtest::RuntimeWorkDirTest;

TEST_F(Sierpinski, Words) {
  struct Case {
    const char* word;
    // One colour column serves both figures, which share the PEN default. The mode needs two
    // columns, because the triangle defaults to CHAOS and the carpet to RECURSIVE.
    int32_t tri_color, tri_mode, carpet_mode;
  } cases[] = {
      {nullptr, kSierpinskiPen, kTriangleChaos, kCarpetRecursive},
      {"", kSierpinskiPen, kTriangleChaos, kCarpetRecursive},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gen_parse_sierpinski_triangle_color(c.word), c.tri_color);
    EXPECT_EQ(gen_parse_sierpinski_carpet_color(c.word), c.tri_color);
    EXPECT_EQ(gen_parse_sierpinski_triangle_mode(c.word), c.tri_mode);
    EXPECT_EQ(gen_parse_sierpinski_carpet_mode(c.word), c.carpet_mode);
  }
  // Each value is reached by an English and a Japanese word, and the mixed capitals show that the
  // case of the English words does not matter.
  struct Word {
    const char* word;
    int32_t value;
  } colours[] = {{"pen", kSierpinskiPen},     {"ペン", kSierpinskiPen}, {"Black", kSierpinskiBlack},
                 {"黒", kSierpinskiBlack},    {"white", kSierpinskiWhite}, {"白", kSierpinskiWhite}},
    triangle[] = {{"chaos", kTriangleChaos}, {"カオス", kTriangleChaos},
                  {"Recursive", kTriangleRecursive}, {"再帰", kTriangleRecursive}},
    carpet[] = {{"CHAOS", kCarpetChaos}, {"カオス", kCarpetChaos},
                {"recursive", kCarpetRecursive}, {"再帰", kCarpetRecursive}};
  for (const Word& w : colours) {
    EXPECT_EQ(gen_parse_sierpinski_triangle_color(w.word), w.value) << w.word;
    EXPECT_EQ(gen_parse_sierpinski_carpet_color(w.word), w.value) << w.word;
  }
  for (const Word& w : triangle) EXPECT_EQ(gen_parse_sierpinski_triangle_mode(w.word), w.value);
  for (const Word& w : carpet) EXPECT_EQ(gen_parse_sierpinski_carpet_mode(w.word), w.value);
  // Has to come before the unknown words below: it shows that accepted words write no note.
  EXPECT_FALSE(orvtest::file_exists("__BASIC_NOTE.txt"));
  // An unknown word is not an error. It falls back to the same value as a missing word and appends
  // one line to the note file, so the file must hold four lines in the order of these calls.
  EXPECT_EQ(gen_parse_sierpinski_triangle_color("RED"), kSierpinskiPen);
  EXPECT_EQ(gen_parse_sierpinski_triangle_mode("FAST"), kTriangleChaos);
  EXPECT_EQ(gen_parse_sierpinski_carpet_color("BLUE"), kSierpinskiPen);
  EXPECT_EQ(gen_parse_sierpinski_carpet_mode("SLOW"), kCarpetRecursive);
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"シェルピンスキーの三角形\") の colorMode \"RED\" には未対応です。このため PEN 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"シェルピンスキーの三角形\") の mode \"FAST\" には未対応です。このため CHAOS 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"シェルピンスキーのカーペット\") の colorMode \"BLUE\" には未対応です。このため PEN 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"シェルピンスキーのカーペット\") の mode \"SLOW\" には未対応です。このため RECURSIVE 扱いで処理しました。\n");
}

TEST_F(Sierpinski, TriangleGeometry) {
  // Side 83, apex (49.5, 13.5599457429458), lower corners (8, 85.44) and (91, 85.44).
  blank("T", 100, 100);
  // With margin 8 the width allows a side of 99 - 16 = 83 and the height allows 83 / 0.866 = 95.8;
  // the smaller one wins. The height is then 83 * 0.866 = 71.88, and centring it puts the top at
  // (99 - 71.88) / 2 = 13.56.
  cmd_createimage_sierpinski_triangle("T", 1, "WHITE", 1, kNan, "RECURSIVE");
  // Pixel centres: (49.5, 13.5) lies above the apex, (49.5, 14.5) below it.
  EXPECT_FALSE(drawn("T", 49, 13));
  EXPECT_TRUE(drawn("T", 49, 14));
  // Row 84 (sampled at 84.5) is inside, row 85 (85.5) below the base.
  EXPECT_TRUE(drawn("T", 20, 84));
  EXPECT_FALSE(drawn("T", 20, 85));
  // On row 84 the edges lie at 8.54 and 90.46.
  EXPECT_FALSE(drawn("T", 8, 84));
  EXPECT_TRUE(drawn("T", 9, 84));
  EXPECT_TRUE(drawn("T", 89, 84));
  EXPECT_FALSE(drawn("T", 90, 84));
  // Level 1 leaves the middle triangle (centroid (49.5, 61.5)) as it was.
  EXPECT_FALSE(drawn("T", 49, 61));
  EXPECT_EQ(px("T", 49, 30, 0), 255);
  // The whole array stays in use, although the figure writes only part of it.
  EXPECT_EQ(array_find_or_error("T")->used_count, 100 * 100 * 4);
}

TEST_F(Sierpinski, CarpetGeometry) {
  blank("C", 100, 100);
  // The carpet is fitted to the full 100 pixels, not to 99 as the triangle is: side floor(100 - 2
  // * 8) = 84, starting at (100 - 84) / 2 = 8. A third is 28, so the cell borders are 8, 36, 64
  // and 92.
  cmd_createimage_sierpinski_carpet("C", 1, "BLACK", kNan, nullptr);
  // The carpet is [8, 92) squared; at level 1 the centre cell [36, 64) squared keeps its
  // pixels.
  EXPECT_FALSE(drawn("C", 7, 7));
  EXPECT_TRUE(drawn("C", 8, 8));
  EXPECT_TRUE(drawn("C", 91, 91));
  EXPECT_FALSE(drawn("C", 92, 91));
  // First and last pixel of the hole; the three pixels checked next touch it from the left, the
  // right and above, and must be drawn.
  EXPECT_FALSE(drawn("C", 36, 36));
  EXPECT_FALSE(drawn("C", 63, 63));
  EXPECT_TRUE(drawn("C", 35, 36));
  EXPECT_TRUE(drawn("C", 64, 63));
  EXPECT_TRUE(drawn("C", 50, 35));
  EXPECT_EQ(px("C", 8, 8, 0), 0);
  EXPECT_EQ(px("C", 8, 8, 3), 255);
  // A carpet narrower than 3 pixels is filled whole at any level.
  blank("N", 10, 10);
  // A third of 1 pixel is 0 in whole numbers, so splitting further would leave only empty cells.
  // The recursion therefore fills a cell narrower than 3 pixels, even with levels left.
  cmd_createimage_sierpinski_carpet("N", 5, "WHITE", 4.4, nullptr);
  int n = 0;
  for (int32_t y = 0; y < 10; ++y) {
    for (int32_t x = 0; x < 10; ++x) n += drawn("N", x, y);
  }
  EXPECT_EQ(n, 1);  // side floor(10 - 8.8) = 1 at (4, 4)
  EXPECT_TRUE(drawn("N", 4, 4));
  blank("N", 10, 10);
  // Margin 4 leaves a side of 10 - 8 = 2 starting at (10 - 2) / 2 = 4, so exactly columns and rows
  // 4 and 5 are filled.
  cmd_createimage_sierpinski_carpet("N", 5, "WHITE", 4, nullptr);
  EXPECT_TRUE(drawn("N", 4, 4) && drawn("N", 5, 5) && drawn("N", 4, 5) && drawn("N", 5, 4));
  EXPECT_FALSE(drawn("N", 6, 6));
}

TEST_F(Sierpinski, LevelCapsWriteOneNote) {
  blank("A", 120, 110);
  cmd_createimage_sierpinski_triangle("A", 12, nullptr, 1, 3, "再帰");
  blank("B", 120, 110);
  // Level 10 is the cap itself and must pass without a note. Each further level would triple the
  // number of small triangles, from 3^10 = 59049 to 3^12 = 531441 for the level asked for above.
  cmd_createimage_sierpinski_triangle("B", 10, nullptr, 1, 3, "再帰");
  EXPECT_EQ(pixels("A"), pixels("B"));
  blank("C", 90, 90);
  cmd_createimage_sierpinski_carpet("C", 9, nullptr, 0, nullptr);
  blank("D", 90, 90);
  // A side of 90 shrinks through 30 and 10 to 3 or 4 and then to 1 or 2 pixels, so the cells stop
  // splitting after four levels. Both pictures are equal for that reason already, and it is the
  // note that marks the cap.
  cmd_createimage_sierpinski_carpet("D", 8, nullptr, 0, nullptr);
  EXPECT_EQ(pixels("C"), pixels("D"));
  // Two lines for four calls: a level above the cap writes a note, a level equal to it does not.
  EXPECT_EQ(orvtest::read_file("__BASIC_NOTE.txt"),
            "[NOTE] CREATEIMAGE(\"シェルピンスキーの三角形\") の RECURSIVE level は 10 までを推奨します。このため 10 扱いで処理しました。\n"
            "[NOTE] CREATEIMAGE(\"シェルピンスキーのカーペット\") の RECURSIVE level は 8 までを推奨します。このため 8 扱いで処理しました。\n");
}

TEST_F(Sierpinski, ChaosModes) {
  // The carpet's game has a fixed start: the same level draws the same pixels.
  blank("A", 81, 81);
  // In CHAOS mode the number is the count of plotted points, not a depth, so the caps of 10 and 8
  // do not apply to it.
  cmd_createimage_sierpinski_carpet("A", 5000, nullptr, 0, "CHAOS");
  blank("B", 81, 81);
  cmd_createimage_sierpinski_carpet("B", 5000, nullptr, 0, "CHAOS");
  EXPECT_EQ(pixels("A"), pixels("B"));
  // The triangle's depends on the seed; NULL is 1.0.
  blank("T", 80, 80);
  cmd_createimage_sierpinski_triangle("T", 3000, nullptr, 1.0, kNan, nullptr);
  // The pixels are copied out because T is rebuilt for each of the next two runs.
  std::vector<double> one = pixels("T");
  blank("T", 80, 80);
  // The generator's start is formed from the bits of the seed, and NaN has bits of its own, so it
  // must be replaced by 1.0 before they are read.
  cmd_createimage_sierpinski_triangle("T", 3000, nullptr, kNan, kNan, nullptr);
  EXPECT_EQ(pixels("T"), one);
  blank("T", 80, 80);
  cmd_createimage_sierpinski_triangle("T", 3000, nullptr, 2.0, kNan, nullptr);
  EXPECT_NE(pixels("T"), one);
}

TEST_F(Sierpinski, ColoursAreBytesWhateverTheValueMax) {
  // The array is declared with a largest value of 65535, yet white must still be stored as 255 and
  // not scaled up to it.
  blank("W", 40, 40, 65535);
  cmd_createimage_sierpinski_carpet("W", 2, "WHITE", 2, nullptr);
  EXPECT_EQ(px("W", 2, 2, 0), 255);
  EXPECT_EQ(px("W", 2, 2, 3), 255);
  blank("P", 40, 40);
  cmd_draw_penset("P", 10, 20, 30, 40);
  // PEN copies the pen's alpha of 40 along with its colour, which the fourth check below relies
  // on.
  cmd_createimage_sierpinski_triangle("P", 2, "PEN", 1, -5, "RECURSIVE");
  // A negative margin counts as 0: side 39 from column 0, base at y 36.38.
  EXPECT_EQ(px("P", 3, 35, 0), 10);
  EXPECT_EQ(px("P", 3, 35, 1), 20);
  EXPECT_EQ(px("P", 3, 35, 2), 30);
  EXPECT_EQ(px("P", 3, 35, 3), 40);
  // Row 35 is sampled at 35.5, above the base at 36.38, and row 36 at 36.5, below it.
  EXPECT_FALSE(drawn("P", 3, 36));
}

TEST_F(SierpinskiDeath, Messages) {
  blank("T", 100, 100);
  const char* marginTooLarge = kGenMsgMarginTooLarge;
  // Several rows combine a bad count with margin 50, which is bad as well. The expected message
  // names the count, which fixes the order of the checks: finite, at least 1, and only then the
  // margin.
  struct Case {
    bool carpet;
    double count, margin;
    const char* message;
  } cases[] = {
      {false, kNan, 50, "CREATEIMAGE failed: steps must be a finite number / 【CREATEIMAGE】steps には有限の数値を指定してください。"},
      {false, 0.4, 50, "CREATEIMAGE failed: steps must be 1 or greater / 【CREATEIMAGE】steps は 1 以上を指定してください。"},
      {false, 1e19, 0, kGenMsgCountRange},
      {false, 5, 50, marginTooLarge},
      {true, kNan, 50, "CREATEIMAGE failed: level must be a finite number / 【CREATEIMAGE】level には有限の数値を指定してください。"},
      {true, -2, 50, "CREATEIMAGE failed: level must be 1 or greater / 【CREATEIMAGE】level は 1 以上を指定してください。"},
      {true, 3, 50, marginTooLarge},
      {true, 3, 49.9, "CREATEIMAGE failed: carpet size is zero / 【CREATEIMAGE】カーペットの描画サイズが 0 です。"},
  };
  // EXPECT_EXIT runs each call in a child process, so T stays usable from row to row. Margin 50
  // leaves 99 - 100 = -1 for the triangle and 100 - 100 = 0 for the carpet, both refused as too
  // large. Margin 49.9 leaves the carpet 0.2, which passes that check but rounds down to a side of
  // 0 and gets the other message.
  for (const Case& c : cases) {
    if (c.carpet) {
      EXPECT_EXIT(cmd_createimage_sierpinski_carpet("T", c.count, nullptr, c.margin, nullptr),
                  testing::ExitedWithCode(1), fatal(c.message))
          << c.message;
    } else {
      EXPECT_EXIT(cmd_createimage_sierpinski_triangle("T", c.count, nullptr, 1, c.margin, nullptr),
                  testing::ExitedWithCode(1), fatal(c.message))
          << c.message;
    }
  }
  blank("N", 1, 5);
  // A width of 1 gives the triangle a side of (1 - 1) - 0 = 0, so the size is refused although the
  // margin is 0.
  EXPECT_EXIT(cmd_createimage_sierpinski_triangle("N", 5, nullptr, 1, 0, nullptr),
              testing::ExitedWithCode(1),
              fatal("CREATEIMAGE failed: triangle size is zero / 【CREATEIMAGE】三角形の描画サイズが 0 です。"));
}

// Both figures in both modes replayed in Python: the generator, the fit, the recursion
// with the pixel-centre triangle test, the carpet cells and the rounding.
TEST_F(Sierpinski, MatchesPython) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("math"), "python3");
  // Every field is a double so that a whole row can be sent to Python as plain numbers. The script
  // unpacks seven values at a time in this same order, so a new field has to be added in both
  // places.
  struct Case {
    double carpet, w, h, count, seed, margin, chaos;
  } cases[] = {
      {0, 97, 83, 4, 0, 8, 0},      {0, 64, 120, 20000, 3.5, 2, 1},
      {0, 50, 50, 7, 0, -3, 0},     {0, 70, 40, 5000, -0.0, 10.5, 1},
      {1, 100, 90, 3, 0, 8, 0},     {1, 81, 81, 4, 0, 0, 0},
      {1, 77, 95, 30000, 0, 5.5, 1},
  };
  std::vector<double> input, ours;
  // The pictures are joined end to end in the order of the cases, and the script does the same,
  // which lets one comparison cover them all. The rows include negative and fractional margins,
  // canvases that are wider than high and the reverse, and a seed of -0.0, whose sign bit still
  // enters the generator.
  for (const Case& c : cases) {
    blank("T", static_cast<int32_t>(c.w), static_cast<int32_t>(c.h));
    const char* mode = c.chaos != 0 ? "CHAOS" : "RECURSIVE";
    if (c.carpet != 0) {
      // White makes the expected pixel simply 255 in all four channels, which is what the script's
      // put() writes.
      cmd_createimage_sierpinski_carpet("T", c.count, "WHITE", c.margin, mode);
    } else {
      cmd_createimage_sierpinski_triangle("T", c.count, "WHITE", c.seed, c.margin, mode);
    }
    std::vector<double> p = pixels("T");
    ours.insert(ours.end(), p.begin(), p.end());
    input.insert(input.end(), {c.carpet, c.w, c.h, c.count, c.seed, c.margin, c.chaos});
  }
  // The chaos games drop their first 8 points, while the start still shows, and take each choice
  // from the high half of the 64-bit state. Rounding goes away from zero at a half, 2.5 to 3,
  // where Python's own round() would give 2. Carpet thirds use whole-number division, so a cell of
  // 10 splits into 3, 3 and 4 without gaps. For the 77 x 95 carpet with margin 5.5 the side is
  // floor(77 - 11) = 66, from column 11 // 2 = 5 and row 29 // 2 = 14.
  const char* script = R"PY(
import math, struct
data = open('in.f64', 'rb').read()
vals = struct.unpack('%dd' % (len(data) // 8), data)
MUL = 0x5851f42d4c957f2d
def round_half_away(x):
    f = math.floor(x)
    if x >= 0:
        return f + 1 if x - f >= 0.5 else f
    c = math.ceil(x)
    return c - 1 if c - x >= 0.5 else c
out = []
for i in range(0, len(vals), 7):
    carpet, w, h, count, seed, margin, chaos = vals[i:i + 7]
    w, h, count = int(w), int(h), int(count)
    pix = [7.0] * (w * h * 4)
    def put(x, y):
        at = (y * w + x) * 4
        pix[at:at + 4] = [255.0, 255.0, 255.0, 255.0]
    m = max(margin, 0.0)
    if not carpet:
        k = 0.5 * math.sqrt(3.0)
        side = (w - 1) - 2 * m
        if ((h - 1) - 2 * m) / k < side:
            side = ((h - 1) - 2 * m) / k
        hh = side * k
        left = ((w - 1) - side) * 0.5
        top = ((h - 1) - hh) * 0.5
        V = [(left + side * 0.5, top), (left, top + hh), (left + side, top + hh)]
        if not chaos:
            def tri(a, b, c, level):
                if level <= 0:
                    (x0, y0), (x1, y1), (x2, y2) = a, b, c
                    if abs((x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0)) < 1e-12:
                        return
                    for py in range(max(math.floor(min(y0, y1, y2)), 0), min(math.ceil(max(y0, y1, y2)), h - 1) + 1):
                        sy = py + 0.5
                        for px in range(max(math.floor(min(x0, x1, x2)), 0), min(math.ceil(max(x0, x1, x2)), w - 1) + 1):
                            sx = px + 0.5
                            e0 = (x1 - x0) * (sy - y0) - (y1 - y0) * (sx - x0)
                            e1 = (x2 - x1) * (sy - y1) - (y2 - y1) * (sx - x1)
                            e2 = (x0 - x2) * (sy - y2) - (y0 - y2) * (sx - x2)
                            if (e0 >= -1e-9 and e1 >= -1e-9 and e2 >= -1e-9) or (e0 <= 1e-9 and e1 <= 1e-9 and e2 <= 1e-9):
                                put(px, py)
                    return
                mid = lambda p, q: ((p[0] + q[0]) * 0.5, (p[1] + q[1]) * 0.5)
                m01, m02, m12 = mid(a, b), mid(a, c), mid(b, c)
                tri(a, m01, m02, level - 1)
                tri(m01, b, m12, level - 1)
                tri(m02, m12, c, level - 1)
            tri(V[0], V[1], V[2], min(count, 10))
        else:
            b = struct.unpack('<Q', struct.pack('<d', seed))[0]
            state = (b ^ (b >> 32)) or 0x9e3779b97f4a7c15
            px = (V[0][0] + V[1][0] + V[2][0]) / 3
            py = (V[0][1] + V[1][1] + V[2][1]) / 3
            for r in range(8 + count):
                state = (state * MUL + 1) % 2**64
                v = V[(state >> 32) % 3]
                px = (px + v[0]) * 0.5
                py = (py + v[1]) * 0.5
                if r >= 8:
                    ix, iy = round_half_away(px), round_half_away(py)
                    if 0 <= ix < w and 0 <= iy < h:
                        put(ix, iy)
    else:
        side = math.floor(min(w, h) - 2 * m)
        left = (w - side) // 2
        top = (h - side) // 2
        if not chaos:
            def cell(x0, y0, x1, y1, level):
                dx, dy = x1 - x0, y1 - y0
                if dx <= 0 or dy <= 0:
                    return
                if level <= 0 or dx < 3 or dy < 3:
                    for y in range(max(y0, 0), min(y1, h)):
                        for x in range(max(x0, 0), min(x1, w)):
                            put(x, y)
                    return
                xa, xb = x0 + dx // 3, x0 + 2 * dx // 3
                ya, yb = y0 + dy // 3, y0 + 2 * dy // 3
                for c in [(x0, y0, xa, ya), (xa, y0, xb, ya), (xb, y0, x1, ya), (x0, ya, xa, yb),
                          (xb, ya, x1, yb), (x0, yb, xa, y1), (xa, yb, xb, y1), (xb, yb, x1, y1)]:
                    cell(*c, level - 1)
            cell(left, top, left + side, top + side, min(count, 8))
        else:
            state = 0x9e3779b97f4a7c15
            px = py = 0.5
            CX = [0, 1, 2, 0, 2, 0, 1, 2]
            CY = [0, 0, 0, 1, 1, 2, 2, 2]
            for r in range(8 + count):
                state = (state * MUL + 1) % 2**64
                c = (state >> 32) & 7
                px = (px + CX[c]) / 3
                py = (py + CY[c]) / 3
                if r >= 8:
                    x = left + round_half_away(px * (side - 1))
                    y = top + round_half_away(py * (side - 1))
                    if left <= x < left + side and top <= y < top + side:
                        put(x, y)
    out.extend(pix)
open('out.f64', 'wb').write(struct.pack('%dd' % len(out), *out))
)PY";
  std::vector<double> ref = imgtest::run_python_peer(script, input);
  // A fatal check, so the element comparison runs only on lists of equal length.
  ASSERT_EQ(ref.size(), ours.size());
  gentest::expect_same_elements(ref, ours, "python");
}
