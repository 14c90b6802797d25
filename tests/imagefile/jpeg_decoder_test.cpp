// The streaming JPEG decoder beside the general one: on pictures written by real encoders
// (ImageMagick's and Pillow's libjpeg) in every sampling, size and restart layout, and on
// damaged copies of them, it gives exactly the general decoder's pixels or leaves the
// picture to it, with any number of helper threads.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "imagefile/imagefile_testing.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/jpeg_decoder.h"
#include "runtime/imagefile/loadimage.h"

using imgfiletest::ImageFileTest;

namespace {

class JpegDecoder : public ImageFileTest {};

using Bytes = std::vector<unsigned char>;

Bytes read_bytes(const std::string& path) {
  std::string text = orvtest::read_file(path);
  return Bytes(text.begin(), text.end());
}

struct Outcome {
  bool ok = false;
  int width = 0, height = 0;
  Bytes pixels;
};

// Takes a decoder's RGBA block (null: the decoder failed or left the picture).
Outcome outcome_of(unsigned char* pixels, int w, int h) {
  Outcome o;
  if (!pixels) return o;
  o.ok = true;
  o.width = w;
  o.height = h;
  o.pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  return o;
}

Outcome general_decode(const Bytes& bytes) {
  int w = 0, h = 0, comp = 0;
  unsigned char* p = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &comp, 4);
  return outcome_of(p, w, h);
}

Outcome stream_decode(const Bytes& bytes, unsigned helpers) {
  int32_t w = 0, h = 0;
  unsigned char* p = jpeg_decode_rgba8(bytes.data(), bytes.size(), &w, &h, helpers);
  return outcome_of(p, w, h);
}

// Offset of the first marker segment with this code before the scan's data, or npos.
size_t find_segment(const Bytes& b, unsigned char code) {
  size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    if (b[i + 1] == code) return i;
    if (b[i + 1] == 0xDA) break;
    i += 2 + (static_cast<size_t>(b[i + 2]) << 8 | b[i + 3]);
  }
  return std::string::npos;
}

// The byte just after the scan header: where the entropy-coded data starts.
size_t scan_data_start(const Bytes& b) {
  size_t sos = find_segment(b, 0xDA);
  return sos == std::string::npos ? b.size() : sos + 2 + (static_cast<size_t>(b[sos + 2]) << 8 | b[sos + 3]);
}

// Where the two decoders must agree: the same pixels, or the stream left to the general one
// (which may then succeed or fail).
void expect_same_or_left(const Bytes& bytes, const std::string& what, unsigned helpers, bool* taken = nullptr) {
  Outcome general = general_decode(bytes);
  Outcome stream = stream_decode(bytes, helpers);
  if (taken) *taken = stream.ok;
  if (!stream.ok) return;
  ASSERT_TRUE(general.ok) << what << ": the streaming decoder took a picture the general one refuses";
  ASSERT_EQ(stream.width, general.width) << what;
  ASSERT_EQ(stream.height, general.height) << what;
  ASSERT_TRUE(stream.pixels == general.pixels) << what << " with " << helpers << " helpers";
}

// Taken with the same pixels; a build against another stb_image leaves the streaming decoder
// out, and then every picture is left.
void expect_identical(const Bytes& bytes, const std::string& what) {
  for (unsigned helpers : {0u, 1u, kJpegMaxHelpers}) {
    bool taken = false;
    expect_same_or_left(bytes, what, helpers, &taken);
    EXPECT_EQ(taken, jpeg_streaming_built()) << what << " (" << helpers << " helpers)";
  }
}

void make_source(const std::string& name, int w, int h, int seed) {
  std::string cmd = "convert -size " + std::to_string(w) + "x" + std::to_string(h) + " -seed " + std::to_string(seed) +
                    " plasma:fractal -attenuate 0.4 +noise Gaussian " + name;
  ASSERT_EQ(orvtest::run_command(cmd), 0) << cmd;
}

