// LOADIMAGE: samples against ImageMagick and PIL, pixel-mode conversions, pHYs, path
// alternatives, the recoverable failures with their messages and logs, the fatal refusals
// (pixel mode, WebP, AVIF, pictures above the memory limit), standard input, the oversized
// file, and damaged inputs that must decode the same way every time.
#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "imagefile/imagefile_testing.h"
#include "runtime/core/memory.h"
#include "runtime/core/startup.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/io/safe_output.h"

using imgfiletest::ImageFileTest;
using imgfiletest::last_error_code;
using imgfiletest::last_error_message;
using imgfiletest::make_png;
using imgfiletest::samples_of;

namespace {
// Two suites on one fixture: LoadImageDeath holds the tests with calls that end the process, which
// run in a child through EXPECT_EXIT, while LoadImage stays in the test's own process.
class LoadImage : public ImageFileTest {};
class LoadImageDeath : public ImageFileTest {};

// The eight signature bytes plus the literal's closing zero, so uses pass the length 8 and not
// sizeof, which is 9.
const char kPngBytes[] = "\x89PNG\r\n\x1a\n";
}  // namespace

TEST_F(LoadImage, PngInModeOneMatchesImageMagick) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  make_png("in.png", 23, 17);
  // After the path come the array name, the variables for width and height, the pixel mode, the
  // log switch and the program line reported on failure. The result is the path on success and an
  // empty string on a recoverable failure.
  const char* r = cmd_loadimage("in.png", "canvas", "w", "h", 1, 0, 10);
  EXPECT_STREQ(r, "in.png");
  const ArrayDesc* a = array_find_or_error("canvas");
  EXPECT_EQ(a->width, 23);
  EXPECT_EQ(a->height, 17);
  // Four samples a pixel: 23 * 17 * 4 = 1564, which with option base 0 occupy slots 0 to 1563.
  EXPECT_EQ(a->used_count, 23 * 17 * 4);
  EXPECT_EQ(a->upper_index, 23 * 17 * 4 - 1);
  EXPECT_EQ(array_storage_holders(a), 1);
  EXPECT_EQ(var_get_number("w"), 23);
  EXPECT_EQ(var_get_number("h"), 17);
  EXPECT_EQ(samples_of("canvas"), imgfiletest::magick_samples("in.png"));
  EXPECT_EQ(a->image.pixelMode, 1);
  EXPECT_EQ(a->image.valueMax, 255.0);
  // A PNG leaves format and frame count at 0; the HEIC test below expects 2 and 1 in the same
  // fields.
  EXPECT_EQ(a->image.format, 0);
  EXPECT_EQ(a->image.frameCount, 0);
  EXPECT_EQ(a->image.resolutionX, 0);
  EXPECT_TRUE(file_is_read_locked("in.png"));
}

TEST_F(LoadImage, OptionBaseOneShiftsTheSamples) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  // Two RGBA pixels whose samples count from 1 to 8, so with base 1 each slot must hold its own
  // index. A shift by one slot would show in the first comparison.
  make_png("in.png", 2, 1, "--samples 1,2,3,4,5,6,7,8");
  opt_set_base(1);
  ASSERT_STREQ(cmd_loadimage("in.png", "img", nullptr, nullptr, 1, 0, 1), "in.png");
  const ArrayDesc* a = array_find_or_error("img");
  EXPECT_EQ(a->upper_index, 8);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(array_slot_number(a, i), i);
}

// The three scales are 0 to 1 (mode 0), 0 to 255 (mode 1) and 0 to 65535 (mode 2). Narrowing
// divides by 257 and rounds to nearest: 129 / 257 = 0.502 gives 1, 128 / 257 = 0.498 gives 0, and
// 32768 gives 128. Widening multiplies by 257, so 255 reaches exactly 65535 and 128 becomes 32896.
TEST_F(LoadImage, SixteenAndEightBitSamplesPerPixelMode) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  make_png("s16.png", 1, 2, "--depth 16 --samples 65535,129,128,0,32768,257,1,65534");
  make_png("s8.png", 1, 2, "--samples 255,0,1,128,254,2,3,100");
  struct Case {
    const char* file;
    int mode;
    std::vector<double> expect;
  } cases[] = {
      {"s16.png", 1, {255, 1, 0, 0, 128, 1, 0, 255}},
      {"s16.png", 2, {65535, 129, 128, 0, 32768, 257, 1, 65534}},
      {"s16.png", 0, {1, 129 / 65535.0, 128 / 65535.0, 0, 32768 / 65535.0, 257 / 65535.0, 1 / 65535.0, 65534 / 65535.0}},
      {"s8.png", 2, {65535, 0, 257, 128 * 257, 254 * 257, 514, 771, 25700}},
      {"s8.png", 0, {1, 0, 1 / 255.0, 128 / 255.0, 254 / 255.0, 2 / 255.0, 3 / 255.0, 100 / 255.0}},
      {"s8.png", 1, {255, 0, 1, 128, 254, 2, 3, 100}},
  };
  // The same array name is loaded again in each round, so a later load must replace both the
  // samples and valueMax of the one before.
  for (const auto& c : cases) {
    ASSERT_STREQ(cmd_loadimage(c.file, "img", nullptr, nullptr, c.mode, 0, 1), c.file);
    EXPECT_EQ(samples_of("img"), c.expect) << c.file << " mode " << c.mode;
    EXPECT_EQ(array_find_or_error("img")->image.valueMax, c.mode == 0 ? 1.0 : c.mode == 1 ? 255.0 : 65535.0);
  }
}

