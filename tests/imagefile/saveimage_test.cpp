// SAVEIMAGE: pelvox's road (load, save "semi.png", peers agree, no temporary left), the
// formats and JPEG quality, sample scaling, path rules, read-lock fallback, lib refusal,
// failure texts and logs, write failures that keep the old file, #0, and the statement form.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "imagefile/imagefile_testing.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/mag_format.h"
#include "runtime/imagefile/mz2500_file.h"
#include "runtime/imagefile/sample_scale.h"
#include "runtime/imagefile/saveimage.h"
#include "runtime/io/safe_output.h"

using imgfiletest::ImageFileTest;
using imgfiletest::last_error_code;
using imgfiletest::last_error_message;
using imgfiletest::make_png;

namespace {

class SaveImage : public ImageFileTest {};
class SaveImageDeath : public ImageFileTest {};

// NaN plays the null number in these tests: as a JPEG quality it falls back to 91, as a sample it
// scales to 0, and as an integer argument it is fatal.
const double kNull = std::nan("");

// A w x h pixel array in pixel mode 1 from a sample function.
ArrayDesc* make_array(const char* name, int w, int h, double (*f)(int, int, int), int mode = 1,
                      double value_max = 255.0) {
  // The bound is the highest index, hence the -1. The sample function is a plain function pointer,
  // so a lambda passed here cannot capture anything.
  ArrayDesc* a = cmd_dim(name, 4.0 * w * h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) array_slot_set_number(a, (y * w + x) * 4 + c, f(x, y, c));
  a->used_count = 4 * w * h;
  // Saving with size 0 x 0 falls back on these two fields; an array that lacks them is refused as
  // out of range.
  a->width = w;
  a->height = h;
  a->image.pixelMode = mode;
  a->image.valueMax = value_max;
  return a;
}

// Alpha runs from 40 to 239, so no pixel is fully opaque or fully transparent. A format that drops
// or alters alpha therefore shows up in a comparison.
double pattern(int x, int y, int c) {
  const int v[4] = {(x * 37 + y * 11) & 255, (y * 53 + 7) & 255, ((x ^ y) * 29) & 255, 40 + (x + y) % 200};
  return v[c];
}

double opaque_pattern(int x, int y, int c) { return c == 3 ? 255 : pattern(x, y, c); }

// Searches subfolders too, because the temporary is a sibling of the target and the target may lie
// in a folder of its own.
std::vector<std::string> leftovers(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".ovlndtmp.") != std::string::npos) out.push_back(e.path().string());
  return out;
}

// Children of death tests: writes beyond 50000 bytes fail with EFBIG instead of a signal.
void limit_file_size() {
  signal(SIGXFSZ, SIG_IGN);
  rlimit lim{};
  // The hard limit goes down with the soft one and binds every file the process writes afterwards.
  // Call this in the child of a death test, or later tests in the same process would fail to
  // write.
  lim.rlim_cur = lim.rlim_max = 50000;
  setrlimit(RLIMIT_FSIZE, &lim);
}

std::string save(const char* path, const char* array, double quality = 91, const char* mode_word = "",
                 int pixel_mode = -1, int w = 0, int h = 0) {
  return cmd_saveimage(path, array, w, h, pixel_mode, quality, mode_word, 100, 1, 12);
}

// Saves under the file-size limit; exits 0 when the function form reported the write error.
void save_over_limit(const char* path, const char* array) {
  limit_file_size();
  std::string r = save(path, array);
  // All three signs are needed: an empty result alone would also fit a refusal that came before
  // any byte was written.
  bool ok = r.empty() && last_error_code() == 2002 && last_error_message().find("PNG write error") != std::string::npos;
  // _Exit ends the child without exit handlers or static destructors. Code 2 marks a failed check,
  // apart from the 1 with which the runtime ends on a fatal error.
  std::_Exit(ok ? 0 : 2);
}

}  // namespace

TEST_F(SaveImage, PelvoxRoadLoadThenSaveSemiPng) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  make_png("picture.png", 40, 25);
  ASSERT_STREQ(cmd_loadimage("picture.png", "canvas", nullptr, nullptr, 1, 0, 10), "picture.png");
  EXPECT_STREQ(cmd_saveimage("semi.png", "canvas", 0, 0, -1, 91, "", 100, 1, 20), "semi.png");
  if (orvtest::peer_present(orvtest::have_program("pngcheck"), "pngcheck")) {
    std::string log;
    EXPECT_EQ(orvtest::run_command("pngcheck -v semi.png 2>&1", &log), 0) << log;
  }
  // PNG is lossless, so the saved copy must match the source sample for sample, alpha included.
  EXPECT_EQ(imgfiletest::magick_samples("semi.png"), imgfiletest::magick_samples("picture.png"));
  // Python's zlib: every chunk CRC, filter bytes 0, and the unfiltered pixels.
  std::string py;
  // A row is 161 bytes long: one filter byte and 40 pixels of 4 samples. The offset starts at 8,
  // behind the signature, and each chunk adds 12 bytes to its body.
  orvtest::write_file("dec.py",
                      "import zlib,struct,sys\n"
                      "d=open('semi.png','rb').read();o=8;z=b''\n"
                      "while o<len(d):\n"
                      "  n,t=struct.unpack('>I4s',d[o:o+8]);body=d[o+8:o+8+n]\n"
                      "  assert struct.unpack('>I',d[o+8+n:o+12+n])[0]==zlib.crc32(t+body)\n"
                      "  if t==b'IDAT': z+=body\n"
                      "  o+=12+n\n"
                      "r=zlib.decompress(z);assert all(r[y*161]==0 for y in range(25))\n"
                      "sys.stdout.buffer.write(b''.join(r[y*161+1:(y+1)*161] for y in range(25)))\n");
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 dec.py", &py), 0);
  std::vector<double> loaded = imgfiletest::samples_of("canvas");
  // The bytes are read as unsigned char, otherwise samples above 127 could turn negative before
  // they become doubles.
  EXPECT_EQ(std::vector<double>(reinterpret_cast<const unsigned char*>(py.data()),
                                reinterpret_cast<const unsigned char*>(py.data()) + py.size()),
            loaded);
  EXPECT_TRUE(leftovers(dir_.path()).empty());
  // The log appears with the first failure or notice, so its absence shows that the whole road was
  // quiet.
  EXPECT_FALSE(orvtest::file_exists("__SAVEIMAGE_ERROR.log"));
}

