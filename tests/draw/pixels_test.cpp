// Pixel arrays: SCREEN forms and limits, PSET draw modes, PGET, DRAW("PSET"),
// DRAW("BITROW") and the pixel services; every cell access stays inside the storage.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/numeric/itemlists.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using PixelTest = orvtest::RuntimeTest;
using PixelDeathTest = orvtest::RuntimeTest;

// Long form of SCREEN with no fill colour and no fill flag. A maximum of 0 means the default of
// 255. Calling it again with the same name resizes the same descriptor, so tests may go on using a
// pointer they got earlier.
ArrayDesc* screen(const char* name, double w, double h, double max_value = 0,
                  const char* word = nullptr) {
  return cmd_screen(name, w, h, word, 0, nullptr, nullptr, nullptr, nullptr, 0, max_value, 0);
}

// Counts cells from 0 whatever the option base is, so expectations need not change with the base.
double cell(const ArrayDesc* a, int64_t i) {
  return array_slot_number(a, array_option_base() + i);
}

// The 1 before each value marks that channel as given, so all four channels are written.
void pset_rgba(const char* name, int x, int y, double r, double g, double b, double a,
               int mode = 0) {
  cmd_pset(name, x, y, 1, r, 1, g, 1, b, 1, a, mode);
}

// Doubles, because channels can hold NaN, fractions, negatives and values above 255.
struct Rgba {
  double r, g, b, a;
};

// PGET delivers through the variables R, G, B and A, which each call overwrites, so the values are
// copied out at once.
Rgba pget(const char* name, int x, int y) {
  cmd_pget(name, x, y, "R", "G", "B", "A");
  return {var_get_number("R"), var_get_number("G"), var_get_number("B"), var_get_number("A")};
}

TEST_F(PixelTest, ScreenTruncatesAndFillsAlphaUnderEachBase) {
  // 2.9 truncates to 2, so the picture has 2 x 3 x 4 = 24 cells and its last slot is base + 23,
  // for example 28 under base 5.
  for (int base : {0, 1, 5}) {
    opt_set_base(base);
    std::string name = "img" + std::to_string(base);
    ArrayDesc* a = screen(name.c_str(), 2.9, 3);
    EXPECT_EQ(a->width, 2);
    EXPECT_EQ(a->height, 3);
    EXPECT_EQ(a->upper_index, base + 23);
    EXPECT_EQ(a->used_count, 24);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(cell(a, i), i % 4 == 3 ? 255 : 0) << i;
    EXPECT_EQ(a->image.pixelMode, kPixel8);
    EXPECT_EQ(a->image.valueMax, 255);
  }
}

// Maxima up to 1 give mode 0, those above 1 and up to 255 mode 1, and 256 gives mode 2. Zero, NULL
// and negative values count as 255. The stored maximum is also the alpha that new pixels receive.
TEST_F(PixelTest, MaxValueChoosesPixelMode) {
  struct Case {
    double max_value;
    int32_t mode;
    double stored;
  } cases[] = {{1, 0, 1}, {255, 1, 255}, {256, 2, 256}, {100, 1, 100}, {0, 1, 255}, {null(), 1, 255},
               {-4, 1, 255}, {0.5, 0, 0.5}};
  int k = 0;
  for (const Case& c : cases) {
    // A fresh name for each case, since SCREEN leaves existing cells alone and would keep the
    // alpha of the case before.
    std::string name = "m" + std::to_string(k++);
    ArrayDesc* a = screen(name.c_str(), 1, 1, c.max_value);
    EXPECT_EQ(a->image.pixelMode, c.mode) << c.max_value;
    EXPECT_EQ(a->image.valueMax, c.stored) << c.max_value;
    EXPECT_EQ(cell(a, 3), c.stored);
  }
}

