// FFT, IFFT and FFT_VIEW of image arrays, with numpy.fft.fft2 as the peer of the spectra.
#include "runtime/imageproc/image_fft.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "imageproc_testing.h"
#include "runtime/core/memory.h"
#include "support/runtime_fixture.h"

namespace {

using imgtest::make_image;
using imgtest::px;
using orvtest::exact;
using ::testing::ExitedWithCode;
using ImageFft = orvtest::RuntimeWorkDirTest;

// Shared by two refusals: an array that was never transformed, and the picture that IFFT itself
// returns.
const char* kMissingMeta = "IFFT failed: missing FFT metadata / 【逆FFT】FFT 済みの複素配列が必要です。";

// Reads element i counted from 0 under either OPTION BASE by adding the base to the slot. The
// array is looked up by name on each call, so no descriptor is kept across commands.
double element(const char* name, int64_t i) {
  return array_slot_number(array_find_or_error(name), array_option_base() + i);
}

TEST_F(ImageFft, SpectrumLayoutAndMetadata) {
  make_image("img", 3, 5, [](int x, int y, int c) { return c == 3 ? 255 : x + 10 * y + 100 * c; });
  image_fft("s", "img");
  const ArrayDesc* s = array_find("s");
  // Each side is padded up to a power of two, 3 to 4 and 5 to 8, and the original size is kept
  // beside it so that IFFT can crop back.
  EXPECT_EQ(s->fft.paddedWidth, 4);
  EXPECT_EQ(s->fft.paddedHeight, 8);
  EXPECT_EQ(s->fft.inputWidth, 3);
  EXPECT_EQ(s->fft.inputHeight, 5);
  EXPECT_EQ(s->fft.isSpectrum, 1);
  EXPECT_EQ(s->fft.planeCount, 3);
  EXPECT_EQ(s->fft.unitRange, 0);
  // 4 * 8 points, two numbers (real, imaginary) per point and three planes: 32 * 2 * 3 = 192.
  // Alpha gets no plane.
  EXPECT_EQ(s->used_count, 192);
  EXPECT_EQ(array_element_count(s), 192);
  EXPECT_EQ(s->width, 0);
  EXPECT_EQ(s->image.valueMax, 255);
  // One element fewer than 4 * w * h: one plane of one value per pixel.
  make_image("img", 3, 5, [](int, int, int) { return 0.5; }, 1.0);
  // 59 elements cannot hold 15 RGBA pixels, so the storage is read as one value per pixel. The
  // spectrum then has 4 * 8 * 2 * 1 = 64 numbers.
  array_find("img")->used_count = 4 * 15 - 1;
  image_fft("s", "img");
  EXPECT_EQ(array_find("s")->fft.planeCount, 1);
  EXPECT_EQ(array_find("s")->fft.unitRange, 1);
  EXPECT_EQ(array_find("s")->used_count, 64);
  // A 1 x 1 image: the spectrum is the input.
  make_image("one", 1, 1, [](int, int, int c) { return 7.0 + c; });
  image_fft("s", "one");
  // Real and imaginary parts alternate, plane after plane; the alpha value 10 is dropped.
  EXPECT_EQ(imgtest::values("s"), (std::vector<double>{7, 0, 8, 0, 9, 0}));
}

TEST_F(ImageFft, ConstantImageAndItsView) {
  const double c = 3;
  make_image("img", 4, 2, [&](int, int, int k) { return k == 3 ? 255 : c; });
  image_fft("s", "img");
  for (int64_t i = 0; i < 4 * 2 * 2 * 3; ++i) {
    // A plane holds 4 * 2 complex points, or 16 numbers, so every sixteenth number is the real
    // part of a plane's zero-frequency term. For a constant 3 that term is the plain sum 3 * 8 =
    // 24 and the rest cancel exactly.
    const bool dc = i % 16 == 0;
    EXPECT_EQ(element("s", i), dc ? c * 4 * 2 : 0.0) << i;
  }
  image_fft_view("v", "s");
  const ArrayDesc* v = array_find("v");
  EXPECT_EQ(v->width, 4);
  EXPECT_EQ(v->height, 2);
  EXPECT_EQ(v->image.valueMax, 255);
  // The view is a picture again and no longer counts as a spectrum. Its size is the padded one.
  EXPECT_EQ(v->fft.isSpectrum, 0);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 4; ++x) {
      // The view shifts the zero frequency from the corner to the centre, (4 / 2, 2 / 2) = (2, 1).
      // It is the sole non-zero term, so it is drawn at full brightness and the others at 0.
      const double expected = (x == 2 && y == 1) ? 255 : 0;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(px("v", x, y, k), expected) << x << "," << y;
      EXPECT_EQ(px("v", x, y, 3), 255);
    }
  }
}

