// The analogue video looks: words, the chroma rules on small named cases, INTERLACE's factor
// table and next-frame errors, the two recipes' switches and notes, and every pixel of
// NTSCCOLOR, COLORBLEED and RFVIDEO against an independent evaluation in Python.
#include "runtime/imageproc/filter_messages.h"
#include "runtime/imageproc/video_looks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/core/logs.h"
#include "runtime/imageproc/color_models.h"
#include "runtime/imageproc/filter_distort.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NULL as a strength, range or seed selects that look's default, which isn't the same for all of
// them: the chroma looks and INTERLACE do nothing, the two recipes run at 60.
const double kNull = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using VideoLooks = orvtest::RuntimeWorkDirTest;
using VideoLooksDeath = orvtest::RuntimeWorkDirTest;

// Neighbouring pixels and channels get clearly different values, so any blur or shift shows. Alpha
// falls by 9 per column, which would reveal alpha being smeared along with the colours.
double pattern(int x, int y, int c) { return c == 3 ? 255 - 9 * x : (x * 37 + y * 53 + c * 71) % 256; }

// A missing file and an empty one both give "", so a test can assert that no note was written
// without caring whether the file was ever created.
std::string notes() {
  return orvtest::file_exists("__BASIC_NOTE.txt") ? orvtest::read_file("__BASIC_NOTE.txt") : "";
}

// Starts the note file afresh: the log forgets which notes it has written.
void fresh_notes() {
  log_reset_all();
  orvtest::write_file("__BASIC_NOTE.txt", "");
}

// Each note ends with a newline, so counting newlines counts notes.
int note_lines() {
  const std::string n = notes();
  return static_cast<int>(std::count(n.begin(), n.end(), '\n'));
}

// Divides by a fixed 255 because rgb_to_yiq is fed fractions here; it is only right for pictures
// whose value range is 255.
void yiq_of(const char* name, int x, int y, double* Y, double* I, double* Q) {
  rgb_to_yiq(px(name, x, y, 0) / 255, px(name, x, y, 1) / 255, px(name, x, y, 2) / 255, Y, I, Q);
}

TEST_F(VideoLooks, Words) {
  struct Case {
    const char* word;
    int32_t direction, mode;
  };
  // One table serves both parsers: -1 is the answer for a word the parser doesn't know, and a null
  // or empty word selects H and MIX.
  const Case cases[] = {
      {nullptr, kBleedH, kInterlaceMix}, {"", kBleedH, kInterlaceMix},
      {"horizontal", kBleedH, -1},       {"横", kBleedH, -1},
      {"v", kBleedV, -1},                {"縦", kBleedV, -1},
      {"Both", kBleedHV, -1},            {"両方", kBleedHV, -1},
      {"hv", kBleedHV, -1},              {"mix", -1, kInterlaceMix},
      {"混合", -1, kInterlaceMix},       {"Odd", -1, kInterlaceOdd},
      {"奇数", -1, kInterlaceOdd},       {"EVEN", -1, kInterlaceEven},
      {"偶数", -1, kInterlaceEven},      {"diagonal", -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_bleed_direction(c.word), c.direction) << (c.word ? c.word : "null");
    EXPECT_EQ(parse_interlace_mode(c.word), c.mode) << (c.word ? c.word : "null");
  }
  const double buf[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};  // 2 x 2
  // The buffer is 2 x 2 with four channels, read at (y * 2 + x) * 4 + c. Positions outside are
  // held at the nearest edge: (-5, -1) becomes (0, 0), (9, 0) becomes (1, 0) whose channel 2 is at
  // index 6, and (1, 7) becomes (1, 1).
  EXPECT_EQ(buffer_tap_clamped(buf, 2, 2, -5, -1, 0), 1);
  EXPECT_EQ(buffer_tap_clamped(buf, 2, 2, 9, 0, 2), 7);
  EXPECT_EQ(buffer_tap_clamped(buf, 2, 2, 1, 7, 3), 16);
}

