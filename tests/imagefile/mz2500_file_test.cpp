// MZ-2500 graphic files: colour codes in 16 and 256 colours, the three conversions, the
// colour-count word, the file layout and limits, and our files decoded back by a reader
// written here from the layout table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imagefile/imagefile_testing.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/mz2500_file.h"

namespace {

using Mz2500 = imgfiletest::ImageFileTest;

std::vector<unsigned char> fill(int w, int h, unsigned char r, unsigned char g, unsigned char b,
                                unsigned char a = 255) {
  std::vector<unsigned char> px;
  for (int i = 0; i < w * h; ++i) px.insert(px.end(), {r, g, b, a});
  return px;
}

// Reads a file by the layout: header fields, then per row ceil(w/8) groups of P plane
// bytes; plane p holds code bit p (16 colours) or bit 4,5,6,7,0,1,2,3 (256 colours).
struct Read {
  int width = 0;
  int height = 0;
  int colours = 0;
  // One code per visible pixel, row by row; the padding columns are left out.
  std::vector<int> codes;
};

// Works without the library's own decoding, so an error shared by writer and verifier would still
// show. It uses EXPECT throughout because fatal assertions cannot be used in a function that
// returns a value.
Read read_back(const std::string& f) {
  Read r;
  EXPECT_EQ(f.substr(0, 16), "graphic data 000");
  EXPECT_EQ(f.substr(16, 4), std::string(4, '\0'));
  r.width = static_cast<unsigned char>(f[20]) | static_cast<unsigned char>(f[21]) << 8;
  r.height = static_cast<unsigned char>(f[22]) | static_cast<unsigned char>(f[23]) << 8;
  r.colours = f[24] == 32 ? 256 : 16;
  // Bytes 25 to 255 complete the 256-byte header and must be zero.
  EXPECT_EQ(f.substr(25, 231), std::string(231, '\0'));
  const int planes = r.colours == 256 ? 8 : 4;
  const int bit_of[8] = {4, 5, 6, 7, 0, 1, 2, 3};
  const int groups = (r.width + 7) / 8;
  EXPECT_EQ(f.size(), 256u + static_cast<size_t>(groups) * r.height * planes);
  size_t at = 256;
  for (int y = 0; y < r.height; ++y)
    for (int g = 0; g < groups; ++g, at += planes)
      for (int k = 0; k < 8; ++k) {
        // Bit 0 of each plane byte is the leftmost pixel of the group. The code is gathered from
        // the same bit k of all planes; in 256 colours plane 0 supplies code bit 4 and plane 4
        // supplies bit 0.
        int code = 0;
        for (int p = 0; p < planes; ++p)
          if (static_cast<unsigned char>(f[at + p]) >> k & 1) code |= 1 << (r.colours == 256 ? bit_of[p] : p);
        // Bits beyond the width exist just to fill the last group and must be zero in every plane.
        if (g * 8 + k < r.width)
          r.codes.push_back(code);
        else
          EXPECT_EQ(code, 0);
      }
  return r;
}

// One pixel still takes a whole group: 256 + 4 plane bytes. Code 2 has only bit 1 set, so only the
// second plane byte is 1.
TEST_F(Mz2500, RedPixelIsCodeTwo) {
  auto px = fill(1, 1, 255, 0, 0);
  ASSERT_TRUE(write_mz2500_gsave("r.mzg", px.data(), 1, 1, 16, 0));
  const std::string f = orvtest::read_file("r.mzg");
  ASSERT_EQ(f.size(), 260u);
  EXPECT_EQ(f.substr(256), std::string("\x00\x01\x00\x00", 4));
  EXPECT_EQ(f[24], 16);
  EXPECT_EQ(mz2500_colour_code(16, 255, 0, 0), 2);
  int r, g, b;
  mz2500_code_to_rgb(16, 2, &r, &g, &b);
  // Packs the three components into one number, so a single comparison covers them all: 170, 0, 0
  // becomes 170000000. Code 10 is code 2 with bit 3 added, which raises each component by 85.
  EXPECT_EQ(r * 1000000 + g * 1000 + b, 170000000);
  mz2500_code_to_rgb(16, 10, &r, &g, &b);
  EXPECT_EQ(r * 1000000 + g * 1000 + b, 255085085);
}

TEST_F(Mz2500, WhiteIn256ColoursSetsEveryPlane) {
  auto px = fill(320, 200, 255, 255, 255);
  EXPECT_EQ(mz2500_colour_code(256, 255, 255, 255), 0xFF);
  ASSERT_TRUE(write_mz2500_gsave("w.gsave", px.data(), 320, 200, 256, 0));
  const std::string f = orvtest::read_file("w.gsave");
  EXPECT_EQ(f[24], 32);
  // 320 / 8 = 40 groups per row, 200 rows and 8 planes, all bits set because white is code 0xFF.
  EXPECT_EQ(f.substr(256), std::string(40 * 200 * 8, '\xFF'));
  EXPECT_TRUE(verify_mz2500_file("w.gsave", 320, 200, 256));
}

TEST_F(Mz2500, CodesOf256ColoursRoundTrip) {
  // Getting the same code back for all 256 values also proves that no two codes share a colour.
  for (int code = 0; code < 256; ++code) {
    int r, g, b;
    mz2500_code_to_rgb(256, static_cast<uint8_t>(code), &r, &g, &b);
    ASSERT_EQ(mz2500_colour_code(256, r, g, b), code);
  }
  // Bit layout: red 7 = bits 7, 1, 5 (low to high), green 3, 2, 6, blue 0, 4.
  EXPECT_EQ(mz2500_colour_code(256, 255, 0, 0), 0x80 | 0x02 | 0x20);
  EXPECT_EQ(mz2500_colour_code(256, 0, 255, 0), 0x08 | 0x04 | 0x40);
  EXPECT_EQ(mz2500_colour_code(256, 0, 0, 255), 0x01 | 0x10);
}

TEST_F(Mz2500, WidthTenGivesTwoGroups) {
  auto px = fill(10, 2, 255, 255, 255);
  ASSERT_TRUE(write_mz2500_gsave("t.mzg", px.data(), 10, 2, 16, 0));
  const std::string f = orvtest::read_file("t.mzg");
  // Two groups in each of two rows, with four planes: 16 bytes after the header.
  ASSERT_EQ(f.size(), 256u + 2 * 2 * 4);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(static_cast<unsigned char>(f[256 + p]), 0xFF);
    // The second group holds columns 8 and 9 only, which are bits 0 and 1, hence 0x03.
    EXPECT_EQ(static_cast<unsigned char>(f[260 + p]), 0x03);
  }
  // A bit past the width fails the check.
  std::string bad = f;
  // Sets bit 2 of the second group, which is column 10 of a picture with columns 0 to 9. The
  // length stays right, so only a check of the padding bits can notice it.
  bad[260] = 0x07;
  orvtest::write_file("bad.mzg", bad);
  EXPECT_FALSE(verify_mz2500_file("bad.mzg", 10, 2, 16));
  EXPECT_TRUE(verify_mz2500_file("t.mzg", 10, 2, 16));
  EXPECT_FALSE(verify_mz2500_file("t.mzg", 10, 3, 16));
  // One extra byte at the end must fail too, so the length has to match exactly.
  orvtest::write_file("long.mzg", f + "x");
  EXPECT_FALSE(verify_mz2500_file("long.mzg", 10, 2, 16));
}