TEST_F(PixelTest, SizeLimits) {
  int64_t count = 0;
  // The two sizes straddle 2^30 cells: 16384 x 16385 x 4 = 1073807360 is refused, while 16383 x
  // 16385 x 4 = 1073741820 is accepted.
  EXPECT_FALSE(pix_screen_cell_count(16384, 16385, 0, &count));
  EXPECT_TRUE(pix_screen_cell_count(16383, 16385, 0, &count));
  EXPECT_EQ(count, int64_t{16383} * 16385 * 4);
  // The cell count alone is acceptable here, but counted from base 1073774627 the last index would
  // be 2147516446, beyond int32.
  EXPECT_FALSE(pix_screen_cell_count(16383, 16385, 2147483647 - 1073709020, &count));
  EXPECT_FALSE(pix_screen_cell_count(1, 1, -10, &count));  // last cell below slot 0
}

// EXPECT_EXIT runs its statement in a child process, so arrays made inside it do not exist for the
// checks that follow. The expected text is matched as a regular expression against stderr.
TEST_F(PixelDeathTest, ScreenFailures) {
  // 0.5 truncates to a width of 0.
  EXPECT_EXIT(screen("a", 0.5, 3), ::testing::ExitedWithCode(1),
              "SCREEN failed: invalid size / 【SCREEN】幅または高さが不正です。");
  EXPECT_EXIT(screen("a", 3, inf()), ::testing::ExitedWithCode(1), "SCREEN failed: invalid size");
  // 2^31 is one more than a 32-bit side can hold. In the next check each side fits and only the
  // product is too large, which gives a different message.
  EXPECT_EXIT(screen("a", 2147483648.0, 1), ::testing::ExitedWithCode(1), "SCREEN failed: invalid size");
  EXPECT_EXIT(screen("a", 16384, 16385), ::testing::ExitedWithCode(1), "SCREEN failed: size overflow");
  EXPECT_EXIT(screen("a", 2, 2, inf()), ::testing::ExitedWithCode(1),
              "SCREEN failed: MAXVALUE must be a finite number greater than zero");
  // The last argument selects the short form, which takes its size from the existing array and so
  // cannot work on one made by DIM.
  EXPECT_EXIT(cmd_dim("plain", 9);
              cmd_screen("plain", 0, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1, 0, 1),
              ::testing::ExitedWithCode(1),
              "SCREEN failed: pixel array required / 【SCREEN】短縮形の SCREEN ... FILL は既存のピクセル配列に対してのみ使えます。");
  // The service itself rejects a negative maximum, whereas SCREEN given -4 stores 255.
  EXPECT_EXIT(pix_mode_from_value_max(-1), ::testing::ExitedWithCode(1), "MAXVALUE must be a finite");
}

// Going from 64 cells to 16 lowers only the size and the used count. The storage is neither cut
// nor cleared, so cells 16 to 63 stay readable.
TEST_F(PixelTest, ShrinkingKeepsCellsAndUpperIndex) {
  ArrayDesc* a = screen("a", 4, 4);
  for (int i = 0; i < 64; ++i) array_set_number_at("a", i, i);
  screen("a", 2, 2);
  EXPECT_EQ(a->upper_index, 63);
  EXPECT_EQ(a->used_count, 16);
  EXPECT_EQ(a->width, 2);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(cell(a, i), i);
}

TEST_F(PixelTest, FillColourWithoutAndWithFillFlag) {
  const double rgba[4] = {10, 20, 30, 40};
  ArrayDesc* a = screen("a", 1, 1);
  // Grown cells take the fill colour; existing ones stay without the fill flag.
  cmd_screen("a", 2, 1, nullptr, 4, nullptr, nullptr, rgba, nullptr, 0, 0, 0);
  // Cells 0 to 3 are the old pixel and keep alpha 255; cells 4 to 7 are the pixel that was added.
  EXPECT_EQ(cell(a, 3), 255);
  EXPECT_EQ(cell(a, 4), 10);
  EXPECT_EQ(cell(a, 7), 40);
  // With the fill flag and a mask without alpha, alpha cells keep their values.
  const int32_t mask[4] = {1, 1, 1, 0};
  const double red[4] = {99, 0, 0, 7};
  cmd_screen("a", 2, 1, nullptr, 4, mask, nullptr, red, nullptr, 1, 0, 0);
  EXPECT_EQ(cell(a, 0), 99);
  EXPECT_EQ(cell(a, 3), 255);
  EXPECT_EQ(cell(a, 4), 99);
  EXPECT_EQ(cell(a, 7), 40);
  // A text component counts as its first grapheme's code.
  const int32_t text_flags[4] = {1, 0, 0, 0};
  const char* texts[4] = {"AB", nullptr, nullptr, nullptr};
  // The short form ignores the zero size and rewrites existing cells even though the fill flag is
  // 0. Without a mask alpha is written too, so cell 3 goes from 255 to 7, and the code of "A", 65,
  // takes the place of the 99 in the colour.
  cmd_screen("a", 0, 0, nullptr, 4, nullptr, text_flags, red, texts, 0, 0, 1);
  EXPECT_EQ(cell(a, 0), 65);
  EXPECT_EQ(cell(a, 3), 7);
}