TEST_F(SaveImage, FormatsDecodeIdenticallyInImageMagick) {
  ORVTEST_NEED_PEER(orvtest::have_program("compare"), "imagemagick");
  make_array("img", 37, 21, pattern);
  make_array("solid", 37, 21, opaque_pattern);
  // Our own PNG files serve as references, each for the cases saved from the same array. A fault
  // shared by the PNG writer would go unseen here; the test above checks PNG against other
  // decoders.
  ASSERT_EQ(save("ref.png", "img"), "ref.png");
  ASSERT_EQ(save("ref_opaque.png", "solid"), "ref_opaque.png");
  struct Case {
    const char* path;
    const char* array;
    const char* mode_word;
    const char* reference;
  } cases[] = {
      {"a.bmp", "img", "", "ref.png"},           {"a.tga", "img", "", "ref.png"},
      {"raw.tif", "solid", "", "ref_opaque.png"}, {"none.tiff", "solid", "none", "ref_opaque.png"},
      {"lzw.tif", "solid", "LZW", "ref_opaque.png"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(save(c.path, c.array, 91, c.mode_word), c.path);
    std::string ae;
    // compare prints its count of differing pixels on standard error, hence the redirection. The
    // printed count is judged and not the exit status.
    orvtest::run_command(std::string("compare -metric AE ") + c.path + " " + c.reference + " null: 2>&1", &ae);
    EXPECT_EQ(ae, "0") << c.path;
  }
  // The pixel comparison would pass for an uncompressed file as well, so the compression is
  // checked separately.
  if (orvtest::peer_present(orvtest::have_program("tiffinfo"), "libtiff-tools")) {
    std::string info;
    ASSERT_EQ(orvtest::run_command("tiffinfo lzw.tif 2>&1", &info), 0);
    EXPECT_NE(info.find("LZW"), std::string::npos) << info;
  }
  EXPECT_TRUE(leftovers(dir_.path()).empty());
}

TEST_F(SaveImage, JpegQualityIsSettled) {
  ORVTEST_NEED_PEER(orvtest::have_program("identify"), "imagemagick");
  make_array("img", 16, 16, opaque_pattern);
  // Values outside 1 to 100, NaN and infinity give the default 91. Inside the range the value is
  // rounded, so 90.4 gives 90 and 90.5 gives 91.
  struct Case {
    double quality;
    const char* expect;
  } cases[] = {{0, "91"}, {101, "91"}, {kNull, "91"}, {INFINITY, "91"}, {90.5, "91"}, {90.4, "90"}, {50, "50"}};
  for (const auto& c : cases) {
    ASSERT_EQ(save("q.jpg", "img", c.quality), "q.jpg");
    std::string q;
    ASSERT_EQ(orvtest::run_command("identify -format %Q q.jpg", &q), 0);
    EXPECT_EQ(q, c.expect) << c.quality;
  }
  EXPECT_EQ(jpeg_quality_or_default(1), 1);
  // The range is checked before rounding: 0.99 would round to a valid 1 but counts as out of
  // range.
  EXPECT_EQ(jpeg_quality_or_default(0.99), 91);
}

TEST_F(SaveImage, SampleScaling) {
  // The value is divided by the maximum, scaled to 255, rounded and clamped: 0.5 of 1 is 127.5 and
  // gives 128. A maximum of 0 or NaN cannot scale, so the sample is taken as it stands.
  struct Case {
    double v, max;
    int expect;
  } cases[] = {{kNull, 255, 0}, {254.6, 255, 255}, {-3, 255, 0}, {300, 255, 255}, {127.4, 255, 127},
               {0.5, 1, 128},   {100, 0, 100},     {100, kNull, 100}, {32768, 65535, 128}};
  for (const auto& c : cases) EXPECT_EQ(imgfile_scale_to_u8(c.v, c.max), c.expect) << c.v << "/" << c.max;
  EXPECT_EQ(scale_sample_to_u16(1, 1), 65535);
  EXPECT_EQ(scale_sample_to_u16(kNull, 1), 0);
  // 200 / 255 * 65535 is 200 * 257 = 51400.
  EXPECT_EQ(scale_sample_to_u16(200, 255), 51400);
  EXPECT_EQ(scale_sample_to_u16(5, 0), 5);
}

TEST_F(SaveImage, ScaleMaximumRules) {
  ArrayDesc* a = make_array("img", 1, 1, [](int, int, int c) { return c == 3 ? 1.0 : 0.25; }, 0, 255);
  // The last argument says whether the samples all lie in 0..1. In mode 0 that wins over the
  // valueMax of 255.
  EXPECT_EQ(imgfile_value_max(a, 0, true), 1.0);
  EXPECT_EQ(imgfile_value_max(a, 0, false), 255.0);
  // A valueMax of 0 or infinity is unusable, and the mode supplies the scale instead: 1, 255 or
  // 65535 for modes 0, 1 and 2.
  a->image.valueMax = 0;
  EXPECT_EQ(imgfile_value_max(a, 0, false), 1.0);
  EXPECT_EQ(imgfile_value_max(a, 1, false), 255.0);
  EXPECT_EQ(imgfile_value_max(a, 2, false), 65535.0);
  a->image.valueMax = INFINITY;
  EXPECT_EQ(imgfile_value_max(a, 2, false), 65535.0);
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  // Mode 0 with every sample in 0..1 scales by 1 whatever valueMax says.
  a->image.valueMax = 255;
  ASSERT_EQ(save("u.png", "img", 91, "", 0), "u.png");
  // 0.25 * 255 = 63.75 rounds to 64, and the alpha of 1 becomes 255.
  EXPECT_EQ(imgfiletest::magick_samples("u.png"), (std::vector<double>{64, 64, 64, 255}));
  // One sample of 3 breaks the unit range: valueMax (255) becomes the scale.
  array_slot_set_number(a, 0, 3);
  ASSERT_EQ(save("v.png", "img", 91, "", 0), "v.png");
  // With 255 as the scale the samples keep their size: 3 stays 3, 0.25 rounds to 0 and the alpha
  // of 1 stays 1.
  EXPECT_EQ(imgfiletest::magick_samples("v.png"), (std::vector<double>{3, 0, 0, 1}));
}

TEST_F(SaveImage, BackslashTargetIsReplacedInItsFolder) {
  ArrayDesc* a = cmd_dim("grey", 3);
  for (int i = 0; i < 4; ++i) array_slot_set_number(a, i, 100);
  a->used_count = 4;
  a->image.pixelMode = 1;
  // The backslash separates folders on disk, yet the returned name is the one the caller wrote.
  // The size is passed because this array has no width or height.
  ASSERT_STREQ(cmd_saveimage("out\\x.png", "grey", 2, 2, 1, 91, "", 100, 1, 1), "out\\x.png");
  EXPECT_TRUE(std::filesystem::is_regular_file("out/x.png"));
  // Nothing else is left, neither in the folder nor beside it.
  size_t entries = 0;
  // Any other entry adds 100, so the sum is 1 exactly when x.png is there alone.
  for (const auto& e : std::filesystem::directory_iterator("out")) entries += e.path().filename() == "x.png" ? 1 : 100;
  EXPECT_EQ(entries, 1u);
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_EQ(e.path().filename().string().find("ovlndtmp"), std::string::npos) << e.path();
}

TEST_F(SaveImage, GreyLayoutAndNullSamples) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  ArrayDesc* a = cmd_dim("grey", 3);
  // Four slots for 2 x 2 pixels mean one grey sample each. They come out as 0, 255, 0 and 255,
  // repeated over red, green and blue with full alpha.
  const double v[4] = {kNull, 254.6, -3, 300};
  for (int i = 0; i < 4; ++i) array_slot_set_number(a, i, v[i]);
  a->used_count = 4;
  a->image.pixelMode = 1;
  ASSERT_STREQ(cmd_saveimage("g.png", "grey", 2, 2, 1, 91, "", 100, 1, 1), "g.png");
  EXPECT_EQ(imgfiletest::magick_samples("g.png"),
            (std::vector<double>{0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255}));
}

