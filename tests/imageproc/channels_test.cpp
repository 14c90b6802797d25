// IMAGE copy, invert, channel split and merge: the channel words, the split values of each
// model, split then merge through the split's hash, the merge defaults and size limits, the
// groups of four of invert on plain arrays, and copy's texts and QR data.
#include "runtime/imageproc/channels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "imageproc_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NaN stands for a missing number, both in arguments and in hash entries.
const double kNull = std::numeric_limits<double>::quiet_NaN();

using Channels = orvtest::RuntimeTest;
using ChannelsDeath = orvtest::RuntimeTest;

// 3 x 2 picture of distinct colours.
double palette(int x, int y, int c) {
  // Pixels run row by row, so index 3 is white at (0, 1) and index 4 is the mixed colour at (1,
  // 1). Several alphas are below 255, which shows whether a conversion keeps or replaces alpha.
  static const double colours[6][4] = {{255, 0, 0, 255},   {0, 255, 0, 128}, {0, 0, 255, 0},
                                       {255, 255, 255, 9}, {12, 200, 77, 255}, {0, 0, 0, 255}};
  return colours[y * 3 + x][c];
}

TEST_F(Channels, ChannelWords) {
  // A code is the model's base plus the channel's position from 1: K in CMYK is 400 + 4, Q in YIQ
  // is 320 + 3. A null or empty model means RGBA, and a null or empty channel means the model's
  // first one. The same word depends on the model: b is V in HSV but B in Lab. Full-width letters
  // are not accepted.
  const struct {
    const char* model;
    const char* channel;
    int32_t code;
    const char* model_name;
    const char* channel_name;
  } cases[] = {
      {nullptr, nullptr, 1, "RGBA", "R"},      {"", "green", 2, "RGBA", "G"},
      {"rgba", "青", 3, "RGBA", "B"},          {"RGBA", "アルファ", 4, "RGBA", "A"},
      {"hsb", "", 101, "HSV", "H"},            {"HSV", "b", 103, "HSV", "V"},
      {"HSL", "輝度", 203, "HSL", "L"},        {"ycbcr", "cb", 302, "YCbCr", "Cb"},
      {"YUV", "赤差", 313, "YUV", "V"},        {"YIQ", "直交", 323, "YIQ", "Q"},
      {"CMYK", "墨", 404, "CMYK", "K"},        {"lab", "a", 502, "Lab", "A"},
      {"Lab", "黄青", 503, "Lab", "B"},        {"xyz", "Z値", 603, "XYZ", "Z"},
      {"Lch", "chroma", 702, "Lch", "C"},      {"LCH", "hue", 703, "Lch", "H"},
      {"RGB", "R", 0, nullptr, nullptr},       {"HSV", "U", 0, "HSV", nullptr},
      {"ＨＳＶ", "H", 0, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const char* model_name = nullptr;
    const char* channel_name = nullptr;
    int32_t offset = -1;
    // An unknown channel gives 0 but still reports the model's name, as HSV with U shows.
    EXPECT_EQ(parse_color_channel(c.model, c.channel, &model_name, &channel_name, &offset), c.code)
        << (c.model ? c.model : "(none)") << " " << (c.channel ? c.channel : "(none)");
    // A null expected name means that the output is left unchecked in that case.
    if (c.model_name != nullptr) {
      EXPECT_STREQ(model_name, c.model_name);
    }
    if (c.channel_name != nullptr) {
      EXPECT_STREQ(channel_name, c.channel_name);
    }
    // For RGBA the offset is the sample's place within a pixel, so A has code 4 and offset 3.
    if (c.code >= 1 && c.code <= 4) {
      EXPECT_EQ(offset, c.code - 1);
    }
  }
  // Code 0 marks the fallback: empty, null and unknown words all report RGBA with four channels.
  // RGBA written out has code 2, so a caller can tell a named model from the default. Aliases
  // report the main name, as HSB does with HSV.
  const struct {
    const char* word;
    int32_t code;
    const char* name;
    int32_t count;
  } models[] = {{"RGB", 1, "RGB", 3},      {"rgba", 2, "RGBA", 4},  {"HSB", 3, "HSV", 3},
                {"hsl", 4, "HSL", 3},      {"YCbCr", 5, "YCbCr", 3}, {"YUV", 6, "YUV", 3},
                {"CMYK", 7, "CMYK", 4},    {"XYZ", 8, "XYZ", 3},    {"lch", 9, "Lch", 3},
                {"LAB", 10, "Lab", 3},     {"YIQ", 11, "YIQ", 3},   {"", 0, "RGBA", 4},
                {nullptr, 0, "RGBA", 4},   {"SEPIA", 0, "RGBA", 4}};
  for (const auto& m : models) {
    const char* name = nullptr;
    int32_t count = 0;
    EXPECT_EQ(parse_color_model(m.word, &name, &count), m.code) << (m.word ? m.word : "(none)");
    EXPECT_STREQ(name, m.name);
    EXPECT_EQ(count, m.count);
  }
}

TEST_F(Channels, ResolutionHelpers) {
  // A resolution that is zero or negative falls back to 72 dpi.
  EXPECT_EQ(image_resolution_dpi(0, 1), 72.0);
  EXPECT_EQ(image_resolution_dpi(-5, 0), 72.0);
  // Unit 1 is pixels per metre: 2835 x 0.0254 = 72.009. Unit 2 is already dpi and passes through.
  EXPECT_NEAR(image_resolution_dpi(2835, 1), 72.009, 1e-9);
  EXPECT_EQ(image_resolution_dpi(300, 2), 300.0);
  // 72 / 0.0254 is about 2834.6, rounded to 2835. Because of this rounding, the way back gives
  // 72.009 and not exactly 72.
  EXPECT_EQ(dpi_to_pixels_per_metre(72), 2835);
  EXPECT_EQ(dpi_to_pixels_per_metre(0), 0);
  EXPECT_EQ(dpi_to_pixels_per_metre(kNull), 0);
  // Too large a value is held at the 32-bit maximum instead of overflowing in the conversion.
  EXPECT_EQ(dpi_to_pixels_per_metre(1e300), 2147483647);
}

TEST_F(Channels, TwoKeyLookupsAddNothing) {
  imgtest::ensure_frame();
  // A stored NaN counts as absent, so the lookup goes on to the second key and finds 7.5, which
  // the integer version rounds to 8.
  hash_set_number("meta", "width", kNull);
  hash_set_number("meta", "image_w", 7.5);
  hash_set_string("meta", "text", "12");
  EXPECT_EQ(hash_number_two_keys("meta", "width", "image_w", 1), 7.5);
  EXPECT_EQ(hash_int_two_keys("meta", "width", "image_w", 1), 8);
  EXPECT_EQ(hash_number_two_keys("meta", "missing", "other", 3), 3.0);
  // Both keys lead to the same NaN, so the default is returned.
  EXPECT_EQ(hash_int_two_keys("meta", "width", "width", 4), 4);
  // Text that holds a number is converted when it is read.
  EXPECT_EQ(hash_number_two_keys("meta", "text", "x", 0), 12.0);
  EXPECT_EQ(hash_number_two_keys(nullptr, "width", "width", 9), 9.0);
  EXPECT_EQ(hash_number_two_keys("nohash", "width", "width", 9), 9.0);
  // Still the three entries set above: asking for missing or other did not create them.
  EXPECT_EQ(hash_count("meta"), 3);
  hash_set_number("meta", "huge", 1e300);
  // A number beyond the 64-bit range must stay large and positive, not wrap to a small or negative
  // one.
  EXPECT_GT(hash_int_two_keys("meta", "huge", "huge", 0), int64_t{1} << 52);
}

TEST_F(Channels, SplitValuesOfEachModel) {
  // The same colours are scaled to three value ranges, to show which channels follow valueMax and
  // which keep their own units.
  for (double vm : {255.0, 1.0, 65535.0}) {
    make_image("pic", 3, 2, [vm](int x, int y, int c) { return palette(x, y, c) / 255.0 * vm; },
               vm);
    // Hue is in degrees and the L of Lab and Lch runs to 100, whatever the range. The others
    // scale: Cr of white is the middle, 127.5 for 255, and K of black is the full range.
    const struct {
      const char* model;
      const char* channel;
      int pixel;
      double expected;  // in units of vm when scaled
      bool scaled;
    } cases[] = {
        {"HSV", "H", 0, 0, false},    {"HSV", "S", 0, 1, true},   {"HSV", "H", 1, 120, false},
        {"HSL", "L", 3, 1, true},     {"RGBA", "A", 1, 128.0 / 255.0, true},
        {"YCbCr", "Cr", 3, 0.5, true}, {"CMYK", "K", 5, 1, true}, {"XYZ", "Y", 3, 1, true},
        {"Lab", "L", 3, 100, false},  {"Lch", "L", 5, 0, false},
    };
    for (const auto& c : cases) {
      image_channel_split("ch", nullptr, "pic", c.model, c.channel, 1, 0, nullptr);
      const ArrayDesc* ch = array_find_or_error("ch");
      ASSERT_EQ(ch->used_count, 6);
      // Width 0 marks the result as a plain array of one number per pixel, not as a picture.
      EXPECT_EQ(ch->width, 0);
      // The tolerance grows with the range, from 0.001 at 1 to about 65.5 at 65535, and applies to
      // hue and L too.
      EXPECT_NEAR(values("ch")[c.pixel], c.scaled ? c.expected * vm : c.expected, 1e-3 * vm)
          << c.model << " " << c.channel << " vm " << vm;
    }
  }
}

TEST_F(Channels, SplitUnknownWordsEmptyQuietly) {
  make_image("pic", 2, 2, palette);
  // Left for the first failing split to remove; a quiet end clears the info hash instead of
  // leaving old entries in it.
  hash_set_number("info", "old", 1);
  // RGB fails because it is no split model at all, though the merge accepts it. HSV fails only on
  // the channel U.
  for (const char* model : {"RGB", "HSV"}) {
    make_image("ch", 1, 1, palette);
    ChannelSplitInfo info;
    image_channel_split("ch", "info", "pic", model, "U", 1, 1, &info);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(array_find_or_error("ch")->used_count, 0);
    EXPECT_EQ(array_find_or_error("ch")->width, 0);
    EXPECT_EQ(hash_count("info"), 0);
  }
  // A plain array is no picture: the same quiet end.
  cmd_dim("plain", 10);
  image_channel_split("ch", nullptr, "plain", "RGBA", "R", 1, 0, nullptr);
  EXPECT_EQ(array_find_or_error("ch")->used_count, 0);
}

TEST_F(Channels, SplitThenMergeRebuildsThePicture) {
  ArrayDesc* pic = make_image("pic", 3, 2, palette);
  // These must survive the whole trip: the splits record them in the hash and the merge takes them
  // back from there.
  pic->image.resolutionX = 2835;
  pic->image.resolutionY = 2835;
  pic->image.resolutionUnit = 1;
  for (const char* ch : {"R", "G", "B", "A"}) {
    // All four splits write to the same hash, so afterwards channel names the last one, A.
    image_channel_split((std::string("c") + ch).c_str(), "meta", "pic", "RGBA", ch, 1, 1, nullptr);
  }
  EXPECT_EQ(hash_get_number("meta", "width"), 3);
  EXPECT_EQ(hash_get_number("meta", "sampleCount"), 6);
  EXPECT_STREQ(hash_get_text("meta", "colorType"), "RGBA");
  EXPECT_STREQ(hash_get_text("meta", "channel"), "A");
  ChannelMergeInfo info;
  // Width and height are NaN because the size comes from meta. The number after each array name
  // says whether that array is given.
  image_channel_merge("back", "minfo", "RGBA", 1, "meta", kNull, kNull, "cR", 1, "cG", 1, "cB", 1,
                      "cA", 1, 1, 1, &info);
  const ArrayDesc* back = array_find_or_error("back");
  EXPECT_EQ(back->width, 3);
  EXPECT_EQ(back->height, 2);
  EXPECT_EQ(back->image.pixelMode, 1);
  EXPECT_EQ(back->image.valueMax, 255.0);
  EXPECT_EQ(back->image.resolutionX, 2835);
  EXPECT_EQ(back->image.resolutionY, 2835);
  EXPECT_EQ(back->image.resolutionUnit, 1);
  // RGBA involves no colour conversion, so the samples must be exactly equal, alpha included.
  EXPECT_EQ(values("back"), values("pic"));
  EXPECT_EQ(info.usedA, 1);
  EXPECT_EQ(hash_get_number("minfo", "usedA"), 1);
  EXPECT_EQ(hash_count("meta"), 8);

  // Through every other model the colours come back: the hue models and CMYK up to rounding,
  // the matrix models within the digits of their matrices.
  const struct {
    const char* model;
    const char* words[4];
    int parts;
    double tolerance;
  } trips[] = {{"HSV", {"H", "S", "V"}, 3, 1e-6},      {"HSL", {"H", "S", "L"}, 3, 1e-6},
               {"YCbCr", {"Y", "Cb", "Cr"}, 3, 1e-3},  {"YUV", {"Y", "U", "V"}, 3, 1.0},
               {"YIQ", {"Y", "I", "Q"}, 3, 1.0},       {"CMYK", {"C", "M", "Y", "K"}, 4, 1e-6},
               {"XYZ", {"X", "Y", "Z"}, 3, 1e-3},      {"Lab", {"L", "A", "B"}, 3, 1e-3},
               {"Lch", {"L", "C", "H"}, 3, 1e-3}};
  const char* names[] = {"k1", "k2", "k3", "k4"};
  for (const auto& t : trips) {
    for (int i = 0; i < t.parts; ++i) {
      // Each trip overwrites k1 to k3 and the hash, so nothing from an earlier model may influence
      // the next one.
      image_channel_split(names[i], "meta", "pic", t.model, t.words[i], 1, 1, nullptr);
    }
    // Only CMYK passes its fourth array as given. For the models before it k4 does not exist yet,
    // and naming a missing array as given would be fatal.
    image_channel_merge("back", nullptr, t.model, 1, "meta", kNull, kNull, "k1", 1, "k2", 1, "k3",
                        1, "k4", t.parts == 4, 1, 0, nullptr);
    for (int p = 0; p < 6; ++p) {
      for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(px("back", p % 3, p / 3, c), px("pic", p % 3, p / 3, c), t.tolerance)
            << t.model << " pixel " << p << " channel " << c;
      }
      // These models carry no alpha, so the merge makes each pixel opaque, including those whose
      // source alpha was 0, 9 or 128.
      EXPECT_EQ(px("back", p % 3, p / 3, 3), 255.0);
    }
  }
}