TEST_F(PixelTest, ShortFormKeepsStateAndMath) {
  screen("a", 5, 4);
  cmd_draw_rotate("a", 30);
  cmd_draw_width("a", 3);
  const double rgba[4] = {1, 2, 3, 4};
  // The 0 x 0 size is ignored: 5 x 4 stays, so cell 79 is the alpha of the last pixel.
  ArrayDesc* a = cmd_screen("a", 0, 0, nullptr, 4, nullptr, nullptr, rgba, nullptr, 1, 0, 1);
  EXPECT_EQ(a->width, 5);
  EXPECT_EQ(a->draw.rotate, 30);
  EXPECT_EQ(a->draw.penWidth, 3);
  EXPECT_EQ(cell(a, 79), 4);
  // MATH: origin at the centre, odd size noted; lower case works the same.
  orvtest::ScopedWorkDir dir;
  // The scoped directory has to exist before this call, because the notes go to a file in the
  // working directory. The centre of 5 x 4 truncates to (2, 2).
  a = screen("m", 5, 4, 0, "math");
  EXPECT_EQ(a->draw.coordMode, kCoordMath);
  EXPECT_EQ(a->draw.originX, 2);
  EXPECT_EQ(a->draw.originY, 2);
  // An unknown coordinate word is no failure: it leaves a note and falls back to computer
  // coordinates.
  screen("s", 4, 4, 0, "POLAR");
  std::string notes = orvtest::read_file("__BASIC_NOTE.txt");
  EXPECT_NE(notes.find("SCREEN(m) uses INT(width/2), INT(height/2) for odd image sizes in MATH mode."),
            std::string::npos) << notes;
  EXPECT_NE(notes.find("[NOTE] SCREEN の座標系指定 \"POLAR\" には未対応です。このため、コンピューター座標系に設定しました。"),
            std::string::npos) << notes;
}

TEST_F(PixelTest, ScreenNormalisesTheDrawingState) {
  ArrayDesc* a = screen("a", 4, 4);
  // This pointer stays valid across the second SCREEN because the descriptor is reused.
  DrawState* s = &a->draw;
  // Opacity 0.5 and blend mode 3 are usable values and are reset all the same; the pen width, cap,
  // join and miter limit below are out of range and return to their defaults.
  s->opacity = 0.5;
  s->blendMode = 3;
  s->antialias = 7;
  s->penWidth = -2;
  s->penCap = 9;
  s->penJoin = -1;
  s->penMiterLimit = 0.5;
  s->fillRule = kFillNonZero;
  s->pen.r = 200;
  screen("a", 4, 4);
  EXPECT_EQ(s->opacity, 1);
  EXPECT_EQ(s->blendMode, 0);
  EXPECT_EQ(s->antialias, 1);
  EXPECT_EQ(s->penWidth, 1);
  EXPECT_EQ(s->penCap, kCapButt);
  EXPECT_EQ(s->penJoin, kJoinMiter);
  EXPECT_EQ(s->penMiterLimit, 10);
  EXPECT_EQ(s->fillRule, kFillNonZero);  // kept
  EXPECT_EQ(s->pen.r, 0);                // paints reset by the long form
}

