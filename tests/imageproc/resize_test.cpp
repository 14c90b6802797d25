// IMAGE resize: the size modes, the silent ends, the info hash, the metadata of the result,
// and agreement with OpenCV's resize on a picture-sized image.
#include "runtime/imageproc/image_messages.h"
#include "runtime/imageproc/resize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "imageproc_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/imageproc/image_frame.h"
#include "runtime/imageproc/image_numbers.h"
#include "runtime/imageproc/sampling.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using imgtest::make_image;
using imgtest::px;
// A fresh frame and OPTION BASE 0 for every test (one of them changes the base).
using Resize = orvtest::RuntimeTest;

const double kNull = std::numeric_limits<double>::quiet_NaN();

double solid(int, int, int c) { return 10.0 * (c + 1); }

using ResizeDeath = orvtest::RuntimeTest;
using ResizeOpenCv = orvtest::RuntimeTest;

TEST_F(Resize, TargetSizes) {
  const struct {
    const char* mode;
    int w, h;
    double a, b;
    int W, H;
  } cases[] = {
      {"長辺", 640, 480, 80, kNull, 80, 60},
      {"長辺", 480, 640, 80, kNull, 60, 80},
      {"長辺", 500, 500, 80, kNull, 80, 80},
      {"LONG", 1000, 333, 80, kNull, 80, 27},
      {"割合", 3, 3, 50, 50, 2, 2},
      {"%", 10, 4, 25, 50, 3, 2},
      {"PIXEL", 9, 9, 2.5, 2.5, 3, 3},
      {"", 9, 9, 4, 5, 4, 5},
      {"pixel", 9, 9, 4, 5, 4, 5},
      {"ピクセル", 9, 9, 4, 5, 4, 5},
      {"幅", 200, 100, 50, kNull, 50, 25},
      {"高さ", 200, 100, 50, kNull, 100, 50},
      {"短辺", 200, 100, 50, kNull, 100, 50},
      {"SHORT", 100, 200, 50, kNull, 50, 100},
      {"short", 100, 100, 50, kNull, 50, 50},
      {"内接", 400, 200, 100, 100, 100, 50},
      {"外接", 400, 200, 100, 100, 200, 100},
      {"FIT", 300, 300, 100, 40, 40, 40},
      {"COVER", 300, 300, 100, 40, 100, 100},
  };
  for (const auto& c : cases) {
    int32_t W = 0, H = 0;
    ASSERT_TRUE(resize_target_size(parse_resize_mode(c.mode), c.w, c.h, c.a, c.b, &W, &H))
        << c.mode << " " << c.w << "x" << c.h;
    EXPECT_EQ(W, c.W) << c.mode << " " << c.w << "x" << c.h;
    EXPECT_EQ(H, c.H) << c.mode << " " << c.w << "x" << c.h;
  }
}

TEST_F(Resize, SilentTargetSizes) {
  int32_t W = 0, H = 0;
  EXPECT_FALSE(resize_target_size(kResizePixel, 10, 10, 5, kNull, &W, &H));
  EXPECT_FALSE(resize_target_size(kResizeWidth, 10, 10, kNull, 5, &W, &H));
  EXPECT_FALSE(resize_target_size(kResizePixel, 10, 10, 0.4, 5, &W, &H));
  EXPECT_FALSE(resize_target_size(kResizeLong, 1000, 1, 80, kNull, &W, &H));  // H rounds to 0
  EXPECT_FALSE(resize_target_size(kResizePercent, 10, 10, -50, 50, &W, &H));
}

TEST_F(Resize, Words) {
  EXPECT_EQ(parse_interpolation(nullptr), kInterpBilinear);
  EXPECT_EQ(parse_interpolation(""), kInterpBilinear);
  EXPECT_EQ(parse_interpolation("dot"), kInterpPixelArt);
  EXPECT_EQ(parse_interpolation("ドット絵"), kInterpPixelArt);
  EXPECT_EQ(parse_interpolation("ニアレストネイバー"), kInterpNearest);
  EXPECT_EQ(parse_interpolation("バイリニア"), kInterpBilinear);
  EXPECT_EQ(parse_interpolation("3次畳み込み"), kInterpBicubic);
  EXPECT_EQ(parse_interpolation("双3次"), kInterpBicubic);
  EXPECT_EQ(parse_interpolation("LANCZOS"), -1);
  EXPECT_EQ(parse_resize_mode("長辺"), kResizeLong);
  EXPECT_EQ(parse_resize_mode("Cover"), kResizeCover);
  EXPECT_EQ(parse_resize_mode("LONGEST"), -1);
}