// A coloured pixel between two grey ones, COLORBLEED H range 1 strength 100: the centre keeps
// 0.44 of its I and 0.4 of its Q, each neighbour gets 0.22 and 0.2, every Y stays.
TEST_F(VideoLooks, ColorBleedSharesChromaWithItsNeighbours) {
  const double centre[3] = {150, 100, 90};
  // The grey neighbours have I = Q = 0, so all chroma found in the result came from the centre
  // pixel.
  make_image("img", 3, 1, [&](int x, int, int c) { return c == 3 ? 255 : x == 1 ? centre[c] : 128; });
  double Y0[3], I0 = 0, Q0 = 0, unused;
  for (int x = 0; x < 3; ++x) yiq_of("img", x, 0, &Y0[x], x == 1 ? &I0 : &unused, x == 1 ? &Q0 : &unused);
  filter_colorbleed("out", "img", 0, "H", 100, 1);
  const double keep_i[3] = {0.22, 0.44, 0.22}, keep_q[3] = {0.2, 0.4, 0.2};
  for (int x = 0; x < 3; ++x) {
    double Y, I, Q;
    yiq_of("out", x, 0, &Y, &I, &Q);
    // The tolerance is wide because the two colour matrices are rounded constants and not exact
    // inverses, so a round trip shifts the values slightly.
    EXPECT_NEAR(Y, Y0[x], 1e-4) << x;
    EXPECT_NEAR(I, keep_i[x] * I0, 1e-4) << x;
    EXPECT_NEAR(Q, keep_q[x] * Q0, 1e-4) << x;
    EXPECT_EQ(px("out", x, 0, 3), 255);
  }
  // Range 0.5: one step of weight 0.5, so W = 1.5 and the centre keeps 0.88 / 1.5 of its I.
  filter_colorbleed("half", "img", 0, "H", 100, 0.5);
  double Y, I, Q;
  yiq_of("half", 1, 0, &Y, &I, &Q);
  EXPECT_NEAR(I, 0.88 / 1.5 * I0, 1e-4);
  EXPECT_NEAR(Q, 0.8 / 1.5 * Q0, 1e-4);
  EXPECT_EQ(notes(), "");
}

TEST_F(VideoLooks, SwitchedOffOrClampedLooks) {
  ArrayDesc* img = make_image("img", 7, 5, pattern);
  // Gives the source a resolution that can be recognised, to see that the switched-off path copies
  // the picture's properties along with its pixels.
  img->image.resolutionX = 96;
  // NULL for both numbers means no bleeding, and since NULL isn't an out-of-range value, no note
  // may appear.
  filter_colorbleed("a", "img", 0, nullptr, kNull, kNull);
  EXPECT_EQ(values("a"), values("img"));
  filter_ntsccolor("b", "img", 0, kNull);
  EXPECT_EQ(values("b"), values("img"));
  EXPECT_EQ(array_find_or_error("b")->image.resolutionX, 96);
  EXPECT_EQ(notes(), "");

  // The range is held at 1024 pixels with the range note; an infinite one finishes as well.
  const std::string range_note =
      "[NOTE] FILTER(\"COLORBLEED\") の strength は 0〜100、range は 0 以上を指定してください。"
      "このため範囲内に丸めて処理しました。\n";
  for (double range : {1e300, kInf}) {
    // Needed in every round: a note already written isn't written again until the log is reset, so
    // the second range would otherwise leave the file without its note.
    fresh_notes();
    filter_colorbleed("c", "img", 0, "HV", 50, range);
    EXPECT_EQ(notes(), range_note);
    filter_colorbleed("d", "img", 0, "HV", 50, kColorBleedMaxRange);
    // Equal pixels show that both huge ranges ran at exactly the limit. Without the limit the
    // number of blur steps would follow the range and the call would not finish.
    EXPECT_EQ(values("c"), values("d"));
  }
  // One note for several clamps, then the word note; an unknown word runs as H.
  fresh_notes();
  // Strength 130 and range -2 are both out of bounds, yet they share one note. The note about the
  // word must come after it.
  filter_colorbleed("e", "img", 0, "diagonal", 130, -2);
  EXPECT_EQ(notes(), range_note +
                         "[NOTE] FILTER(\"COLORBLEED\") の dir$ \"diagonal\" には未対応です。"
                         "このため H 扱いで処理しました。\n");
  // The call above can't show how the unknown word is handled, because its range was cut to 0 and
  // nothing bled. This pair uses valid numbers, so the direction makes a difference.
  filter_colorbleed("e", "img", 0, "diagonal", 100, 2);
  filter_colorbleed("f", "img", 0, "H", 100, 2);
  EXPECT_EQ(values("e"), values("f"));
  fresh_notes();
  // -1 is raised to 0, which switches the look off: the pixels stay the same, but the note is
  // still due.
  filter_ntsccolor("g", "img", 0, -1);
  EXPECT_EQ(values("g"), values("img"));
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"NTSCカラー\") の strength は 0〜100 を指定してください。"
            "このため範囲内に丸めて処理しました。\n");
}