// The PNG standard requires pHYs to come before the first IDAT. A chunk placed after it is ignored
// and reads like no chunk: resolution and unit 0. Unit 1 stands for pixels per metre, so 2835 is
// about 72 dots per inch.
TEST_F(LoadImage, PhysResolutionOnlyBeforeIdat) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  make_png("before.png", 2, 2, "--phys before");
  make_png("after.png", 2, 2, "--phys after");
  ASSERT_STREQ(cmd_loadimage("before.png", "a", nullptr, nullptr, 1, 0, 1), "before.png");
  const ImageMeta& m = array_find_or_error("a")->image;
  EXPECT_EQ(m.resolutionX, 2835);
  EXPECT_EQ(m.resolutionY, 2835);
  EXPECT_EQ(m.resolutionUnit, 1);
  ASSERT_STREQ(cmd_loadimage("after.png", "b", nullptr, nullptr, 1, 0, 1), "after.png");
  const ImageMeta& n = array_find_or_error("b")->image;
  EXPECT_EQ(n.resolutionX, 0);
  EXPECT_EQ(n.resolutionY, 0);
  EXPECT_EQ(n.resolutionUnit, 0);
}

TEST_F(LoadImage, PhysScanSurvivesHugeChunkLengths) {
  // A chunk length near 2^32 must end the walk, not wrap the offset.
  std::string bytes(kPngBytes, 8);
  // The length is 0xFFFFFFF8. Starting at offset 8, adding 12 bytes of chunk framing and this
  // length gives 0x10000000C, which in 32 bits would wrap to 12 and send the walk back into the
  // file.
  bytes += std::string("\xff\xff\xff\xf8" "tEXt", 8);
  bytes += std::string(64, 'x');
  // The outputs start at 7, not 0, so the zeros expected below show that the function writes them
  // even when it finds no chunk.
  int32_t rx = 7, ry = 7, unit = 7;
  png_read_phys(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &rx, &ry, &unit);
  EXPECT_EQ(rx, 0);
  EXPECT_EQ(ry, 0);
  EXPECT_EQ(unit, 0);
  // Five bytes are fewer than the signature itself, so there is no chunk header to read.
  png_read_phys(reinterpret_cast<const unsigned char*>(bytes.data()), 5, &rx, &ry, &unit);
  EXPECT_EQ(rx, 0);
}

// A group in square brackets lists alternatives separated by a bar, and the first one that names
// an existing file wins. Since a.jpg and a_big.jpg both exist, the two orders of the same group
// must give different files. An empty alternative is allowed, and brackets in the wrong order, as
// in "c]d[e.png", are plain characters of the name.
TEST_F(LoadImage, PathAlternatives) {
  orvtest::write_file("imgb.png", "x");
  orvtest::write_file("a.jpg", "x");
  orvtest::write_file("a_big.jpg", "x");
  orvtest::write_file("c]d[e.png", "x");
  struct Case {
    const char* path;
    const char* expect;  // null: nothing found
  } cases[] = {
      {"img[a|b].png", "imgb.png"}, {"img[a|c].png", nullptr}, {"a[|_big].jpg", "a.jpg"},
      {"a[_big|].jpg", "a_big.jpg"}, {"c]d[e.png", "c]d[e.png"}, {"imgb.png", "imgb.png"},
      {"none.png", nullptr},        {"", nullptr},
  };
  for (const auto& c : cases) {
    // The caller owns the returned string and releases it with mem_free, which is also reached
    // with null when nothing was found.
    char* got = imgfile_resolve_path_alternatives(c.path);
    if (c.expect) {
      ASSERT_NE(got, nullptr) << c.path;
      EXPECT_STREQ(got, c.expect) << c.path;
    } else {
      EXPECT_EQ(got, nullptr) << c.path;
    }
    mem_free(got);
  }
}

TEST_F(LoadImage, RecoverableFailuresGiveEmptyResultAndMessages) {
  make_png("real.png", 2, 2);
  // The bytes are a valid PNG, so only the extension can be the cause of the refusal.
  orvtest::write_file("picture.txt", orvtest::read_file("real.png"));
  orvtest::write_file("broken.png", std::string(kPngBytes, 8) + "garbage");
  struct Case {
    const char* path;
    const char* message;
  } cases[] = {
      {"", "LOADIMAGE failed: empty path / 【画像読込】画像のパスが空です。"},
      {"nothere[1|2].png", "LOADIMAGE failed: image path could not be resolved / 【画像読込】画像のパスを解決できません。"},
      {"picture.txt", "LOADIMAGE failed: unsupported image extension / 【画像読込】未対応の画像拡張子です。"},
  };
  for (const auto& c : cases) {
    // A successful load first fills the array and both variables. The zeros checked after the
    // failing load therefore come from clearing and are not values that were there from the start.
    ASSERT_STREQ(cmd_loadimage("real.png", "img", "w", "h", 1, 0, 1), "real.png");
    EXPECT_STREQ(cmd_loadimage(c.path, "img", "w", "h", 1, 0, 33), "") << c.path;
    EXPECT_EQ(last_error_code(), 2001);
    EXPECT_EQ(last_error_message(), c.message);
    // The line passed as the last argument, 33 here, must come back in the error record, together
    // with the command and its category.
    EXPECT_EQ(rt_recoverable_error()->line, 33);
    EXPECT_STREQ(rt_recoverable_error()->command, "LOADIMAGE");
    EXPECT_STREQ(rt_recoverable_error()->category, "IMAGE");
    const ArrayDesc* a = array_find_or_error("img");
    EXPECT_EQ(a->width, 0);
    EXPECT_EQ(a->height, 0);
    EXPECT_EQ(a->used_count, 0);
    EXPECT_FALSE(array_has_storage(a));
    EXPECT_EQ(var_get_number("w"), 0);
    EXPECT_EQ(var_get_number("h"), 0);
  }
  EXPECT_FALSE(orvtest::file_exists("__LOADIMAGE_ERROR.log"));  // logging was off
  // This file has a good signature and an accepted extension, so it gets as far as the decoder.
  // The reason in the middle of the message is the decoder's, so only the beginning (rfind at
  // position 0 is a starts-with test) and the Japanese part are compared.
  EXPECT_STREQ(cmd_loadimage("broken.png", "img", nullptr, nullptr, 1, 0, 5), "");
  EXPECT_EQ(last_error_message().rfind("LOADIMAGE failed: ", 0), 0u);
  EXPECT_NE(last_error_message().find(" / 【画像読込】画像のデコードに失敗しました。"), std::string::npos);
}

