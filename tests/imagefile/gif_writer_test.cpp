// The GIF89a writer: the file laid out byte for byte (header, table, control extension,
// descriptor, 9-bit codes in sub-blocks), the bit writer, and our files decoded by
// ImageMagick, Pillow and giflib's gif2rgb to exactly the table colours of the indices.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "imagefile/imagefile_testing.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/color_quantizer.h"
#include "runtime/imagefile/gif_writer.h"

namespace {

using GifWriter = imgfiletest::ImageFileTest;

// A GIF as this writer lays it out, read back field by field.
struct ParsedGif {
  int width = 0;
  int height = 0;
  int flags = 0;
  std::string table;
  bool control = false;
  std::string control_bytes;
  int min_code = 0;
  std::vector<size_t> blocks;
  std::string data;
  bool trailer = false;
  std::vector<unsigned> codes;
};

// Walks the file in its fixed order and copies each part out for the tests. Mismatches are
// reported with EXPECT, so parsing carries on after one. The global table is taken to be 256
// entries of 3 bytes at offset 13, whatever the flags byte says.
ParsedGif parse(const std::string& f) {
  ParsedGif g;
  EXPECT_EQ(f.substr(0, 6), "GIF89a");
  // Little-endian. The casts matter because plain char may be signed, and a byte such as 0xFF
  // would otherwise widen to -1 and spoil the OR.
  auto u16 = [&](size_t at) { return static_cast<unsigned char>(f[at]) | static_cast<unsigned char>(f[at + 1]) << 8; };
  g.width = u16(6);
  g.height = u16(8);
  g.flags = static_cast<unsigned char>(f[10]);
  g.table = f.substr(13, 768);
  size_t at = 13 + 768;
  // The control extension is optional and 8 bytes long, terminator included. Skipping it leaves
  // the position on the image descriptor in both cases.
  if (f[at] == 0x21) {
    g.control = true;
    g.control_bytes = f.substr(at, 8);
    at += 8;
  }
  EXPECT_EQ(f[at], 0x2C);
  EXPECT_EQ(u16(at + 5), g.width);
  EXPECT_EQ(u16(at + 7), g.height);
  g.min_code = f[at + 10];
  // Ten descriptor bytes plus the minimum code size byte, which puts the position on the first
  // sub-block length.
  at += 11;
  while (at < f.size() && f[at] != 0) {
    size_t n = static_cast<unsigned char>(f[at]);
    g.blocks.push_back(n);
    g.data += f.substr(at + 1, n);
    at += 1 + n;
  }
  // The position is on the zero-length block that ends the data, so 0x3B must be the very last
  // byte; anything after it makes this false.
  g.trailer = at + 2 == f.size() && f[at + 1] == 0x3B;
  uint64_t acc = 0;
  int bits = 0;
  // Splits the joined sub-block data into codes, lowest bits first. A fixed width of 9 is enough
  // because a clear code before each pixel keeps the code size from growing. Fewer than 9 leftover
  // bits are padding and are dropped.
  for (unsigned char c : g.data) {
    acc |= static_cast<uint64_t>(c) << bits;
    bits += 8;
    while (bits >= 9) {
      g.codes.push_back(acc & 0x1FF);
      acc >>= 9;
      bits -= 9;
    }
  }
  return g;
}

// The index of every pixel: the code after each clear code.
std::vector<int> indices_of(const ParsedGif& g) {
  std::vector<int> out;
  // Codes come in pairs of clear and index, so 256, 0, 257 gives the single index 0. The loop ends
  // at 257 because that is not a clear code.
  for (size_t i = 0; i + 1 < g.codes.size() && g.codes[i] == 256; i += 2) out.push_back(g.codes[i + 1]);
  return out;
}

// Each call overwrites t.gif in the working directory. The peer tests rely on that name when they
// decode the file after this returns.
std::string write(const std::vector<unsigned char>& px, int w, int h, int mode = 1, int dither = 2) {
  EXPECT_TRUE(write_gif89a("t.gif", px.data(), w, h, mode, dither));
  return orvtest::read_file("t.gif");
}

std::vector<unsigned char> picture(int w, int h, bool holes) {
  std::vector<unsigned char> px;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // With holes, pixels on every fifth diagonal get alpha 0; elsewhere some get alpha 1, the
      // lowest value that is not fully transparent. When h is 1, y stays 0 and without holes every
      // pixel is opaque.
      unsigned char a = holes && (x + y) % 5 == 0 ? 0 : ((x * y) % 7 == 1 ? 1 : 255);
      unsigned char c[4] = {static_cast<unsigned char>(x * 255 / w), static_cast<unsigned char>(y * 255 / h),
                            static_cast<unsigned char>((x * 13 + y * 29) & 255), a};
      px.insert(px.end(), c, c + 4);
    }
  return px;
}

