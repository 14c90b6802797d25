// The image writers: exact PNG/BMP/TGA/TIFF byte layouts, the checksums, the LZW code
// stream, and decoding of every written file by independent peers (ImageMagick, pngcheck,
// tiffinfo, Python's zlib). Write failures (a full device) must answer false.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/imagefile/image_writers.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Reads a big-endian field, the order PNG uses. Each byte goes through unsigned char so that
// values above 127 are not sign-extended, and is widened before the shift so that the top byte
// does not overflow an int.
uint32_t be32(const std::string& s, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8) |
         static_cast<unsigned char>(s[at + 3]);
}
uint32_t le16(const std::string& s, size_t at) {
  return static_cast<unsigned char>(s[at]) | (static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8);
}
// Built from two 16-bit halves, the low half first; BMP and little-endian TIFF fields are read
// through it.
uint32_t le32(const std::string& s, size_t at) { return le16(s, at) | (le16(s, at + 2) << 16); }

// A w x h RGBA test picture with varied colours and alpha.
Bytes picture(int w, int h, bool opaque) {
  Bytes p(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      unsigned char* q = &p[(static_cast<size_t>(y) * w + x) * 4];
      q[0] = static_cast<unsigned char>(x * 37 + y * 11);
      q[1] = static_cast<unsigned char>(y * 53 + 7);
      q[2] = static_cast<unsigned char>((x ^ y) * 29);
      // The non-opaque alpha runs from 40 to 239, so it is never 0 or 255. A writer that drops
      // alpha or forces it to opaque therefore changes every pixel.
      q[3] = opaque ? 255 : static_cast<unsigned char>(40 + (x + y) % 200);
    }
  return p;
}

// Decodes a file with ImageMagick into 8-bit RGBA bytes.
std::string magick_rgba(const std::string& path) {
  std::string out;
  // A failed conversion is recorded but does not stop the test; whatever output there was is still
  // returned and compared by the caller.
  EXPECT_EQ(orvtest::run_command("convert '" + path + "' -depth 8 rgba:- 2>/dev/null", &out), 0) << path;
  return out;
}