TEST_F(ImageFft, RoundTripRestoresTheImage) {
  for (int base : {0, 1}) {
    // Both bases are run because the base shifts the slots of source and target. The loop leaves
    // base 1 set for the unit-range part below.
    opt_set_base(base);
    // Alpha 9 is a marker: it is not transformed, so the 255 found afterwards comes from the value
    // range and not from the source.
    make_image("img", 5, 3, [](int x, int y, int c) { return c == 3 ? 9 : (x * 37 + y * 11 + c * 5) % 256; });
    array_find("img")->image.valueMax = 0;  // unset: IFFT falls back to 255
    // Source and target are the same array, so the samples have to be read before the spectrum
    // replaces them. The 5 x 3 picture is padded to 8 x 4, and IFFT crops it back to 5 * 3 * 4 =
    // 60 elements.
    image_fft("img", "img");                // in place
    image_ifft("back", "img");
    const ArrayDesc* b = array_find("back");
    EXPECT_EQ(b->width, 5);
    EXPECT_EQ(b->height, 3);
    EXPECT_EQ(b->used_count, 60);
    EXPECT_EQ(b->image.valueMax, 255);
    EXPECT_EQ(b->image.pixelMode, 1);
    EXPECT_EQ(b->fft.isSpectrum, 0);
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(px("back", x, y, c), (x * 37 + y * 11 + c * 5) % 256, 1e-9);
        EXPECT_EQ(px("back", x, y, 3), 255);
      }
    }
  }
  // A unit-range source with no value range comes back with alpha 1 and pixel mode 0.
  make_image("u", 2, 2, [](int x, int, int) { return x * 0.5; }, 0.0);
  image_fft("s", "u");
  image_ifft("s", "s");
  // The samples are 0 and 0.5 with no range set. The unit-range mark stored by FFT is what lets
  // IFFT choose 1 here where the loop above got 255.
  EXPECT_EQ(array_find("s")->image.valueMax, 1);
  EXPECT_EQ(array_find("s")->image.pixelMode, 0);
  EXPECT_EQ(px("s", 1, 1, 3), 1);
}

TEST_F(ImageFft, Refusals) {
  make_image("img", 2, 2, [](int, int, int) { return 1.0; });
  imgtest::ensure_frame();
  // Sixteen elements would be enough for a 2 x 2 RGBA picture, so the refusals rest on the absent
  // metadata and not on the size.
  cmd_dim("plain", 15);
  EXPECT_EXIT(image_ifft("t", "plain"), ExitedWithCode(1), exact(kMissingMeta));
  image_fft("s", "img");
  image_ifft("back", "s");
  // IFFT output carries no spectrum mark, so inverting twice is refused.
  EXPECT_EXIT(image_ifft("t", "back"), ExitedWithCode(1), exact(kMissingMeta));
  EXPECT_EXIT(image_fft_view("t", "plain"), ExitedWithCode(1),
              exact("FFT_VIEW failed: missing FFT metadata / 【スペクトル表示】FFT 済みの複素配列が必要です。"));
  EXPECT_EXIT(image_fft("t", "plain"), ExitedWithCode(1),
              exact("FFT failed: missing SCREEN metadata / 【FFT】SCREEN または LOADIMAGE で初期化された画像配列が必要です。"));
  EXPECT_EXIT(image_fft("t", "missing"), ExitedWithCode(1), "Array not found");
  // A cut spectrum.
  array_find("s")->used_count = 10;
  // The 2 x 2 spectrum needs 2 * 2 * 2 * 3 = 24 numbers, and the metadata still promises them
  // while 10 remain.
  EXPECT_EXIT(image_ifft("t", "s"), ExitedWithCode(1),
              exact("IFFT failed: complex buffer too small / 【逆FFT】複素配列サイズが不足しています。"));
  EXPECT_EXIT(image_fft_view("t", "s"), ExitedWithCode(1),
              exact("FFT_VIEW failed: complex buffer too small / 【スペクトル表示】複素配列サイズが不足しています。"));
  // An input size the padded one cannot hold.
  image_fft("s", "img");
  // The fresh transform above undoes the cut. An input width of 5 cannot be cropped from a padded
  // width of 2.
  array_find("s")->fft.inputWidth = 5;
  EXPECT_EXIT(image_ifft("t", "s"), ExitedWithCode(1),
              exact("IFFT failed: image size overflow / 【逆FFT】画像サイズが不正です。"));
  // Oversized: refused before any allocation, the target untouched.
  cmd_dim("big", 3);
  ArrayDesc* big = array_find("big");
  // Padding gives 65536 x 32768 = 2^31 points, past a signed 32-bit count even before the two
  // parts and the planes are multiplied in.
  big->width = 40000;
  big->height = 20000;
  const uint64_t used = mem_used_bytes();
  EXPECT_EXIT(image_fft("img", "big"), ExitedWithCode(1), exact("FFT failed: size overflow / 【FFT】内部バッファサイズが大きすぎます。"));
  // 2^30 * 4 = 2^32 pixels, a product that would wrap to 0 in 32 bits and look small.
  big->width = 1 << 30;
  big->height = 4;
  EXPECT_EXIT(image_fft("img", "big"), ExitedWithCode(1), "FFT failed: size overflow");
  // The next power of two above INT32_MAX is 2^31, which does not fit in int32 itself.
  big->width = INT32_MAX;
  big->height = INT32_MAX;
  EXPECT_EXIT(image_fft("img", "big"), ExitedWithCode(1), "FFT failed: size overflow");
  EXPECT_EQ(mem_used_bytes(), used);
  EXPECT_EQ(array_find("img")->width, 2);
  // Over the memory limit: the command's own message.
  make_image("wide", 512, 512, [](int, int, int) { return 1.0; });
  // 512 * 512 points * 2 parts * 3 planes * 8 bytes = 12 MiB, against about 4 MiB of headroom
  // above present use.
  const double limit_mib = static_cast<double>(mem_used_bytes() >> 20) + 4;  // the buffer needs 12 MiB
  // The limit is lowered inside the death statement, which runs in a child process, so this
  // process keeps its own limit.
  EXPECT_EXIT(
      {
        cmd_option_memorylimit(limit_mib);
        image_fft("t", "wide");
      },
      ExitedWithCode(1), exact("FFT failed: out of memory / 【FFT】メモリ不足です。"));
}