TEST_F(Resize, PelvoxCallInPlace) {
  make_image("canvas", 640, 480, [](int x, int y, int c) { return c == 3 ? 255 : (x + y + c) % 256; });
  array_find_or_error("canvas")->image.resolutionX = 2835;
  array_find_or_error("canvas")->image.resolutionY = 2836;
  array_find_or_error("canvas")->image.resolutionUnit = 1;
  cmd_image_resize("canvas", "canvas", 1, "長辺", 80, kNull, "BILINEAR");
  const ArrayDesc* a = array_find_or_error("canvas");
  EXPECT_EQ(a->width, 80);
  EXPECT_EQ(a->height, 60);
  EXPECT_EQ(a->used_count, 80 * 60 * 4);
  EXPECT_EQ(a->upper_index, 80 * 60 * 4 - 1);
  EXPECT_EQ(a->image.resolutionX, 2835);
  EXPECT_EQ(a->image.resolutionY, 2836);
  EXPECT_EQ(a->image.resolutionUnit, 1);
  EXPECT_EQ(a->image.pixelMode, 1);
  EXPECT_EQ(a->image.valueMax, 255);
  // Factor 8: destination pixel 0 averages source columns/rows 3 and 4.
  EXPECT_DOUBLE_EQ(px("canvas", 0, 0, 0), 7.0);
  EXPECT_DOUBLE_EQ(px("canvas", 0, 0, 3), 255.0);
}

TEST_F(Resize, OptionBaseOneAndValueMaxFallback) {
  opt_set_base(1);
  make_image("src", 3, 3, solid, 0.0);
  cmd_image_resize("dst", "src", 0, "PERCENT", 50, 50, "NEAREST");
  const ArrayDesc* a = array_find_or_error("dst");
  EXPECT_EQ(a->width, 2);
  EXPECT_EQ(a->height, 2);
  EXPECT_EQ(a->upper_index, 16);
  EXPECT_EQ(a->image.valueMax, 255.0);  // valueMax 0 gives 255
  EXPECT_DOUBLE_EQ(array_slot_number(a, 1), 10.0);
  EXPECT_DOUBLE_EQ(array_slot_number(a, 16), 40.0);
  // The source is untouched.
  EXPECT_EQ(array_find_or_error("src")->width, 3);
}

TEST_F(Resize, SilentEndsEmptyTheDestination) {
  const struct {
    const char* mode;
    const char* interp;
    double a, b;
  } cases[] = {{"LONG", "LANCZOS", 80, kNull},
               {"LONGEST", "BILINEAR", 80, kNull},
               {"PIXEL", "BILINEAR", 10, kNull},
               {"PIXEL", "BILINEAR", 0.2, 10}};
  for (const auto& c : cases) {
    make_image("src", 4, 4, solid);
    make_image("dst", 2, 2, solid);
    cmd_image_resize("dst", "src", 0, c.mode, c.a, c.b, c.interp);
    const ArrayDesc* d = array_find_or_error("dst");
    EXPECT_EQ(d->width, 0) << c.mode << c.interp;
    EXPECT_EQ(d->height, 0);
    EXPECT_EQ(d->used_count, 0);
    EXPECT_EQ(d->upper_index, -1);
    EXPECT_EQ(array_find_or_error("src")->width, 4);
  }
}

TEST_F(Resize, OrdinaryArrayGivesEmptyDestinationNotACopy) {
  imgtest::ensure_frame();
  cmd_dim("plain", 9);
  make_image("dst", 2, 2, solid);
  cmd_image_resize("dst", "plain", 0, "PIXEL", 4, 4, "BILINEAR");
  EXPECT_EQ(array_find_or_error("dst")->upper_index, -1);
  EXPECT_EQ(array_find_or_error("plain")->upper_index, 9);
}