std::string as_string(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

using Checksums = orvtest::RuntimeTest;
using PngWriter = orvtest::RuntimeTest;
using BmpWriter = orvtest::RuntimeTest;
using TgaWriter = orvtest::RuntimeTest;
using TiffWriter = orvtest::RuntimeTest;
using TiffLzw = orvtest::RuntimeTest;
using ImageWriters = orvtest::RuntimeTest;
using JpegWriter = orvtest::RuntimeTest;

TEST_F(Checksums, Crc32AndAdler32KnownValues) {
  const auto* digits = reinterpret_cast<const unsigned char*>("123456789");
  EXPECT_EQ(imgfile_crc32_update(0, digits, 9), 0xCBF43926u);
  // Feeding the first result back as the seed must give the same CRC as one pass, which lets a
  // chunk's type and body be summed in separate calls.
  EXPECT_EQ(imgfile_crc32_update(imgfile_crc32_update(0, digits, 4), digits + 4, 5), 0xCBF43926u);
  // The Adler sum starts at 1, so empty input gives 1, and a null pointer is accepted with length
  // 0.
  EXPECT_EQ(adler32(nullptr, 0), 1u);
  const auto* wiki = reinterpret_cast<const unsigned char*>("Wikipedia");
  EXPECT_EQ(adler32(wiki, 9), 0x11E60398u);
  // Long run: the deferred modulo must match the byte-at-a-time definition.
  Bytes big(200000);
  // Bytes from 249 to 255 make the sums grow almost as fast as they can. Without any reduction the
  // second sum would pass 32 bits after roughly 5,800 bytes, so a modulo deferred too long shows
  // up here.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<unsigned char>(255 - i % 7);
  uint32_t s1 = 1, s2 = 0;
  for (unsigned char b : big) {
    s1 = (s1 + b) % 65521;
    s2 = (s2 + s1) % 65521;
  }
  EXPECT_EQ(adler32(big.data(), big.size()), (s2 << 16) | s1);
}

TEST_F(PngWriter, OnePixelFileLayoutExact) {
  orvtest::ScopedWorkDir dir;
  const unsigned char px[4] = {10, 20, 30, 40};
  ASSERT_TRUE(png_write_rgba("one.png", px, 1, 1, 1, 0, 0, 0));
  std::string f = orvtest::read_file("one.png");
  // Signature, then IHDR (12 bytes of framing + 13), IDAT (12 + 16) and IEND (12 + 0), 73 bytes in
  // all.
  ASSERT_EQ(f.size(), 8u + 25u + 28u + 12u);
  EXPECT_EQ(f.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(be32(f, 8), 13u);
  EXPECT_EQ(f.substr(12, 4), "IHDR");
  EXPECT_EQ(be32(f, 16), 1u);
  EXPECT_EQ(be32(f, 20), 1u);
  EXPECT_EQ(std::string(f, 24, 5), std::string("\x08\x06\x00\x00\x00", 5));
  // The 16 bytes are the 2-byte zlib header, a 5-byte stored-block header, the 5-byte filtered row
  // and the 4-byte Adler sum.
  EXPECT_EQ(be32(f, 33), 16u);  // IDAT length
  EXPECT_EQ(f.substr(37, 4), "IDAT");
  // In order: zlib header 78 01, final stored block 01, length 5 and its complement in
  // little-endian, filter byte 0, then the four samples 10, 20, 30, 40.
  const std::string expect_z = std::string("\x78\x01\x01\x05\x00\xfa\xff\x00\x0a\x14\x1e\x28", 12);
  EXPECT_EQ(f.substr(41, 12), expect_z);
  const unsigned char filtered[5] = {0, 10, 20, 30, 40};
  // The Adler sum covers the uncompressed row with its filter byte, not the pixel bytes alone, and
  // is stored big-endian right after the block.
  EXPECT_EQ(be32(f, 53), adler32(filtered, 5));
  EXPECT_EQ(f.substr(61, 4), std::string("\x00\x00\x00\x00", 4));
  EXPECT_EQ(f.substr(65, 4), "IEND");
  // IEND has no data, so its CRC covers just the type name and is the same in every PNG.
  EXPECT_EQ(be32(f, 69), 0xAE426082u);
  EXPECT_EQ(f.find("pHYs"), std::string::npos);
}

TEST_F(PngWriter, StoredBlocksSplitAt65535) {
  // A stored block has a 16-bit length, so 65535 bytes is its limit. Empty input still needs one
  // final block of length 0, since a deflate stream cannot end without one.
  struct Case {
    size_t length;
    std::vector<std::pair<int, size_t>> blocks;  // (final flag, length)
  } cases[] = {
      {0, {{1, 0}}},
      {65535, {{1, 65535}}},
      {65536, {{0, 65535}, {1, 1}}},
      {131071, {{0, 65535}, {0, 65535}, {1, 1}}},
  };
  for (const auto& c : cases) {
    Bytes data(c.length);
    for (size_t i = 0; i < c.length; ++i) data[i] = static_cast<unsigned char>(i * 7);
    size_t zlen = 0;
    unsigned char* z = zlib_store(data.data(), data.size(), &zlen);
    // For 131071 bytes this is 2 + 3 * 5 + 131071 + 4 = 131092.
    ASSERT_EQ(zlen, 2 + c.blocks.size() * 5 + c.length + 4) << c.length;
    EXPECT_EQ(z[0], 0x78);
    EXPECT_EQ(z[1], 0x01);
    size_t at = 2;
    for (const auto& [final_flag, len] : c.blocks) {
      EXPECT_EQ(z[at], final_flag);
      EXPECT_EQ(z[at + 1] | (z[at + 2] << 8), static_cast<int>(len));
      // The complement is cut to 16 bits: length 65535 gives 0, and length 1 gives 65534.
      EXPECT_EQ(z[at + 3] | (z[at + 4] << 8), static_cast<int>(~len & 0xFFFF));
      at += 5 + len;
    }
    // After the last block the position is on the checksum, the one big-endian field of this
    // stream.
    uint32_t adler = (static_cast<uint32_t>(z[at]) << 24) | (z[at + 1] << 16) | (z[at + 2] << 8) | z[at + 3];
    EXPECT_EQ(adler, adler32(data.data(), data.size()));
    // The returned buffer belongs to the caller and is released with mem_free.
    mem_free(z);
  }
}

TEST_F(PngWriter, PhysOnlyWithBothResolutions) {
  orvtest::ScopedWorkDir dir;
  const unsigned char px[4] = {1, 2, 3, 4};
  struct Case {
    // The chunk appears just when both resolutions are positive. Unit 0 is kept as it is, while an
    // out-of-range unit such as 7 is written as 1.
    int32_t rx, ry, unit;
    bool present;
    int unit_byte;
  } cases[] = {{2835, 2835, 1, true, 1}, {100, 50, 0, true, 0}, {72, 72, 7, true, 1},
               {0, 2835, 1, false, 0}, {2835, 0, 1, false, 0}, {-5, 10, 1, false, 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(png_write_rgba("r.png", px, 1, 1, 1, c.rx, c.ry, c.unit));
    std::string f = orvtest::read_file("r.png");
    // This finds the chunk's type field: its length lies 4 bytes before, the two resolutions 4 and
    // 8 bytes after, and the unit byte at 12.
    size_t at = f.find("pHYs");
    ASSERT_EQ(at != std::string::npos, c.present) << c.rx << "x" << c.ry;
    if (!c.present) continue;
    EXPECT_EQ(at, 37u);  // right after IHDR
    EXPECT_EQ(be32(f, at - 4), 9u);
    EXPECT_EQ(be32(f, at + 4), static_cast<uint32_t>(c.rx));
    EXPECT_EQ(be32(f, at + 8), static_cast<uint32_t>(c.ry));
    EXPECT_EQ(static_cast<unsigned char>(f[at + 12]), c.unit_byte);
  }
}

TEST_F(PngWriter, SixteenBitDepthAndRowSize) {
  orvtest::ScopedWorkDir dir;
  const int w = 3, h = 2;
  // Four channels of two bytes make 8 bytes a pixel; the 2 passed to the writer below is the bytes
  // per sample.
  Bytes px(w * h * 8);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 13);
  ASSERT_TRUE(png_write_rgba("d.png", px.data(), w, h, 2, 0, 0, 0));
  std::string f = orvtest::read_file("d.png");
  EXPECT_EQ(static_cast<unsigned char>(f[24]), 16);
  // Each row still has a single filter byte at 16 bits, so the rows take (24 + 1) * 2 = 50 bytes,
  // and the whole IDAT body takes 61.
  EXPECT_EQ(be32(f, 33), 2u + 5u + (w * 8 + 1) * h + 4u);
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  std::string out;
  ASSERT_EQ(orvtest::run_command("convert d.png -depth 16 rgba:- 2>/dev/null", &out), 0);
  // ImageMagick's raw 16-bit output is big-endian when asked with -endian MSB; compare
  // through values instead of byte order.
  ASSERT_EQ(out.size(), px.size());
  ASSERT_EQ(orvtest::run_command("convert d.png -depth 16 -endian MSB rgba:- 2>/dev/null", &out), 0);
  // Equality in MSB order shows that samples are passed through unswapped: the caller supplies
  // 16-bit samples already in big-endian order.
  EXPECT_EQ(out, as_string(px));
}

TEST_F(PngWriter, PeersAcceptAndDecodeIdentically) {
  orvtest::ScopedWorkDir dir;
  // The rows come to 1201 * 250 = 300250 bytes, which needs five stored blocks.
  const int w = 300, h = 250;  // filtered image above 65535 bytes: several stored blocks
  Bytes px = picture(w, h, false);
  ASSERT_TRUE(png_write_rgba("p.png", px.data(), w, h, 1, 3780, 3780, 1));
  if (orvtest::peer_present(orvtest::have_program("pngcheck"), "pngcheck")) {
    std::string log;
    EXPECT_EQ(orvtest::run_command("pngcheck -v p.png 2>&1", &log), 0) << log;
  }
  if (orvtest::peer_present(orvtest::have_program("convert"), "imagemagick")) {
    EXPECT_EQ(magick_rgba("p.png"), as_string(px));
  }
  // Python's zlib: CRCs of every chunk, the IDAT stream and its rows.
  const char* script =
      "import struct,sys,zlib\n"
      "d=open('p.png','rb').read();o=8;rows=b''\n"
      "while o<len(d):\n"
      "  n,t=struct.unpack('>I4s',d[o:o+8]);body=d[o+8:o+8+n]\n"
      "  assert struct.unpack('>I',d[o+8+n:o+12+n])[0]==zlib.crc32(t+body)\n"
      "  if t==b'IDAT': rows+=zlib.decompress(body)\n"
      "  o+=12+n\n"
      "w,h=300,250;px=b''.join(rows[y*(w*4+1)+1:(y+1)*(w*4+1)] for y in range(h))\n"
      "assert all(rows[y*(w*4+1)]==0 for y in range(h))\n"
      "sys.stdout.buffer.write(px)\n";
  orvtest::write_file("check.py", script);
  std::string out;
  // A failed assert in the script gives a non-zero exit, so a bad CRC or filter byte stops the
  // test here. The output is the pixels with the filter bytes removed.
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 check.py", &out), 0);
  EXPECT_EQ(out, as_string(px));
}

TEST_F(BmpWriter, HeaderAndBottomUpBgraRows) {
  orvtest::ScopedWorkDir dir;
  const int w = 3, h = 2;
  Bytes px = picture(w, h, false);
  ASSERT_TRUE(write_bmp32("b.bmp", px.data(), w, h));
  std::string f = orvtest::read_file("b.bmp");
  // 14 bytes of file header, 40 of info header, then the pixels. Rows of 4-byte pixels are already
  // aligned to 4 bytes, so there is no padding.
  ASSERT_EQ(f.size(), 54u + w * h * 4);
  EXPECT_EQ(f.substr(0, 2), "BM");
  const std::pair<size_t, uint32_t> fields32[] = {{2, 54 + w * h * 4}, {10, 54}, {14, 40}, {18, w},  {22, h},
                                                  {30, 0},             {34, w * h * 4}, {38, 2835}, {42, 2835},
                                                  {46, 0},             {50, 0}};
  // The positive height at offset 22 is what tells readers that rows run bottom-up; storing rows
  // top-down without negating it would flip the picture.
  for (const auto& [at, v] : fields32) EXPECT_EQ(le32(f, at), v) << "offset " << at;
  // The plane count and bit depth are 16-bit fields that share one 32-bit slot, so they are read
  // apart from the others.
  EXPECT_EQ(le16(f, 26), 1u);
  EXPECT_EQ(le16(f, 28), 32u);
  // First stored pixel is the bottom-left one, as B, G, R, A.
  const unsigned char* bl = &px[(static_cast<size_t>(h - 1) * w) * 4];
  EXPECT_EQ(static_cast<unsigned char>(f[54]), bl[2]);
  EXPECT_EQ(static_cast<unsigned char>(f[55]), bl[1]);
  EXPECT_EQ(static_cast<unsigned char>(f[56]), bl[0]);
  EXPECT_EQ(static_cast<unsigned char>(f[57]), bl[3]);
}

TEST_F(TgaWriter, HeaderTopDownRowsAndSizeLimit) {
  orvtest::ScopedWorkDir dir;
  const int w = 2, h = 2;
  Bytes px = picture(w, h, false);
  ASSERT_TRUE(write_tga32("t.tga", px.data(), w, h));
  std::string f = orvtest::read_file("t.tga");
  ASSERT_EQ(f.size(), 18u + w * h * 4);
  // Image type 2 is uncompressed true colour. Width and height are 16-bit little-endian, 0x20 is
  // 32 bits a pixel, and 0x28 combines the top-left origin flag 0x20 with 8 alpha bits.
  const std::string head("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x20\x28", 18);
  EXPECT_EQ(f.substr(0, 18), head);
  // The first stored pixel is the top-left one, in B, G, R, A order, so blue comes first and alpha
  // fourth.
  EXPECT_EQ(static_cast<unsigned char>(f[18]), px[2]);
  EXPECT_EQ(static_cast<unsigned char>(f[21]), px[3]);
  Bytes wide(4);
  // 65536 does not fit the 16-bit width field and would be stored as 0. The buffer holds a single
  // pixel, so the size must be refused before any row is read.
  EXPECT_FALSE(write_tga32("wide.tga", wide.data(), 65536, 1));
  EXPECT_FALSE(orvtest::file_exists("wide.tga"));
  EXPECT_FALSE(write_tga32("zero.tga", wide.data(), 0, 1));
}

TEST_F(TiffWriter, DirectoryLayoutRawStrip) {
  orvtest::ScopedWorkDir dir;
  const int w = 4, h = 3;
  Bytes px = picture(w, h, false);
  ASSERT_TRUE(write_tiff_raw("r.tif", px.data(), w, h));
  std::string f = orvtest::read_file("r.tif");
  // The pixels start at 140: 8 bytes of header, 2 of entry count, 10 * 12 of entries, 4 of
  // next-directory offset and 6 of bit depths.
  ASSERT_EQ(f.size(), 140u + w * h * 3);
  EXPECT_EQ(f.substr(0, 4), std::string("II\x2a\x00", 4));
  EXPECT_EQ(le32(f, 4), 8u);
  EXPECT_EQ(le16(f, 8), 10u);
  // Each row is tag, type (3 is 16-bit, 4 is 32-bit), count and value, with tags in ascending
  // order as TIFF requires. Three 16-bit depths do not fit in the 4-byte value field, so tag 258
  // holds the offset 134 instead.
  const uint32_t entries[10][4] = {{256, 4, 1, w}, {257, 4, 1, h}, {258, 3, 3, 134}, {259, 3, 1, 1},
                                   {262, 3, 1, 2}, {273, 4, 1, 140}, {277, 3, 1, 3},  {278, 4, 1, h},
                                   {279, 4, 1, w * h * 3}, {284, 3, 1, 1}};
  for (int i = 0; i < 10; ++i) {
    size_t at = 10 + i * 12;
    EXPECT_EQ(le16(f, at), entries[i][0]);
    EXPECT_EQ(le16(f, at + 2), entries[i][1]);
    EXPECT_EQ(le32(f, at + 4), entries[i][2]);
    // Reading a 16-bit value as 32 bits works because little-endian files put it in the low half;
    // it also checks that the unused half is zero.
    EXPECT_EQ(le32(f, at + 8), entries[i][3]) << "tag " << entries[i][0];
  }
  EXPECT_EQ(le32(f, 130), 0u);
  EXPECT_EQ(f.substr(134, 6), std::string("\x08\x00\x08\x00\x08\x00", 6));
  // Alpha is dropped, not composited.
  EXPECT_EQ(static_cast<unsigned char>(f[140]), px[0]);
  EXPECT_EQ(static_cast<unsigned char>(f[141]), px[1]);
  EXPECT_EQ(static_cast<unsigned char>(f[142]), px[2]);
}

namespace {
// Reads MSB-first codes of the given widths back out of an LZW stream.
struct BitReader {
  const unsigned char* data;
  // Absolute position in bits, also read by the decoder to see how much is left. Position 9, for
  // example, is byte 1 with a shift of 6. The reader does no bounds check itself.
  size_t bits = 0;
  uint32_t get(int width) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i, ++bits) v = (v << 1) | ((data[bits >> 3] >> (7 - (bits & 7))) & 1u);
    return v;
  }
};

// A TIFF LZW decoder (early change), written from the format's description.
struct LzwDecoded {
  Bytes bytes;
  int clears = 0;
  int max_width = 0;
  uint32_t first_code = 0;
  uint32_t last_code = 0;
  // Set only when the end code 257 is reached; a truncated stream or an impossible code leaves it
  // false.
  bool ok = false;
};

// Rebuilds the string table while reading, and records the clears, widths and the first and last
// codes so that the tests can check the stream's shape as well as its bytes.
LzwDecoded lzw_decode(const unsigned char* z, size_t n) {
  LzwDecoded d;
  BitReader r{z};
  std::vector<Bytes> table;
  auto reset = [&] {
    // Codes 256 and 257 get empty placeholders, so the first string added after a clear lands at
    // 258 as the format demands.
    table.assign(258, Bytes());
    for (int i = 0; i < 256; ++i) table[i] = Bytes{static_cast<unsigned char>(i)};
  };
  reset();
  Bytes prev;
  int width = 9;
  bool first = true;
  // Stops when less than a whole code remains, so the reader never runs past the buffer.
  while (r.bits + width <= n * 8) {
    uint32_t code = r.get(width);
    if (first) d.first_code = code;
    first = false;
    d.last_code = code;
    if (width > d.max_width) d.max_width = width;
    if (code == 257) {
      d.ok = true;
      break;
    }
    if (code == 256) {
      ++d.clears;
      reset();
      width = 9;
      // With no previous string, the first code after a clear adds nothing to the table.
      prev.clear();
      continue;
    }
    Bytes entry;
    if (code < table.size()) {
      entry = table[code];
    } else if (code == table.size() && !prev.empty()) {
      // The encoder may use a string one step before the decoder has stored it. It must then be
      // the previous string plus its own first byte: for 41 41 41 the codes are 65 and 258, and
      // 258 decodes as 41 41.
      entry = prev;
      entry.push_back(prev[0]);
    } else {
      return d;
    }
    if (!prev.empty()) {
      Bytes added = prev;
      added.push_back(entry[0]);
      table.push_back(added);
    }
    d.bytes.insert(d.bytes.end(), entry.begin(), entry.end());
    prev = entry;
    // Early change: the width grows one code sooner than the table strictly needs. At 511 entries,
    // with 510 the highest code, 511 + 1 reaches 512 and the next code is read with 10 bits. The
    // width stops at 12.
    if (table.size() + 1 >= (1u << width) && width < 12) ++width;
  }
  return d;
}
}  // namespace