TEST_F(PixelTest, PsetModes) {
  struct Case {
    int mode;
    double d, s, out;
  } cases[] = {{0, 5, 7, 7},       {1, 250, 10, 260}, {2, 5, 7, -2},      {3, 3, 4, 12},
               {4, 0.5, 0.5, 0.75}, {5, 255.9, 15.2, 15}, {6, 8, 3.7, 11}, {7, 12, 10, 6}};
  screen("a", 1, 1);
  for (const Case& c : cases) {
    pset_rgba("a", 0, 0, c.d, c.d, c.d, c.d, 0);
    pset_rgba("a", 0, 0, c.s, c.s, c.s, c.s, c.mode);
    EXPECT_EQ(pget("a", 0, 0).r, c.out) << "mode " << c.mode;
  }
  // A NULL channel stays NULL through a bitwise mode, and a value beyond int64 saturates instead
  // of failing.
  EXPECT_TRUE(std::isnan(pix_blend_channel(null(), 1, 5)));
  EXPECT_EQ(pix_blend_channel(1e300, 1, 6), static_cast<double>(INT64_MAX | 1));
}

TEST_F(PixelTest, PsetOnlyGivenChannelsAndRaisesUsedCount) {
  ArrayDesc* a = screen("a", 3, 2);
  a->used_count = 4;
  // Only green is flagged as given. Pixel (2, 1) of a picture 3 wide starts at cell (1 * 3 + 2) *
  // 4 = 20, and the write raises the used count from 4 to that pixel's end, 24.
  cmd_pset("a", 2, 1, 0, 0, 1, 9, 0, 0, 0, 0, 0);
  EXPECT_EQ(cell(a, 20), 0);
  EXPECT_EQ(cell(a, 21), 9);
  EXPECT_EQ(cell(a, 23), 255);
  EXPECT_EQ(a->used_count, 24);
}

TEST_F(PixelTest, OutsideIsIgnoredAndReadsNull) {
  screen("a", 2, 2);
  // Checking the cell index alone would not do: (2, 0) in a picture 2 wide has the same index as
  // (0, 1). The INT32_MAX pair would overflow 32-bit index arithmetic.
  for (auto [x, y] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}, {INT32_MAX, INT32_MAX}}) {
    pset_rgba("a", x, y, 1, 1, 1, 1);
    Rgba p = pget("a", x, y);
    EXPECT_TRUE(std::isnan(p.r) && std::isnan(p.g) && std::isnan(p.b) && std::isnan(p.a));
  }
}

TEST_F(PixelTest, PixelsBeyondTheStorageCountAsOutside) {
  ArrayDesc* a = screen("a", 4, 4);
  // Something leaves width x height claiming more pixels than the storage holds.
  arrayop_resize(a, array_option_base() + 7);
  EXPECT_EQ(a->width, 4);
  pset_rgba("a", 3, 3, 1, 1, 1, 1);
  EXPECT_TRUE(std::isnan(pget("a", 3, 3).r));
  // Eight cells remain, which is two pixels. Pixel (2, 0) would start at cell 8 and counts as
  // outside, while (1, 0) ends on cell 7 and can still be read.
  EXPECT_TRUE(std::isnan(pget("a", 2, 0).r));
  EXPECT_EQ(pget("a", 1, 0).a, 255);
  EXPECT_EQ(pix_cell(a, 2, 0), -1);
}

TEST_F(PixelTest, CopyOnWriteKeepsTheSharer) {
  ArrayDesc* a = screen("a", 1, 1);
  // Assignment lets both arrays share one store, so the first write to "a" has to give it a store
  // of its own or "b" would change too.
  array_assign("b", "a");
  pset_rgba("a", 0, 0, 9, 9, 9, 9);
  EXPECT_EQ(pget("a", 0, 0).r, 9);
  EXPECT_EQ(array_slot_number(array_find("b"), 0), 0);
  EXPECT_NE(a->store, array_find("b")->store);
}