TEST_F(Resize, InfoHashForm) {
  make_image("src", 640, 480, solid, 1023.0);
  ResizeInfo info{};
  image_resize_ex("dst", "info", "src", 0, "LONG", 80, kNull, "dot", 0, 1, &info);
  EXPECT_EQ(info.ok, 1);
  EXPECT_EQ(array_find("dst"), nullptr);  // no image asked for
  EXPECT_EQ(hash_count("info"), 10);
  EXPECT_EQ(hash_get_number("info", "sourceWidth"), 640);
  EXPECT_EQ(hash_get_number("info", "outputHeight"), 60);
  EXPECT_DOUBLE_EQ(hash_get_number("info", "scaleX"), 0.125);
  EXPECT_STREQ(hash_get_text("info", "mode"), "LONG");
  EXPECT_STREQ(hash_get_text("info", "interpolation"), "PIXELART");
  EXPECT_EQ(hash_get_number("info", "keepAspect"), 1);
  EXPECT_EQ(hash_get_number("info", "imageValueMax"), 1023);
  // A silent end empties the hash.
  image_resize_ex("dst", "info", "src", 0, "LONG", kNull, kNull, "dot", 1, 1, &info);
  EXPECT_EQ(info.ok, 0);
  EXPECT_EQ(hash_count("info"), 0);
  EXPECT_EQ(array_find_or_error("dst")->upper_index, -1);
}

TEST_F(ResizeDeath, FrameMessages) {
  make_image("neg", 2, 2, solid);
  array_find_or_error("neg")->width = -1;
  EXPECT_EXIT(cmd_image_resize("d", "neg", 0, "PIXEL", 1, 1, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgInvalidMeta));
  make_image("short", 2, 2, solid);
  array_find_or_error("short")->used_count = 15;
  EXPECT_EXIT(cmd_image_resize("d", "short", 0, "PIXEL", 1, 1, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgBufferTooSmall));
  EXPECT_EXIT(cmd_image_resize("d", "missing", 0, "PIXEL", 1, 1, ""),
              ::testing::ExitedWithCode(1), "Array not found");
  make_image("ok", 2, 2, solid);
  EXPECT_EXIT(cmd_image_resize("d", "ok", 0, "PIXEL", 1e12, 1, ""), ::testing::ExitedWithCode(1),
              orvtest::exact(kImageMsgCoordinate));
  EXPECT_EXIT(cmd_image_resize("d", "ok", 0, "PIXEL", 100000, 100000, ""),
              ::testing::ExitedWithCode(1), orvtest::exact(kImageMsgSizeRange));
}

// A fatal error leaves the destination as it was: the child reports the destination from an
// exit handler that runs after the fatal report.
TEST_F(ResizeDeath, FatalErrorLeavesTheDestinationUnchanged) {
  make_image("src", 4, 4, solid);
  make_image("dst", 3, 1, [](int, int, int) { return 42.0; });
  // Registered in the child only: the test process itself must not run it at its exit.
  EXPECT_EXIT(
      {
        std::atexit(+[] {
          const ArrayDesc* d = array_find("dst");
          std::fprintf(stderr, "dst=%dx%d v=%g\n", d->width, d->height, imgtest::px("dst", 2, 0, 3));
        });
        cmd_image_resize("dst", "src", 0, "PIXEL", 1e12, 1, "");
      },
      ::testing::ExitedWithCode(1), "dst=3x1 v=42");
}

// Agreement with OpenCV. OpenCV computes the bilinear positions and weights of float input
// in single precision, so it matches double arithmetic exactly only where w/W is a short
// binary fraction (pelvox's 640 -> 80 is one); other ratios agree to its float rounding.
void write_doubles(const std::string& path, const std::vector<double>& v) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 8));
}

std::vector<double> read_doubles(const std::string& path) {
  std::vector<double> v;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return v;
  std::fseek(f, 0, SEEK_END);
  v.resize(static_cast<size_t>(std::ftell(f)) / 8);
  std::fseek(f, 0, SEEK_SET);
  EXPECT_EQ(std::fread(v.data(), 8, v.size(), f), v.size());
  std::fclose(f);
  return v;
}

struct CvCase {
  const char* ours;    // our interpolation word
  const char* theirs;  // cv2 flag
  int W, H;
};

