// Equalisation, AUTOLEVEL and contrast: the binning, the named cases, the silent empties and
// the info hashes, and equalisation against OpenCV's equalizeHist on random 8-bit pictures.
#include "runtime/imageproc/equalize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "python_peer.h"
#include "runtime/core/hashes.h"
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/image_numbers.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using imgtest::values;

// NULL is a quiet NaN, and it has to be caught before a bin number is made from it, since
// converting NaN to an integer is undefined in C++.
const double kNull = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

using Equalize = orvtest::RuntimeTest;
using EqualizeDeath = orvtest::RuntimeTest;

TEST_F(Equalize, Bins) {
  // The count depends on the value range: 1024 bins up to a maximum of 1, 256 up to 255, and 4096
  // above that.
  EXPECT_EQ(histogram_bin_count(1), 1024);
  EXPECT_EQ(histogram_bin_count(0.5), 1024);
  EXPECT_EQ(histogram_bin_count(255), 256);
  EXPECT_EQ(histogram_bin_count(256), 4096);
  EXPECT_EQ(histogram_bin_count(65535), 4096);
  // A bin is the whole part of x / vm * (bins - 1): 0.5 on 1024 bins gives 511.5 and so 511.
  // Values outside the range, infinities included, go to the first or last bin. NULL, a maximum of
  // 0, a single bin and infinity over infinity all give bin 0.
  const struct {
    double x, vm;
    int32_t bins, expected;
  } cases[] = {{255, 255, 256, 255},   {-3, 255, 256, 0},       {254.9, 255, 256, 254},
               {1, 1, 1024, 1023},     {0.5, 1, 1024, 511},     {1e300, 255, 256, 255},
               {-1e300, 255, 256, 0},  {kInf, 255, 256, 255},   {-kInf, 255, 256, 0},
               {kNull, 255, 256, 0},   {100, 0, 256, 0},        {100, 255, 1, 0},
               {kInf, kInf, 256, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(histogram_bin_index(c.x, c.vm, c.bins), c.expected) << c.x << " " << c.vm;
  }
  EXPECT_EQ(histogram_bin_level(0, 256, 255), 0.0);
  EXPECT_EQ(histogram_bin_level(255, 256, 255), 255.0);
  EXPECT_EQ(histogram_bin_level(51, 256, 255), 51.0);
  // A level is the bin divided by bins - 1, so a single bin would divide by zero. It is answered
  // with 0 instead.
  EXPECT_EQ(histogram_bin_level(5, 1, 255), 0.0);
}

TEST_F(Equalize, ConstantAndTwoLevelChannels) {
  // R constant, G and B half 0 and half 255: nothing changes.
  make_image("pic", 4, 2, [](int x, int, int c) { return c == 0 ? 77 : c == 3 ? 9 : (x < 2 ? 0 : 255); });
  const std::vector<double> before = values("pic");
  image_equalize("out", "pic", 0);
  // Two equally filled levels at the ends already map to 0 and 255. A constant channel has no
  // spread to stretch and keeps its 77 rather than falling to 0.
  EXPECT_EQ(values("out"), before);
  // A spread channel is stretched over the range.
  make_image("pic", 4, 1, [](int x, int, int c) { return c == 3 ? 255 : 10.0 + x; });
  image_equalize("pic", "pic", 1);
  EXPECT_EQ(px("pic", 0, 0, 0), 0.0);
  // With four different values the cumulative counts are 1 to 4. Value 11 becomes (2 - 1) / (4 -
  // 1) * 255 = 85.
  EXPECT_EQ(px("pic", 1, 0, 0), 85.0);
  EXPECT_EQ(px("pic", 3, 0, 2), 255.0);
  // Alpha is not equalised.
  EXPECT_EQ(px("pic", 3, 0, 3), 255.0);
}

TEST_F(Equalize, AgreesWithOpenCvEqualizeHist) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy cv2"), "python3-numpy, python3-opencv");
  orvtest::ScopedWorkDir dir;
  // A fixed seed makes the pictures the same on each run, so a difference from OpenCV can be
  // reproduced.
  imgtest::UnitRandom rng(120);
  const int w = 61, h = 47;
  for (int round = 0; round < 3; ++round) {
    // Skewed random channels: most samples low, a few high.
    make_image("pic", w, h, [&](int, int, int c) {
      const double u = rng.next();
      return c == 3 ? 255.0 : std::floor(255 * std::pow(u, 1.0 + round + c));
    });
    const std::vector<double> in = values("pic");
    // The peer reads the doubles as 8-bit samples, equalises the three colours one by one and
    // returns them without alpha. The reference therefore has three values per pixel where the
    // runtime has four.
    const std::string script =
        "import numpy as np, cv2\n"
        "a = np.fromfile('in.f64', dtype=np.float64).reshape(" + std::to_string(h) + "," +
        std::to_string(w) + ",4).astype(np.uint8)\n"
        "out = np.dstack([cv2.equalizeHist(np.ascontiguousarray(a[:, :, c])) for c in range(3)])\n"
        "out.astype(np.float64).tofile('out.f64')\n";
    const std::vector<double> ref = imgtest::run_python_peer(script, in);
    ASSERT_EQ(ref.size(), static_cast<size_t>(w) * h * 3);
    image_equalize("pic", "pic", 1);
    const std::vector<double> ours = values("pic");
    for (size_t p = 0; p < static_cast<size_t>(w) * h; ++p) {
      for (size_t c = 0; c < 3; ++c) {
        // The runtime keeps fractions and OpenCV returns whole numbers, so the value is rounded
        // first and a difference of one level is allowed.
        ASSERT_LE(std::fabs(std::round(ours[p * 4 + c]) - ref[p * 3 + c]), 1.0)
            << "pixel " << p << " channel " << c;
      }
    }
  }
}