struct Written {
  std::string file;
  bool restarts = false;  // written with a restart interval
};

// Baseline pictures from ImageMagick: every sampling beside sizes that are and are not
// multiples of the MCU, with and without restart intervals, over the range of qualities.
std::vector<Written> write_magick_corpus() {
  struct Size {
    int w, h;
  } sizes[] = {{1, 1}, {17, 9}, {8, 200}, {61, 37}, {400, 300}};
  const char* samplings[] = {"4:4:4", "4:2:2", "4:2:0", "1x2", "4x1", "1x4", "2x4", "gray"};
  const int qualities[] = {5, 37, 75, 92, 100};
  const int restarts[] = {0, 1, 0, 3, 0, 7};
  std::vector<Written> out;
  int n = 0;
  for (const Size& s : sizes) {
    std::string src = "src_" + std::to_string(s.w) + "x" + std::to_string(s.h) + ".png";
    make_source(src, s.w, s.h, 11 + s.w);
    for (const char* sampling : samplings) {
      int quality = qualities[n % 5];
      int restart = restarts[n % 6];
      ++n;
      std::string file = "im_" + std::to_string(n) + ".jpg";
      std::string cmd = "convert " + src + " -quality " + std::to_string(quality);
      if (std::string(sampling) == "gray") {
        cmd += " -colorspace Gray";
      } else {
        cmd += std::string(" -sampling-factor ") + sampling;
      }
      if (restart) cmd += " -define jpeg:restart-interval=" + std::to_string(restart);
      cmd += " " + file;
      EXPECT_EQ(orvtest::run_command(cmd), 0) << cmd;
      out.push_back({file, restart != 0});
    }
  }
  return out;
}

}  // namespace

TEST_F(JpegDecoder, ImageMagickPicturesDecodeAsTheGeneralDecoderDecodesThem) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  for (const Written& w : write_magick_corpus()) expect_identical(read_bytes(w.file), w.file);
}

TEST_F(JpegDecoder, PillowPicturesDecodeAsTheGeneralDecoderDecodesThemProgressiveOnesAreLeft) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  ORVTEST_NEED_PEER(orvtest::have_python_modules("PIL"), "python3-pil");
  make_source("src.png", 97, 83, 5);
  const char* script =
      "import PIL.Image as I\n"
      "im = I.open('src.png').convert('RGB')\n"
      "for s in (0, 1, 2):\n"
      "    im.save('pil_s%d.jpg' % s, quality=30 + 30 * s, subsampling=s)\n"
      "    im.save('pil_opt%d.jpg' % s, quality=85, subsampling=s, optimize=True)\n"
      "    im.save('pil_prog%d.jpg' % s, quality=70, subsampling=s, progressive=True)\n"
      "im.convert('L').save('pil_grey.jpg', quality=60)\n"
      "im.convert('L').save('pil_grey_prog.jpg', quality=60, progressive=True)\n"
      "im.convert('CMYK').save('pil_cmyk.jpg', quality=80)\n";
  std::string cmd = "/usr/bin/python3 -c \"$(cat <<'EOF'\n" + std::string(script) + "EOF\n)\"";
  ASSERT_EQ(orvtest::run_command(cmd), 0);
  for (const char* file : {"pil_s0.jpg", "pil_s1.jpg", "pil_s2.jpg", "pil_opt0.jpg", "pil_opt1.jpg", "pil_opt2.jpg",
                           "pil_grey.jpg"}) {
    expect_identical(read_bytes(file), file);
  }
  // Progressive and four-component pictures are the general decoder's alone.
  for (const char* file : {"pil_prog0.jpg", "pil_prog1.jpg", "pil_prog2.jpg", "pil_grey_prog.jpg", "pil_cmyk.jpg"}) {
    Bytes bytes = read_bytes(file);
    EXPECT_FALSE(stream_decode(bytes, kJpegMaxHelpers).ok) << file;
    EXPECT_TRUE(general_decode(bytes).ok) << file;
  }
}