// Puts a non-default value into the geometry and into the draw, image, sound and fft blocks, then
// checks that one call to imgfile_clear_image_array resets them along with the caller's two
// variables. A new block in the descriptor needs a value and a check here too.
TEST_F(LoadImage, ClearedArrayLosesItsGeometryAndEveryBlock) {
  // Upper index 11 gives 12 slots with base 0, enough for the 1 x 3 pixels of four samples set
  // below.
  ArrayDesc* a = cmd_dim("img", 11);
  a->width = 1;
  a->height = 3;
  a->used_count = 12;
  a->draw.originX = 2;
  a->draw.coordMode = kCoordMath;
  a->draw.rotate = 45;
  a->draw.translateY = 6;
  a->draw.opacity = 0.5;
  a->draw.pen.b = 90;
  a->draw.penWidth = 3;
  // The block is handed to the array: the test does not free it, and expects the pointer to be
  // null after the clear.
  a->draw.dashPattern = static_cast<double*>(mem_alloc(2 * sizeof(double)));
  a->draw.dashCount = 2;
  a->image.format = kImageFormatHeif;
  a->sound.channels = 2;
  a->fft.inputWidth = 8;
  var_set_number("w", 1);
  var_set_number("h", 3);
  imgfile_clear_image_array(a, "w", "h");
  EXPECT_EQ(array_element_count(a), 0);
  EXPECT_EQ(a->used_count, 0);
  EXPECT_EQ(a->width, 0);
  EXPECT_EQ(a->height, 0);
  EXPECT_EQ(a->draw.originX, 0);
  EXPECT_EQ(a->draw.coordMode, kCoordScreen);
  EXPECT_EQ(a->draw.rotate, 0.0);
  EXPECT_EQ(a->draw.translateY, 0);
  // Opacity and pen width return to 1, not 0, so filling the draw block with zero bytes would not
  // be a correct reset.
  EXPECT_EQ(a->draw.opacity, 1.0);
  EXPECT_EQ(a->draw.pen.b, 0);
  EXPECT_EQ(a->draw.penWidth, 1);
  EXPECT_EQ(a->draw.dashPattern, nullptr);
  EXPECT_EQ(a->image.format, 0);
  EXPECT_EQ(a->sound.channels, 0);
  EXPECT_EQ(a->fft.inputWidth, 0);
  EXPECT_EQ(var_get_number("w"), 0);
  EXPECT_EQ(var_get_number("h"), 0);
}

// The sixth argument, 1, turns logging on. Both failures go to the same file, so the second must
// be added without removing the first, and each writes an English and a Japanese line. The
// extension refusal gets a general text, the corrupt PNG the decoder's own reason.
TEST_F(LoadImage, LoggedFailuresWriteBothLines) {
  orvtest::write_file("picture.txt", "x");
  orvtest::write_file("broken.png", std::string(kPngBytes, 8) + "garbage");
  EXPECT_STREQ(cmd_loadimage("picture.txt", "img", nullptr, nullptr, 1, 1, 7), "");
  EXPECT_STREQ(cmd_loadimage("broken.png", "img", nullptr, nullptr, 1, 1, 8), "");
  std::string log = orvtest::read_file("__LOADIMAGE_ERROR.log");
  EXPECT_NE(log.find("[Line 7] Load failed: picture.txt"), std::string::npos) << log;
  EXPECT_NE(log.find("[行 7] 読み込み失敗: picture.txt | 内容: 画像ファイルを読み込めません。ファイルのパス、形式、権限を確認してください。"),
            std::string::npos)
      << log;
  // stb's own reason for the corrupt PNG appears in both lines.
  const std::string reason = imgfile_decode_reason();
  // Read directly after the broken.png load, so it is the reason of that failure. It must differ
  // from the general text "decode error", or the comparisons below would pass without showing that
  // the real cause was kept.
  EXPECT_NE(reason, "decode error");
  EXPECT_NE(log.find("[Line 8] Load failed: broken.png | reason: " + reason), std::string::npos) << log;
  EXPECT_NE(log.find("[行 8] 読み込み失敗: broken.png | 内容: " + reason), std::string::npos) << log;
  EXPECT_EQ(last_error_message(), "LOADIMAGE failed: " + reason + " / 【画像読込】画像のデコードに失敗しました。");
}

// The file is named .png but starts with the MAG signature, so the content chooses the reader. The
// log switch is 0 here and the line is still written, unlike the failures above, which leave no
// log file when logging is off.
TEST_F(LoadImage, MagDataIsRoutedToTheMagReaderAndAlwaysLogged) {
  orvtest::write_file("x.png", std::string("MAKI02  ") + std::string(40, '\0'));
  EXPECT_STREQ(cmd_loadimage("x.png", "img", nullptr, nullptr, 1, 0, 4), "");
  EXPECT_EQ(last_error_code(), 2001);
  std::string log = orvtest::read_file("__LOADIMAGE_ERROR.log");
  EXPECT_NE(log.find("[Line 4] Load failed: x.png | reason: "), std::string::npos) << log;
}