TEST_F(TiffLzw, StreamsStartWithClearEndWithEoiAndRoundTrip) {
  Bytes noise(40000);
  uint32_t s = 12345;
  for (auto& b : noise) {
    s = s * 1103515245u + 12345u;
    // Takes the byte from bits 16 to 23, since the low bits of such a generator repeat with short
    // periods. The fixed seed keeps the data the same in every run.
    b = static_cast<unsigned char>(s >> 16);
  }
  Bytes ramp(3000);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<unsigned char>(i % 251);
  // The clear and width figures are lower bounds. 600 equal bytes need only about 35 codes,
  // because each string is one byte longer than the last, while noise adds nearly one table entry
  // per byte and must force repeated clears.
  struct Case {
    const char* name;
    Bytes data;
    int min_clears;  // the first Clear included
    int max_width;
  } cases[] = {
      {"600 identical bytes", Bytes(600, 0x41), 1, 9},
      {"one byte", Bytes(1, 7), 1, 9},
      {"empty", Bytes(), 1, 9},
      {"ramp passes code 511", ramp, 1, 10},
      {"noise fills the table", noise, 3, 12},
  };
  for (const auto& c : cases) {
    size_t n = 0;
    unsigned char* z = lzw_encode_tiff(c.data.data(), c.data.size(), &n);
    ASSERT_NE(z, nullptr) << c.name;
    LzwDecoded d = lzw_decode(z, n);
    EXPECT_TRUE(d.ok) << c.name;
    EXPECT_EQ(d.first_code, 256u) << c.name;
    EXPECT_EQ(d.last_code, 257u) << c.name;
    EXPECT_GE(d.clears, c.min_clears) << c.name;
    EXPECT_GE(d.max_width, c.max_width) << c.name;
    EXPECT_EQ(d.bytes, c.data) << c.name;
    if (c.data.empty()) {
      // Clear and end codes alone take 18 bits, which rounds up to 3 bytes.
      EXPECT_EQ(n, 3u);
    }
    mem_free(z);
  }
}