TEST_F(JpegDecoder, RgbPicturesKeepTheirSamplesAsTheGeneralDecoderReadsThem) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  make_source("src.png", 45, 29, 9);
  ASSERT_EQ(orvtest::run_command("convert src.png -quality 90 -sampling-factor 4:4:4 base.jpg"), 0);
  const Bytes base = read_bytes("base.jpg");
  // Components named R, G and B: taken as RGB whatever the other markers say.
  Bytes named = base;
  size_t sof = find_segment(named, 0xC0), sos = find_segment(named, 0xDA);
  ASSERT_NE(sof, std::string::npos);
  ASSERT_NE(sos, std::string::npos);
  ASSERT_EQ(named[sof + 9], 3);
  ASSERT_EQ(named[sos + 4], 3);
  for (int i = 0; i < 3; ++i) {
    named[sof + 10 + 3 * i] = static_cast<unsigned char>("RGB"[i]);
    named[sos + 5 + 2 * i] = static_cast<unsigned char>("RGB"[i]);
  }
  expect_identical(named, "components R, G, B");
  // An Adobe marker with transform 0 in place of the JFIF one: RGB as well.
  const unsigned char adobe[] = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00};
  size_t app0 = find_segment(base, 0xE0);
  ASSERT_NE(app0, std::string::npos);
  size_t app0_end = app0 + 2 + (static_cast<size_t>(base[app0 + 2]) << 8 | base[app0 + 3]);
  Bytes adobe_rgb(base.begin(), base.begin() + static_cast<long>(app0));
  adobe_rgb.insert(adobe_rgb.end(), std::begin(adobe), std::end(adobe));
  adobe_rgb.insert(adobe_rgb.end(), base.begin() + static_cast<long>(app0_end), base.end());
  expect_identical(adobe_rgb, "Adobe transform 0");
  Bytes adobe_ycc = adobe_rgb;
  adobe_ycc[app0 + 15] = 1;
  expect_identical(adobe_ycc, "Adobe transform 1");
  // The same marker only after the scan still turns the picture to RGB for the general
  // decoder: the streaming one, which converted before it saw it, leaves the picture.
  Bytes late = base;
  late.erase(late.begin() + static_cast<long>(app0), late.begin() + static_cast<long>(app0_end));
  late.insert(late.end() - 2, std::begin(adobe), std::end(adobe));
  Outcome general = general_decode(late);
  ASSERT_TRUE(general.ok);
  EXPECT_TRUE(general.pixels != general_decode(base).pixels);
  for (unsigned helpers : {0u, kJpegMaxHelpers}) EXPECT_FALSE(stream_decode(late, helpers).ok);
}