TEST_F(Equalize, AutoLevelExtremes) {
  // R spans 50..200, G is constant, B spans 0..255.
  make_image("pic", 3, 1, [](int x, int, int c) {
    const double r[] = {50, 125, 200};
    return c == 0 ? r[x] : c == 1 ? 90 : c == 2 ? x * 127.5 : 255;
  });
  AutoLevelInfo info;
  // Mode 0 stretches each channel from its own smallest and largest value: the middle red sample
  // becomes (125 - 50) / (200 - 50) * 255 = 127.5.
  image_autolevel("out", "pic", 0, 0, 0, 0, 1, &info);
  EXPECT_EQ(px("out", 0, 0, 0), 0.0);
  EXPECT_EQ(px("out", 1, 0, 0), 127.5);
  EXPECT_EQ(px("out", 2, 0, 0), 255.0);
  // Green has equal extremes and would divide by zero, so it is left as it is and its changed flag
  // stays 0.
  EXPECT_EQ(px("out", 1, 0, 1), 90.0);
  EXPECT_EQ(info.filled, 1);
  EXPECT_EQ(info.changedR, 1);
  EXPECT_EQ(info.changedG, 0);
  EXPECT_EQ(info.inputBlackR, 50.0);
  EXPECT_EQ(info.inputWhiteR, 200.0);
  EXPECT_EQ(info.pixelCount, 3);
  EXPECT_EQ(info.histogramBins, 256);
  autolevel_info_to_hash("al", &info);
  // The count catches a field that is added to or dropped from the hash without a change here.
  EXPECT_EQ(hash_count("al"), 20);
  EXPECT_EQ(hash_get_number("al", "maxR"), 200.0);
  EXPECT_EQ(hash_get_number("al", "changedG"), 0.0);
  // Clipping 0 and 0: black 0 and white vm, unchanged, every flag 1; true extremes kept.
  image_autolevel("out", "pic", 0, 1, 0, 0, 1, &info);
  EXPECT_EQ(values("out"), values("pic"));
  EXPECT_EQ(info.changedG, 1);
  EXPECT_EQ(info.minR, 50.0);
  EXPECT_EQ(info.maxR, 200.0);
  EXPECT_EQ(info.inputWhiteR, 255.0);
  // Without the write-image flag the record is filled and nothing is written.
  image_autolevel("other", "pic", 0, 0, 0, 0, 0, &info);
  EXPECT_EQ(info.filled, 1);
  // The destination is not even created, which is more than leaving it empty.
  EXPECT_EQ(array_find("other"), nullptr);
}

TEST_F(Equalize, AutoLevelPercentiles) {
  // 100 pixels with R = 0..99.
  make_image("pic", 100, 1, [](int x, int, int c) { return c == 3 ? 255.0 : x; });
  AutoLevelInfo info;
  image_autolevel("out", "pic", 0, 1, 10, 5, 1, &info);
  EXPECT_EQ(info.inputBlackR, 10.0);  // the 11th sample passes the limit of 10
  // Counting down from the top, 99 to 95 are five samples and just reach the limit of 5. The sixth
  // sample, 94, passes it and becomes the white point.
  EXPECT_EQ(info.inputWhiteR, 94.0);
  EXPECT_EQ(info.clipLow, 10.0);
  EXPECT_EQ(px("out", 10, 0, 0), 0.0);
  EXPECT_EQ(px("out", 94, 0, 0), 255.0);
  // Invalid clips empty the destination and leave the record unfilled.
  const double clips[][2] = {{60, 40}, {-1, 5}, {kNull, 5}, {5, kNull}};
  for (const auto& c : clips) {
    make_image("out", 1, 1, [](int, int, int) { return 1.0; });
    image_autolevel("out", "pic", 0, 1, c[0], c[1], 1, &info);
    EXPECT_EQ(info.filled, 0);
    EXPECT_EQ(array_find_or_error("out")->used_count, 0) << c[0] << " " << c[1];
  }
  // Without a histogram the two points fall back to the full range, 0 and the value maximum, which
  // means no stretch.
  EXPECT_EQ(autolevel_black_point(nullptr, 256, 10, 5, 255), 0.0);
  EXPECT_EQ(autolevel_white_point(nullptr, 256, 10, 5, 255), 255.0);
}