TEST_F(ImageWriters, PeersDecodeBmpTgaTiffIdentically) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  orvtest::ScopedWorkDir dir;
  // Odd sizes expose padding mistakes: a 97-pixel RGB row is 291 bytes, not a multiple of 4.
  const int w = 97, h = 61;
  Bytes px = picture(w, h, false);
  Bytes opaque = px;
  // The TIFF files carry three channels, so the peer reports full alpha for them; the TGA keeps
  // its alpha and is compared with the original pixels.
  for (size_t i = 3; i < opaque.size(); i += 4) opaque[i] = 255;
  ASSERT_TRUE(write_bmp32("a.bmp", px.data(), w, h));
  ASSERT_TRUE(write_tga32("a.tga", px.data(), w, h));
  ASSERT_TRUE(write_tiff_raw("raw.tif", px.data(), w, h));
  ASSERT_TRUE(write_tiff_lzw("lzw.tif", px.data(), w, h));
  EXPECT_EQ(magick_rgba("a.tga"), as_string(px));
  EXPECT_EQ(magick_rgba("raw.tif"), as_string(opaque));
  EXPECT_EQ(magick_rgba("lzw.tif"), as_string(opaque));
  // ImageMagick reads a 32-bit BI_RGB BMP's fourth byte as alpha only sometimes; compare
  // the colour channels.
  std::string bmp;
  ASSERT_EQ(orvtest::run_command("convert a.bmp -depth 8 rgb:- 2>/dev/null", &bmp), 0);
  std::string rgb;
  for (size_t i = 0; i < px.size(); i += 4) rgb.append(reinterpret_cast<const char*>(&px[i]), 3);
  EXPECT_EQ(bmp, rgb);
  if (orvtest::peer_present(orvtest::have_program("tiffinfo"), "libtiff-tools")) {
    for (const char* f : {"raw.tif", "lzw.tif"}) {
      std::string log;
      EXPECT_EQ(orvtest::run_command(std::string("tiffinfo -D ") + f + " 2>&1", &log), 0) << log;
      // Leaving out the first letter matches both Error and error in the tool's output.
      EXPECT_EQ(log.find("rror"), std::string::npos) << log;
    }
  }
}