// Sources beyond 0..M come back inside it from the two chroma looks.
TEST_F(VideoLooks, ChromaLooksStayInRange) {
  // The colours run from -80 up to at most 339, so both ends of the range are passed in the
  // source.
  make_image("img", 9, 4, [](int x, int y, int c) { return c == 3 ? 255 : (x * 97 + y * 41 + c * 13) % 420 - 80; });
  filter_ntsccolor("a", "img", 0, 70);
  filter_colorbleed("b", "img", 0, "HV", 80, 3.5);
  for (const char* name : {"a", "b"})
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x)
        for (int c = 0; c < 3; ++c) {
          EXPECT_GE(px(name, x, y, c), 0) << name;
          EXPECT_LE(px(name, x, y, c), 255) << name;
        }
}

TEST_F(VideoLooks, InterlaceFactorTable) {
  const int w = 3, h = 4;
  // The source's colours start at 100 and the next frame's at 20, and they don't overlap; the
  // alphas start at 200 and 50. Every output value therefore tells which frame it came from.
  auto src = [](int x, int y, int c) { return c == 3 ? 200 + y : 100 + x + 10 * y + c; };
  auto nxt = [](int x, int y, int c) { return c == 3 ? 50 + y : 20 + x + 10 * y + c; };
  make_image("img", w, h, src);
  make_image("next", w, h, nxt);
  // Strength 50 as the fraction that appears in the factor formulas.
  const double s = 0.5;
  struct Case {
    const char* mode;
    int has_next;
    bool next_even, next_odd;  // rows taken from the next frame
    double even, odd;          // factors
  };
  // At s = 0.5, MIX without a next frame leaves 0.9 on even rows and 0.7 on odd ones. With a next
  // frame the replaced rows are darkened less: ODD goes from 0.575 to 0.775. MIX and ODD take the
  // odd rows from the next frame, EVEN the even rows.
  const Case cases[] = {
      {"MIX", 0, false, false, 1 - 0.2 * s, 1 - 0.6 * s},
      {"ODD", 0, false, false, 1, 1 - 0.85 * s},
      {"EVEN", 0, false, false, 1 - 0.85 * s, 1},
      {"MIX", 1, false, true, 1 - 0.18 * s, 1 - 0.38 * s},
      {"ODD", 1, false, true, 1, 1 - 0.45 * s},
      {"EVEN", 1, true, false, 1 - 0.45 * s, 1},
  };
  for (const Case& k : cases) {
    // The name "next" is passed in every case, so the first three also check that it is ignored
    // while the flag is 0.
    filter_interlace("out", "img", 0, k.has_next, "next", k.mode, 50);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const bool even = y % 2 == 0;
        const bool from_next = even ? k.next_even : k.next_odd;
        const double f = even ? k.even : k.odd;
        for (int c = 0; c < 3; ++c)
          EXPECT_DOUBLE_EQ(px("out", x, y, c), (from_next ? nxt : src)(x, y, c) * f) << k.mode << k.has_next;
        // Alpha comes from the same frame as the colours of its row but isn't multiplied by the
        // factor.
        EXPECT_EQ(px("out", x, y, 3), (from_next ? nxt : src)(x, y, 3)) << k.mode;
      }
  }
  // Strength 0: nothing without a next frame, a plain weave with one.
  filter_interlace("out", "img", 0, 0, "", "MIX", 0);
  EXPECT_EQ(values("out"), values("img"));
  // NULL strength counts as 0 here, so both factors are 1, yet the odd rows are still replaced by
  // the next frame. Strength 0 is therefore no reason to skip the work once a next frame is given.
  filter_interlace("out", "img", 0, 1, "next", "MIX", kNull);
  for (int y = 0; y < h; ++y)
    for (int c = 0; c < 4; ++c) EXPECT_EQ(px("out", 1, y, c), (y % 2 ? nxt : src)(1, y, c));
  // The next frame may be the destination itself: it is read before the destination changes.
  make_image("both", w, h, nxt);
  filter_interlace("both", "img", 0, 1, "both", "MIX", 0);
  for (int y = 0; y < h; ++y) EXPECT_EQ(px("both", 2, y, 0), (y % 2 ? nxt : src)(2, y, 0));
  EXPECT_EQ(notes(), "");
  // Both the strength and the word are wrong, and the expected text fixes the order: first the
  // strength, then the word.
  filter_interlace("out", "img", 0, 0, "", "zigzag", 120);
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"インターレース\") の strength は 0〜100 を指定してください。"
            "このため範囲内に丸めて処理しました。\n"
            "[NOTE] FILTER(\"インターレース\") の mode$ \"zigzag\" には未対応です。"
            "このため MIX 扱いで処理しました。\n");
}

