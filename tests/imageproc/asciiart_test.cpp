// IMAGE("ASCIIART"): the named small pictures, the mode words, the escapes of every colour
// mode, multi-byte clusters, the result array, the fatal checks in their order, the size
// bound, and the cell averaging against an independent evaluation in Python.
#include "runtime/imageproc/asciiart.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/core/memory.h"
#include "runtime/core/text.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;

// A quiet NaN is how these tests pass a NULL number; the size check must report it as not finite.
const double kNull = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using AsciiArt = orvtest::RuntimeWorkDirTest;
using AsciiArtDeath = orvtest::RuntimeWorkDirTest;

// Renders one picture and hands back its rows joined by "\n", with no newline after the last. The
// returned text belongs to the caller, so it is copied into a std::string before mem_free. The
// line count starts at -1, so a render that never sets it fails the comparison with the rounded
// row count.
std::string render(const char* source, const char* chars, double cols, double rows, const char* mode) {
  int32_t lines = -1;
  char* text = image_asciiart_render(source, chars, cols, rows, mode, &lines);
  std::string out(text);
  mem_free(text);
  EXPECT_EQ(lines, static_cast<int32_t>(std::llround(rows)));
  return out;
}

// A slot without text gives a null pointer, and building a std::string from null is undefined. The
// "<number>" marker turns that case into an ordinary mismatch in the caller's comparison.
std::string element(const char* name, int64_t i) {
  const char* t = array_slot_text(array_find_or_error(name), i);
  return t == nullptr ? "<number>" : t;
}

TEST_F(AsciiArt, BlackWhiteGreyAndTransparent) {
  // Column 0 is black and column 1 white, both opaque. The first character stands for the darkest
  // cell and the last for the brightest, hence "#.".
  make_image("bw", 2, 1, [](int x, int, int c) { return c == 3 ? 255 : x == 0 ? 0 : 255; });
  EXPECT_EQ(render("bw", "#.", 2, 1, "PLAIN"), "#.");
  EXPECT_EQ(render("bw", "#.", 2, 1, nullptr), "#.");
  EXPECT_EQ(render("bw", "#.", 2, 1, "通常"), "#.");
  // A flat picture has no brightness range to stretch, so the position on the scale is taken as 0
  // and each cell gets the first character, however bright the grey is.
  make_image("grey", 6, 4, [](int, int, int c) { return c == 3 ? 255 : 128; });
  EXPECT_EQ(render("grey", "@%+. ", 3, 2, ""), "@@@\n@@@");
  // With alpha 0 the differing colours 0 to 200 carry no weight: each cell averages to the white
  // background, so the picture counts as flat and again yields the first character.
  make_image("clear", 6, 4, [](int x, int, int c) { return c == 3 ? 0 : 40 * x; });
  EXPECT_EQ(render("clear", "@%+. ", 3, 2, ""), "@@@\n@@@");
  // Half-transparent black over white is mid grey: between black and white on a 3-step scale.
  make_image("three", 3, 1, [](int x, int, int c) { return c == 3 ? (x == 1 ? 127.5 : 255) : x == 2 ? 255 : 0; });
  // The cells have brightness 0, 127.5 and 255, stretched to 0, 0.5 and 1. Times the last index 2
  // and rounded half up, that gives 0, 1 and 2.
  EXPECT_EQ(render("three", "abc", 3, 1, ""), "abc");
  // More cells than pixels repeat the pixel columns.
  EXPECT_EQ(render("bw", "#.", 4, 1, ""), "##..");
}

