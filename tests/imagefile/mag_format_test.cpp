// The MAG reader and writer: files made by tests/fixtures/imagefile/mkmag.py from the
// format's layout (every copy vector, 16 and 256 colours, the machine codes that change the
// palette bits, a skip of 3, and each damaged form with its text, also through LOADIMAGE
// and its log), hostile header numbers, and the writer's layout, palette and read-back.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "imagefile/imagefile_testing.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/imagefile/mag_format.h"

namespace {

using MagFormat = imgfiletest::ImageFileTest;

// Runs the generator script, which writes the MAG file and, beside it, the expected pixels as
// "<out>.rgba". The options go in unquoted so that one string can carry several arguments. A fatal
// assertion leaves just this helper, so the calling test carries on and fails again when it uses
// the file.
void make_mag(const std::string& out, const std::string& options) {
  const std::string cmd =
      "/usr/bin/python3 '" + orvtest::fixture("imagefile/mkmag.py") + "' '" + out + "' " + options;
  ASSERT_EQ(orvtest::run_command(cmd), 0) << cmd;
}

// Starts with zero size, no samples and ok false, so tests can tell a decode that failed from one
// that gave pixels. Samples are four doubles per pixel, row by row.
struct Decoded {
  bool ok = false;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<double> samples;
  std::string message;
};

// Decodes bytes held in memory and turns the C-style outputs into values. The samples are copied
// into the vector before the decoder's buffer is released, so callers have nothing to free. Mode
// 1, the default, gives samples from 0 to 255.
Decoded decode(const std::string& bytes, int32_t mode = 1) {
  Decoded d;
  double* samples = nullptr;
  // The message outlives a single call, so it is cleared first; otherwise a text from an earlier
  // decode could pass for this one's.
  imgfile_set_decode_message("");
  d.ok = decode_mag(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), mode, &d.width, &d.height,
                    &samples);
  if (samples) d.samples.assign(samples, samples + static_cast<size_t>(d.width) * d.height * 4);
  mem_free(samples);
  d.message = imgfile_decode_message();
  return d;
}

TEST_F(MagFormat, FixturesDecodeToTheirPixels) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  // Each row repeats the size given in its options, because the decoded size must be that of the
  // visible picture: a start column of 3 with width 13 has to come back as 13 columns, not 16.
  struct Case {
    const char* options;
    int width;
    int height;
  } cases[] = {
      {"--all-vectors", 24, 20},
      {"--all-vectors --colours 256 --seed 2", 24, 20},
      {"--colours 256 --machine 0x88 --width 16 --height 18", 16, 18},
      {"--machine 3 --flags 0x14 --width 20 --height 5", 20, 5},
      {"--machine 0x68 --colours 256 --width 9 --height 6", 9, 6},
      {"--machine 0x99 --width 40 --height 3", 40, 3},
      {"--xstart 3 --width 13 --height 17", 13, 17},
      {"--xstart 5 --ystart 7 --colours 256 --width 6 --height 2", 6, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    make_mag("f.mag", c.options);
    const std::string expected = orvtest::read_file("f.mag.rgba");
    Decoded d = decode(orvtest::read_file("f.mag"));
    ASSERT_TRUE(d.ok) << d.message;
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    // The .rgba file has one byte per sample, so the byte count must equal the number of doubles.
    // Checking it first keeps the loop below within both buffers.
    ASSERT_EQ(d.samples.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      ASSERT_EQ(d.samples[i], static_cast<unsigned char>(expected[i])) << "sample " << i;
  }
}

// Covers the two sample scales that the other tests leave out: mode 0 divides a byte by 255, mode
// 2 multiplies it by 257.
TEST_F(MagFormat, SamplesFollowThePixelMode) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  make_mag("f.mag", "--colours 256 --width 4 --height 4");
  const std::string expected = orvtest::read_file("f.mag.rgba");
  const std::string bytes = orvtest::read_file("f.mag");
  Decoded unit = decode(bytes, 0), wide = decode(bytes, 2);
  ASSERT_TRUE(unit.ok && wide.ok);
  for (size_t i = 0; i < expected.size(); ++i) {
    const double v = static_cast<unsigned char>(expected[i]);
    EXPECT_DOUBLE_EQ(unit.samples[i], v / 255.0);
    // The factor 257 maps 255 to exactly 65535 and 128 to 32896. These are whole numbers, so plain
    // equality holds, while the quotients of mode 0 are compared with a small tolerance.
    EXPECT_EQ(wide.samples[i], v * 257);
  }
}