TEST_F(VideoLooksDeath, InterlaceNextFrameErrors) {
  make_image("img", 4, 2, pattern);
  make_image("other", 3, 2, pattern);
  // 4 x 2 pixels with four channels need 32 elements. Size fields that match the source combined
  // with only 20 elements reach the third check and not the size comparison.
  make_image("short", 4, 2, pattern)->used_count = 20;
  // A height of 0 marks an array that isn't a picture, which is reported before any size is
  // compared.
  make_image("flat", 4, 2, pattern)->height = 0;
  struct Case {
    const char* next;
    const char* message;
  };
  const Case cases[] = {
      {"flat", kFilterMsgInterlaceNextNotPixels},
      {"other", kFilterMsgInterlaceSizeMismatch},
      {"short", kFilterMsgInterlaceNextTooSmall},
  };
  for (const Case& c : cases) {
    // Each case ends in a child process, so the arrays prepared above can be used by all of them.
    EXPECT_EXIT(filter_interlace("out", "img", 0, 1, c.next, "MIX", 50), ::testing::ExitedWithCode(1),
                orvtest::exact(c.message));
  }
  ArrayDesc* bad = make_image("bad", 2, 2, pattern);
  // A negative size is damaged metadata, while the size of 0 used for "noimg" below means that
  // there is no picture; the two have different messages.
  bad->width = -1;
  EXPECT_EXIT(filter_crtntsc("o", "bad", 0, 50), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgInvalidMeta));
  EXPECT_EXIT(filter_rfvideo("o", "bad", 0, 50, 1, 0, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgInvalidMeta));
  make_image("noimg", 2, 2, pattern)->width = 0;
  EXPECT_EXIT(filter_rfvideo("o", "noimg", 0, 50, 1, 0, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kFilterMsgNotPixelArray));
}