TEST_F(ImageWriters, LzwTiffOfLargeNoisyImageRoundTrips) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  orvtest::ScopedWorkDir dir;
  const int w = 256, h = 200;
  Bytes px(static_cast<size_t>(w) * h * 4);
  uint32_t s = 99;
  for (size_t i = 0; i < px.size(); ++i) {
    s = s * 1664525u + 1013904223u;
    // Alpha is fixed at 255 because the TIFF drops it and the decoder fills in 255, so the result
    // can be compared with the input directly.
    px[i] = (i % 4 == 3) ? 255 : static_cast<unsigned char>(s >> 24);
  }
  ASSERT_TRUE(write_tiff_lzw("n.tif", px.data(), w, h));
  EXPECT_EQ(magick_rgba("n.tif"), as_string(px));
}

TEST_F(JpegWriter, CompositesOverWhiteAndPeerReadsIt) {
  // Transparent black becomes white, opaque colour is unchanged, and black at alpha 128 leaves 255
  // - 128 = 127 of the white.
  const unsigned char px[12] = {0, 0, 0, 0, 10, 200, 30, 255, 0, 0, 0, 128};
  unsigned char* rgb = rgba_over_white_to_rgb(px, 3, 1);
  ASSERT_NE(rgb, nullptr);
  const unsigned char expect[9] = {255, 255, 255, 10, 200, 30, 127, 127, 127};
  EXPECT_EQ(std::memcmp(rgb, expect, 9), 0);
  mem_free(rgb);
  EXPECT_EQ(rgba_over_white_to_rgb(nullptr, 1, 1), nullptr);
  EXPECT_EQ(rgba_to_rgb(px, 0, 1), nullptr);
  // Placed after the compositing checks, so those run even where ImageMagick is not installed.
  ORVTEST_NEED_PEER(orvtest::have_program("identify"), "imagemagick");
  orvtest::ScopedWorkDir dir;
  Bytes pic = picture(40, 30, true);
  ASSERT_TRUE(write_jpeg("q.jpg", pic.data(), 40, 30, 77));
  std::string out;
  ASSERT_EQ(orvtest::run_command("identify -format '%m %w %h %Q' q.jpg", &out), 0);
  // The quality is ImageMagick's estimate from the quantization tables in the file, so 77 shows
  // that the argument reached the encoder.
  EXPECT_EQ(out, "JPEG 40 30 77");
}