// Pairs each argument of the script's --broken option with the complete message, in both
// languages, that the decoder must leave. Two tests walk this table, so a new kind of damage is
// checked through the decoder and through LOADIMAGE alike.
const struct BrokenCase {
  const char* kind;
  const char* text;
} kBroken[] = {
    {"maki01", "MAKI01/MKI is not supported / 旧MAKI01・MKI形式には対応していません"},
    {"signature", "invalid MAKI02 signature / MAKI02シグネチャーがありません"},
    {"noheader", "MAG comment terminator or header is missing / MAGコメント終端またはヘッダーがありません"},
    {"marker", "invalid MAG header marker / MAGヘッダー開始マーカーが不正です"},
    {"yjk", "MSX2+ YJK MAG is not supported / MSX2+ YJK形式のMAGには対応していません"},
    {"coords", "invalid MAG image coordinates / MAG画像座標が不正です"},
    {"toolarge", "MAG image is too large / MAG画像サイズが大きすぎます"},
    {"offsets", "invalid MAG stream offsets / MAGデータのオフセットが不正です"},
    {"flaga", "MAG flag A stream is truncated / MAGのFlag Aデータが途中で切れています"},
    {"flagb", "MAG flag B stream is truncated / MAGのFlag Bデータが途中で切れています"},
    {"pixels", "MAG color index stream is truncated / MAGの画素データが途中で切れています"},
    {"copy", "MAG copy reference is invalid / MAG圧縮データの参照先が不正です"},
};

TEST_F(MagFormat, EachDamageHasItsText) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  for (const BrokenCase& c : kBroken) {
    make_mag("b.mag", std::string("--broken ") + c.kind);
    Decoded d = decode(orvtest::read_file("b.mag"));
    EXPECT_FALSE(d.ok) << c.kind;
    EXPECT_EQ(d.message, c.text) << c.kind;
    // A failed decode must not report a size, even where the damage comes after a readable header.
    EXPECT_EQ(d.width, 0);
    EXPECT_TRUE(d.samples.empty());
  }
  // Eight bytes hold the signature and nothing after it, and there is no place to store samples.
  // The call must return false instead of reading on or writing through the null pointer.
  int32_t w = 5, h = 5;
  EXPECT_FALSE(decode_mag(reinterpret_cast<const unsigned char*>("MAKI02  "), 8, 1, &w, &h, nullptr));
}

// A failed load returns an empty string, sets error 2001 and carries the decoder's text inside a
// message that may hold more, hence the search instead of a comparison.
TEST_F(MagFormat, LoadImageLogsTheTextWithError2001) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  for (const BrokenCase& c : kBroken) {
    const std::string name = std::string(c.kind) + ".mag";
    make_mag(name, std::string("--broken ") + c.kind);
    EXPECT_STREQ(cmd_loadimage(name.c_str(), "img", "", "", 1, 0, 31), "") << c.kind;
    EXPECT_EQ(imgfiletest::last_error_code(), 2001) << c.kind;
    EXPECT_NE(imgfiletest::last_error_message().find(c.text), std::string::npos)
        << c.kind << ": " << imgfiletest::last_error_message();
  }
  // The log is read once, after all the failing loads and the flush, so every text must still be
  // there beside the others.
  log_flush_all_repeats();
  const std::string log = orvtest::read_file(kLoadImageLog);
  for (const BrokenCase& c : kBroken) EXPECT_NE(log.find(c.text), std::string::npos) << c.kind;
}