TEST_F(AsciiArt, ModeWords) {
  struct Case {
    const char* word;
    int32_t mode;
  };
  // Purely Latin words match in upper, lower or mixed case, but words mixing Latin and Japanese
  // need the listed spelling: "ANSIカラー" is accepted while "ansiカラー" gives -1, the value for an
  // unknown word. A null word means plain.
  const Case cases[] = {
      {nullptr, kAsciiPlain},          {"plain", kAsciiPlain},         {"通常", kAsciiPlain},
      {"ansi", kAsciiAnsi},            {"TrueColor", kAsciiAnsi},      {"ANSIカラー", kAsciiAnsi},
      {"色付き", kAsciiAnsi},          {"ansi256", kAsciiAnsi256},     {"256colors", kAsciiAnsi256},
      {"256色ANSI", kAsciiAnsi256},    {"ANSI256色", kAsciiAnsi256},   {"ansi256色", -1},
      {"16COLOR", kAsciiAnsi16},       {"16色", kAsciiAnsi16},         {"ansi_bg", kAsciiAnsiBg},
      {"ANSI24_BG", kAsciiAnsiBg},     {"背景ANSI", kAsciiAnsiBg},     {"256COLOR_BG", kAsciiAnsi256Bg},
      {"背景256色", kAsciiAnsi256Bg},  {"ansi16bg", kAsciiAnsi16Bg},   {"16色背景", kAsciiAnsi16Bg},
      {"ansiカラー", -1},              {"SIXEL", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_asciiart_mode(c.word), c.mode) << (c.word ? c.word : "null");
}

TEST_F(AsciiArt, ColourEscapes) {
  // The picture is one flat colour, so the cells take the first character 'x' and the 'y' must not
  // appear in the output.
  make_image("red", 2, 2, [](int, int, int c) { return c == 0 || c == 3 ? 255 : 0; });
  struct Case {
    const char* mode;
    std::string cell;
  };
  // Pure red is cube entry 16 + 36 * 5 = 196 in the 256-colour modes and bright red, 91 or 101, in
  // the 16-colour ones. The background modes print a space instead of the character, since the
  // colour itself is the picture.
  const Case cases[] = {
      {"ANSI", "\033[38;2;255;0;0mx"},   {"ANSI256", "\033[38;5;196mx"},  {"ANSI16", "\033[91mx"},
      {"ANSI_BG", "\033[48;2;255;0;0m "}, {"ANSI256_BG", "\033[48;5;196m "}, {"ANSI16_BG", "\033[101m "},
  };
  for (const Case& c : cases) {
    // The escape is repeated for each cell even when the neighbour has the same colour, and the
    // reset comes before the newline so that no colour runs on into the next line.
    const std::string line = c.cell + c.cell + "\033[0m";
    EXPECT_EQ(render("red", "xy", 2, 2, c.mode), line + "\n" + line) << c.mode;
  }
  // The 256-colour form takes the cube only, never a grey step; 16 colours take the nearest
  // entry of the console's table.
  make_image("grey", 1, 1, [](int, int, int c) { return c == 3 ? 255 : 128; });
  // 128 / 255 * 5 is about 2.51, which rounds to cube level 3 in each channel: 16 + 36 * 3 + 6 * 3
  // + 3 = 145.
  EXPECT_EQ(render("grey", "x", 1, 1, "ANSI256"), "\033[38;5;145mx\033[0m");
  EXPECT_EQ(render("grey", "x", 1, 1, "ANSI16"), "\033[90mx\033[0m");
  // valueMax 1 is scaled to bytes.
  make_image("unit", 1, 1, [](int, int, int c) { return c == 1 ? 0.5 : 1; }, 1);
  // Green is 0.5 * 255 = 127.5, and the half rounds up to 128.
  EXPECT_EQ(render("unit", "x", 1, 1, "ANSI"), "\033[38;2;255;128;255mx\033[0m");
}

TEST_F(AsciiArt, ClustersStayWhole) {
  // The brightness steps 0, 85, 170 and 255 land on indices 0, 1, 2 and 3, so each of the four
  // clusters is used once, in order.
  make_image("ramp", 4, 1, [](int x, int, int c) { return c == 3 ? 255 : x * 85; });
  const char* chars = "あ👍🏽e\u0301の";  // kana, emoji with modifier, e + combining accent, kana
  // Confirms the premise of the test: six code points form four clusters. Indexing by code point
  // or byte would pick other characters and split the emoji from its modifier.
  EXPECT_EQ(text_grapheme_count(chars), 4);
  EXPECT_EQ(render("ramp", chars, 4, 1, ""), "あ👍🏽e\u0301の");
  // The colour code must stand before the whole cluster; one placed between the letter and its
  // combining accent would break them apart.
  EXPECT_EQ(render("ramp", chars, 4, 1, "ANSI16"),
            "\033[30mあ\033[90m👍🏽\033[37me\u0301\033[97mの\033[0m");
}

TEST_F(AsciiArt, ResultArrayHoldsOneLinePerElement) {
  make_image("img", 50, 30, [](int x, int y, int c) { return c == 3 ? 255 : (x * 5 + y * 3) % 256; });
  cmd_image_asciiart("art", "img", " .:-=+*#%@", 80, 25, "PLAIN");
  ArrayDesc* art = array_find_or_error("art");
  EXPECT_EQ(art->used_count, 25);
  EXPECT_EQ(array_element_count(art), 25);
  // Counting clusters, not bytes, also shows that a plain line holds no newline or escape, as
  // either would raise the count above 80.
  for (int i = 0; i < 25; ++i) EXPECT_EQ(text_grapheme_count(element("art", i).c_str()), 80) << i;
  // The second call writes 2 lines over an array that held 25. The counts must drop to 2, with no
  // old lines left behind, and they are read through the descriptor pointer taken before this
  // call.
  cmd_image_asciiart("art", "img", "日本語", 3, 2, "ANSI");
  EXPECT_EQ(array_element_count(art), 2);
  EXPECT_EQ(art->used_count, 2);
  EXPECT_EQ(element("art", 1).substr(0, 7), "\033[38;2;");
  EXPECT_EQ(element("art", 1).substr(element("art", 1).size() - 4), "\033[0m");
}

TEST_F(AsciiArtDeath, ChecksInOrder) {
  make_image("img", 3, 2, [](int, int, int c) { return c == 3 ? 255 : 9; });
  make_image("nometa", 3, 2, [](int, int, int) { return 1; })->width = 0;
  // A 3 x 2 picture needs 3 * 2 * 4 = 24 values, so 20 used elements are too few although width
  // and height are valid.
  make_image("short", 3, 2, [](int, int, int) { return 1; })->used_count = 20;
  struct Case {
    const char* source;
    const char* chars;
    double cols, rows;
    const char* mode;
    const char* message;
  };
  // The rows keep later arguments wrong as well, so the message shows which check comes first:
  // metadata, buffer, finite size, positive size, characters, mode, then memory. A size of 0.4
  // fails as not positive because it rounds to 0. The sizes 1e9 x 1e9 and 1e300 must be refused
  // before their product or conversion can overflow an integer.
  const Case cases[] = {
      {"nometa", "", kNull, 0, "?", kImageMsgAsciiArtMissingMeta},
      {"short", "", kNull, 0, "?", kImageMsgBufferTooSmall},
      {"img", "", kNull, 0, "?", kImageMsgAsciiArtNotFinite},
      {"img", "", 3, kInf, "?", kImageMsgAsciiArtNotFinite},
      {"img", "", 0.4, 2, "?", kImageMsgAsciiArtNotPositive},
      {"img", "", 3, -1, "?", kImageMsgAsciiArtNotPositive},
      {"img", "", 3, 2, "?", kImageMsgAsciiArtEmptyChars},
      {"img", nullptr, 3, 2, "?", kImageMsgAsciiArtEmptyChars},
      {"img", "ab", 3, 2, "?", kImageMsgAsciiArtMode},
      {"img", "ab", 3, 2, "ansi256色", kImageMsgAsciiArtMode},
      {"img", "ab", 1e9, 1e9, "", kImageMsgAsciiArtOutOfMemory},
      {"img", "ab", 1e300, 1, "ANSI", kImageMsgAsciiArtOutOfMemory},
      {"img", "ab", 70000000, 1, "", kImageMsgAsciiArtOutOfMemory},
  };
  for (const Case& c : cases) {
    // Each call runs in a child process, so a fatal exit leaves the arrays of this test intact for
    // the next row.
    EXPECT_EXIT(cmd_image_asciiart("out", c.source, c.chars, c.cols, c.rows, c.mode),
                ::testing::ExitedWithCode(1), orvtest::exact(c.message))
        << c.source << " " << c.cols;
  }
  EXPECT_EXIT(cmd_image_asciiart("out", "missing", "ab", 1, 1, ""), ::testing::ExitedWithCode(1),
              ::testing::ContainsRegex("Array not found"));
  // A memory limit that the grids would pass stops with the command's own message.
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(64);
        cmd_image_asciiart("out", "img", "a", 60000000, 1, "");
      },
      ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgAsciiArtOutOfMemory));
}