TEST_F(VideoLooks, RecipesSwitchesNotesAndSeeds) {
  ArrayDesc* img = make_image("img", 12, 6, pattern);
  // Lets the strength 0 call prove that the vertical resolution is carried over too.
  img->image.resolutionY = 300;
  filter_crtntsc("a", "img", 0, 0);
  EXPECT_EQ(values("a"), values("img"));
  EXPECT_EQ(array_find_or_error("a")->image.resolutionY, 300);
  // For this recipe NULL means the default strength 60 and not "off" as in NTSCCOLOR.
  filter_crtntsc("b", "img", 0, kNull);
  filter_crtntsc("c", "img", 0, 60);
  EXPECT_EQ(values("b"), values("c"));
  // Without this check the comparison above would also pass if both calls had just copied the
  // picture.
  EXPECT_NE(values("b"), values("img"));
  EXPECT_EQ(notes(), "");
  filter_crtntsc("d", "img", 0, 150);
  EXPECT_EQ(notes(),
            "[NOTE] FILTER(\"CRTNTSC\") の strength は 0〜100 を指定してください。"
            "このため範囲内に丸めて処理しました。\n");
  // A strength of 150 must give the very pixels of 100, not merely write the note.
  filter_crtntsc("e", "img", 0, 100);
  EXPECT_EQ(values("d"), values("e"));

  fresh_notes();
  filter_rfvideo("f", "img", 0, 150, 3, 0, nullptr);
  // Strength 150 would be out of range for the single looks as well; exactly one note, under the
  // recipe's own name, shows that the inner steps add none.
  EXPECT_EQ(note_lines(), 1);
  EXPECT_NE(notes().find("FILTER(\"RFVIDEO\")"), std::string::npos);
  filter_rfvideo("g", "img", 0, 100, 3, 0, "");
  EXPECT_EQ(values("f"), values("g"));
  // A seed with a fraction is brought to a whole number, so 3.4 gives the same noise as 3, while 4
  // below must give another picture.
  filter_rfvideo("h", "img", 0, 100, 3.4, 0, "");
  EXPECT_EQ(values("h"), values("g"));
  filter_rfvideo("i", "img", 0, 100, 4, 0, "");
  EXPECT_NE(values("i"), values("g"));
  // NULL strength and NULL seed stand for 60 and 1.
  filter_rfvideo("j", "img", 0, kNull, kNull, 0, "");
  filter_rfvideo("k", "img", 0, 60, 1, 0, "");
  EXPECT_EQ(values("j"), values("k"));

  // Strength 0: only the row blur 0.24, 0.52, 0.24 with the edges repeated.
  filter_rfvideo("z", "img", 0, 0, 9, 0, "");
  // The jitter, ghost, ringing and noise terms all scale with the strength, so the seed 9 has no
  // influence here. The three weights add up to 1, which keeps flat areas at their value.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 12; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Columns -1 and 12 don't exist; the edge columns 0 and 11 stand in for them, so an edge
        // pixel is counted with 0.76 of its own value.
        const double want = 0.24 * pattern(std::max(x - 1, 0), y, c) + 0.52 * pattern(x, y, c) +
                            0.24 * pattern(std::min(x + 1, 11), y, c);
        EXPECT_DOUBLE_EQ(px("z", x, y, c), want);
      }
      // Alpha takes no part in the row blur.
      EXPECT_EQ(px("z", x, y, 3), pattern(x, y, 3));
    }
  // In place under one name.
  make_image("self", 12, 6, pattern);
  // "self" holds the same pattern as "img", so the in-place run must equal "g". It would differ if
  // the blur read pixels that had already been overwritten.
  filter_rfvideo("self", "self", 1, 100, 3, 0, "");
  EXPECT_EQ(values("self"), values("g"));
  // No usable elements: copied through, nothing else.
  array_get_or_create(frame_current(), "empty");
  // A freshly created array has no pixels to work on. The destination must exist afterwards, and
  // the call must not end with the error used for a source with damaged size fields.
  filter_rfvideo("dst", "empty", 0, 50, 1, 0, "");
  EXPECT_NE(array_find("dst"), nullptr);
}