// The file is named .png but holds MAG data, so the load succeeds only if the format is taken from
// the content. The array descriptor must then name MAG as the format and report frame 1 of 1.
TEST_F(MagFormat, LoadImageTakesMagBytesWhateverTheName) {
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  make_mag("x.png", "--width 8 --height 2");
  EXPECT_STREQ(cmd_loadimage("x.png", "img", "w", "h", 1, 1, 5), "x.png");
  const ArrayDesc* a = array_find_or_error("img");
  EXPECT_EQ(a->width, 8);
  EXPECT_EQ(a->height, 2);
  EXPECT_EQ(a->image.format, kImageFormatMag);
  EXPECT_EQ(a->image.frameCount, 1);
  EXPECT_EQ(a->image.sourceFrame, 1);
  const std::string expected = orvtest::read_file("x.png.rgba");
  const std::vector<double> got = imgfiletest::samples_of("img");
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], static_cast<unsigned char>(expected[i]));
}

// A valid 16-colour header over a tiny body, with the u32 fields set by the test.
std::string hostile(uint32_t flag_a, uint32_t flag_b, uint32_t pixels, uint16_t x_end, uint16_t y_end) {
  // Signature and comment terminator with no comment between them, so the header begins at byte 9.
  // The offsets passed in count from there, not from the start of the file.
  std::string f = "MAKI02  \x1a";
  // Fields that are not set below stay zero, including the start coordinates and the two stream
  // sizes at 20 and 28.
  std::string header(32, '\0');
  // Stores the low byte first. The u32 helper builds on it by writing the low half and then the
  // high half.
  auto u16 = [&](size_t at, uint32_t v) {
    header[at] = static_cast<char>(v & 0xFF);
    header[at + 1] = static_cast<char>(v >> 8);
  };
  auto u32 = [&](size_t at, uint32_t v) {
    u16(at, v & 0xFFFF);
    u16(at + 2, v >> 16);
  };
  u16(8, x_end);
  u16(10, y_end);
  u32(12, flag_a);
  u32(16, flag_b);
  u32(24, pixels);
  // Adds a 48-byte palette and 64 bytes of body. Counted from the header the file is 32 + 48 + 64
  // = 144 bytes long, so 80 is the first offset after the palette and 143 the last byte.
  return f + header + std::string(48 + 64, '\0');
}

// The numbers are chosen to tempt 32-bit arithmetic: 0xFFFFFFFF plus the header position 9 would
// wrap to 8, and 65536 x 65536 pixels would wrap to 0. With flag A and flag B both at 80, flag A
// has no bytes. In the last row 8 pixels need 4 bytes, but one is left at 143.
TEST_F(MagFormat, HostileNumbersEndInTexts) {
  struct Case {
    uint32_t a, b, p;
    uint16_t xe, ye;
    const char* text;
  } cases[] = {
      {80, 0xFFFFFFF0u, 0xFFFFFFFFu, 7, 0, "invalid MAG stream offsets / MAGデータのオフセットが不正です"},
      {0xFFFFFFF0u, 0xFFFFFFF8u, 0xFFFFFFFFu, 7, 0, "invalid MAG stream offsets / MAGデータのオフセットが不正です"},
      {80, 81, 82, 65535, 65535, "MAG image is too large / MAG画像サイズが大きすぎます"},
      {80, 81, 82, 16000, 16000, "MAG flag A stream is truncated / MAGのFlag Aデータが途中で切れています"},
      {80, 80, 80, 7, 0, "MAG flag A stream is truncated / MAGのFlag Aデータが途中で切れています"},
      {80, 81, 143, 7, 0, "MAG color index stream is truncated / MAGの画素データが途中で切れています"},
  };
  for (const Case& c : cases) {
    Decoded d = decode(hostile(c.a, c.b, c.p, c.xe, c.ye));
    EXPECT_FALSE(d.ok);
    EXPECT_EQ(d.message, c.text) << c.a << " " << c.b << " " << c.p << " " << c.xe;
  }
}