// Cells, averaging over white, the brightness stretch and the colour bytes against a plain
// evaluation in Python, on a picture with partial alpha and cells of uneven sizes.
TEST_F(AsciiArt, CellsMatchAnIndependentEvaluation) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  const int w = 13, h = 7;
  imgtest::UnitRandom rnd(3);
  std::vector<double> input;
  for (int i = 0; i < w * h * 4; ++i) input.push_back(std::floor(rnd.next() * 256));
  // The index matches the reshape(H, W, 4) in the script: rows first, then columns, then the four
  // channels.
  make_image("img", w, h, [&](int x, int y, int c) { return input[(y * w + x) * 4 + c]; });
  struct Grid {
    int cols, rows;
  };
  // 5 x 3 gives overlapping cells (columns 0 to 2, then 2 to 5), 13 x 7 one pixel per cell, 20 x 9
  // more cells than pixels, and 1 x 1 a flat result. The script repeats this list, so both must
  // change together.
  const Grid grids[] = {{5, 3}, {13, 7}, {20, 9}, {1, 1}};
  std::string ours;
  for (const Grid& g : grids) ours += render("img", "0123456789", g.cols, g.rows, "ANSI") + "|";
  // The raw string passes '\033' on unchanged, and Python turns it into the escape byte. Width and
  // height are spliced in from the constants above.
  const std::string script = R"PY(