TEST_F(SaveImage, SixteenBitPngInPixelModeTwo) {
  ORVTEST_NEED_PEER(orvtest::have_program("identify"), "imagemagick");
  make_array("deep", 4, 3, [](int x, int, int c) { return c == 3 ? 65535.0 : x * 20000.0; }, 2, 65535);
  ASSERT_EQ(save("d.png", "deep"), "d.png");
  std::string out;
  ASSERT_EQ(orvtest::run_command("identify -format '%z' d.png", &out), 0);
  EXPECT_EQ(out, "16");
  // The mode given in the call overrides the array's mode 2, so the same samples are scaled down
  // to 8 bits.
  ASSERT_EQ(save("e.png", "deep", 91, "", 1), "e.png");
  ASSERT_EQ(orvtest::run_command("identify -format '%z' e.png", &out), 0);
  EXPECT_EQ(out, "8");
}

TEST_F(SaveImage, ResolutionTravelsIntoPhys) {
  ArrayDesc* a = make_array("img", 2, 2, pattern);
  a->image.resolutionX = 3780;
  a->image.resolutionY = 3780;
  a->image.resolutionUnit = 1;
  ASSERT_EQ(save("r.png", "img"), "r.png");
  std::string f = orvtest::read_file("r.png");
  // The signature takes 8 bytes, IHDR 25 and the length field of the next chunk 4. Offset 37 thus
  // means that pHYs directly follows IHDR.
  EXPECT_EQ(f.find("pHYs"), 37u);
}