TEST_F(PixelDeathTest, PsetPgetFailures) {
  screen("a", 1, 1);
  EXPECT_EXIT(pset_rgba("a", 0, 0, 1, 1, 1, 1, 8), ::testing::ExitedWithCode(1),
              "PSET failed: invalid draw mode / 【PSET】描画モードが不正です。");
  EXPECT_EXIT(pset_rgba("a", 0, 0, 1, 1, 1, 1, -1), ::testing::ExitedWithCode(1), "PSET failed: invalid draw mode");
  cmd_dim("plain", 10);
  EXPECT_EXIT(pset_rgba("plain", 0, 0, 1, 1, 1, 1), ::testing::ExitedWithCode(1),
              "PSET failed: missing SCREEN metadata / 【PSET】SCREEN で初期化された配列ではありません。");
  EXPECT_EXIT(pget("plain", 0, 0), ::testing::ExitedWithCode(1),
              "PGET failed: missing SCREEN metadata / 【PGET】SCREEN で初期化された配列ではありません。");
  // A name with no array at all fails in the lookup, with another message than an array lacking
  // SCREEN metadata.
  EXPECT_EXIT(pget("nothing", 0, 0), ::testing::ExitedWithCode(1), "Array not found");
}

TEST_F(PixelTest, DrawPsetUsesTransformAndDefaultMode) {
  ArrayDesc* a = screen("a", 5, 5, 0, "MATH");
  // The final -1 asks for the array's stored draw mode. The origin is (2, 2), so user point (1, 1)
  // lands on pixel (2 + 1, 2 - 1) = (3, 1). The call returns -1 when the pixel is inside and NULL
  // when it is not, as for x = 3, which maps to column 5.
  EXPECT_EQ(cmd_draw_pset("a", 1, 1, 1, 7, 0, 0, 0, 0, 0, 0, -1), -1);
  EXPECT_EQ(pget("a", 3, 1).r, 7);  // MATH: y grows upward from the centre
  EXPECT_TRUE(std::isnan(cmd_draw_pset("a", 3, 0, 1, 7, 0, 0, 0, 0, 0, 0, -1)));
  cmd_draw_drawmode("a", 1);
  cmd_draw_pset("a", 1, 1, 1, 7, 0, 0, 0, 0, 0, 0, -1);
  // The stored mode is now add, so 7 + 7 = 14.
  EXPECT_EQ(pget("a", 3, 1).r, 14);
  a->draw.blendMode = 42;  // a stored mode outside 0..7 counts as REPLACE
  cmd_draw_pset("a", 1, 1, 1, 5, 0, 0, 0, 0, 0, 0, -1);
  EXPECT_EQ(pget("a", 3, 1).r, 5);
  EXPECT_EQ(draw_mode_or_default(nullptr, -3), 0);
  EXPECT_EQ(draw_mode_or_default(a, 9), 0);
}

// 6 in three bits is 110: MSB first paints "##.", LSB first ".##", and a null order means MSB. -1
// supplies its low eight bits, all of them set.
TEST_F(PixelTest, BitrowOrders) {
  struct Case {
    const char* order;
    double bits, width;
    const char* row;  // '#' set pixels of row 0 from x = 1
  } cases[] = {{"MSB", 6, 3, "##.."}, {nullptr, 6, 3, "##.."}, {"lsb", 6, 3, ".##."},
               {"MSB", -1, 8, "########"}, {"MSB", 1, 1, "#"}};
  for (const Case& c : cases) {
    screen("b", 10, 1);
    cmd_pset("b", 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0);
    EXPECT_EQ(cmd_draw_bitrow("b", 1, 0, c.bits, c.width, 255, 0, 0, 255, c.order, -1), -1);
    for (int i = 0; c.row[i]; ++i) {
      EXPECT_EQ(pget("b", 1 + i, 0).r, c.row[i] == '#' ? 255 : 0) << c.bits << " at " << i;
    }
    // Emptying the array makes the next SCREEN grow new cells; otherwise the pixels painted by
    // this case would remain.
    cmd_dim("b", -1);
  }
  screen("b", 4, 1);
  // NULL bit data gives a NULL result, whereas infinite data is a fatal error.
  EXPECT_TRUE(std::isnan(cmd_draw_bitrow("b", 0, 0, null(), 3, 1, 1, 1, 1, nullptr, 0)));
  // Bits beyond the picture are skipped, even at the edge of the int32 range.
  EXPECT_EQ(cmd_draw_bitrow("b", INT32_MAX - 1, 0, 255, 8, 1, 1, 1, 1, nullptr, 0), -1);
}