TEST_F(LoadImage, FileAboveTwoGigabytesIsARecoverableFailure) {
  FILE* f = std::fopen("huge.png", "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(kPngBytes, 1, 8, f);
  std::fclose(f);
  // Extending with truncate leaves a hole, so the 2 GiB are not written to disk. The size is 2^31
  // + 16, just above what a signed 32-bit length can hold. A file system that refuses such a file
  // skips the test.
  if (truncate("huge.png", 2147483648LL + 16) != 0)
    GTEST_SKIP() << "the file system under /tmp cannot hold a sparse 2 GiB file: " << std::strerror(errno);
  EXPECT_STREQ(cmd_loadimage("huge.png", "img", nullptr, nullptr, 1, 1, 3), "");
  EXPECT_EQ(last_error_code(), 2001);
  EXPECT_EQ(last_error_message(), "LOADIMAGE failed: file too large / 【画像読込】画像のデコードに失敗しました。");
}

// Extensions are compared without regard to case, and only in the last path component: the dot in
// "dir.png/file" belongs to the directory. WebP counts as loadable here although loading it ends
// the program, as FatalRefusals shows.
TEST_F(LoadImage, ExtensionAndSignatureTests) {
  struct Ext {
    const char* path;
    bool loadable;
  } exts[] = {{"a.PNG", true}, {"a.jpeg", true}, {"a.Heic", true}, {"a.mag", true}, {"a.webp", true},
              {"a.tif", false}, {"a.txt", false}, {"noext", false}, {"dir.png/file", false}};
  for (const auto& e : exts) EXPECT_EQ(is_loadable_image_path(e.path), e.loadable) << e.path;
  // The literals contain zero bytes, so every call passes its length; strlen would stop at the
  // first zero.
  auto u = [](const char* s) { return reinterpret_cast<const unsigned char*>(s); };
  EXPECT_TRUE(is_webp(u("RIFF\0\0\0\0WEBPVP8 "), 16));
  EXPECT_FALSE(is_webp(u("RIFF\0\0\0\0WAVE"), 12));
  // The literal is split after \x18 because the f of ftyp is a hex digit and would be taken into
  // the escape. The four size bytes say 24, more than the 16 given, so the scan must stop at the
  // shorter of the two.
  EXPECT_TRUE(is_heif(u("\0\0\0\x18" "ftypheic\0\0\0\0"), 16));
  EXPECT_TRUE(is_heif(u("\0\0\0\x18" "ftypmif1\0\0\0\0"), 16));
  EXPECT_FALSE(is_heif(u("\0\0\0\x18" "ftypavif\0\0\0\0"), 16));
  EXPECT_TRUE(is_avif(u("\0\0\0\x18" "ftypavif\0\0\0\0mif1"), 20));
  // The main brand mif1 alone counts as HEIF above. Here the compatible brand avis at offset 16,
  // inside the 24-byte box, makes the file AVIF.
  EXPECT_TRUE(is_avif(u("\0\0\0\x18" "ftypmif1\0\0\0\0avis"), 20));
  // The box size limits the brand scan: a brand past the box does not count.
  EXPECT_FALSE(is_avif(u("\0\0\0\x10" "ftypmif1\0\0\0\0avif"), 20));
  // A box claiming almost 4 GiB must not take the brand scan beyond the 16 bytes that were passed.
  EXPECT_FALSE(is_avif(u("\xff\xff\xff\xff" "ftypmif1\0\0\0\0"), 16));
  EXPECT_STREQ(image_ext_from_magic(u(kPngBytes), 8), ".png");
  EXPECT_STREQ(image_ext_from_magic(u("\xff\xd8\xff\xe0"), 4), ".jpg");
  EXPECT_STREQ(image_ext_from_magic(u("BM"), 2), ".bmp");
  EXPECT_STREQ(image_ext_from_magic(u("MAKI02  "), 8), ".mag");
  // Anything not recognised falls back to .png: GIF data does, and so does an empty buffer with a
  // null pointer.
  EXPECT_STREQ(image_ext_from_magic(u("GIF89a"), 6), ".png");
  EXPECT_STREQ(image_ext_from_magic(nullptr, 0), ".png");
  // The value sits in the top bits of the byte and is stretched to the full range. 0xF0 with 4
  // bits is 15 of 15, so 255; 0x10 is 1 of 15, so 17; a single set bit gives 255. Eight bits pass
  // unchanged and zero bits give 0.
  EXPECT_EQ(imgfile_expand_bits_to_u8(0xF0, 4), 255);
  EXPECT_EQ(imgfile_expand_bits_to_u8(0x10, 4), 17);
  EXPECT_EQ(imgfile_expand_bits_to_u8(0x80, 1), 255);
  EXPECT_EQ(imgfile_expand_bits_to_u8(0xAB, 8), 0xAB);
  EXPECT_EQ(imgfile_expand_bits_to_u8(0xAB, 0), 0);
  // The limit lies between these two sizes: 16384 x 16384 is 2^28 pixels, or 2^30 samples, and is
  // refused, while one row fewer fits. A side of 0 is refused as well.
  EXPECT_TRUE(image_size_fits(16384, 16383));
  EXPECT_FALSE(image_size_fits(16384, 16384));
  EXPECT_FALSE(image_size_fits(0, 5));
}

TEST_F(LoadImage, JpegDecodesCloseToImageMagick) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  make_png("src.png", 32, 24);
  // JPEG has no alpha channel, so it is removed first. Sampling 1x1 stores chroma at full
  // resolution, which keeps differences between chroma upsampling filters out of the comparison.
  ASSERT_EQ(orvtest::run_command("convert src.png -alpha off -sampling-factor 1x1 -quality 95 in.jpg"), 0);
  ASSERT_STREQ(cmd_loadimage("in.jpg", "img", nullptr, nullptr, 1, 0, 1), "in.jpg");
  std::vector<double> ours = samples_of("img");
  std::vector<double> peer = imgfiletest::magick_samples("in.jpg");
  // Stops here on a size mismatch, because the loop indexes both vectors by the length of the
  // first.
  ASSERT_EQ(ours.size(), peer.size());
  double worst = 0;
  for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::fabs(ours[i] - peer[i]));
  EXPECT_LE(worst, 3.0);  // two IDCTs may round differently
}