// Covers the largest sizes, 320 x 200 in 256 colours and 640 x 400 in 16, as well as a zero width
// and an unknown colour count.
TEST_F(Mz2500, LimitsRefuseWithoutAFile) {
  auto px = fill(640, 400, 1, 2, 3);
  struct Case {
    int w, h, colours;
  } cases[] = {{640, 400, 256}, {321, 200, 256}, {641, 1, 16}, {1, 401, 16}, {0, 1, 16}, {4, 4, 8}};
  for (const Case& c : cases) {
    EXPECT_FALSE(write_mz2500_gsave("n.mzg", px.data(), c.w, c.h, c.colours, 2)) << c.w << "x" << c.h;
    EXPECT_FALSE(orvtest::file_exists("n.mzg"));
  }
  // The size refused in the first case passes with 16 colours, so that refusal came from the
  // colour count and not from the picture.
  EXPECT_TRUE(write_mz2500_gsave("n.mzg", px.data(), 640, 400, 16, 2));
}

TEST_F(Mz2500, ColourCountWords) {
  struct Case {
    const char* word;
    bool ok;
    int colours;
    int mode;
  } cases[] = {{nullptr, true, 16, 2},     {"", true, 16, 2},         {"16color", true, 16, 2},
               {"16COLORS", true, 16, 2},  {"16色", true, 16, 2},      {"256Color", true, 256, 2},
               {"256colors", true, 256, 2}, {"256色", true, 256, 2},    {"ORDERED", true, 16, 1},
               {"none", true, 16, 0},      {"誤差拡散", true, 16, 2},   {"32COLOR", false, 0, 0},
               {"256 色", false, 0, 0}};
  for (const Case& c : cases) {
    // Mode starts at -1, which no word yields, so a mode left unset shows up.
    int32_t colours = 16, mode = -1;
    EXPECT_EQ(parse_colour_count(c.word, &colours, &mode), c.ok) << (c.word ? c.word : "(null)");
    // After a refused word the outputs are not compared; the zeros in the table are only fillers.
    if (!c.ok) continue;
    EXPECT_EQ(colours, c.colours) << c.word;
    EXPECT_EQ(mode, c.mode) << c.word;
  }
  // The table always starts from 16 and so cannot tell a kept count from a default one; starting
  // from 256 can.
  int32_t colours = 256, mode = -1;
  ASSERT_TRUE(parse_colour_count("ORDERED", &colours, &mode));
  EXPECT_EQ(colours, 256);  // a dither word keeps the caller's count
  EXPECT_EQ(mode, 1);
}