// One Python run: optionally decodes the example photograph into in.f64 (h x w x 4 doubles
// 0..1, opaque alpha), then runs cv2.resize on in.f64 for every case into out<i>.f64. Returns
// whether the script ran; the caller has checked that Debian's python3 imports cv2 and numpy.
bool run_cv2(int w, int h, const std::vector<CvCase>& cases, bool decode_photo) {
  std::string script = "import cv2, numpy as np\n";
  if (decode_photo) {
    script += "i = cv2.imread('" + std::string(ORV_SOURCE_DIR) +
              "/examples/example.png', cv2.IMREAD_COLOR)[:, :, ::-1].astype(np.float64) / 255.0\n"
              "np.ascontiguousarray(np.dstack([i, np.ones(i.shape[:2])])).tofile('in.f64')\n";
  }
  script += "a = np.fromfile('in.f64', dtype=np.float64).reshape(" + std::to_string(h) + "," +
            std::to_string(w) + ",4)\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    script += "np.ascontiguousarray(cv2.resize(a, (" + std::to_string(cases[i].W) + "," +
              std::to_string(cases[i].H) + "), interpolation=cv2." + cases[i].theirs +
              "), dtype=np.float64).tofile('out" + std::to_string(i) + ".f64')\n";
  }
  orvtest::write_file("resize.py", script);
  return orvtest::run_command("/usr/bin/python3 resize.py") == 0;
}

double worst_difference(const std::vector<double>& a, const std::vector<double>& b) {
  EXPECT_EQ(a.size(), b.size());
  double worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) worst = std::fmax(worst, std::fabs(a[i] - b[i]));
  return worst;
}

// Loads in.f64 (w x h pixels, values 0..1) into the pixel array "photo".
void load_photo(int w, int h) {
  const std::vector<double> in = read_doubles("in.f64");
  ASSERT_EQ(in.size(), static_cast<size_t>(w) * h * 4);
  const int32_t base = opt_get_base();
  imgtest::ensure_frame();
  ArrayDesc* a = cmd_dim("photo", base + 4.0 * w * h - 1);
  for (size_t i = 0; i < in.size(); ++i) array_slot_set_number(a, base + i, in[i]);
  a->width = w;
  a->height = h;
  a->used_count = static_cast<int32_t>(in.size());
  a->image.valueMax = 1.0;
}

TEST_F(ResizeOpenCv, BilinearAgreesWithInterLinearOnAPhotograph) {
  orvtest::ScopedWorkDir dir;
  const int w = 640, h = 480;  // examples/example.png
  // Ratios OpenCV represents exactly (8, 5, 2, 1.25, 0.5, 0.25), then arbitrary ones.
  const std::vector<CvCase> cases = {
      {"BILINEAR", "INTER_LINEAR", 80, 60},    {"BILINEAR", "INTER_LINEAR", 128, 96},
      {"BILINEAR", "INTER_LINEAR", 320, 240},  {"BILINEAR", "INTER_LINEAR", 512, 384},
      {"BILINEAR", "INTER_LINEAR", 1280, 240}, {"BILINEAR", "INTER_LINEAR", 2560, 120},
      {"BILINEAR", "INTER_LINEAR", 123, 77},   {"BILINEAR", "INTER_LINEAR", 251, 997},
  };
  ORVTEST_NEED_PEER(orvtest::have_python_modules("cv2 numpy"), "python3-opencv, python3-numpy");
  ASSERT_TRUE(run_cv2(w, h, cases, true)) << "cv2.resize did not run";
  load_photo(w, h);
  for (size_t i = 0; i < cases.size(); ++i) {
    cmd_image_resize("out", "photo", 0, "PIXEL", cases[i].W, cases[i].H, cases[i].ours);
    const double worst = worst_difference(imgtest::values("out"), read_doubles("out" + std::to_string(i) + ".f64"));
    // Exact ratios: 1e-6 (in fact the last bit); others: OpenCV's float positions.
    EXPECT_LT(worst, i < 6 ? 1e-6 : 1e-4) << cases[i].W << "x" << cases[i].H;
  }
}

TEST_F(ResizeOpenCv, NearestAndPixelArtAgreeExactlyOnPowerOfTwoRatios) {
  orvtest::ScopedWorkDir dir;
  const int w = 256, h = 128;
  make_image("pic", w, h, [](int x, int y, int c) { return (x * 13 + y * 7 + c * 50) % 256; });
  write_doubles("in.f64", imgtest::values("pic"));
  // PIXELART samples at pixel corners, as cv2's INTER_NEAREST does, in both directions.
  // NEAREST samples at pixel centres, as INTER_NEAREST_EXACT does; on an even reduction
  // every centre falls exactly between two pixels, where NEAREST takes the right one
  // (floor(x + 0.5)), so reductions are checked against that rule below instead.
  const std::vector<CvCase> cases = {
      {"PIXELART", "INTER_NEAREST", 64, 32},        {"PIXELART", "INTER_NEAREST", 512, 512},
      {"PIXELART", "INTER_NEAREST", 32, 256},       {"NEAREST", "INTER_NEAREST_EXACT", 512, 256},
      {"NEAREST", "INTER_NEAREST_EXACT", 1024, 512},
  };
  ORVTEST_NEED_PEER(orvtest::have_python_modules("cv2 numpy"), "python3-opencv, python3-numpy");
  ASSERT_TRUE(run_cv2(w, h, cases, false)) << "cv2.resize did not run";
  for (size_t i = 0; i < cases.size(); ++i) {
    cmd_image_resize("out", "pic", 0, "PIXEL", cases[i].W, cases[i].H, cases[i].ours);
    std::vector<double> theirs = read_doubles("out" + std::to_string(i) + ".f64");
    EXPECT_EQ(imgtest::values("out"), theirs) << cases[i].ours << " " << cases[i].W << "x" << cases[i].H;
  }
  cmd_image_resize("out", "pic", 0, "PIXEL", 64, 32, "NEAREST");
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 64; ++x) ASSERT_EQ(px("out", x, y, 1), imgtest::px("pic", 4 * x + 2, 4 * y + 2, 1));
}