TEST_F(LoadImage, HeifThroughLibheifWhenAnEncoderExists) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  make_png("src.png", 16, 8);
  // ImageMagick may be installed without a HEIC encoder. The test goes on only if the command
  // succeeded and the file is really there.
  ORVTEST_NEED_PEER(orvtest::run_command("convert src.png -quality 100 in.heic 2>/dev/null") == 0 &&
                        orvtest::file_exists("in.heic"),
                    "imagemagick, libheif1 (ImageMagick writes HEIC through libheif)");
  ASSERT_STREQ(cmd_loadimage("in.heic", "img", nullptr, nullptr, 1, 0, 1), "in.heic");
  const ArrayDesc* a = array_find_or_error("img");
  EXPECT_EQ(a->width, 16);
  EXPECT_EQ(a->height, 8);
  EXPECT_EQ(a->image.format, 2);
  EXPECT_EQ(a->image.frameCount, 1);
  // The picture has a single frame and it is reported as 1, so source frames are numbered from 1.
  EXPECT_EQ(a->image.sourceFrame, 1);
}

// These failures end the process with exit code 1 instead of returning an empty string, so each
// case runs in its own child.
TEST_F(LoadImageDeath, FatalRefusals) {
  orvtest::write_file("real.webp", std::string("RIFF\x10\0\0\0WEBPVP8 \0\0\0\0", 20));
  // The content is not AVIF, so the extension alone must lead to the refusal. The next file is the
  // reverse: a .png name with an AVIF brand inside.
  orvtest::write_file("x.avif", "anything");
  orvtest::write_file("y.png", std::string("\0\0\0\x18" "ftypavif\0\0\0\0mif1", 20));
  orvtest::write_file("bad.heic", "not a heif file at all");
  // The first two cases fix the order of the checks. An empty path is a recoverable failure by
  // itself, but with mode 3 the mode is refused first. In the same way mode -1 is refused with a
  // file that this test does not create.
  struct Case {
    const char* path;
    int mode;
    const char* message;
  } cases[] = {
      {"", 3, "LOADIMAGE failed: invalid pixel mode / 【画像読込】ピクセルモードが不正です。"},
      {"real.png", -1, "LOADIMAGE failed: invalid pixel mode / 【画像読込】ピクセルモードが不正です。"},
      {"real.webp", 1,
       "LOADIMAGE failed: WebP support is not compiled into this program / 【画像読込】このプログラムには WebP "
       "読み込み機能が組み込まれていません。"},
      {"x.avif", 1, "LOADIMAGE failed: AVIF is supported on macOS only / 【画像読込】AVIF読込は現時点ではmacOSのみ対応です。"},
      {"y.png", 1, "LOADIMAGE failed: AVIF is supported on macOS only / 【画像読込】AVIF読込は現時点ではmacOSのみ対応です。"},
      {"bad.heic", 1, "LOADIMAGE failed: HEIF decode error / 【画像読込】HEIF画像の読み込みに失敗しました。"},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(cmd_loadimage(c.path, "img", nullptr, nullptr, c.mode, 0, 1), ::testing::ExitedWithCode(1),
                orvtest::exact(c.message))
        << c.path;
}

TEST_F(LoadImageDeath, BadArrayNameIsFatal) {
  // The name starts with a digit. No a.png is written by this test, so the message also shows that
  // the name is refused before a missing file is reported.
  EXPECT_EXIT(cmd_loadimage("a.png", "1bad", nullptr, nullptr, 1, 0, 1), ::testing::ExitedWithCode(1),
              "Invalid array name");
}

namespace {
// Child of a death test: stdin from file, then LOADIMAGE #0; exits 0 when all held.
void load_from_stdin(const char* file, const char* array) {
  // Exit code 3 marks a failed setup and 2 a failed check, so the parent's report tells the two
  // apart.
  if (!std::freopen(file, "rb", stdin)) std::_Exit(3);
  const char* r = loadimage_by_index_ex(0, array, nullptr, nullptr, 1, 0, 1);
  const ArrayDesc* a = array_find(array);
  // Index 0 reads standard input into a temporary file and returns that file's path. The path must
  // contain "/ovl" and end in .png, and the file must be gone by the time the call returns.
  // Testing for more than four characters first keeps size() - 4 from wrapping below zero.
  bool ok = r && std::string(r).find("/ovl") != std::string::npos && std::string(r).size() > 4 &&
            std::string(r).substr(std::string(r).size() - 4) == ".png" && a && a->width == 3 && a->height == 2 &&
            !orvtest::file_exists(r);
  std::_Exit(ok ? 0 : 2);
}
}  // namespace

TEST_F(LoadImageDeath, StandardInputThroughATemporaryFile) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  make_png("in.png", 3, 2);
  orvtest::write_file("empty.bin", "");
  // The redirection happens in the child, so the test's own standard input is left as it was.
  EXPECT_EXIT(load_from_stdin("in.png", "img"), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(load_from_stdin("empty.bin", "img"), ::testing::ExitedWithCode(1),
              orvtest::exact("LOADIMAGE failed: stdin is empty / 【画像読込】標準入力に画像データがありません。"));
}

// Index 1 is the first argument after the program name and -1 counts back from the last. The two
// pictures have different sizes, so the width 2 and the height 3 show which file was read. An
// index past the end is fatal.
TEST_F(LoadImageDeath, ArgumentIndexForms) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  make_png("first.png", 2, 1);
  make_png("second.png", 1, 3);
  orvtest::set_arguments({"prog", "first.png", "second.png"});
  EXPECT_STREQ(loadimage_by_index_ex(1, "img", "w", "h", 1, 0, 1), "first.png");
  EXPECT_EQ(var_get_number("w"), 2);
  EXPECT_STREQ(loadimage_by_index_ex(-1, "img", "w", "h", 1, 0, 1), "second.png");
  EXPECT_EQ(var_get_number("h"), 3);
  EXPECT_EXIT(loadimage_by_index_ex(3, "img", nullptr, nullptr, 1, 0, 1), ::testing::ExitedWithCode(1),
              "Command-line argument #3 was not provided");
}

