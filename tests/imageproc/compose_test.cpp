// Compose, tile and offset: the channel operations, clipping and its count, the destination's
// drawing state, fractional and negative tiles with the factor checks, offsets with wrap and
// fill, the quiet endings, the information hashes, and ImageMagick's -roll as a peer.
#include "runtime/imageproc/compose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// The runtime's NULL number is a quiet NaN, so it compares unequal even to itself.
const double kNull = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// Every pixel names its own origin: red holds the column, green the row, blue 7 and alpha 255.
// After a tile or an offset, red and green of an output pixel therefore tell which source pixel
// landed there.
double coords(int x, int y, int c) { return c == 0 ? x : c == 1 ? y : c == 2 ? 7 : 255; }

// The keys of a hash in insertion order.
std::vector<std::string> keys_in_order(const char* name) {
  // The entry chain runs from the newest key to the oldest. Putting each key at the front of the
  // vector turns it round, so the oldest comes first.
  std::vector<std::string> keys;
  const HashVar* hash = hash_find(name);
  // An absent hash gives an empty list, so a comparison fails with a readable difference instead
  // of a crash on a null pointer.
  if (hash == nullptr) return keys;
  for (const HashEntry* e = hash->entries; e != nullptr; e = e->next) keys.insert(keys.begin(), e->key);
  return keys;
}

using Compose = orvtest::RuntimeTest;
using ComposeDeath = orvtest::RuntimeTest;
using Tile = orvtest::RuntimeTest;
using TileDeath = orvtest::RuntimeTest;
using Offset = orvtest::RuntimeTest;
using OffsetDeath = orvtest::RuntimeTest;

TEST_F(Compose, EightChannelOperationsOnRawValues) {
  // In the red channel the base holds 200 and the layer 255, the two operands of every expected
  // value below.
  make_image("base", 2, 1, [](int, int, int c) { return 200 + c; });
  make_image("layer", 2, 1, [](int, int, int c) { return 255 - c; });
  const char* layers[] = {"base", "layer"};
  // Results are neither clamped nor wrapped: mode 2 gives 200 - 255 = -55, and mode 4 gives 455 -
  // 51000 = -50545. The bit modes work on the integer values, so AND gives 200, OR 255 and XOR 55.
  const struct {
    int mode;
    double r;  // op(200, 255)
  } cases[] = {{0, 255}, {1, 455}, {2, -55}, {3, 51000}, {4, 200 + 255 - 200.0 * 255},
               {5, 200 & 255}, {6, 200 | 255}, {7, 200 ^ 255}};
  for (const auto& t : cases) {
    // Mode 9 lies outside 0..7 and would be fatal for a drawn layer. It passes here because the
    // first layer is the base and is not drawn with a mode.
    const int32_t modes[] = {9, t.mode};  // entry 0 is never read
    cmd_image_compose("out", nullptr, 0, 2, layers, modes);
    EXPECT_EQ(px("out", 1, 0, 0), t.r) << t.mode;
  }
  make_image("full", 1, 1, [](int, int, int) { return 255; });
  const char* square[] = {"full", "full"};
  const int32_t multiply[] = {0, 3};
  cmd_image_compose("out", nullptr, 0, 2, square, multiply);
  // Alpha goes through the same operation as the colours and is not limited either: 255 * 255 =
  // 65025.
  EXPECT_EQ(px("out", 0, 0, 3), 65025);
}

