// The truecolour PNG decoder beside the general one: for every variant, LOADIMAGE gives
// exactly the pixels (or the failure) the general decoder gives on its own, and only the
// clean 8-bit RGB and RGBA pictures take the libpng road; chunks after the image data are
// judged as the general decoder judges them.
#include <gtest/gtest.h>

#include <zlib.h>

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

std::string u32_be(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// One chunk with its length and its CRC (zlib's), as a writer would put it.
std::string chunk(const char* type, const std::string& body) {
  const std::string typed = std::string(type, 4) + body;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  return u32_be(static_cast<uint32_t>(body.size())) + typed + u32_be(static_cast<uint32_t>(crc));
}

std::string ihdr_rgb8(uint32_t w, uint32_t h) { return chunk("IHDR", u32_be(w) + u32_be(h) + std::string("\x08\x02\0\0\0", 5)); }

// Signature, IHDR and the image data (zlib's deflate, in two IDAT chunks) of a 6 x 5 8-bit
// RGB picture; the caller adds what follows the image data.
std::string rgb_png_through_image_data() {
  constexpr uint32_t kW = 6, kH = 5;
  std::string raw;
  for (uint32_t y = 0; y < kH; ++y) {
    raw += '\0';  // filter type None
    for (uint32_t x = 0; x < kW * 3; ++x) raw += static_cast<char>(x * 37 + y * 51 + 9);
  }
  std::string z(compressBound(static_cast<uLong>(raw.size())), '\0');
  uLongf zlen = static_cast<uLongf>(z.size());
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &zlen, reinterpret_cast<const Bytef*>(raw.data()),
                      static_cast<uLong>(raw.size()), 6),
            Z_OK);
  z.resize(zlen);
  const size_t half = z.size() / 2;
  return std::string("\x89PNG\r\n\x1a\n", 8) + ihdr_rgb8(kW, kH) + chunk("IDAT", z.substr(0, half)) +
         chunk("IDAT", z.substr(half));
}

}  // namespace

TEST_F(PngDecoder, EveryVariantLoadsAsTheGeneralDecoderAloneReadsIt) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 '" + orvtest::fixture("imagefile/mkpng_truecolour.py") + "' ."), 0);
  bool magick = orvtest::peer_present(orvtest::have_program("convert"), "imagemagick");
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
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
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
  if (orvtest::peer_present(orvtest::have_program("convert"), "imagemagick")) {
    ASSERT_EQ(orvtest::run_command("convert -size 6x5 gradient:black-white PNG8:palette.png"), 0);
    ASSERT_EQ(orvtest::run_command("convert -size 6x5 gradient:black-white -type Grayscale PNG:gray.png"), 0);
    for (const char* file : {"palette.png", "gray.png"}) {
      std::vector<unsigned char> bytes = read_file(file);
      EXPECT_FALSE(png_fast_path_applies(bytes.data(), bytes.size())) << file;
    }
  }
}

TEST_F(PngDecoder, ChunksAfterTheImageDataGiveTheGeneralDecodersOutcome) {
  const std::string head = rgb_png_through_image_data();
  const std::string iend = chunk("IEND", "");
  const std::string text = chunk("tEXt", std::string("Comment\0after the pixels", 24));
  struct Case {
    const char* what;
    std::string tail;  // everything after the last IDAT
    bool fast;         // kept by the libpng decoder
  };
  const Case cases[] = {
      {"IEND alone", iend, true},
      {"tRNS", chunk("tRNS", std::string("\0\x10\0\x20\0\x30", 6)) + iend, false},
      {"PLTE of two colours", chunk("PLTE", "abcdef") + iend, false},
      {"PLTE of a broken length", chunk("PLTE", "abcd") + iend, false},
      {"IHDR again", ihdr_rgb8(6, 5) + iend, false},
      {"unknown critical chunk", chunk("AbCd", "critical") + iend, false},
      {"critical chunk known only to the general decoder", chunk("CgBI", std::string(4, '\0')) + iend, false},
      {"unknown ancillary chunk", chunk("abCd", "ancillary") + iend, true},
      {"tEXt", text + iend, true},
      {"empty IDAT after a tEXt", text + chunk("IDAT", "") + iend, false},
      {"IEND with data", chunk("IEND", "x"), false},
      {"bytes after IEND", iend + "trailing bytes", true},
      {"end of file after the image data", "", false},
      {"end of file after a tEXt", text, false},
      {"truncated chunk", u32_be(40) + "tEXtComment\0cut", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string png = head + c.tail;
    const auto* bytes = reinterpret_cast<const unsigned char*>(png.data());
    void* fast = nullptr;
    int32_t fw = 0, fh = 0;
    EXPECT_EQ(png_decode_rgba8(bytes, png.size(), &fast, &fw, &fh), c.fast);
    if (fast) stbi_image_free(fast);

    int w = 0, h = 0, n = 0;
    unsigned char* expected = stbi_load_from_memory(bytes, static_cast<int>(png.size()), &w, &h, &n, 4);
    const std::string stb_reason = expected ? "" : stbi_failure_reason();
    orvtest::write_file("tail.png", png);
    const char* r = cmd_loadimage("tail.png", "img", nullptr, nullptr, 1, 0, 1);
    if (!expected) {
      EXPECT_STREQ(r, "");
      EXPECT_EQ(imgfiletest::last_error_code(), kLoadImageErrorCode);
      // The library's reason, or the general one when it gives none (an unnamed chunk).
      EXPECT_EQ(imgfile_decode_reason(), stb_reason.empty() ? std::string("decode error") : stb_reason);
      continue;
    }
    EXPECT_STREQ(r, "tail.png");
    std::vector<double> want(expected, expected + static_cast<size_t>(w) * h * 4);
    stbi_image_free(expected);
    EXPECT_EQ(samples_of("img"), want);
  }
}