// Every pixel of NTSCCOLOR, COLORBLEED (H, V, HV, fractional range) and the whole RFVIDEO
// recipe with a next frame, recomputed from the formulas in Python.
TEST_F(VideoLooks, EveryPixelMatchesAnIndependentEvaluation) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  // A width of 23 and a height of 11 are odd and unequal, so swapped axes would show and the last
  // row is an even one for the interlace step.
  const int w = 23, h = 11;
  imgtest::UnitRandom rnd(33);
  std::vector<double> input;
  // Two frames follow each other in one vector, row by row with four channels. The values are
  // whole numbers from -20 to 279, so clamping at both ends of 0..255 is covered.
  for (int frame = 0; frame < 2; ++frame)
    for (int i = 0; i < w * h * 4; ++i) input.push_back(std::floor(rnd.next() * 300) - 20);
  make_image("img", w, h, [&](int x, int y, int c) { return input[(y * w + x) * 4 + c]; });
  // The second frame starts after w * h * 4 = 1012 numbers.
  make_image("next", w, h, [&](int x, int y, int c) { return input[w * h * 4 + (y * w + x) * 4 + c]; });
  std::vector<double> ours;
  // Collects the results one after another; the order of the calls below must stay the same as the
  // order of the script's res list, because only positions link the two.
  auto take = [&](const char* name) {
    const std::vector<double> v = values(name);
    ours.insert(ours.end(), v.begin(), v.end());
  };
  filter_ntsccolor("o", "img", 0, 65);
  take("o");
  // The fraction in 2.5 adds a third, partial step. The step weights are 1, then 1 - 1 / 3.5 =
  // 0.714, then (1 - 2 / 3.5) * 0.5 = 0.214.
  filter_colorbleed("o", "img", 0, "H", 70, 2.5);
  take("o");
  filter_colorbleed("o", "img", 0, "V", 40, 3);
  take("o");
  filter_colorbleed("o", "img", 0, "HV", 90, 1.25);
  take("o");
  // At strength 80 the recipe runs its parts with derived settings: chroma smoothing at 72, bleed
  // at 72 with range 3.9, interlace at 40, noise at 36 with density 48 and the final signal stage
  // at 80. Each works on the output of the one before, so their order matters.
  filter_rfvideo("o", "img", 0, 80, 5, 1, "next");
  take("o");
  // The sizes are spliced into the script from w and h, and the position hash comes from the
  // shared helper text. The hash is what lets Python reproduce the seeded noise, since it depends
  // only on the position and the seed and not on the order in which pixels are visited. Between
  // the recipe's steps nothing is rounded to whole numbers, so the script has to carry full
  // doubles as well.
  const std::string script = R"PY(