TEST_F(LoadImage, DecoderRegressionsFromFuzzing) {
  // A 16-bit PGM whose data is short: once read past the library's 8-bit-sized buffer.
  const char* r = cmd_loadimage(orvtest::fixture("imagefile/pgm16_short_data.pgm").c_str(), "img", nullptr,
                                nullptr, 1, 0, 1);
  // Refusing the short file and loading it are both accepted. If it does load, the size must be
  // the header's 6 x 4.
  if (*r) {
    const ArrayDesc* a = array_find_or_error("img");
    EXPECT_EQ(a->width, 6);
    EXPECT_EQ(a->height, 4);
  }
  // A Huffman table with 300 codes would overrun the reader's 256-value table.
  EXPECT_STREQ(cmd_loadimage(orvtest::fixture("imagefile/jpeg_dht_300_codes.jpg").c_str(), "img", nullptr, nullptr,
                             1, 0, 1),
               "");
  EXPECT_EQ(last_error_message(), "LOADIMAGE failed: bad DHT header / 【画像読込】画像のデコードに失敗しました。");
  // The same behind FF fill bytes before the start-of-image marker.
  EXPECT_STREQ(cmd_loadimage(orvtest::fixture("imagefile/jpeg_fill_bytes_dht_300_codes.jpg").c_str(), "img",
                             nullptr, nullptr, 1, 0, 1),
               "");
  EXPECT_EQ(last_error_message(), "LOADIMAGE failed: bad DHT header / 【画像読込】画像のデコードに失敗しました。");
  // An IDAT header claiming 1.8 GB in a 76-byte file is refused before any allocation.
  const uint64_t peak_before = mem_peak_bytes();
  EXPECT_STREQ(cmd_loadimage(orvtest::fixture("imagefile/png_idat_claims_1800mb.png").c_str(), "img", nullptr,
                             nullptr, 1, 0, 1),
               "");
  // The peak is a high-water mark, so it would also show a large block that had been taken and
  // freed again. Less than 1 MiB of growth rules out a buffer of the claimed size.
  EXPECT_LT(mem_peak_bytes() - peak_before, 1u << 20);
  EXPECT_EQ(last_error_message(), "LOADIMAGE failed: outofdata / 【画像読込】画像のデコードに失敗しました。");
  // PNM header numbers that would overflow the reader's int.
  struct Pnm {
    // 2147483647 is the largest int and passes, one more is refused. The second header also has a
    // comment between the magic and the numbers, which must be skipped. The P3 entry shows that
    // the text format passes this check even with an oversized number.
    const char* header;
    const char* refusal;  // null: passes the check
  } pnms[] = {{"P6\n11111111111 2\n255\n", "Corrupt PPM"}, {"P5 # c\n2 2147483648 255\n", "Corrupt PPM"},
              {"P5\n2 2\n255\n\x01\x02\x03\x04", nullptr}, {"P6\n2147483647 1\n255\n", nullptr},
              {"P3\n99999999999 1\n", nullptr}};
  for (const auto& p : pnms) {
    // strlen gives the full length because none of these headers contains a zero byte.
    const char* got = imgfile_precheck_reason(reinterpret_cast<const unsigned char*>(p.header), std::strlen(p.header));
    if (p.refusal) {
      ASSERT_NE(got, nullptr) << p.header;
      EXPECT_STREQ(got, p.refusal);
    } else {
      EXPECT_EQ(got, nullptr) << p.header;
    }
  }
}

TEST_F(LoadImage, SixteenBitGreyAndGreyAlphaExpandToRgba) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  // 2 x 1 grey ramp at 16 bits, and the same with an alpha channel.
  ASSERT_EQ(orvtest::run_command("convert -size 2x1 xc:'gray(0)' -fill 'gray(100%)' -draw 'point 1,0' "
                                 "-depth 16 -define png:color-type=0 g16.png"),
            0);
  ASSERT_STREQ(cmd_loadimage("g16.png", "img", nullptr, nullptr, 2, 0, 1), "g16.png");
  // The grey value is repeated in red, green and blue, and a missing alpha channel becomes fully
  // opaque, 65535 in mode 2.
  EXPECT_EQ(samples_of("img"), (std::vector<double>{0, 0, 0, 65535, 65535, 65535, 65535, 65535}));
  ASSERT_EQ(orvtest::run_command("convert g16.png -alpha set -channel A -evaluate set 50% +channel "
                                 "-depth 16 -define png:color-type=4 ga16.png"),
            0);
  ASSERT_STREQ(cmd_loadimage("ga16.png", "img", nullptr, nullptr, 1, 0, 1), "ga16.png");
  // An alpha of 50% is about 32768 at 16 bits, and 32768 / 257 = 127.502 rounds to 128 in mode 1.
  EXPECT_EQ(samples_of("img"), (std::vector<double>{0, 0, 0, 128, 255, 255, 255, 128}));
}