// Positions a short storage does not hold read as 0, as NULL and text elements do.
TEST_F(ImageFft, ShortStorageReadsAsZero) {
  imgtest::ensure_frame();
  cmd_dim("short", 1);  // two elements for a 2 x 2 picture
  ArrayDesc* a = array_find("short");
  array_slot_set_number(a, 0, 4);
  array_slot_set_text(a, 1, "x");
  a->width = 2;
  a->height = 2;
  // Two elements are fewer than 16, so one plane is read: 4, then the text as 0, then two
  // positions past the end as 0. Stepping by 2 below looks at the real parts.
  image_fft("s", "short");
  EXPECT_EQ(array_find("s")->fft.planeCount, 1);
  for (int64_t i = 0; i < 8; i += 2) EXPECT_EQ(element("s", i), 4) << i;  // a lone impulse is flat
}

// Spectra of random pictures against numpy.fft.fft2 of the zero-padded planes.
TEST_F(ImageFft, AgreesWithNumpy) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("numpy"), "python3-numpy");
  const struct {
    // The sizes cover padding on both sides (3 x 5, 37 x 9), none (16 x 16) and on one side (64 x
    // 33 becomes 64 x 64).
    int w, h;
  } sizes[] = {{3, 5}, {16, 16}, {37, 9}, {64, 33}};
  for (const auto& sz : sizes) {
    uint32_t seed = 12345u + static_cast<uint32_t>(sz.w);
    make_image("img", sz.w, sz.h, [&](int, int, int) {
      // A linear congruential generator; unsigned overflow wraps by definition. The sample is
      // taken from bit 16 upwards because the low bits of such a generator repeat quickly.
      seed = seed * 1103515245u + 12345u;
      return static_cast<double>((seed >> 16) % 256);
    });
    image_fft("s", "img");
    const ArrayDesc* s = array_find("s");
    const int W = s->fft.paddedWidth, H = s->fft.paddedHeight;
    std::FILE* f = std::fopen("img.txt", "w");
    // Hexadecimal floats carry a double through text without rounding. The peer answers in the
    // same form, which strtod reads back.
    for (int64_t i = 0; i < 4LL * sz.w * sz.h; ++i) std::fprintf(f, "%a\n", element("img", i));
    std::fclose(f);
    orvtest::write_file(
        "peer.py",
        "import numpy as np, sys\n"
        "w, h, W, H = map(int, sys.argv[1:])\n"
        "a = np.array([float.fromhex(l) for l in open('img.txt')]).reshape(h, w, 4)\n"
        "for k in range(3):\n"
        "    p = np.zeros((H, W)); p[:h, :w] = a[:, :, k]\n"
        "    F = np.fft.fft2(p)\n"
        "    print(' '.join(float(v).hex() for c in F.reshape(-1) for v in (c.real, c.imag)))\n");
    std::string output;
    ASSERT_EQ(orvtest::run_command("/usr/bin/python3 peer.py " + std::to_string(sz.w) + " " +
                                       std::to_string(sz.h) + " " + std::to_string(W) + " " + std::to_string(H),
                                   &output),
              0);
    std::vector<double> expected;
    std::istringstream words(output);
    for (std::string w; words >> w;) expected.push_back(std::strtod(w.c_str(), nullptr));
    ASSERT_EQ(expected.size(), static_cast<size_t>(W) * H * 2 * 3);
    double largest = 0;
    // The tolerance scales with the largest component: rounding error follows the size of the
    // whole sum, so a near-zero term cannot be held to a relative error of its own.
    for (double v : expected) largest = std::max(largest, std::fabs(v));
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_NEAR(element("s", static_cast<int64_t>(i)), expected[i], 1e-9 * largest) << sz.w << "x" << sz.h << " " << i;
    }
  }
}

}  // namespace