TEST_F(Channels, MergeDefaults) {
  imgtest::ensure_frame();
  cmd_dim("y", 3);
  // The bounds run from 0 to 3, so y holds 0, 40, 80 and 120, one number for each pixel of the 2 x
  // 2 picture.
  for (int i = 0; i < 4; ++i) array_set_number_at("y", i, 40.0 * i);
  // YCbCr from Y alone is grey.
  image_channel_merge("out", nullptr, "YCbCr", 0, nullptr, 2, 2, "y", 1, nullptr, 0, nullptr, 0,
                      nullptr, 0, 1, 0, nullptr);
  // The missing Cb and Cr take their neutral middle value, not 0, which would tint the picture.
  // All three colours then equal Y.
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(px("out", i % 2, i / 2, 0), 40.0 * i, 1e-9);
    EXPECT_NEAR(px("out", i % 2, i / 2, 1), 40.0 * i, 1e-9);
    EXPECT_NEAR(px("out", i % 2, i / 2, 2), 40.0 * i, 1e-9);
  }
  // RGBA without a fourth array is opaque; RGB is opaque and reports usedA 0.
  ChannelMergeInfo info;
  // The third array is missing as well: a missing colour becomes 0, while a missing alpha becomes
  // the full range.
  image_channel_merge("out", "h", "RGBA", 0, nullptr, 2, 2, "y", 1, "y", 1, nullptr, 0, nullptr, 0,
                      1, 1, &info);
  EXPECT_EQ(px("out", 1, 1, 3), 255.0);
  EXPECT_EQ(px("out", 1, 1, 2), 0.0);
  EXPECT_EQ(info.usedB, 0);
  // A fourth array is passed, but RGB ignores it. Its first element is 0, so using it would make
  // pixel (0, 0) transparent.
  image_channel_merge("out", "h", "RGB", 0, nullptr, 2, 2, "y", 1, "y", 1, "y", 1, "y", 1, 1, 1,
                      &info);
  EXPECT_EQ(info.usedA, 0);
  EXPECT_EQ(px("out", 0, 0, 3), 255.0);
  // Resolution 72 dpi: 2835 pixels per metre, unit 1; pixelMode 1 and valueMax 255.
  const ArrayDesc* out = array_find_or_error("out");
  EXPECT_EQ(out->image.resolutionX, 2835);
  EXPECT_EQ(out->image.resolutionUnit, 1);
  EXPECT_EQ(out->image.valueMax, 255.0);
  EXPECT_EQ(hash_get_number("h", "resolution"), 72.0);
  // From a hash: a missing range follows pixelMode; the second keys are read too.
  hash_set_number("m", "width", 1);
  hash_set_number("m", "height", 1);
  // Only the second key name for the pixel mode is set and no range is given. Mode 2 then yields
  // 65535, and the opaque alpha follows that range, not 255.
  hash_set_number("m", "image_pixel_mode", 2);
  image_channel_merge("out", nullptr, "RGB", 1, "m", kNull, kNull, nullptr, 0, nullptr, 0, nullptr,
                      0, nullptr, 0, 1, 0, nullptr);
  EXPECT_EQ(array_find_or_error("out")->image.valueMax, 65535.0);
  EXPECT_EQ(px("out", 0, 0, 3), 65535.0);
  // Reading the missing range and resolution from the hash did not store defaults in it.
  EXPECT_EQ(hash_count("m"), 3);
}