TEST_F(SaveImage, PathRules) {
  make_array("img", 2, 2, pattern);
  // An unknown extension is kept and .png is added behind it. The returned name is the one really
  // written, so callers must use it and not their own.
  EXPECT_EQ(save("out.txt", "img"), "out.txt.png");
  EXPECT_TRUE(orvtest::file_exists("out.txt.png"));
  EXPECT_EQ(save("noext", "img"), "noext.png");
  // Missing folders on the way to the target are created.
  EXPECT_EQ(save("sub/dir/x.bmp", "img"), "sub/dir/x.bmp");
  struct Refusal {
    const char* path;
    const char* reason;
  } refusals[] = {{"dir/", "invalid file name"}, {"a/../b.png", "parent path not allowed"},
                  {"..", "parent path not allowed"}, {"", "empty path"},
                  {"lib/x.png", "write to lib directory denied"}, {"./lib/y.png", "write to lib directory denied"}};
  for (const auto& r : refusals) {
    EXPECT_EQ(save(r.path, "img"), "") << r.path;
    // In the function form a refused path is recoverable: the result is empty, the error code is
    // 2002 and the program goes on.
    EXPECT_EQ(last_error_code(), 2002);
    EXPECT_NE(last_error_message().find(r.reason), std::string::npos) << last_error_message();
  }
  // Each failure is logged twice, in English and in Japanese, both with the line number handed to
  // save.
  std::string log = orvtest::read_file("__SAVEIMAGE_ERROR.log");
  EXPECT_NE(log.find("[Line 12] Save failed: dir/ | reason: invalid file name"), std::string::npos) << log;
  EXPECT_NE(log.find("[行 12] 保存失敗: lib/x.png | 内容: lib ディレクトリ内には書き込めません。別の保存先を指定してください。"),
            std::string::npos)
      << log;
  // The refusal comes before any folder is made, so not even an empty lib may appear.
  EXPECT_FALSE(orvtest::file_exists("lib"));
}

TEST_F(SaveImage, RefusalsOfTheRequest) {
  make_array("img", 4, 4, pattern);
  // This array has slots but no width or height, and that is what makes its size out of range.
  cmd_dim("empty", 10);
  ArrayDesc* small = cmd_dim("small", 2);  // three slots for a 2 x 2 picture
  small->width = small->height = 2;
  struct Case {
    const char* path;
    const char* array;
    int pixel_mode;
    const char* mode_word;
    const char* message;
  } cases[] = {
      {"e.png", "empty", -1, "", "image size out of range"},
      {"s.png", "small", -1, "", "pixel buffer too small"},
      {"m.png", "img", 3, "", "invalid pixel mode"},
      {"t.tif", "img", -1, "ZIP", "unsupported TIFF compression"},
      {"w.webp", "img", -1, "", "WebP support files are missing; re-transpile this program to regenerate them"},
      {"a.avif", "img", -1, "", "AVIF save is supported on macOS only"},
      {"p.psd", "img", 0, "RLE", "PSD 32bit float does not support RLE compression"},
      {"q.psd", "img", 1, "ZIP", "unsupported PSD compression"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(save(c.path, c.array, 91, c.mode_word, c.pixel_mode), "") << c.path;
    EXPECT_EQ(last_error_code(), 2002);
    EXPECT_NE(last_error_message().find(c.message), std::string::npos) << c.path << ": " << last_error_message();
    EXPECT_FALSE(orvtest::file_exists(c.path));
  }
  EXPECT_TRUE(leftovers(dir_.path()).empty());
  // Holds the message of the last case above, the PSD one. A case added behind it would break the
  // two checks that follow.
  const std::string m = last_error_message();
  EXPECT_EQ(m.rfind("SAVEIMAGE failed: ", 0), 0u);
  EXPECT_NE(m.find(" / 【画像保存】PSDの圧縮方式が未対応です。NONEまたはRLEを指定してください。"), std::string::npos) << m;
  // Silent when reporting is off.
  rt_clear_recoverable_error();
  // The second-last argument switches reporting off: the call still answers an empty string but
  // leaves the error code at 0. The old error had to be cleared first, or its 2002 would still be
  // there.
  EXPECT_STREQ(cmd_saveimage("e.png", "empty", 0, 0, -1, 91, "", 100, 0, 1), "");
  EXPECT_EQ(last_error_code(), 0);
}

TEST_F(SaveImage, SizeLimitsPerFormat) {
  // The general limit lies between these two widths at height 1. A zero dimension is refused too.
  EXPECT_TRUE(image_save_size_ok(134217663, 1));
  EXPECT_FALSE(image_save_size_ok(134217664, 1));
  EXPECT_FALSE(image_save_size_ok(0, 1));
  // These limits depend on the extension and apply to either dimension, as the TGA height shows.
  // For GIF, 65535 is the last size that passes. PNG and a name without extension pass here with
  // far larger widths.
  struct Case {
    const char* path;
    int64_t w, h;
    bool ok;
  } cases[] = {{"a.gif", 65535, 1, true},  {"a.gif", 65536, 1, false}, {"a.tga", 1, 65536, false},
               {"a.jpg", 65535, 2, true},  {"a.psd", 30001, 1, false}, {"a.mag", 65529, 1, false},
               {"a.mzg", 640, 400, true},  {"a.gsave", 641, 1, false}, {"a.webp", 16384, 1, false},
               {"a.png", 1000000, 1, true}, {"noext", 99999, 1, true}};
  for (const auto& c : cases) EXPECT_EQ(format_size_limit_ok(c.path, c.w, c.h), c.ok) << c.path << " " << c.w;
  // The extension of the last path component decides, whatever its letter case; a folder called
  // dir.mzg does not count.
  EXPECT_TRUE(is_mz2500_path("dir.mzg/x.GSAVE"));
  EXPECT_FALSE(is_mz2500_path("dir.mzg/x"));
}

TEST_F(SaveImage, SavingOverALoadedFileGoesToAFallbackFolder) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  make_png("photo.png", 6, 4);
  const std::string before = orvtest::read_file("photo.png");
  // Loading marks the path as read, and that mark is what diverts the save below.
  ASSERT_STREQ(cmd_loadimage("photo.png", "img", nullptr, nullptr, 1, 0, 1), "photo.png");
  std::string out = save("photo.png", "img");
  // The caller learns the new place from the result: a folder with 12 digits, an underscore and 3
  // digits in its name, and the old file name inside.
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(temp\d{12}_\d{3}/photo\.png)"))) << out;
  EXPECT_TRUE(orvtest::file_exists(out));
  EXPECT_EQ(orvtest::read_file("photo.png"), before);
  std::string log = orvtest::read_file("__SAVEIMAGE_ERROR.log");
  EXPECT_NE(log.find("[Line 12] Notice: photo.png | reason: read-locked source file; saved to " + out),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[行 12] 注意: photo.png | 内容: 読み込み専用として保護されている元ファイルには書き込めません。別名で保存してください。"),
            std::string::npos)
      << log;
  // The diversion is logged as a notice and is not an error, so the code stays 0.
  EXPECT_EQ(last_error_code(), 0);
  EXPECT_TRUE(leftovers(dir_.path()).empty());
}