namespace {

// A binary PNM (P5 grey, P6 RGB) with big-endian 16-bit samples when maxval is above 255.
void write_pnm(const std::string& path, char kind, int width, int height, unsigned maxval,
               const std::vector<unsigned>& samples) {
  std::string b = std::string("P") + kind + "\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
                  std::to_string(maxval) + "\n";
  for (unsigned v : samples) {
    // Above 255 a sample takes two bytes, high byte first: 0x3FF is written as 03 FF. Up to 255 it
    // is one byte.
    if (maxval > 255) b += static_cast<char>(v >> 8);
    b += static_cast<char>(v & 0xFF);
  }
  orvtest::write_file(path, b);
}

// PIL's decodings of the files (one interpreter for all) as RGBA samples, each with the
// pixel mode of PIL's depth: mode "I" (16-bit grey) pixel mode 2, "L" and "RGB" (8-bit)
// pixel mode 1. Empty when PIL fails.
struct PilPicture {
  // Stays -1 until pil_samples has read the mode from the file's output line.
  int pixel_mode = -1;
  std::vector<double> rgba;
};
std::vector<PilPicture> pil_samples(const std::vector<std::string>& paths) {
  // Prints one line per file: the mode, then the samples, with the tuples of colour pixels
  // flattened. Script and paths stand in single quotes for the shell, so a path must not contain
  // one.
  std::string command =
      "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\nfor f in sys.argv[1:]:\n im = Image.open(f)\n "
      "print(im.mode, *[v for p in im.getdata() for v in (p if isinstance(p, tuple) else (p,))])'";
  for (const auto& p : paths) command += " '" + p + "'";
  std::string out;
  // The empty list fails the caller's size check, which comes before it indexes the result.
  if (orvtest::run_command(command, &out) != 0) return {};
  std::vector<PilPicture> pictures;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream in(line);
    std::string mode;
    in >> mode;
    PilPicture pic;
    pic.pixel_mode = mode == "I" ? 2 : 1;
    const double opaque = mode == "I" ? 65535 : 255;
    for (double v; in >> v;) {
      pic.rgba.push_back(v);
      // A grey sample is written three times and followed by alpha. An RGB pixel gets its alpha
      // after the third sample, when the size leaves remainder 3: 0, 128, 255 makes three entries
      // and the opaque value completes the fourth.
      if (mode != "RGB") pic.rgba.insert(pic.rgba.end(), {v, v});
      if (mode != "RGB" || pic.rgba.size() % 4 == 3) pic.rgba.push_back(opaque);
    }
    pictures.push_back(pic);
  }
  return pictures;
}

// ImageMagick's decoding as 16-bit RGBA samples.
std::vector<double> magick_samples16(const std::string& path) {
  std::string out;
  EXPECT_EQ(orvtest::run_command("convert '" + path + "' -depth 16 -endian MSB rgba:- 2>/dev/null", &out), 0) << path;
  std::vector<double> v;
  // Testing i + 1 drops an odd last byte and also holds for empty output, where size() - 1 would
  // wrap.
  for (size_t i = 0; i + 1 < out.size(); i += 2)
    v.push_back((static_cast<unsigned char>(out[i]) << 8) | static_cast<unsigned char>(out[i + 1]));
  return v;
}

// The 16 x 16 JPEG fixture with its frame header claiming width x height.
void write_jpeg_claiming(const std::string& path, int width, int height) {
  std::string b = orvtest::read_file(orvtest::fixture("imagefile/jpeg_16x16_gradient.jpg"));
  // FF C0 starts the baseline frame header. Two length bytes and one precision byte follow, so the
  // height is at offset 5 and the width at offset 7, both high byte first: 8000 is 1F 40. The scan
  // data stays that of the 16 x 16 picture.
  size_t sof = b.find("\xff\xc0");
  ASSERT_NE(sof, std::string::npos);
  b[sof + 5] = static_cast<char>(height >> 8);
  b[sof + 6] = static_cast<char>(height & 0xFF);
  b[sof + 7] = static_cast<char>(width >> 8);
  b[sof + 8] = static_cast<char>(width & 0xFF);
  orvtest::write_file(path, b);
}
}  // namespace

TEST_F(LoadImage, PnmSamplesAreScaledByMaxvalLikePilAndImageMagick) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("PIL"), "python3-pil");
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  // The samples cover both byte widths and maxvals that do not divide the target range evenly.
  // With maxval 15 the sample 7 becomes 7 * 255 / 15 = 119.
  struct Case {
    const char* file;
    char kind;
    int width, height;
    unsigned maxval;
    std::vector<unsigned> samples;
  } cases[] = {
      {"g1023.pgm", '5', 2, 1, 1023, {0x3FF, 0x200}},
      {"g1023_over.pgm", '5', 2, 1, 1023, {0x500, 16}},  // above maxval: taken as maxval
      {"g65535.pgm", '5', 2, 2, 65535, {0x1234, 0xFFFE, 0, 0x8001}},
      {"g300.pgm", '5', 3, 1, 300, {1, 150, 299}},
      {"c1023.ppm", '6', 2, 1, 1023, {1, 2, 3, 1023, 512, 1000}},
      {"c65535.ppm", '6', 1, 2, 65535, {0x1234, 0x8000, 0xFFFE, 0x00FF, 0xFF00, 1}},
      {"g15.pgm", '5', 3, 1, 15, {0, 7, 15}},
      {"c100.ppm", '6', 2, 1, 100, {0, 50, 100, 16, 99, 1}},
      {"c255.ppm", '6', 1, 1, 255, {0, 128, 255}},
  };
  std::vector<std::string> files;
  for (const auto& c : cases) {
    write_pnm(c.file, c.kind, c.width, c.height, c.maxval, c.samples);
    files.push_back(c.file);
  }
  const std::vector<PilPicture> peer = pil_samples(files);
  ASSERT_EQ(peer.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    const Case& c = cases[i];
    ASSERT_STREQ(cmd_loadimage(c.file, "img", nullptr, nullptr, peer[i].pixel_mode, 0, 1), c.file);
    EXPECT_EQ(samples_of("img"), peer[i].rgba) << c.file << " against PIL";
    // PIL gives RGB at 8 bits whatever the maxval, so files with 16-bit samples are loaded again
    // in mode 2 and compared with ImageMagick at full depth.
    if (c.maxval > 255) {
      ASSERT_STREQ(cmd_loadimage(c.file, "img", nullptr, nullptr, 2, 0, 1), c.file);
      EXPECT_EQ(samples_of("img"), magick_samples16(c.file)) << c.file << " against ImageMagick";
    }
  }
  // Both peers refuse a maxval of 0, and so do we.
  write_pnm("zero.pgm", '5', 2, 1, 0, {0, 1});
  EXPECT_STREQ(cmd_loadimage("zero.pgm", "img", nullptr, nullptr, 1, 0, 1), "");
  EXPECT_EQ(last_error_message(), "LOADIMAGE failed: Corrupt PPM / 【画像読込】画像のデコードに失敗しました。");
}