TEST_F(Channels, MergeQuietEnds) {
  imgtest::ensure_frame();
  // Sizes are rounded before the test, so 0.4 counts as 0. A hugely negative size ends quietly,
  // while a hugely positive one is fatal in MergeSizeOverflow.
  const struct {
    const char* model;
    double w, h;
  } cases[] = {{"SEPIA", 2, 2}, {"RGB", kNull, 2}, {"RGB", 2, kNull}, {"RGB", 0, 2},
               {"RGB", 2, -1e300}, {"RGB", 0.4, 3}};
  for (const auto& c : cases) {
    // Picture and hash are filled again for each case, so that each quiet end has something to
    // clear.
    make_image("out", 1, 1, palette);
    hash_set_number("h", "x", 1);
    ChannelMergeInfo info;
    image_channel_merge("out", "h", c.model, 0, nullptr, c.w, c.h, nullptr, 0, nullptr, 0, nullptr,
                        0, nullptr, 0, 1, 1, &info);
    EXPECT_EQ(info.valid, 0) << c.model << " " << c.w << " " << c.h;
    EXPECT_EQ(array_find_or_error("out")->used_count, 0);
    EXPECT_EQ(hash_count("h"), 0);
  }
}

TEST_F(Channels, MergeSizeLimit) {
  imgtest::ensure_frame();
  ChannelMergeInfo info;
  // 32767 x 8192 is within the limit (recorded, not built).
  image_channel_merge("out", nullptr, "RGB", 0, nullptr, 32767, 8192, nullptr, 0, nullptr, 0,
                      nullptr, 0, nullptr, 0, 0, 0, &info);
  EXPECT_EQ(info.valid, 1);
  // That is 268,427,264 pixels. One more column makes 268,435,456, which is refused in the next
  // test.
  EXPECT_EQ(info.sampleCount, int64_t{32767} * 8192);
}