import numpy as np, math
W, H = )PY" + std::to_string(w) + ", " + std::to_string(h) + R"PY(
img = np.fromfile('in.f64').reshape(H, W, 4)
V = 255.0
def rhalf(v): return math.floor(abs(v) + 0.5) * (1 if v >= 0 else -1)
def art(cols, rows, chars):
    cells = []
    for r in range(rows):
        for c in range(cols):
            x0 = max(int(math.floor(c * W / cols)), 0); x1 = int(math.ceil((c + 1) * W / cols))
            y0 = max(int(math.floor(r * H / rows)), 0); y1 = int(math.ceil((r + 1) * H / rows))
            if x1 <= x0: x1 = x0 + 1
            if y1 <= y0: y1 = y0 + 1
            x1 = min(x1, W); y1 = min(y1, H)
            s = [0.0, 0.0, 0.0, 0.0]; n = 0
            for y in range(y0, y1):
                for x in range(x0, x1):
                    R, G, B, A = img[y, x]
                    a = min(max(A / V, 0.0), 1.0)
                    l = 0.299 * R + 0.587 * G + 0.114 * B
                    for k, v in enumerate((l, R, G, B)): s[k] += v * a + V * (1 - a)
                    n += 1
            cells.append([v / n for v in s])
    lo = min(c[0] for c in cells); hi = max(c[0] for c in cells)
    lines = []
    for r in range(rows):
        line = ''
        for c in range(cols):
            cell = cells[r * cols + c]
            q = (cell[0] - lo) / (hi - lo) if hi > lo else 0.0
            q = min(max(q, 0.0), 1.0)
            k = min(max(int(math.floor(q * (len(chars) - 1) + 0.5)), 0), len(chars) - 1)
            b = [int(min(max(rhalf(v / V * 255), 0), 255)) for v in cell[1:]]
            line += '\033[38;2;%d;%d;%dm' % tuple(b) + chars[k]
        lines.append(line + '\033[0m')
    return '\n'.join(lines)
out = ''.join(art(c, r, '0123456789') + '|' for c, r in ((5, 3), (13, 7), (20, 9), (1, 1)))
open('out.txt', 'w').write(out)
)PY";
  imgtest::write_doubles("in.f64", input);
  orvtest::write_file("peer.py", script);
  // A failed script must stop the test here, since out.txt would then be absent or incomplete.
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 peer.py"), 0);
  EXPECT_EQ(ours, orvtest::read_file("out.txt"));
}

}  // namespace