// ---------------------------------------------------------------- writer

std::vector<unsigned char> rgba(int w, int h, const std::vector<std::array<int, 4>>& colours) {
  std::vector<unsigned char> px;
  for (int i = 0; i < w * h; ++i) {
    // Colours repeat along the whole picture, not per row: with three colours and width 10, the
    // second row starts at pixel 10 and so with colour 10 % 3 = 1.
    const auto& c = colours[static_cast<size_t>(i) % colours.size()];
    for (int k = 0; k < 4; ++k) px.push_back(static_cast<unsigned char>(c[k]));
  }
  return px;
}

// Reads a little-endian number from its highest byte down. The cast to unsigned char keeps bytes
// of 0x80 and above from being sign-extended into the upper bits.
uint32_t u32_at(const std::string& f, size_t at) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(f[at + k]);
  return v;
}

TEST_F(MagFormat, TenByThreeLayoutAndReadBack) {
  auto px = rgba(10, 3, {{200, 10, 10, 255}, {10, 200, 10, 255}, {10, 10, 200, 128}});
  ASSERT_TRUE(write_mag("w.mag", px.data(), 10, 3));
  const std::string f = orvtest::read_file("w.mag");
  ASSERT_EQ(f.substr(0, 28), std::string("MAKI02  ORVALINDE SAVEIMAGE\x1a"));
  // 8 bytes of signature, 19 of comment and the terminator.
  const size_t h = 28;
  EXPECT_EQ(f.substr(h, 4), std::string(4, '\0'));
  EXPECT_EQ(static_cast<unsigned char>(f[h + 8]), 15);  // x end: padded to 16
  EXPECT_EQ(static_cast<unsigned char>(f[h + 10]), 2);
  // The streams start after the 32-byte header and the 48-byte palette. Flag A takes one byte and
  // flag B none, so flag B and the pixels share offset 81. The pixels fill 16 / 2 x 3 = 24 bytes.
  EXPECT_EQ(u32_at(f, h + 12), 80u);
  EXPECT_EQ(u32_at(f, h + 16), 81u);
  EXPECT_EQ(u32_at(f, h + 20), 0u);
  EXPECT_EQ(u32_at(f, h + 24), 81u);
  EXPECT_EQ(u32_at(f, h + 28), 24u);
  EXPECT_EQ(f.size(), h + 81 + 24);
  // No flag A bit is set, so no flag B byte is needed and each pixel byte is stored in full.
  EXPECT_EQ(f[h + 80], 0);
  EXPECT_TRUE(verify_mag_file("w.mag", 10, 3));
  EXPECT_FALSE(verify_mag_file("w.mag", 10, 4));
  // Widths are padded to a multiple of 8: 10 matches the stored 16, but 17 would need 24.
  EXPECT_FALSE(verify_mag_file("w.mag", 17, 3));

  Decoded d = decode(f);
  ASSERT_TRUE(d.ok) << d.message;
  ASSERT_EQ(d.width, 16);
  ASSERT_EQ(d.height, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 16; ++x) {
      // Decoded rows are 16 pixels wide and source rows 10, so the two sides need different
      // strides.
      const double* s = &d.samples[(y * 16 + x) * 4];
      if (x >= 10) {
        EXPECT_EQ(s[0] + s[1] + s[2], 0) << x;
        continue;
      }
      // The file's palette bytes are exact; a 16-colour file of machine code 0 is read with
      // 4 significant bits per component.
      const unsigned char* p = &px[(y * 10 + x) * 4];
      // The colour is first darkened by its alpha over black, then cut to 4 bits and spread over 0
      // to 255. Blue 200 at alpha 128 gives (25600 + 127) / 255 = 100, 100 >> 4 = 6, and 6 x 17 =
      // 102.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(s[k], ((p[k] * p[3] + 127) / 255 >> 4) * 17) << x << "," << y << " " << k;
      EXPECT_EQ(s[3], 255);
    }
}