TEST_F(ChannelsDeath, MergeSizeOverflow) {
  imgtest::ensure_frame();
  const std::string msg = orvtest::exact(kImageMsgSizeOverflow);
  EXPECT_EQ(std::string(kImageMsgSizeOverflow),
            "IMAGE failed: size overflow / 【IMAGE】画像サイズが大きすぎます。");
  // The first pair exceeds the limit by the smallest step in width; the others would not even fit
  // an integer, so they must be caught while still floating-point numbers.
  const double sizes[][2] = {{32768, 8192}, {1e300, 1}, {1e300, 1e300}, {INFINITY, 2}};
  for (const auto& s : sizes) {
    // The switch for building the picture is 0 here, so the size is checked even when no pixels
    // are to be made.
    EXPECT_EXIT(image_channel_merge("out", nullptr, "RGB", 0, nullptr, s[0], s[1], nullptr, 0,
                                    nullptr, 0, nullptr, 0, nullptr, 0, 0, 0, nullptr),
                ::testing::ExitedWithCode(1), msg);
  }
  // Sizes read from the hash go through the same limit as those passed as arguments.
  hash_set_number("m", "width", 1e300);
  hash_set_number("m", "height", 1e300);
  EXPECT_EXIT(image_channel_merge("out", nullptr, "RGB", 1, "m", kNull, kNull, nullptr, 0, nullptr,
                                  0, nullptr, 0, nullptr, 0, 0, 0, nullptr),
              ::testing::ExitedWithCode(1), msg);
  // A given channel array that does not exist.
  EXPECT_EXIT(image_channel_merge("out", nullptr, "RGB", 0, nullptr, 1, 1, "nothere", 1, nullptr,
                                  0, nullptr, 0, nullptr, 0, 1, 0, nullptr),
              ::testing::ExitedWithCode(1), "Array not found");
}