TEST_F(Equalize, Contrast) {
  // The two samples lie 100 below and 100 above the centre 127.5, so each result below is the
  // centre plus or minus 100 times the factor.
  make_image("pic", 2, 1, [](int x, int, int c) { return c == 3 ? 33 : (x == 0 ? 27.5 : 227.5); });
  // A value of -100 gives the factor 0 and pulls each colour to the centre. The centre flag is 0
  // here, so the passed 0 is ignored and half the value maximum is used.
  image_contrast_simple("out", "pic", 0, 0, nullptr, -100, 0, 0);
  EXPECT_EQ(values("out"), (std::vector<double>{127.5, 127.5, 127.5, 33, 127.5, 127.5, 127.5, 33}));
  // A value of 100 doubles the distance: 127.5 - 200 and 127.5 + 200 are then limited to 0 and
  // 255. Alpha keeps its 33.
  image_contrast_simple("out", "pic", 0, 0, nullptr, 100, 1, 127.5);
  EXPECT_EQ(values("out"), (std::vector<double>{0, 0, 0, 33, 255, 255, 255, 33}));
  image_contrast_simple("out", "pic", 0, 0, nullptr, 0, 0, 0);
  EXPECT_EQ(values("out"), values("pic"));
  ContrastInfo info;
  // A value of 50 means the factor 1.5, applied to green only. The channel name is accepted in
  // lower case and reported as "G".
  image_contrast("out", "ci", "pic", 0, 1, "g", 50, 0, 0, 1, 1, &info);
  EXPECT_EQ(px("out", 0, 0, 0), 27.5);
  EXPECT_EQ(px("out", 0, 0, 1), 0.0);  // -22.5 clamped
  EXPECT_EQ(px("out", 1, 0, 1), 255.0);  // 277.5 clamped
  EXPECT_EQ(px("out", 0, 0, 2), 27.5);
  EXPECT_STREQ(hash_get_text("ci", "channel"), "G");
  EXPECT_EQ(hash_get_number("ci", "changedR"), 0.0);
  EXPECT_EQ(hash_get_number("ci", "changedG"), 1.0);
  EXPECT_EQ(hash_get_number("ci", "factor"), 1.5);
  EXPECT_EQ(hash_count("ci"), 8);
  // "X" empties the destination and leaves the hash empty.
  image_contrast("out", "ci", "pic", 0, 1, "X", 50, 0, 0, 1, 1, &info);
  EXPECT_EQ(array_find_or_error("out")->used_count, 0);
  EXPECT_EQ(hash_count("ci"), 0);
  EXPECT_EQ(info.filled, 0);
  // A NULL value or centre does the same.
  image_contrast("out", "ci", "pic", 0, 0, nullptr, kNull, 0, 0, 1, 1, nullptr);
  EXPECT_EQ(hash_count("ci"), 0);
  // The hash is written even when the source has no pixels.
  cmd_dim("none", -1);
  image_contrast("out2", "ci", "none", 0, 0, nullptr, 10, 0, 0, 1, 1, nullptr);
  EXPECT_EQ(hash_count("ci"), 8);
  // The default centre is recorded even though no pixel was there to use it.
  EXPECT_EQ(hash_get_number("ci", "center"), 127.5);
}

TEST_F(Equalize, TextElementsBecomeNumbersInACopy) {
  ArrayDesc* pic = make_image("pic", 1, 1, [](int, int, int) { return 10.0; });
  // Element 3 is the alpha of the only pixel. Contrast does not change alpha, so only the copying
  // can turn the text into a number.
  array_slot_set_text(pic, opt_get_base() + 3, "200");
  const double as_number = array_slot_number(pic, opt_get_base() + 3);
  image_contrast_simple("out", "pic", 0, 0, nullptr, 0, 0, 0);
  EXPECT_FALSE(array_slot_is_text(array_find_or_error("out"), opt_get_base() + 3));
  EXPECT_EQ(px("out", 0, 0, 3), as_number);
  // The conversion happens in the copy alone; the source keeps its text.
  EXPECT_TRUE(array_slot_is_text(pic, opt_get_base() + 3));
}

TEST_F(EqualizeDeath, FrameErrors) {
  ArrayDesc* pic = make_image("pic", 2, 2, [](int, int, int) { return 1.0; });
  // One element is missing from the 16 that 2 x 2 pixels need. The change stays in the parent
  // process, so the next check relies on it too.
  pic->used_count = 15;
  EXPECT_EXIT(image_equalize("d", "pic", 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  EXPECT_EXIT(image_autolevel_simple("d", "pic", 0, 0, 0, 0), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  // The short count is still in place, so the message shows that the dimensions are checked before
  // the buffer.
  pic->width = -4;
  EXPECT_EXIT(image_contrast_simple("d", "pic", 0, 0, nullptr, 5, 0, 0),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgInvalidMeta));
  EXPECT_EXIT(image_equalize("d", "missing", 0), ::testing::ExitedWithCode(1), "Array not found");
}

}  // namespace