// Opening /dev/full succeeds but writing to it fails with a no-space error. With buffered output
// that error may surface only at the flush or close, so a writer has to include those in its
// result.
TEST_F(ImageWriters, FullDeviceMakesEveryWriterFail) {
  if (!orvtest::file_exists("/dev/full")) GTEST_SKIP() << "no /dev/full device on this machine: a full disk cannot be met";
  const int w = 64, h = 64;
  Bytes px = picture(w, h, true);
  EXPECT_FALSE(png_write_rgba("/dev/full", px.data(), w, h, 1, 0, 0, 0));
  EXPECT_FALSE(write_bmp32("/dev/full", px.data(), w, h));
  EXPECT_FALSE(write_tga32("/dev/full", px.data(), w, h));
  EXPECT_FALSE(write_tiff_raw("/dev/full", px.data(), w, h));
  EXPECT_FALSE(write_tiff_lzw("/dev/full", px.data(), w, h));
  EXPECT_FALSE(write_jpeg("/dev/full", px.data(), w, h, 90));
}

TEST_F(ImageWriters, UnopenablePathFailsWithoutFile) {
  orvtest::ScopedWorkDir dir;
  Bytes px = picture(2, 2, true);
  EXPECT_FALSE(png_write_rgba("missing/dir/x.png", px.data(), 2, 2, 1, 0, 0, 0));
  EXPECT_FALSE(write_jpeg("missing/dir/x.jpg", px.data(), 2, 2, 90));
  EXPECT_FALSE(write_tiff_lzw("missing/dir/x.tif", px.data(), 2, 2));
  // A writer must not create the missing directories on its way to failing.
  EXPECT_FALSE(orvtest::file_exists("missing"));
}