import numpy as np, math
M32 = 0xFFFFFFFF
W, H = )PY" + std::to_string(w) + ", " + std::to_string(h) + R"PY(
data = np.fromfile('in.f64').reshape(2, H, W, 4)
SRC, NXT = data[0], data[1]
M = 255.0
)PY" + imgtest::kPythonPositionHash + R"PY(def c01(v): return min(max(v, 0.0), 1.0)
def yiq(p):
    r, g, b = c01(p[0] / M), c01(p[1] / M), c01(p[2] / M)
    return (0.299*r + 0.587*g + 0.114*b, 0.595716*r - 0.274453*g - 0.321263*b, 0.211456*r - 0.522591*g + 0.311135*b)
def rgb(y, i, q):
    return (c01(y + 0.9563*i + 0.621*q) * M, c01(y - 0.2721*i - 0.6474*q) * M, c01(y - 1.107*i + 1.7046*q) * M)
def ntsc(img, strength):
    s = strength / 100.0; out = img.copy()
    if s <= 0: return out
    for y in range(H):
        for x in range(W):
            Y, I, Q = yiq(img[y, x]); Yl, Il, Ql = yiq(img[y, max(x-1, 0)]); Yr, Ir, Qr = yiq(img[y, min(x+1, W-1)])
            y2 = Y*(1 - 0.06*s) + (Yl + Yr)/2*0.06*s
            i2 = (I*(1 - 0.55*s) + (Il + Ir)/2*0.55*s)*(1 - 0.35*s)
            q2 = (Q*(1 - 0.7*s) + (Ql + Qr)/2*0.7*s)*(1 - 0.4*s)
            out[y, x, :3] = rgb(y2, i2, q2)
    return out
def bleed(img, d, strength, r):
    s = strength / 100.0; out = img.copy()
    if s <= 0 or r <= 0: return out
    n = math.floor(r); f = r - n
    steps = n + (1 if f > 1e-12 else 0)
    for y in range(H):
        for x in range(W):
            Y, I, Q = yiq(img[y, x]); si, sq, wt = I, Q, 1.0
            for i in range(1, steps + 1):
                wi = 1 - (i - 1) / (1 + r)
                if i > n: wi *= f
                if wi <= 0: continue
                pts = []
                if d in ('H', 'HV'): pts += [(max(x-i, 0), y), (min(x+i, W-1), y)]
                if d in ('V', 'HV'): pts += [(x, max(y-i, 0)), (x, min(y+i, H-1))]
                for (px, py) in pts:
                    _, pi, pq = yiq(img[py, px]); si += pi*wi/2; sq += pq*wi/2; wt += wi/2
            i2 = (I*(1 - s) + si/wt*s)*(1 - 0.12*s); q2 = (Q*(1 - s) + sq/wt*s)*(1 - 0.2*s)
            out[y, x, :3] = rgb(Y, i2, q2)
    return out
def interlace_mix_next(img, nxt, strength):
    s = strength / 100.0; out = img.copy()
    for y in range(H):
        if y % 2 == 0: out[y, :, :3] = img[y, :, :3] * (1 - 0.18*s)
        else: out[y, :, :3] = nxt[y, :, :3] * (1 - 0.38*s); out[y, :, 3] = nxt[y, :, 3]
    return out
def tv(img, strength, S, density):
    s = strength / 100.0; d = density / 100.0; out = img.copy()
    if s <= 0 or d <= 0: return out
    for y in range(H):
        for x in range(W):
            if n01(x, y, S) < d:
                out[y, x, :3] += (2 * n01(x + 101, y + 211, S ^ 0x9E3779B9) - 1) * 0.45 * s * M
    return out
def rhalf(v): return math.floor(abs(v) + 0.5) * (1 if v >= 0 else -1)
def rf(img, S, K):
    s = S / 100.0; F = int(math.floor(3*s + 0.5)); out = img.copy()
    def T(sx, y, c): return img[y, min(max(sx, 0), W-1), c]
    for y in range(H):
        for x in range(W):
            a = n01(y, x + 37, K ^ 0x7F4A7C15); b = n01(x // 4, y + 19, K ^ 0x1B873593)
            sx = x + int(rhalf((2*a - 1) * F)); gain = 1 + (2*b - 1) * 0.08 * s
            for c in range(3):
                blur = 0.24*T(sx-1, y, c) + 0.52*T(sx, y, c) + 0.24*T(sx+1, y, c)
                ghost = 0.18*s*T(sx-3, y, c) + 0.1*s*T(sx-6, y, c)
                ring = 0.06*s*(2*T(sx, y, c) - T(sx-1, y, c) - T(sx+2, y, c))
                v = (blur + ghost + ring) * gain
                if n01(x + 17*c, y, K ^ 0x85EBCA6B) < 0.012*s: v *= 1 - 0.35*s
                out[y, x, c] = v
    return out
S = 80.0
rfv = ntsc(SRC, 0.9*S)
rfv = bleed(rfv, 'H', 0.9*S, 0.03*S + 1.5)
rfv = interlace_mix_next(rfv, NXT, 0.5*S)
rfv = tv(rfv, 0.45*S, 5, 0.35*S + 20)
rfv = rf(rfv, S, 5)
res = [ntsc(SRC, 65), bleed(SRC, 'H', 70, 2.5), bleed(SRC, 'V', 40, 3), bleed(SRC, 'HV', 90, 1.25), rfv]
np.concatenate([r.ravel() for r in res]).tofile('out.f64')
)PY";
  const std::vector<double> peer = imgtest::run_python_peer(script, input);
  // Five pictures of 1012 numbers, 5060 in all. A difference in length would make the loop read
  // past the end of the shorter vector.
  ASSERT_EQ(peer.size(), ours.size());
  // Stops at the first difference instead of reporting thousands. Dividing the printed index by
  // 1012 gives the picture, counted from 0 in the order of the calls above.
  for (size_t i = 0; i < ours.size(); ++i) ASSERT_NEAR(ours[i], peer[i], 1e-9) << "element " << i;
}

}  // namespace