TEST_F(SaveImage, ResizeBranchWritesTheRequestedSize) {
  ORVTEST_NEED_PEER(orvtest::have_program("identify"), "imagemagick");
  make_array("big", 100, 50, opaque_pattern);
  ASSERT_EQ(save("small.png", "big", 91, "", -1, 50, 25), "small.png");
  std::string out;
  ASSERT_EQ(orvtest::run_command("identify -format '%wx%h' small.png", &out), 0);
  EXPECT_EQ(out, "50x25");
  // The scaled picture is built in a separate array under a reserved name, which still exists
  // after the save.
  const ArrayDesc* t = array_find(kSaveResizeTemp);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 50);
  EXPECT_EQ(array_find_or_error("big")->width, 100);  // the source is not modified
  // width 100, height 0 keeps the array's own size.
  ASSERT_EQ(save("same.png", "big", 91, "", -1, 100, 0), "same.png");
  ASSERT_EQ(orvtest::run_command("identify -format '%wx%h' same.png", &out), 0);
  EXPECT_EQ(out, "100x50");
}

TEST_F(SaveImage, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  // A file-size limit makes the PNG writer's own writes fail (EFBIG), even for root.
  make_array("img", 200, 200, pattern);
  ASSERT_EQ(save("keep.png", "img"), "keep.png");
  const std::string old = orvtest::read_file("keep.png");
  // The second picture differs from the first, so a target that was overwritten even in part could
  // not equal the old bytes.
  make_array("img2", 200, 200, opaque_pattern);
  // The save runs in a child process under the limit, and the parent then inspects the files it
  // left behind.
  EXPECT_EXIT(save_over_limit("keep.png", "img2"), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(orvtest::read_file("keep.png"), old);
  EXPECT_TRUE(leftovers(dir_.path()).empty());
  // A parent that is a plain file: mkdir fails, nothing is written.
  orvtest::write_file("plain", "x");
  // The target needs a folder below "plain", which is a file, so the save stops at creating the
  // folder.
  EXPECT_EQ(save("plain/sub/x.png", "img"), "");
  EXPECT_NE(last_error_message().find("mkdir error: "), std::string::npos) << last_error_message();
}

TEST_F(SaveImage, StandardOutputForm) {
  make_array("img", 3, 3, pattern);
  testing::internal::CaptureStdout();
  // Index 0 stands for standard output: the picture goes there as a PNG and the result is "#0"
  // instead of a path.
  std::string r = save_image_by_index_checked(0, "img", 0, 0, -1, 91, "", 100, 1, 1);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, "#0");
  EXPECT_EQ(out.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // After the 8-byte signature come 25 bytes of IHDR, 12 of IDAT framing, the zlib data and 12 of
  // IEND. The data is a 2-byte header, a 5-byte stored-block header, 3 rows of 1 + 12 bytes and a
  // 4-byte checksum, 107 bytes in all. A change to real compression would break this count.
  EXPECT_EQ(out.size(), 8u + 25 + 12 + (2 + 5 + 3 * 13 + 4) + 12);
  // A missing argument is a recoverable failure with the Japanese reason.
  EXPECT_EQ(std::string(save_image_by_index_checked(5, "img", 0, 0, -1, 91, "", 100, 1, 1)), "");
  EXPECT_NE(last_error_message().find("引数 #5 が指定されていません"), std::string::npos) << last_error_message();
}

TEST_F(SaveImage, ReasonDetailsAndLogFormat) {
  // Text behind the Japanese marker is taken over as it stands. Other reasons are matched by their
  // English wording, from the particular to the general: an unsupported extension has its own
  // text, another "unsupported" reason a shared one, and an unknown reason the fallback.
  struct Case {
    const char* reason;
    const char* detail;
  } cases[] = {
      {"PNG write error", "ファイルへの書き込みに失敗しました。空き容量、保存先、権限を確認してください。"},
      {"unsupported image extension", "保存先の拡張子に対応した画像形式がありません。"},
      {"unsupported GIF thing", "この機能または指定は現在の環境では対応していません。"},
      {"x / 【画像保存】日本語の説明", "日本語の説明"},
      {"", "詳細はありません。"},
      {"something odd", "保存または読み込みの処理で問題が発生しました。上記の英語の詳細も確認してください。"},
  };
  for (const auto& c : cases) EXPECT_STREQ(imgfile_save_reason_detail(c.reason), c.detail) << c.reason;
  // A reason in both languages is split at the marker, the first part going to the English line
  // and the rest to the Japanese one.
  imgfile_log_save_failure("__X.log", 9, "p.png", "MAG write or post-write verification error / 【画像保存】MAGの書き出し", false);
  // Null pointers must be accepted: the path is logged as empty and the reason as "unknown error".
  imgfile_log_save_failure("__X.log", 9, nullptr, nullptr, false);
  std::string log = orvtest::read_file("__X.log");
  EXPECT_NE(log.find("[Line 9] Save failed: p.png | reason: MAG write or post-write verification error\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("[行 9] 保存失敗: p.png | 内容: MAGの書き出し"), std::string::npos) << log;
  EXPECT_NE(log.find("[Line 9] Save failed:  | reason: unknown error"), std::string::npos) << log;
}

TEST_F(SaveImageDeath, FatalErrorsOfBothForms) {
  make_array("img", 2, 2, pattern);
  EXPECT_EXIT(imgfile_check_int_arg(kNull), ::testing::ExitedWithCode(1),
              orvtest::exact("SAVEIMAGE failed: numeric argument out of range / 【画像保存】数値引数が処理可能な範囲を超えています。"));
  EXPECT_EXIT(imgfile_check_int_arg(2147483648.0), ::testing::ExitedWithCode(1), "numeric argument out of range");
  // The fraction is cut off before the range is judged, so a value slightly below the smallest
  // 32-bit integer still passes, while 2147483648 does not.
  EXPECT_EQ(imgfile_check_int_arg(-2147483648.9), INT32_MIN);
  EXPECT_EQ(imgfile_check_int_arg(7.9), 7);
  // A missing array ends the program even in the function form, unlike the recoverable refusals
  // above.
  EXPECT_EXIT(save("x.png", "nosuch"), ::testing::ExitedWithCode(1), "Array not found");
  // In the statement form the same kinds of refusal end the program with code 1. It also takes
  // fewer formats: GIF and TIFF are refused here though the function form writes them.
  struct Case {
    const char* path;
    const char* array;
    int mode;
    const char* message;
  } cases[] = {
      {"a.gif", "img", -1, "SAVEIMAGE failed: unsupported extension / 【画像保存】未対応の拡張子です。"},
      {"a.tif", "img", -1, "SAVEIMAGE failed: unsupported extension / 【画像保存】未対応の拡張子です。"},
      {"", "img", -1, "SAVEIMAGE failed: empty path / 【画像保存】ファイルパスが空です。"},
      {"a/../b.png", "img", -1, "SAVEIMAGE failed: parent path not allowed / 【画像保存】親ディレクトリは指定できません。"},
      {"m.png", "img", 5, "SAVEIMAGE failed: invalid pixel mode / 【画像保存】ピクセルモードが不正です。"},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(save_image(c.path, c.array, 0, 0, c.mode, 91), ::testing::ExitedWithCode(1),
                orvtest::exact(c.message))
        << c.path;
  cmd_dim("empty", 3);
  EXPECT_EXIT(save_image("e.png", "empty", 0, 0, -1, 91), ::testing::ExitedWithCode(1),
              orvtest::exact("SAVEIMAGE failed: image size out of range / "
                                 "【画像保存】画像の幅または高さが保存可能な範囲を超えています。"));
  EXPECT_EXIT(save_image("z.mzg", "img", 0, 0, 256, 91), ::testing::ExitedWithCode(1),
              orvtest::exact("SAVEIMAGE failed: MZ-2500 256-colour output requires 320x200 / "
                                 "【画像保存】MZ-2500の256色保存は320x200のみ対応です。"));
  // Registering the path is enough; no such file has to exist. The statement form has no fallback
  // folder, so it stops where the function form would divert.
  file_register_read_path("locked.png");
  EXPECT_EXIT(save_image("locked.png", "img", 0, 0, -1, 91), ::testing::ExitedWithCode(1),
              "Writing to a file already used as input is prohibited");
}

TEST_F(SaveImageDeath, StatementFormWritesThroughATemporarySibling) {
  make_array("img", 200, 200, pattern);
  save_image("st.png", "img", 0, 0, -1, 91);
  ASSERT_TRUE(orvtest::file_exists("st.png"));
  save_image("sub/st.bmp", "img", 0, 0, -1, 91);
  EXPECT_TRUE(orvtest::file_exists("sub/st.bmp"));
  const std::string old = orvtest::read_file("st.png");
  // The comma expression sets the limit inside the child, just before the save, and leaves the
  // parent able to write.
  EXPECT_EXIT((limit_file_size(), save_image("st.png", "img", 0, 0, 1, 91)), ::testing::ExitedWithCode(1),
      orvtest::exact("SAVEIMAGE failed: PNG write error / 【画像保存】PNG の書き出しに失敗しました。"));
  EXPECT_EQ(orvtest::read_file("st.png"), old);
  EXPECT_TRUE(leftovers(dir_.path()).empty());
}

namespace {

// Saves under the file-size limit; exits 0 when the function form reported reason.
void save_over_limit_reporting(const char* path, const char* array, int pixel_mode, const char* reason) {
  // Works like save_over_limit, but the caller names the expected reason, since each format
  // reports its own.
  limit_file_size();
  std::string r = save(path, array, 91, "", pixel_mode);
  bool ok = r.empty() && last_error_code() == 2002 && last_error_message().find(reason) != std::string::npos;
  std::_Exit(ok ? 0 : 2);
}

// at() throws on a file that is too short instead of reading past its end, and the unsigned result
// can be shifted without a sign.
unsigned byte_at(const std::string& f, size_t at) { return static_cast<unsigned char>(f.at(at)); }

// The PSD compression field (after the colour-mode data and the two empty sections).
unsigned psd_compression(const std::string& f) {
  const uint32_t colour = byte_at(f, 26) << 24 | byte_at(f, 27) << 16 | byte_at(f, 28) << 8 | byte_at(f, 29);
  // The 8 skips the length fields of the two empty sections. Without colour data the field is at
  // bytes 38 and 39.
  return byte_at(f, 30 + colour + 8) << 8 | byte_at(f, 30 + colour + 9);
}

}  // namespace

TEST_F(SaveImage, GifModeWordsAndLimits) {
  make_array("img", 20, 12, pattern);
  struct Case {
    const char* path;
    const char* word;
    bool ok;
  } cases[] = {{"a.gif", "", true},           {"b.gif", "rgb332_fs", true}, {"c.gif", "固定256色", true},
               {"d.gif", "OPT256_ORDERED", true}, {"e.gif", "固定256色x", false}, {"f.gif", "PALETTE", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(save(c.path, "img", 91, c.word), c.ok ? c.path : "") << c.word;
    if (c.ok) {
      EXPECT_EQ(orvtest::read_file(c.path).substr(0, 6), "GIF89a");
      continue;
    }
    EXPECT_FALSE(orvtest::file_exists(c.path));
    EXPECT_EQ(last_error_code(), 2002);
    EXPECT_NE(last_error_message().find("unsupported GIF mode / 【画像保存】未対応のGIF保存モードです。"), std::string::npos)
        << last_error_message();
  }
  if (orvtest::peer_present(orvtest::have_program("convert"), "imagemagick")) {
    // Transparent pixels (alpha 0 in the pattern) come back transparent; the rest opaque.
    const std::vector<double> got = imgfiletest::magick_samples("b.gif");
    ASSERT_EQ(got.size(), 20u * 12 * 4);
    // GIF keeps no partial alpha: a pixel saved with 40 comes back as 255.
    for (int i = 0; i < 20 * 12; ++i) EXPECT_EQ(got[i * 4 + 3], pattern(i % 20, i / 20, 3) == 0 ? 0 : 255) << i;
  }
  // 65535 is the largest width that GIF takes, so this pair tests both sides of the limit through
  // a real save.
  make_array("line", 65535, 1, opaque_pattern);
  EXPECT_EQ(save("line.gif", "line"), "line.gif");
  make_array("wide", 65536, 1, opaque_pattern);
  EXPECT_EQ(save("wide.gif", "wide"), "");
  EXPECT_NE(last_error_message().find("image size out of range"), std::string::npos);
}

TEST_F(SaveImage, MagMz2500AndPsdInBothForms) {
  make_array("img", 10, 3, pattern);
  EXPECT_EQ(save("a.mag", "img"), "a.mag");
  EXPECT_TRUE(verify_mag_file("a.mag", 10, 3));
  EXPECT_EQ(save("n.mag", "img", 91, "RLE"), "");
  EXPECT_NE(last_error_message().find("unsupported MAG compression"), std::string::npos);
  save_image("s.mag", "img", 0, 0, -1, 91);
  EXPECT_TRUE(verify_mag_file("s.mag", 10, 3));
  std::string loaded = cmd_loadimage("a.mag", "back", "w", "h", 1, 1, 3);
  EXPECT_EQ(loaded, "a.mag");
  // The picture was 10 pixels wide and comes back as 16, although verify_mag_file accepts 10 for
  // the same file. Code that reloads a MAG must not expect the saved width.
  EXPECT_EQ(array_find_or_error("back")->width, 16);

  // MZ-2500: the colour count from pixel mode 16 or 256, or from the word.
  EXPECT_EQ(save("a.mzg", "img"), "a.mzg");
  EXPECT_TRUE(verify_mz2500_file("a.mzg", 10, 3, 16));
  make_array("screen", 320, 200, pattern);
  struct Case {
    const char* path;
    const char* array;
    int pixel_mode;
    const char* word;
    // The byte at offset 24 of the file tells the colour count: 32 for 256 colours and 16 for 16
    // colours.
    int mode_byte;  // 0: refused
    const char* reason;
  } cases[] = {
      {"b.mzg", "screen", 256, "", 32, nullptr},
      {"c.gsave", "screen", -1, "256色", 32, nullptr},
      {"d.mzg", "screen", 256, "ORDERED", 32, nullptr},
      {"e.mzg", "screen", 16, "none", 16, nullptr},
      {"f.mzg", "img", -1, "256COLORS", 0, "MZ-2500 256-colour output requires 320x200"},
      {"g.mzg", "screen", -1, "32COLOR", 0, "unsupported MZ-2500 colour count or conversion mode / "
                                            "【画像保存】未対応のMZ-2500色数または変換モードです。"},
  };
  for (const Case& c : cases) {
    const std::string r = save(c.path, c.array, 91, c.word, c.pixel_mode);
    // Refused cases must leave the loop here. The others carry no reason, and a null pointer must
    // not reach the search in the message.
    if (c.mode_byte == 0) {
      EXPECT_EQ(r, "") << c.path;
      EXPECT_FALSE(orvtest::file_exists(c.path));
      EXPECT_NE(last_error_message().find(c.reason), std::string::npos) << last_error_message();
      continue;
    }
    ASSERT_EQ(r, c.path);
    EXPECT_EQ(byte_at(orvtest::read_file(c.path), 24), static_cast<unsigned>(c.mode_byte)) << c.path;
  }
  // 640 x 400 is within the size limit of the format, but 256 colours demand 320 x 200, so the
  // colour count decides.
  make_array("big", 640, 400, pattern);
  EXPECT_EQ(save("big.mzg", "big", 91, "", 256), "");
  EXPECT_FALSE(orvtest::file_exists("big.mzg"));
  save_image("s.gsave", "screen", 0, 0, 256, 91);
  EXPECT_TRUE(verify_mz2500_file("s.gsave", 320, 200, 256));
  // Without a mode of 16 or 256 the statement form writes 16 colours, as the function form does.
  save_image("t.gsave", "img", 0, 0, -1, 91);
  EXPECT_TRUE(verify_mz2500_file("t.gsave", 10, 3, 16));

  // PSD: PackBits unless "NONE"; 32-bit float files raw.
  EXPECT_EQ(save("a.psd", "img"), "a.psd");
  EXPECT_EQ(psd_compression(orvtest::read_file("a.psd")), 1u);
  EXPECT_EQ(save("b.psd", "img", 91, "none"), "b.psd");
  EXPECT_EQ(psd_compression(orvtest::read_file("b.psd")), 0u);
  make_array("unit", 4, 4, [](int x, int y, int c) { return c == 3 ? 1.0 : (x + y) / 8.0; }, 0, 1.0);
  EXPECT_EQ(save("c.psd", "unit"), "c.psd");
  // The depth is a 16-bit field at offset 22, so byte 23 is its low half.
  EXPECT_EQ(byte_at(orvtest::read_file("c.psd"), 23), 32u);
  // No compression was asked for, yet the float file is raw where the 8-bit one above was packed.
  // Asking for RLE with floats is an error.
  EXPECT_EQ(psd_compression(orvtest::read_file("c.psd")), 0u);
  save_image("s0.psd", "unit", 0, 0, -1, 91);
  EXPECT_EQ(psd_compression(orvtest::read_file("s0.psd")), 0u);
  save_image("s1.psd", "img", 0, 0, -1, 91);
  EXPECT_EQ(psd_compression(orvtest::read_file("s1.psd")), 1u);
  EXPECT_TRUE(leftovers(dir_.path()).empty());
}

TEST_F(SaveImageDeath, FailedMagAndMz2500WritesKeepTheTarget) {
  // Both writers delete what they wrote when they answer false: that must be the temporary
  // sibling, never the target. The file-size limit makes their writes fail.
  make_array("img", 400, 300, pattern);
  // The picture must be large enough for both formats to exceed 50000 bytes. Otherwise the writes
  // would succeed and the child would exit with 2.
  make_array("other", 400, 300, opaque_pattern);
  struct Case {
    const char* path;
    const char* reason;
  } cases[] = {
      {"keep.mag", "MAG write or post-write verification error / 【画像保存】MAGの書き出し、または保存後検証に失敗しました。"},
      {"keep.mzg",
       "MZ-2500 GSAVE write or post-write verification error / "
       "【画像保存】MZ-2500 GSAVE形式の書き出し、または保存後検証に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(save(c.path, "img"), c.path);
    const std::string old = orvtest::read_file(c.path);
    // The function form must report the error and return, so its child ends with 0 through its own
    // check. The statement form below ends the program itself, with 1.
    EXPECT_EXIT(save_over_limit_reporting(c.path, "other", -1, c.reason), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(orvtest::read_file(c.path), old);
    EXPECT_EXIT((limit_file_size(), save_image(c.path, "other", 0, 0, -1, 91)), ::testing::ExitedWithCode(1),
                orvtest::exact(std::string("SAVEIMAGE failed: ") + c.reason));
    // Compared again after the second child, because each form has its own way to replace the
    // target and either could damage it.
    EXPECT_EQ(orvtest::read_file(c.path), old);
    EXPECT_TRUE(leftovers(dir_.path()).empty());
  }
}