TEST_F(Mz2500, ConversionsOfGreyAndTranslucentPixels) {
  // Ordered dither at grey 128 in 16 colours: offsets -60..+60 over each 4 x 4 block.
  auto grey = fill(4, 4, 128, 128, 128);
  uint8_t* ordered = convert_mz2500_pixels(grey.data(), 4, 4, 16, 1);
  const int m[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Matrix value 0 gives 128 - 60 = 68, value 8 gives 132 and value 15 gives 188. Each pixel
      // must get the code of its shifted grey.
      const int v = 128 + (2 * m[y][x] - 15) * 4;
      EXPECT_EQ(ordered[y * 4 + x], mz2500_colour_code(16, v, v, v)) << x << "," << y;
    }
  mem_free(ordered);

  // A translucent pixel is darkened over black before coding.
  auto half = fill(1, 1, 255, 255, 255, 128);
  // 255 at alpha 128 over black is 128, so the code must be that of an opaque grey 128.
  uint8_t* none = convert_mz2500_pixels(half.data(), 1, 1, 16, 0);
  EXPECT_EQ(none[0], mz2500_colour_code(16, 128, 128, 128));
  mem_free(none);

  // Floyd-Steinberg keeps the mean of a flat grey in 256 colours.
  auto flat = fill(32, 32, 100, 100, 100);
  uint8_t* fs = convert_mz2500_pixels(flat.data(), 32, 32, 256, 2);
  double sum = 0;
  for (int i = 0; i < 32 * 32; ++i) {
    int r, g, b;
    mz2500_code_to_rgb(256, fs[i], &r, &g, &b);
    // Green alone stands for the grey. The mean over 1024 pixels may differ from 100 by at most 2,
    // though single pixels can be much further off.
    sum += g;
  }
  EXPECT_NEAR(sum / (32 * 32), 100, 2.0);
  mem_free(fs);
  EXPECT_EQ(convert_mz2500_pixels(nullptr, 1, 1, 16, 0), nullptr);
}

// Writes gradients with alpha from 200 to 255, reads the file with the reader above and compares
// it with a separate conversion of the same pixels. The 13 x 7 cases leave 3 padding bits in each
// row's last group; the 320 x 200 ones fill every group.
TEST_F(Mz2500, FilesReadBackToTheConvertedCodes) {
  std::vector<unsigned char> px;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      px.insert(px.end(), {static_cast<unsigned char>(x * 255 / 319), static_cast<unsigned char>(y * 255 / 199),
                           static_cast<unsigned char>((x ^ y) & 255), static_cast<unsigned char>(200 + (x % 56))});
  struct Case {
    int w, h, colours, mode;
  } cases[] = {{13, 7, 16, 0}, {13, 7, 16, 1}, {13, 7, 16, 2}, {320, 200, 256, 0}, {320, 200, 256, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.colours << " mode " << c.mode);
    std::vector<unsigned char> part;
    for (int y = 0; y < c.h; ++y) part.insert(part.end(), &px[y * 320 * 4], &px[(y * 320 + c.w) * 4]);
    ASSERT_TRUE(write_mz2500_gsave("c.mzg", part.data(), c.w, c.h, c.colours, c.mode));
    // Uses the same colour count and mode as the write, since each mode may choose other codes.
    // The caller owns the returned buffer and releases it after the comparison.
    uint8_t* codes = convert_mz2500_pixels(part.data(), c.w, c.h, c.colours, c.mode);
    Read r = read_back(orvtest::read_file("c.mzg"));
    ASSERT_EQ(r.width, c.w);
    ASSERT_EQ(r.height, c.h);
    ASSERT_EQ(r.colours, c.colours);
    ASSERT_EQ(r.codes.size(), static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < r.codes.size(); ++i) {
      int er, eg, eb, gr, gg, gb;
      mz2500_code_to_rgb(c.colours, codes[i], &er, &eg, &eb);
      mz2500_code_to_rgb(c.colours, static_cast<uint8_t>(r.codes[i]), &gr, &gg, &gb);
      // Compares the colours the codes stand for, not the codes, so two codes with the same RGB
      // would count as equal.
      ASSERT_EQ(er * 65536 + eg * 256 + eb, gr * 65536 + gg * 256 + gb) << i;
    }
    mem_free(codes);
  }
}

}  // namespace