TEST_F(GifWriter, OnePixelIsOneSubBlockOfFourBytes) {
  const std::string f = write({10, 20, 30, 255}, 1, 1);
  ParsedGif g = parse(f);
  EXPECT_EQ(g.flags, 0xF7);
  EXPECT_EQ(f[11], 0);
  EXPECT_EQ(f[12], 0);
  EXPECT_FALSE(g.control);
  EXPECT_EQ(g.min_code, 8);
  ASSERT_EQ(g.blocks, std::vector<size_t>{4});
  // The three codes fill 27 bits, padded to 4 bytes. Code 256 sets bit 8, giving 0x01 in the
  // second byte; code 257 starts at bit 18 and sets bits 18 and 26, giving 0x04 twice. The
  // explicit length keeps the leading zero byte.
  EXPECT_EQ(g.data, std::string("\x00\x01\x04\x04", 4));  // codes 256, 0, 257
  EXPECT_TRUE(g.trailer);
  EXPECT_EQ(f.size(), 13u + 768 + 10 + 1 + 1 + 4 + 1 + 1);
  // With one colour in the picture, all 256 slots repeat it instead of being left zero.
  for (int j = 0; j < 256; ++j) ASSERT_EQ(g.table.substr(j * 3, 3), "\x0a\x14\x1e") << j;
}

TEST_F(GifWriter, DataBytesAndSubBlocks) {
  // 113 pixels are the first count to need a second sub-block: 18 * 113 + 9 = 2043 bits, or 256
  // bytes, split as 255 and 1. With 112 pixels the data would be 254 bytes.
  for (int p : {1, 2, 3, 7, 113, 114, 115, 1000}) {
    ParsedGif g = parse(write(picture(p, 1, false), p, 1));
    EXPECT_EQ(g.data.size(), static_cast<size_t>((18 * p + 9 + 7) / 8)) << p;
    for (size_t i = 0; i + 1 < g.blocks.size(); ++i) EXPECT_EQ(g.blocks[i], 255u) << p;
    EXPECT_LE(g.blocks.back(), 255u);
    EXPECT_GE(g.blocks.back(), 1u);
    // Two codes per pixel come first, so the end code sits at position 2 * p.
    EXPECT_EQ(g.codes[2 * p], 257u) << p;
    EXPECT_TRUE(g.trailer);
  }
}

TEST_F(GifWriter, AllTransparentIsBlackWithTheSlot) {
  std::vector<unsigned char> px = picture(6, 5, false);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 0;
  ParsedGif g = parse(write(px, 6, 5));
  EXPECT_EQ(g.table, std::string(768, '\0'));
  ASSERT_TRUE(g.control);
  // After the introducer, label and size 4 come the flags with the transparency bit, a zero delay,
  // slot 255 as the transparent index, and the terminator.
  EXPECT_EQ(g.control_bytes, std::string("\x21\xF9\x04\x01\x00\x00\xFF\x00", 8));
  for (int i : indices_of(g)) EXPECT_EQ(i, 255);
  EXPECT_EQ(indices_of(g).size(), 30u);
}

TEST_F(GifWriter, BitWriterPacksLowBitsFirstAndGrows) {
  GifBitWriter w;
  ASSERT_TRUE(gif_bits_put(&w, 0x1FF, 9));
  ASSERT_TRUE(gif_bits_put(&w, 0x2, 3));
  ASSERT_TRUE(gif_bits_flush(&w));
  // The 3-bit value lands at bit 9, so the bits form 0x1FF + (2 << 9) = 0x5FF, stored low byte
  // first as FF 05. The flush pads 12 bits to two whole bytes.
  ASSERT_EQ(w.length, 2u);
  EXPECT_EQ(w.bytes[0], 0xFF);
  EXPECT_EQ(w.bytes[1], 0x05);
  // Pushes go after the two flushed bytes, hence 3002 in the end.
  for (int i = 0; i < 3000; ++i) ASSERT_TRUE(gif_bytes_push(&w, static_cast<unsigned char>(i)));
  EXPECT_EQ(w.length, 3002u);
  EXPECT_GE(w.capacity, 3002u);
  gif_bits_free(&w);
  EXPECT_EQ(w.bytes, nullptr);
}

TEST_F(GifWriter, RefusesWithoutAFile) {
  std::vector<unsigned char> px(4, 255);
  EXPECT_FALSE(write_gif89a("r.gif", nullptr, 1, 1, 1, 2));
  EXPECT_FALSE(write_gif89a("r.gif", px.data(), 0, 1, 1, 2));
  EXPECT_FALSE(write_gif89a(nullptr, px.data(), 1, 1, 1, 2));
  EXPECT_FALSE(orvtest::file_exists("r.gif"));
  EXPECT_FALSE(write_gif89a("no/such/dir/r.gif", px.data(), 1, 1, 1, 2));
}