TEST_F(MagFormat, PaletteOfBlackAndOfFewColours) {
  // The second colour is grey with alpha 0, which becomes black as well, so the file must hold a
  // palette and pixels of zeros.
  auto black = rgba(8, 2, {{0, 0, 0, 255}, {90, 90, 90, 0}});
  ASSERT_TRUE(write_mag("k.mag", black.data(), 8, 2));
  const std::string k = orvtest::read_file("k.mag");
  EXPECT_EQ(k.substr(28 + 32, 48), std::string(48, '\0'));
  EXPECT_EQ(k.substr(28 + 80), std::string(1 + 8, '\0'));  // flag A, then 8 x 2 black pixels
  PaletteColor p[15];
  auto dark = rgba(8, 2, {{0, 0, 0, 255}});
  // Black has its own place in the palette and is not counted, so a black picture yields no
  // entries.
  EXPECT_EQ(build_mag_palette(dark.data(), 8, 2, p, 15), 0);

  // Fifteen distinct colours of a small picture are all kept exactly.
  std::vector<std::array<int, 4>> fifteen;
  // Red is i x 17 and differs for each i, which makes all fifteen distinct. With black they fill
  // the 16 places exactly.
  for (int i = 1; i <= 15; ++i) fifteen.push_back({i * 17, 255 - i * 13, (i * 71) % 256, 255});
  auto px = rgba(15, 4, fifteen);
  ASSERT_TRUE(write_mag("c.mag", px.data(), 15, 4));
  const std::string c = orvtest::read_file("c.mag");
  const std::string file_palette = c.substr(28 + 32, 48);
  for (const auto& colour : fifteen) {
    // Palette entries are stored as green, red, blue. The search accepts them at any position,
    // since their order is not part of the check.
    const char grb[3] = {static_cast<char>(colour[1]), static_cast<char>(colour[0]), static_cast<char>(colour[2])};
    EXPECT_NE(file_palette.find(std::string(grb, 3)), std::string::npos) << colour[0];
  }
  Decoded d = decode(c);
  ASSERT_TRUE(d.ok);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 15; ++x)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(d.samples[(y * 16 + x) * 4 + k], (px[(y * 15 + x) * 4 + k] >> 4) * 17);

  // More than fifteen: fifteen entries besides black.
  std::vector<std::array<int, 4>> many;
  for (int i = 1; i <= 40; ++i) many.push_back({i * 6, 255 - i * 5, (i * 71) % 256, 255});
  auto more = rgba(40, 3, many);
  PaletteColor q[15];
  EXPECT_EQ(build_mag_palette(more.data(), 40, 3, q, 15), 15);
}

// The buffer holds a single pixel, so bad sizes must be refused before any pixel is read. Width
// 65529 is refused because padding would make it 65536. None of the calls may leave a file behind,
// and checking a missing file is false.
TEST_F(MagFormat, WriterRefusesWithoutAFile) {
  auto px = rgba(1, 1, {{1, 2, 3, 255}});
  EXPECT_FALSE(write_mag("r.mag", nullptr, 1, 1));
  EXPECT_FALSE(write_mag("r.mag", px.data(), 0, 1));
  EXPECT_FALSE(write_mag("r.mag", px.data(), 65529, 1));
  EXPECT_FALSE(write_mag("r.mag", px.data(), 1, 65536));
  EXPECT_FALSE(orvtest::file_exists("r.mag"));
  EXPECT_FALSE(verify_mag_file("r.mag", 1, 1));
}

}  // namespace