TEST_F(JpegDecoder, DamagedPicturesDecodeAsTheGeneralDecoderDecodesThemOrAreLeftToIt) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  make_source("src.png", 150, 70, 21);
  struct Source {
    const char* file;
    const char* options;
    bool restarts;
  } sources[] = {
      {"plain.jpg", "-quality 80 -sampling-factor 4:2:0", false},
      {"restart.jpg", "-quality 80 -sampling-factor 4:2:2 -define jpeg:restart-interval=2", true},
      {"grey.jpg", "-quality 60 -colorspace Gray -define jpeg:restart-interval=5", true},
      {"wide.jpg", "-quality 95 -sampling-factor 4x1", false},
  };
  for (const Source& src : sources) {
    ASSERT_EQ(orvtest::run_command(std::string("convert src.png ") + src.options + " " + src.file), 0);
    const Bytes whole = read_bytes(src.file);
    const size_t data = scan_data_start(whole);
    ASSERT_LT(data, whole.size());
    // Cut short: in the headers, across the entropy data, just before and inside the end.
    for (size_t cut : {size_t{3}, data - 5, data + 1, data + (whole.size() - data) / 3,
                       data + (whole.size() - data) * 9 / 10, whole.size() - 2, whole.size() - 1}) {
      Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
      for (unsigned helpers : {0u, kJpegMaxHelpers}) {
        expect_same_or_left(part, std::string(src.file) + " cut at " + std::to_string(cut), helpers);
      }
    }
    // Flipped bytes in the entropy data. Without restart intervals the general decoder's
    // outcome never hangs on where the damage is, so a picture it decodes is taken.
    for (int k = 1; k <= 6; ++k) {
      Bytes flipped = whole;
      size_t at = data + (whole.size() - 2 - data) * static_cast<size_t>(k) / 7;
      flipped[at] ^= static_cast<unsigned char>(0x10 * k + 3);
      std::string what = std::string(src.file) + " flipped at " + std::to_string(at);
      for (unsigned helpers : {0u, kJpegMaxHelpers}) {
        bool taken = false;
        expect_same_or_left(flipped, what, helpers, &taken);
        if (!src.restarts && general_decode(flipped).ok) {
          EXPECT_EQ(taken, jpeg_streaming_built()) << what;
        }
      }
    }
  }
}

// ImageMagick's convert here ignores jpeg:restart-interval, so the pictures above carry no
// restart markers; ffmpeg's encoder ends each slice with one. Every sampling it writes, whole,
// with a restart marker out of turn, and cut after one.
TEST_F(JpegDecoder, RestartMarkerPicturesDecodeAsTheGeneralDecoderDecodesThem) {
  ORVTEST_NEED_PEER(orvtest::have_program("ffmpeg"), "ffmpeg");
  for (const char* format : {"yuvj420p", "yuvj422p", "yuvj444p", "gray"}) {
    const std::string file = std::string("slices_") + format + ".jpg";
    const std::string cmd = std::string("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=67x45 -frames:v 1 ") +
                            "-pix_fmt " + format + " -slices 4 -threads 4 -c:v mjpeg " + file;
    ASSERT_EQ(orvtest::run_command(cmd), 0) << cmd;
    const Bytes whole = read_bytes(file);
    const size_t data = scan_data_start(whole);
    size_t marker = data;
    while (marker + 1 < whole.size() && !(whole[marker] == 0xFF && (whole[marker + 1] & 0xF8) == 0xD0)) ++marker;
    ASSERT_LT(marker + 1, whole.size()) << file << " has no restart marker";
    expect_identical(whole, file);
    Bytes wrong = whole;
    wrong[marker + 1] = 0xD5;
    Bytes cut(whole.begin(), whole.begin() + static_cast<long>(marker + 2));
    for (unsigned helpers : {0u, kJpegMaxHelpers}) {
      expect_same_or_left(wrong, file + " with a restart marker out of turn", helpers);
      expect_same_or_left(cut, file + " cut after a restart marker", helpers);
    }
  }
}

TEST_F(JpegDecoder, LoadingTakesTheStreamingDecodersPixels) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  make_source("src.png", 70, 50, 2);
  ASSERT_EQ(orvtest::run_command("convert src.png -quality 70 -sampling-factor 4:2:0 p.jpg"), 0);
  const Bytes bytes = read_bytes("p.jpg");
  Outcome general = general_decode(bytes);
  ASSERT_TRUE(general.ok);
  int32_t w = 0, h = 0;
  double* samples = nullptr;
  ImageMeta meta{};
  const int32_t mode = 0;
  ASSERT_TRUE(decode_image_bytes(bytes.data(), bytes.size(), "p.jpg", mode, &w, &h, &samples, &meta));
  ASSERT_EQ(w, general.width);
  ASSERT_EQ(h, general.height);
  for (size_t i = 0; i < general.pixels.size(); ++i) {
    ASSERT_EQ(samples[i], imgfile_sample_from_u8(general.pixels[i], mode)) << i;
  }
  mem_free(samples);
}