TEST_F(ChannelsDeath, SplitNeedsThePixels) {
  ArrayDesc* pic = make_image("pic", 2, 2, palette);
  // The metadata still describes 2 x 2 pixels, which need 16 samples. A picture with too few is a
  // fatal error, unlike a plain array, which ends quietly.
  pic->used_count = 12;
  EXPECT_EXIT(image_channel_split("ch", nullptr, "pic", "HSV", "H", 1, 0, nullptr),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgBufferTooSmall));
}

TEST_F(Channels, InvertPicturesAndPlainArrays) {
  // The samples are 0, 1, 2, 3 and 100, 101, 102, 103. Colours become 255 minus the value; the
  // fourth sample of each pixel, its alpha, is kept.
  make_image("pic", 2, 1, [](int x, int, int c) { return x * 100.0 + c; });
  image_invert("inv", "pic");
  EXPECT_EQ(values("inv"), (std::vector<double>{255, 254, 253, 3, 155, 154, 153, 103}));
  EXPECT_EQ(array_find_or_error("inv")->width, 2);
  // A plain array of 10: two groups of four, elements 3, 7, 8, 9 untouched.
  cmd_dim("plain", 9);
  for (int i = 0; i < 10; ++i) array_set_number_at("plain", i, i);
  // Source and destination are the same array, so the result must also be right when inverting in
  // place.
  image_invert("plain", "plain");
  EXPECT_EQ(values("plain"), (std::vector<double>{255, 254, 253, 3, 251, 250, 249, 7, 8, 9}));
  // 16-bit range.
  make_image("deep", 1, 1, [](int, int, int) { return 1000.0; }, 65535);
  // The range comes from valueMax: 65535 - 1000 = 64535, with alpha still 1000.
  image_invert("deep", "deep");
  EXPECT_EQ(values("deep"), (std::vector<double>{64535, 64535, 64535, 1000}));
  // An empty source is copied through.
  cmd_dim("none", -1);
  image_invert("copy", "none");
  EXPECT_EQ(array_find_or_error("copy")->used_count, 0);
}