TEST_F(Compose, LargerLayersAreCutAndCounted) {
  make_image("base", 3, 3, [](int, int, int) { return 1; });
  make_image("wide", 5, 1, [](int, int, int) { return 10; });
  make_image("small", 2, 2, [](int, int, int) { return 100; });
  imgtest::ensure_frame();
  // An array with elements but no width or height has no pixels to draw. It still counts as a
  // layer, though not as a clipped one.
  cmd_dim("empty", 3);
  const char* layers[] = {"base", "wide", "small", "empty"};
  const int32_t modes[] = {0, 1, 1, 7};
  ComposeInfo info{};
  image_compose("out", "info", nullptr, 0, 4, layers, modes, 1, 1, &info);
  // Only "wide" goes past the 3 x 3 base, with 5 columns against 3. A smaller layer such as
  // "small" is not counted.
  EXPECT_EQ(info.clippedLayerCount, 1);
  EXPECT_EQ(info.layerCount, 4);
  // Each expected sum shows which layers reach the pixel: (2,0) is 1 + 10, (1,1) is 1 + 100, (0,0)
  // is 1 + 10 + 100, and (2,2) keeps the bare 1 of the base.
  EXPECT_EQ(px("out", 2, 0, 0), 11);
  EXPECT_EQ(px("out", 1, 1, 0), 101);
  EXPECT_EQ(px("out", 0, 0, 0), 111);
  EXPECT_EQ(px("out", 2, 2, 0), 1);
  EXPECT_EQ(array_find_or_error("out")->width, 3);
  // Key order is part of the result that scripts can see, so adding or moving a key in the
  // information hash has to be matched here.
  EXPECT_EQ(keys_in_order("info"),
            (std::vector<std::string>{"valid", "baseWidth", "baseHeight", "outputWidth", "outputHeight",
                                      "layerCount", "composeMode", "originMode", "clippedLayerCount"}));
  EXPECT_STREQ(hash_get_text("info", "composeMode"), "TOPLEFT");
  EXPECT_STREQ(hash_get_text("info", "originMode"), "PIXEL_ARRAY");
  EXPECT_EQ(hash_get_number("info", "clippedLayerCount"), 1);
  // Information only: the destination is not touched.
  make_image("keep", 1, 1, coords);
  // The count of 2 limits the call to "base" and "wide" although the array names four layers. A
  // null record pointer is accepted when only the hash is wanted.
  image_compose("keep", "info", nullptr, 0, 2, layers, modes, 0, 1, nullptr);
  EXPECT_EQ(array_find_or_error("keep")->width, 1);
  EXPECT_EQ(hash_get_number("info", "layerCount"), 2);
}

// The outcome depends on where the result goes. Another array takes over the opacity of the base,
// while composing into the base itself puts its opacity back to 1. The resolution survives in both
// cases.
TEST_F(Compose, DrawingStateIsCopiedIntoAnotherArrayAndResetInTheBase) {
  ArrayDesc* base = make_image("base", 2, 2, coords);
  base->draw.opacity = 0.5;
  base->image.resolutionX = 300;
  const char* layers[] = {"base"};
  // The mode list may be null; here there is only the base, which needs no mode.
  cmd_image_compose("out", nullptr, 0, 1, layers, nullptr);
  EXPECT_EQ(array_find_or_error("out")->draw.opacity, 0.5);
  EXPECT_EQ(array_find_or_error("out")->image.resolutionX, 300);
  // This has to follow the call into "out", because it resets the opacity that the first half of
  // the test reads.
  cmd_image_compose("base", nullptr, 0, 1, layers, nullptr);
  EXPECT_EQ(array_find_or_error("base")->draw.opacity, 1.0);
  EXPECT_EQ(array_find_or_error("base")->image.resolutionX, 300);
  EXPECT_EQ(values("base"), values("out"));
}

// A base without pixels ends the work before the other layers are looked up or their modes
// checked. The missing array and the mode 99 would otherwise both be fatal.
TEST_F(Compose, EmptyBaseChecksNoLayer) {
  imgtest::ensure_frame();
  ArrayDesc* base = cmd_dim("base", 4);
  array_slot_set_text(base, 1, "word");
  // A count below the allocated size shows that the used length itself is carried over, not the
  // size of the storage.
  base->used_count = 3;
  base->draw.opacity = 0.75;
  const char* layers[] = {"base", "missing"};
  const int32_t modes[] = {0, 99};
  ComposeInfo info{};
  image_compose("out", "info", nullptr, 0, 2, layers, modes, 1, 1, &info);
  // The call still counts as valid, with an output width of 0.
  EXPECT_EQ(info.valid, 1);
  EXPECT_EQ(info.outputWidth, 0);
  EXPECT_EQ(info.clippedLayerCount, 0);
  const ArrayDesc* out = array_find_or_error("out");
  EXPECT_EQ(out->used_count, 3);
  // The base is copied as an ordinary array, so a text element stays text instead of becoming a
  // number.
  EXPECT_STREQ(array_slot_text(out, 1), "word");
  EXPECT_EQ(out->draw.opacity, 0.75);
}