TEST_F(LoadImage, JpegWithMissingTablesDecodesTheSameEveryTime) {
  // Each pass fills fresh heap blocks with another byte (glibc's M_PERTURB), so a decoder
  // that read leftover heap bytes would give another result.
  std::vector<double> grey;
  for (int i = 0; i < 16 * 16; ++i) grey.insert(grey.end(), {128, 128, 128, 255});
  struct PerturbOff {
    // A destructor, so the setting is also restored when a failing ASSERT leaves the test early.
    // Otherwise the fill would stay on for the tests that follow in this process.
    ~PerturbOff() { mallopt(M_PERTURB, 0); }
  } restore;
  for (int perturb : {0, 50, 77, 200}) {
    // 0 leaves the fill off, so the first pass shows the result on ordinary heap blocks and the
    // later ones must match it.
    mallopt(M_PERTURB, perturb);
    // No quantisation tables: every coefficient dequantises to 0 and every block is the
    // level-shifted mid grey.
    const char* r =
        cmd_loadimage(orvtest::fixture("imagefile/jpeg_no_dqt.jpg").c_str(), "img", nullptr, nullptr, 1, 0, 1);
    ASSERT_STRNE(r, "") << perturb;
    EXPECT_EQ(samples_of("img"), grey) << perturb;
    // A scan naming a Huffman table that was never defined reads an empty table.
    EXPECT_STREQ(cmd_loadimage(orvtest::fixture("imagefile/jpeg_undefined_ac_table.jpg").c_str(), "img", nullptr,
                               nullptr, 1, 0, 1),
                 "")
        << perturb;
    EXPECT_EQ(last_error_message(), "LOADIMAGE failed: bad huffman code / 【画像読込】画像のデコードに失敗しました。");
  }
}

namespace {
// Child of a death test: LOADIMAGE under a memory limit; exits 0 when the picture loaded.
void load_under_limit(const char* path, double limit_mib, int base, int mode) {
  // Base and limit must be set before the load: the base adds a slot to the storage request, and
  // the limit is checked during the load.
  opt_set_base(base);
  cmd_option_memorylimit(limit_mib);
  const char* r = cmd_loadimage(path, "img", nullptr, nullptr, mode, 0, 1);
  // A refusal by the limit ends the child with code 1 before this line, so 2 means that the load
  // returned an empty path.
  std::_Exit(r && *r ? 0 : 2);
}
}  // namespace

TEST_F(LoadImageDeath, PictureAboveTheMemoryLimitIsRefusedFromItsHeader) {
  // In pixel mode 1 the decoder's 4wh bytes (behind its 16-byte lead) become the storage,
  // so that block is the request. The other modes convert into storage of (base + 4wh)
  // doubles (mode 0) or 16-bit integers (mode 2), taken while the decoder's 4wh bytes are
  // still held. A refusal names that request, as its allocation would, but comes before
  // the decoder runs: the peak stays under 10 MB.
  write_jpeg_claiming("8k.jpg", 8000, 8000);
  write_jpeg_claiming("2k.jpg", 2000, 2000);
  // For 2000 x 2000 the decoder holds 16,000,000 bytes. Mode 0 then needs 128,000,000 more,
  // 144,000,000 together: above 130 MiB (136,314,880) but below 170 MiB. Mode 2 needs 32,000,000
  // more, 48,000,000 together: above 40 MiB and below 70. With base 1 the 8000 x 8000 picture in
  // mode 0 asks for 256,000,001 doubles, or 2048000008 bytes.
  struct Case {
    const char* path;
    double limit_mib;
    int base;
    int mode;
    const char* requested;  // null: the picture loads
  } cases[] = {
      {"8k.jpg", 200, 0, 1, "256000016"},
      {"8k.jpg", 200, 1, 1, "256000016"},
      {"2k.jpg", 10, 0, 1, "16000016"},
      {"2k.jpg", 60, 1, 1, nullptr},
      {"8k.jpg", 512, 1, 0, "2048000008"},
      {"2k.jpg", 130, 0, 0, "128000000"},  // the storage alone would fit, not with the pixels
      {"2k.jpg", 170, 0, 0, nullptr},
      {"2k.jpg", 40, 0, 2, "32000000"},
      {"2k.jpg", 70, 1, 2, nullptr},
  };
  for (const auto& c : cases) {
    if (!c.requested) {
      EXPECT_EXIT(load_under_limit(c.path, c.limit_mib, c.base, c.mode), ::testing::ExitedWithCode(0), "")
          << c.path << " mode " << c.mode;
      continue;
    }
    const std::string message = orvtest::exact(
        std::string("Memory allocation was stopped before the ORVALINDE memory limit was exceeded (requested=") +
        c.requested + " used=");
    // The used bytes may vary, so any number is accepted there. The peak may have at most seven
    // digits, and the smaller picture's 16,000,000 decoder bytes would already make eight, so a
    // refusal after decoding fails the match.
    EXPECT_EXIT(load_under_limit(c.path, c.limit_mib, c.base, c.mode), ::testing::ExitedWithCode(1),
                message + "[0-9]+ peak=[0-9]{1,7} limit=")
        << c.path << " base " << c.base << " mode " << c.mode;
  }
}