TEST_F(Resize, PixelArtDoublesEveryPixelIntoABlock) {
  make_image("p", 2, 2, [](int x, int y, int c) { return 100 * y + 10 * x + c; });
  for (const char* interp : {"PIXELART", "NEAREST"}) {
    cmd_image_resize("q", "p", 0, "PIXEL", 4, 4, interp);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(px("q", x, y, 1), 100 * (y / 2) + 10 * (x / 2) + 1) << interp << x << y;
  }
}

TEST_F(Resize, FastPathsMatchTheSampler) {
  const int w = 7, h = 5;
  make_image("s", w, h, [](int x, int y, int c) { return std::sin(x * 1.7 + y * 0.3 + c); });
  const std::vector<double> in = imgtest::values("s");
  for (int code : {0, 1, 2, 3}) {
    for (auto [W, H] : {std::pair{3, 2}, std::pair{11, 13}, std::pair{7, 5}}) {
      std::vector<double> out(static_cast<size_t>(W) * H * 4);
      resize_buffer(in.data(), w, h, out.data(), W, H, code);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
          for (int c = 0; c < 4; ++c) {
            const double sx = code == 3 ? std::floor(double(x) * w / W) : (x + 0.5) * w / W - 0.5;
            const double sy = code == 3 ? std::floor(double(y) * h / H) : (y + 0.5) * h / H - 0.5;
            EXPECT_EQ(out[(y * W + x) * 4 + c], sample_resize(in.data(), w, h, sx, sy, c, code))
                << code << " " << W << "x" << H;
          }
    }
  }
}

}  // namespace

namespace {

// The commands read every interpolation's taps straight from the elements: the result must
// equal resampling the working buffer, text elements included.
TEST_F(Resize, ElementPathMatchesBufferPath) {
  const int w = 9, h = 6;
  make_image("s", w, h, [](int x, int y, int c) { return std::cos(x * 0.9 + y * 1.3 + c); });
  array_set_string_at("s", 5, "A");  // counts as 65
  ImageSource src{};
  ASSERT_TRUE(image_source_checked("s", &src));
  double* buffer = image_read_buffer(src);
  EXPECT_EQ(buffer[5], 65.0);
  for (int code : {0, 1, 2, 3}) {
    for (auto [W, H] : {std::pair{4, 3}, std::pair{20, 11}}) {
      std::vector<double> a(static_cast<size_t>(W) * H * 4), b(a.size());
      resize_buffer(buffer, w, h, a.data(), W, H, code);
      ASSERT_TRUE(resize_elements(src.array, w, h, b.data(), W, H, code));
      EXPECT_EQ(a, b) << code << " " << W << "x" << H;
    }
  }
  mem_free(buffer);
}

}  // namespace