TEST_F(ComposeDeath, LayersModesAndBuffers) {
  make_image("base", 2, 2, coords);
  make_image("layer", 2, 2, coords);
  const char* layers[] = {"base", "layer"};
  // Mode 8 is the first value past the accepted range of 0..7.
  const int32_t bad[] = {0, 8};
  EXPECT_EXIT(cmd_image_compose("out", nullptr, 0, 2, layers, bad), ::testing::ExitedWithCode(1),
              orvtest::exact("IMAGE compose failed: invalid draw mode / 【IMAGE】合成モードが不正です。"));
  EXPECT_EXIT(cmd_image_compose("out", nullptr, 0, 0, layers, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact("IMAGE compose failed: missing layers / 【IMAGE】合成するレイヤーが指定されていません。"));
  // Two by two pixels of four channels need 16 elements, so 15 is one short. The damage is done in
  // the parent process and stays for the later checks, as each death statement runs in a child of
  // its own.
  array_find_or_error("layer")->used_count = 15;
  EXPECT_EXIT(cmd_image_compose("out", nullptr, 0, 2, layers, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  // The element count is still 15 here, so this also fixes the order of the checks: bad dimensions
  // are reported before a short buffer.
  array_find_or_error("layer")->height = -1;
  EXPECT_EXIT(cmd_image_compose("out", nullptr, 0, 2, layers, nullptr), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgInvalidMeta));
  const char* missing[] = {"base", "nowhere"};
  EXPECT_EXIT(cmd_image_compose("out", nullptr, 0, 2, missing, nullptr), ::testing::ExitedWithCode(1),
              "Array not found");
}

TEST_F(Tile, FractionalAndNegativeFactors) {
  make_image("pic", 10, 4, coords);
  TileInfo info{};
  // A width of 10 * 1.5 = 15 holds one whole copy and half of the next. Output column 12 is
  // therefore source column 12 - 10 = 2.
  image_tile("out", "info", "pic", 0, 1.5, 1, 1, 1, &info);
  const ArrayDesc* out = array_find_or_error("out");
  ASSERT_EQ(out->width, 15);
  ASSERT_EQ(out->height, 4);
  EXPECT_EQ(px("out", 12, 3, 0), 2);
  EXPECT_EQ(px("out", 12, 3, 1), 3);
  EXPECT_EQ(info.outputWidth, 15);
  EXPECT_EQ(keys_in_order("info"), (std::vector<std::string>{"valid", "baseWidth", "baseHeight", "outputWidth",
                                                             "outputHeight", "tileX", "tileY"}));
  EXPECT_EQ(hash_get_number("info", "tileX"), 1.5);
  // A negative factor mirrors the picture and its size follows the absolute value, so -1 keeps 10
  // columns and column x shows 9 - x.
  cmd_image_tile("out", "pic", 0, -1, 1);
  for (int x = 0; x < 10; ++x) EXPECT_EQ(px("out", x, 0, 0), 9 - x);
  // 10 * 0.01 is only 0.1 of a column, yet the output keeps a width of at least 1. The factor -2
  // gives 8 mirrored rows, so row 0 shows source row 3 and row 7 shows source row 0.
  cmd_image_tile("out", "pic", 0, 0.01, -2);
  EXPECT_EQ(array_find_or_error("out")->width, 1);
  EXPECT_EQ(array_find_or_error("out")->height, 8);
  EXPECT_EQ(px("out", 0, 0, 1), 3);
  EXPECT_EQ(px("out", 0, 7, 1), 0);
}

TEST_F(Tile, EmptySourceChecksNoFactor) {
  imgtest::ensure_frame();
  cmd_dim("plain", 3);
  make_image("out", 2, 2, coords);
  TileInfo info{};
  // NULL and 0 are both fatal factors for a real picture. A source without pixels ends first: the
  // destination is emptied and the information is still written, with the factor 0 as it was
  // passed.
  image_tile("out", "info", "plain", 0, kNull, 0, 1, 1, &info);
  EXPECT_EQ(array_find_or_error("out")->used_count, 0);
  EXPECT_EQ(hash_get_number("info", "outputWidth"), 0);
  EXPECT_EQ(hash_get_number("info", "tileY"), 0);
}

TEST_F(TileDeath, FactorChecksInOrder) {
  make_image("pic", 10, 4, coords);
  const std::string null_msg = "IMAGE tile failed: tileX and tileY cannot be NULL / 【IMAGE】タイルの横倍率と縦倍率に NULL は使えません。";
  const std::string inf_msg = "IMAGE tile failed: tileX and tileY must be finite numbers / 【IMAGE】タイルの横倍率と縦倍率には有限の数値を指定してください。";
  const std::string zero_msg = "IMAGE tile failed: tileX and tileY cannot be zero / 【IMAGE】タイルの横倍率と縦倍率に 0 は使えません。";
  // Each pair breaks two rules or sits on a limit, which fixes the order: NULL in either factor
  // wins over infinity, and infinity wins over zero. A factor as small as 1e-13 is treated as
  // zero, whereas 0.01 is accepted in the test above.
  const struct {
    double x, y;
    const std::string* msg;
  } cases[] = {{0, kNull, &null_msg}, {kInf, kNull, &null_msg}, {0, -kInf, &inf_msg},
               {1e-13, 1, &zero_msg}, {1, 0, &zero_msg}};
  for (const auto& t : cases) {
    EXPECT_EXIT(cmd_image_tile("out", "pic", 0, t.x, t.y), ::testing::ExitedWithCode(1), orvtest::exact(*t.msg))
        << t.x << " " << t.y;
  }
  // Huge factors stop with the size message before anything is allocated.
  for (double factor : {1e9, 1e300}) {
    EXPECT_EXIT(cmd_image_tile("out", "pic", 0, factor, 1), ::testing::ExitedWithCode(1),
                orvtest::exact(kImageMsgSizeRange));
  }
}

TEST_F(Offset, WrapFillAndPercent) {
  make_image("pic", 5, 2, coords);
  cmd_image_offset("out", "pic", 0, "PIXEL", 3, 0, "WRAP", 0, 0, 0, 0, 0);
  // A shift of 3 to the right shows source column x - 3, which modulo 5 is x + 2: column 0 shows 2
  // and column 3 shows 0.
  for (int x = 0; x < 5; ++x) EXPECT_EQ(px("out", x, 0, 0), (x + 2) % 5);
  // An empty unit counts as pixels. The shift (3, 1) uncovers columns 0 to 2 and the whole of row
  // 0, which take the fill colour 9, 8, 7, 6, and source pixel (0,0) lands on (3,1).
  cmd_image_offset("out", "pic", 0, "", 3, 1, "FILL", 1, 9, 8, 7, 6);
  for (int x = 0; x < 3; ++x) EXPECT_EQ(px("out", x, 1, 0), 9);
  EXPECT_EQ(px("out", 3, 1, 0), 0);
  EXPECT_EQ(px("out", 3, 0, 3), 6);
  OffsetInfo info{};
  image_offset("out", "info", "pic", 0, "PERCENT", 50, -50, "循環", 0, 0, 0, 0, 0, 1, 1, &info);
  // 50 percent of 5 columns is 2.5, rounded to 3.
  EXPECT_EQ(info.offsetX, 3);
  EXPECT_EQ(info.offsetY, 1);  // -1 reduced modulo 2
  EXPECT_STREQ(info.mode, "WRAP");
  EXPECT_EQ(info.imageValueMax, 255);
  EXPECT_EQ(keys_in_order("info"),
            (std::vector<std::string>{"valid", "sourceWidth", "sourceHeight", "offsetX", "offsetY", "mode", "fillR",
                                      "fillG", "fillB", "fillA", "imageValueMax"}));
  // Halves round away from zero, so -2.5 becomes -3, and FILL keeps the sign where WRAP would
  // reduce it to 2. An infinite percentage counts as no shift, unlike a finite one that is too
  // large.
  image_offset("out", "info", "pic", 0, "%", -50, kInf, "塗りつぶし", 0, 0, 0, 0, 0, 1, 1, &info);
  EXPECT_EQ(info.offsetX, -3);
  EXPECT_EQ(info.offsetY, 0);
  EXPECT_STREQ(hash_get_text("info", "mode"), "FILL");
  EXPECT_EQ(px("out", 0, 0, 0), 3);
  EXPECT_EQ(px("out", 4, 0, 3), 0);
}

TEST_F(Offset, QuietEndingsEmptyTheDestinationAndHash) {
  make_image("pic", 4, 4, coords);
  // A NULL offset on either axis and an unknown mode are not fatal. They end the call with an
  // empty destination.
  const struct {
    double x, y;
    const char* mode;
  } cases[] = {{kNull, 1, "WRAP"}, {1, kNull, "FILL"}, {1, 1, "SHIFT"}};
  for (const auto& t : cases) {
    make_image("out", 2, 2, coords);
    // The old key must vanish too, so a script cannot take information from an earlier call for
    // the result of this one.
    hash_set_number("info", "old", 1);
    image_offset("out", "info", "pic", 0, "PIXEL", t.x, t.y, t.mode, 0, 0, 0, 0, 0, 1, 1, nullptr);
    EXPECT_EQ(array_find_or_error("out")->used_count, 0) << t.mode;
    EXPECT_EQ(hash_count("info"), 0) << t.mode;
  }
  EXPECT_EQ(parse_offset_unit("pixel"), kOffsetPixel);
  EXPECT_EQ(parse_offset_unit("ピクセル"), kOffsetPixel);
  EXPECT_EQ(parse_offset_unit("割合"), kOffsetPercent);
  // An unknown unit is reported as -1, which leaves the reaction to the caller.
  EXPECT_EQ(parse_offset_unit("METRE"), -1);
}

TEST_F(Offset, ExtraElementsStayZero) {
  ArrayDesc* pic = make_image("pic", 2, 1, coords);
  pic = cmd_dim("pic", 20);  // keeps nothing: rebuild with room past the pixels
  (void)pic;
  ArrayDesc* wide = make_image("wide", 2, 1, coords);
  // The first index of an array is an option of the runtime, so each slot is addressed relative to
  // it.
  const int32_t base = opt_get_base();
  ArrayDesc* bigger = cmd_dim("bigger", base + 11.0);
  for (int i = 0; i < 8; ++i) array_slot_set_number(bigger, base + i, array_slot_number(wide, base + i));
  // The 2 x 1 picture fills elements 0 to 7. Element 9 lies behind the pixels but inside the used
  // count of 12.
  array_slot_set_number(bigger, base + 9, 77);
  bigger->used_count = 12;
  bigger->width = 2;
  bigger->height = 1;
  cmd_image_offset("out", "bigger", 0, "PIXEL", 1, 0, "WRAP", 0, 0, 0, 0, 0);
  const ArrayDesc* out = array_find_or_error("out");
  EXPECT_EQ(out->used_count, 12);
  // The output keeps the length of 12, but only pixels are moved: the 77 is not carried along and
  // its place holds 0.
  EXPECT_EQ(array_slot_number(out, base + 9), 0);
  EXPECT_EQ(array_slot_number(out, base + 0), 1);
}

TEST_F(OffsetDeath, OffsetsBeyondInt32AreFatal) {
  make_image("pic", 4, 4, coords);
  // 3e9 is above the int32 limit of 2147483647. WRAP could reduce it modulo 4, but the range is
  // checked first. In the second call the percentage gives -1e12 / 100 * 4 = -4e10, which is out
  // of range as well.
  EXPECT_EXIT(cmd_image_offset("out", "pic", 0, "PIXEL", 3e9, 0, "WRAP", 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgCoordinate));
  EXPECT_EXIT(cmd_image_offset("out", "pic", 0, "PERCENT", 0, -1e12, "FILL", 0, 0, 0, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgCoordinate));
}

// WRAP against ImageMagick's -roll.
TEST_F(Offset, WrapEqualsImageMagickRoll) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/convert"), "imagemagick");
  orvtest::ScopedWorkDir dir;
  const int w = 9, h = 4;
  // The modulo keeps each sample a whole number in 0..255, so the picture passes through 8-bit
  // files without loss.
  make_image("pic", w, h, [](int x, int y, int c) { return (x * 23 + y * 41 + c * 3) % 256; });
  std::string pam = "P7\nWIDTH 9\nHEIGHT 4\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
  // The elements are already in the order PAM wants, row by row with R, G, B and A together, so
  // the bytes follow the header directly.
  for (double v : values("pic")) pam.push_back(static_cast<char>(static_cast<int>(v)));
  orvtest::write_file("in.pam", pam);
  // The last case goes past the picture on both axes: 12 on a width of 9 acts as 3, and -5 on a
  // height of 4 acts as 3.
  const struct {
    int dx, dy;
    const char* roll;
  } cases[] = {{3, 0, "+3+0"}, {-2, 1, "-2+1"}, {12, -5, "+12-5"}};
  for (const auto& t : cases) {
    ASSERT_EQ(orvtest::run_command(std::string("/usr/bin/convert in.pam -roll ") + t.roll + " -depth 8 rgba:out.rgba"), 0);
    const std::string theirs = orvtest::read_file("out.rgba");
    cmd_image_offset("out", "pic", 0, "PIXEL", t.dx, t.dy, "WRAP", 0, 0, 0, 0, 0);
    const std::vector<double> ours = values("out");
    ASSERT_EQ(ours.size(), theirs.size()) << t.roll;
    // The cast to unsigned char is needed because plain char may be signed, and samples from 128
    // up would then read as negative.
    for (size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], static_cast<unsigned char>(theirs[i])) << t.roll << " " << i;
  }
}

}  // namespace
