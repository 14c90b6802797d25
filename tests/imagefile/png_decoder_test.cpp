// The truecolour PNG decoder beside the general one: for every variant, LOADIMAGE gives
// exactly the pixels (or the failure) the general decoder gives on its own, and only the
// clean 8-bit RGB and RGBA pictures take the libpng road.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "imagefile/imagefile_testing.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/png_decoder.h"

using imgfiletest::ImageFileTest;
using imgfiletest::samples_of;

namespace {

class PngDecoder : public ImageFileTest {};

std::vector<unsigned char> read_file(const std::string& path) {
  std::string text = orvtest::read_file(path);
  return std::vector<unsigned char>(text.begin(), text.end());
}

}  // namespace

TEST_F(PngDecoder, EveryVariantLoadsAsTheGeneralDecoderAloneReadsIt) {
  if (!imgfiletest::have_python()) GTEST_SKIP() << "python3 missing";
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 '" + orvtest::fixture("imagefile/mkpng_truecolour.py") + "' ."), 0);
  bool magick = orvtest::have_program("convert");
  if (magick) {
    // Adam7 interlacing, written by an independent encoder.
    ASSERT_EQ(orvtest::run_command("convert rgb.png -interlace PNG PNG24:rgb_adam7.png"), 0);
    ASSERT_EQ(orvtest::run_command("convert rgba.png -interlace PNG PNG32:rgba_adam7.png"), 0);
  }
  struct Case {
    const char* file;
    bool fast;  // taken by the libpng decoder
  };
  const Case cases[] = {
      {"rgb.png", true},           {"rgba.png", true},
      {"rgb_1x1.png", true},       {"rgba_wide.png", true},
      {"rgb_adam7.png", true},     {"rgba_adam7.png", true},
      {"rgb_trns.png", false},      // transparency by colour: left to the general decoder
      {"rgb_bad_crc.png", false},   // a damaged chunk: the general decoder ignores CRCs
      {"rgb_bad_adler.png", false}, // a damaged zlib check
      {"rgb_extra_row.png", false}, // more image data than the picture holds
      {"rgb_no_iend.png", false},   // cut after the image data
  };
  for (const Case& c : cases) {
    if (!magick && std::strstr(c.file, "adam7")) continue;
    SCOPED_TRACE(c.file);
    std::vector<unsigned char> bytes = read_file(c.file);
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(png_fast_path_applies(bytes.data(), bytes.size()));
    void* fast = nullptr;
    int32_t fw = 0, fh = 0;
    EXPECT_EQ(png_decode_rgba8(bytes.data(), bytes.size(), &fast, &fw, &fh), c.fast);
    if (fast) stbi_image_free(fast);

    int w = 0, h = 0, n = 0;
    unsigned char* expected = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    const char* r = cmd_loadimage(c.file, "img", nullptr, nullptr, 1, 0, 1);
    if (!expected) {
      EXPECT_STREQ(r, "");
      continue;
    }
    EXPECT_STREQ(r, c.file);
    std::vector<double> want(expected, expected + static_cast<size_t>(w) * h * 4);
    stbi_image_free(expected);
    EXPECT_EQ(samples_of("img"), want);
    if (c.fast) {
      EXPECT_EQ(fw, w);
      EXPECT_EQ(fh, h);
    }
  }
}

TEST_F(PngDecoder, OtherPicturesAreLeftToTheGeneralDecoder) {
  if (!imgfiletest::have_python()) GTEST_SKIP() << "python3 missing";
  imgfiletest::make_png("deep.png", 5, 4, "--depth 16");
  std::vector<unsigned char> deep = read_file("deep.png");
  EXPECT_FALSE(png_fast_path_applies(deep.data(), deep.size()));
  void* fast = nullptr;
  int32_t w = 0, h = 0;
  EXPECT_FALSE(png_decode_rgba8(deep.data(), deep.size(), &fast, &w, &h));
  EXPECT_EQ(fast, nullptr);
  // Too short for a header, or not a PNG at all.
  const unsigned char jpeg[] = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0};
  EXPECT_FALSE(png_fast_path_applies(jpeg, sizeof jpeg));
  EXPECT_FALSE(png_fast_path_applies(deep.data(), 20));
  if (orvtest::have_program("convert")) {
    ASSERT_EQ(orvtest::run_command("convert -size 6x5 gradient:black-white PNG8:palette.png"), 0);
    ASSERT_EQ(orvtest::run_command("convert -size 6x5 gradient:black-white -type Grayscale PNG:gray.png"), 0);
    for (const char* file : {"palette.png", "gray.png"}) {
      std::vector<unsigned char> bytes = read_file(file);
      EXPECT_FALSE(png_fast_path_applies(bytes.data(), bytes.size())) << file;
    }
  }
}