// What each decoder should see: the table colour of every index, alpha 0 where the
// slot marks the pixel transparent.
std::vector<unsigned char> expected_rgba(const ParsedGif& g, bool with_alpha) {
  std::vector<unsigned char> out;
  for (int i : indices_of(g)) {
    for (int k = 0; k < 3; ++k) out.push_back(static_cast<unsigned char>(g.table[i * 3 + k]));
    // Index 255 means transparent only when the file has a control extension; without one it is an
    // ordinary table colour.
    if (with_alpha) out.push_back(g.control && i == 255 ? 0 : 255);
  }
  return out;
}

// Compares RGBA where alpha is not 0 (a decoder may give a transparent pixel any colour).
void expect_same_visible(const std::vector<unsigned char>& got, const std::vector<unsigned char>& want,
                         const std::string& who) {
  // An ASSERT here leaves this helper, not the calling test, and stops the loop from reading past
  // a short result.
  ASSERT_EQ(got.size(), want.size()) << who;
  for (size_t i = 0; i < want.size(); i += 4) {
    ASSERT_EQ(got[i + 3], want[i + 3]) << who << " pixel " << i / 4;
    if (want[i + 3] == 0) continue;
    ASSERT_EQ(got[i], want[i]) << who << " pixel " << i / 4;
    ASSERT_EQ(got[i + 1], want[i + 1]) << who;
    ASSERT_EQ(got[i + 2], want[i + 2]) << who;
  }
}

TEST_F(GifWriter, PeersDecodeTheTableColoursOfOurIndices) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  ORVTEST_NEED_PEER(orvtest::have_program("/usr/bin/python3"), "python3");
  // All 391 pixels differ in colour, more than the table can hold, so the quantizer has to merge
  // some. The data also spans several sub-blocks.
  const int w = 23, h = 17;
  struct Case {
    int mode;
    int dither;
    bool holes;
  } cases[] = {{1, 2, true}, {1, 0, false}, {1, 1, true}, {0, 0, false}, {0, 1, true}, {0, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " dither " << c.dither);
    ParsedGif g = parse(write(picture(w, h, c.holes), w, h, c.mode, c.dither));
    const std::vector<unsigned char> want = expected_rgba(g, true);
    std::vector<double> magick = imgfiletest::magick_samples("t.gif");
    expect_same_visible(std::vector<unsigned char>(magick.begin(), magick.end()), want, "ImageMagick");

    std::string pil;
    ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                   "sys.stdout.buffer.write(Image.open('t.gif').convert('RGBA').tobytes())\"",
                                   &pil),
              0);
    expect_same_visible(std::vector<unsigned char>(pil.begin(), pil.end()), want, "Pillow");

    if (orvtest::peer_present(orvtest::have_program("gif2rgb"), "giflib-tools")) {
      ASSERT_EQ(orvtest::run_command("gif2rgb -1 -o t.rgb t.gif >/dev/null 2>&1"), 0);
      const std::string rgb = orvtest::read_file("t.rgb");
      const std::vector<unsigned char> opaque = expected_rgba(g, false);
      ASSERT_EQ(rgb.size(), opaque.size());
      // gif2rgb writes table colours only (no alpha): every pixel, transparent ones included.
      EXPECT_EQ(std::memcmp(rgb.data(), opaque.data(), opaque.size()), 0);
    }
  }
}

TEST_F(GifWriter, GiftextListsTheWholeTable) {
  ORVTEST_NEED_PEER(orvtest::have_program("giftext"), "giflib-tools");
  // The returned bytes are not needed, just t.gif on disk. The holes are what make the
  // transparency lines appear in the listing.
  write(picture(9, 9, true), 9, 9);
  std::string out;
  ASSERT_EQ(orvtest::run_command("giftext -c -e t.gif", &out), 0);
  EXPECT_NE(out.find("BitsPerPixel = 8"), std::string::npos) << out;
  EXPECT_NE(out.find("255: "), std::string::npos) << out;
  // Finding entry 255 but no entry 256 shows that the table has exactly 256 colours.
  EXPECT_EQ(out.find("256: "), std::string::npos) << out;
  EXPECT_NE(out.find("Transparency on: yes"), std::string::npos) << out;
  EXPECT_NE(out.find("Transparent Index: 255"), std::string::npos) << out;
  EXPECT_NE(out.find("GIF file terminated normally"), std::string::npos) << out;
}

}  // namespace