TEST_F(PixelDeathTest, BitrowFailures) {
  screen("b", 4, 1);
  EXPECT_EXIT(cmd_draw_bitrow("b", 0, 0, 1, 32.5, 1, 1, 1, 1, nullptr, 0), ::testing::ExitedWithCode(1),
              "bit width must be an integer from 1 to 32");
  EXPECT_EXIT(cmd_draw_bitrow("b", 0, 0, 1, 0, 1, 1, 1, 1, nullptr, 0), ::testing::ExitedWithCode(1),
              "bit width must be an integer from 1 to 32");
  EXPECT_EXIT(cmd_draw_bitrow("b", 0, 0, 1, 33, 1, 1, 1, 1, nullptr, 0), ::testing::ExitedWithCode(1),
              "bit width must be an integer from 1 to 32");
  EXPECT_EXIT(cmd_draw_bitrow("b", 0, 0, inf(), 3, 1, 1, 1, 1, nullptr, 0), ::testing::ExitedWithCode(1),
              "bit data must be finite");
  EXPECT_EXIT(cmd_draw_bitrow("b", 0, 0, 1, 3, 1, 1, 1, 1, "MID", 0), ::testing::ExitedWithCode(1),
              "bit order must be MSB or LSB");
  // 1e300 is finite, so it passes the finiteness check and is stopped by the 64-bit range check
  // instead.
  EXPECT_EXIT(cmd_draw_bitrow("b", 0, 0, 1e300, 3, 1, 1, 1, 1, nullptr, 0), ::testing::ExitedWithCode(1),
              "Bit operand must be finite and within the 64-bit range");
  cmd_dim("plain", 3);
  EXPECT_EXIT(cmd_draw_bitrow("plain", 0, 0, 1, 3, 1, 1, 1, 1, nullptr, 0), ::testing::ExitedWithCode(1),
              "destination must be initialized by SCREEN");
  EXPECT_EXIT(cmd_draw_pset("plain", 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0), ::testing::ExitedWithCode(1),
              "failed: missing SCREEN metadata / 【DRAW】PSET は SCREEN");
}

// A used count from 1 up to the storage size is taken as it is. Zero or an excessive count, such
// as 150 for 100 elements, falls back to the whole storage.
TEST_F(PixelTest, UsableCountValueMaxAndEmpty) {
  ArrayDesc* a = cmd_dim("u", 99);
  a->used_count = 40;
  EXPECT_EQ(pix_usable_element_count(a), 40);
  a->used_count = 0;
  EXPECT_EQ(pix_usable_element_count(a), 100);
  a->used_count = 150;
  EXPECT_EQ(pix_usable_element_count(a), 100);
  EXPECT_EQ(pix_usable_element_count(cmd_dim("e", -1)), 0);
  EXPECT_EQ(pix_usable_element_count(nullptr), 0);
  // A stored maximum that is zero, negative, NULL or infinite reads as 255.
  for (double v : {0.0, -3.0, null(), inf()}) {
    a->image.valueMax = v;
    EXPECT_EQ(pix_value_max(a), 255);
  }
  a->image.valueMax = 1;
  EXPECT_EQ(pix_value_max(a), 1);
  EXPECT_EQ(pix_value_max(nullptr), 255);
  ArrayDesc* p = screen("p", 3, 3, 1000);
  p->fft.isSpectrum = 1;
  // Emptying also clears the spectrum flag and sets the maximum from 1000 to 0, which reads as the
  // default of 255.
  pix_make_empty("p");
  EXPECT_EQ(p->width, 0);
  EXPECT_EQ(p->used_count, 0);
  EXPECT_EQ(p->upper_index, -1);
  EXPECT_EQ(p->image.valueMax, 0);
  EXPECT_EQ(p->fft.isSpectrum, 0);
}

}  // namespace