TEST_F(ChannelsDeath, InvertChecks) {
  ArrayDesc* pic = make_image("pic", 2, 2, palette);
  pic->width = -1;
  EXPECT_EXIT(image_invert("d", "pic"), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgInvalidMeta));
  // The earlier call exited in a child process, so pic is intact here. Width 3 is valid in itself,
  // but 3 x 2 x 4 needs 24 samples and only 16 exist.
  pic->width = 3;
  EXPECT_EXIT(image_invert("d", "pic"), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  EXPECT_EXIT(image_invert("d", "nothere"), ::testing::ExitedWithCode(1), "Array not found");
}

TEST_F(Channels, CopyKeepsTextsAndQrData) {
  ArrayDesc* pic = make_image("pic", 2, 1, palette);
  // The alpha slot of the first pixel now holds text, so a copy that handled only numbers would
  // lose it. Slots count from the current option base.
  array_slot_set_text(pic, opt_get_base() + 3, "alpha");
  pic->qr.qrVersion = 3;
  pic->qr.qrMask = 5;
  pic->qr.qrDataBytes = 11;
  // Allocated on the heap because the array owns this string and releases it later; a literal must
  // not be put here.
  pic->qr.qrText = mem_strdup("HELLO QR");
  pic->image.resolutionX = 100;
  pic->fft.planeCount = 2;
  pic->draw.penWidth = 7;
  image_copy("dup", "pic");
  const ArrayDesc* dup = array_find_or_error("dup");
  EXPECT_STREQ(array_slot_text(dup, opt_get_base() + 3), "alpha");
  EXPECT_EQ(array_slot_number(dup, opt_get_base() + 4), 0.0);
  EXPECT_EQ(dup->width, 2);
  EXPECT_EQ(dup->used_count, 8);
  EXPECT_EQ(dup->qr.qrVersion, 3);
  EXPECT_EQ(dup->qr.qrMask, 5);
  EXPECT_EQ(dup->qr.qrDataBytes, 11);
  ASSERT_NE(dup->qr.qrText, nullptr);
  // Equal text at a different address means a deep copy. With a shared pointer both arrays would
  // release the same string.
  EXPECT_NE(dup->qr.qrText, pic->qr.qrText);
  EXPECT_STREQ(dup->qr.qrText, "HELLO QR");
  EXPECT_EQ(dup->image.resolutionX, 100);
  EXPECT_EQ(dup->fft.planeCount, 2);
  EXPECT_EQ(dup->draw.penWidth, 7);
  // The copy is independent.
  array_slot_set_number(pic, opt_get_base(), 1);
  // The first sample of the red pixel is still 255 in the copy after it was changed in the source.
  EXPECT_EQ(array_slot_number(dup, opt_get_base()), 255.0);
  // A second copy over it releases the old QR text (the leak checker would see it).
  image_copy("dup", "pic");
  EXPECT_STREQ(array_find_or_error("dup")->qr.qrText, "HELLO QR");
  // Onto itself nothing changes.
  const char* text = pic->qr.qrText;
  image_copy("pic", "pic");
  // The same pointer shows that copying onto itself leaves the string in place; releasing the
  // destination first would destroy the source.
  EXPECT_EQ(pic->qr.qrText, text);
  EXPECT_STREQ(array_slot_text(pic, opt_get_base() + 3), "alpha");
  EXPECT_EQ(pic->used_count, 8);
}

}  // namespace
