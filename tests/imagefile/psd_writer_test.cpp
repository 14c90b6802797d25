// The PSD writer: channel count by alpha, depth by pixel mode with the 32-bit block, grey
// replication, PackBits, NaN samples, the row-length refusal, and raw and PackBits files of
// every depth decoded by ImageMagick (and the 8-bit ones by Pillow) to our samples.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imagefile/imagefile_testing.h"
#include "runtime/core/memory.h"
#include "runtime/imagefile/psd_writer.h"
#include "runtime/imagefile/saveimage.h"

namespace {

using PsdWriter = imgfiletest::ImageFileTest;

// A w x h array of per_pixel elements from f(pixel, channel).
template <class F>
ArrayDesc* make(const char* name, int w, int h, int per_pixel, F f) {
  // cmd_dim takes the highest index, not a count, so 3 x 2 pixels of 4 samples ask for 23 and get
  // slots 0 to 23.
  ArrayDesc* a = cmd_dim(name, static_cast<double>(per_pixel) * w * h - 1);
  for (int p = 0; p < w * h; ++p)
    for (int c = 0; c < per_pixel; ++c) array_slot_set_number(a, p * per_pixel + c, f(p, c));
  // The slots alone do not make a picture. The descriptor needs its own size, because write_raw
  // takes width and height from it.
  a->used_count = per_pixel * w * h;
  a->width = w;
  a->height = h;
  return a;
}

// Each byte goes through unsigned char, since a plain char of 0x80 or more may be negative and
// would smear ones over the higher bits. Bytes 00 00 00 44 give 68.
uint32_t be32(const std::string& f, size_t at) {
  uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(f[at + k]);
  return v;
}
unsigned be16(const std::string& f, size_t at) {
  return static_cast<unsigned char>(f[at]) << 8 | static_cast<unsigned char>(f[at + 1]);
}

struct Header {
  unsigned channels, depth, mode;
  uint32_t width, height, colour_data;
  size_t data_at;
  unsigned compression;
};

// Walks the file by offsets: 26 fixed bytes, the length of the colour data, that data, two empty
// sections of four bytes each, then the compression word. Without colour data the compression lies
// at 38 and the samples at 40; with 68 bytes of it they move to 106 and 108.
Header header_of(const std::string& f) {
  Header h{};
  EXPECT_EQ(f.substr(0, 4), "8BPS");
  EXPECT_EQ(be16(f, 4), 1u);
  EXPECT_EQ(f.substr(6, 6), std::string(6, '\0'));
  h.channels = be16(f, 12);
  h.height = be32(f, 14);
  h.width = be32(f, 18);
  h.depth = be16(f, 22);
  h.mode = be16(f, 24);
  h.colour_data = be32(f, 26);
  size_t at = 30 + h.colour_data;
  EXPECT_EQ(be32(f, at), 0u);
  EXPECT_EQ(be32(f, at + 4), 0u);
  h.compression = be16(f, at + 8);
  h.data_at = at + 10;
  return h;
}

// Every call overwrites t.psd, so the returned string is the copy to keep when two results are
// compared.
std::string write_raw(const char* array, int per_pixel, double max, int mode) {
  const ArrayDesc* a = array_find_or_error(array);
  EXPECT_TRUE(write_psd_raw("t.psd", a, a->width, a->height, per_pixel, max, mode));
  return orvtest::read_file("t.psd");
}

TEST_F(PsdWriter, ChannelsAndDepth) {
  // Alpha equals the maximum in all six pixels, which lets the writer drop the fourth channel.
  make("op", 3, 2, 4, [](int p, int c) { return c == 3 ? 255.0 : p * 40 + c; });
  Header h = header_of(write_raw("op", 4, 255, 1));
  EXPECT_EQ(h.channels, 3u);
  EXPECT_EQ(h.depth, 8u);
  EXPECT_EQ(h.mode, 3u);
  EXPECT_EQ(h.colour_data, 0u);
  EXPECT_EQ(h.width, 3u);
  EXPECT_EQ(h.height, 2u);
  EXPECT_EQ(h.compression, 0u);
  // Three planes of six one-byte samples follow the header, so the file is 40 + 18 = 58 bytes.
  EXPECT_EQ(orvtest::read_file("t.psd").size(), h.data_at + 3 * 6);

  // Slot 7 is the alpha of pixel 1. One sample a single step below the maximum is enough to keep
  // the channel.
  array_slot_set_number(array_find_or_error("op"), 7, 254);
  EXPECT_EQ(header_of(write_raw("op", 4, 255, 1)).channels, 4u);
  // Depth follows the pixel mode and not the maximum, which is still 255 here.
  EXPECT_EQ(header_of(write_raw("op", 4, 255, 2)).depth, 16u);

  make("unit", 2, 2, 4, [](int p, int c) { return c == 3 ? 1.0 : p * 0.25; });
  const std::string f = write_raw("unit", 4, 1.0, 0);
  Header u = header_of(f);
  EXPECT_EQ(u.depth, 32u);
  EXPECT_EQ(u.channels, 3u);
  // Fatal on mismatch, because the two reads below rely on the block being there.
  ASSERT_EQ(u.colour_data, 68u);
  EXPECT_EQ(f.substr(30, 4), "hdrt");
  // The last four bytes of the block are 1.0 as a big-endian float. The explicit length keeps the
  // zero bytes, at which a plain C string would end.
  EXPECT_EQ(f.substr(30 + 64, 4), std::string("\x3F\x80\x00\x00", 4));
  array_slot_set_number(array_find_or_error("unit"), 3, 0.5);
  EXPECT_EQ(header_of(write_raw("unit", 4, 1.0, 0)).channels, 4u);
}

TEST_F(PsdWriter, GreyIsReplicatedAndNanIsZero) {
  make("grey", 4, 1, 1, [](int p, int) { return p == 2 ? std::nan("") : p * 60.0; });
  const std::string f = write_raw("grey", 1, 255, 1);
  Header h = header_of(f);
  ASSERT_EQ(h.channels, 3u);
  const std::string planes = f.substr(h.data_at);
  ASSERT_EQ(planes.size(), 12u);
  // The samples 0, 60, NaN and 180 become 00 3C 00 B4, and that plane is written three times.
  EXPECT_EQ(planes, std::string("\x00\x3C\x00\xB4\x00\x3C\x00\xB4\x00\x3C\x00\xB4", 12));
  for (int mode : {0, 2}) {
    const std::string g = write_raw("grey", 1, 255, mode);
    const size_t at = header_of(g).data_at;
    const int bytes = mode == 0 ? 4 : 2;
    // Looks at the third sample of the first plane, the NaN one, which must be zero in both the
    // float and the 16-bit form.
    EXPECT_EQ(g.substr(at + 2 * bytes, bytes), std::string(bytes, '\0')) << mode;
  }
  EXPECT_DOUBLE_EQ(psd_unit_value(std::nan(""), 1), 0);
  // Results are held to 0..1: 3 gives 1 and -3 gives 0.
  EXPECT_DOUBLE_EQ(psd_unit_value(3, 0), 1);
  EXPECT_DOUBLE_EQ(psd_unit_value(-3, 2), 0);
  // A grey array has no alpha of its own, so channel 3 answers the maximum, while channel 2
  // repeats the grey value 60 of pixel 1.
  EXPECT_DOUBLE_EQ(psd_channel_value(array_find_or_error("grey"), 1, 1, 3, 255), 255);
  EXPECT_DOUBLE_EQ(psd_channel_value(array_find_or_error("grey"), 1, 1, 2, 255), 60);
}

// A count byte of 128 or less here means that many plus one literals; above it, 257 minus the byte
// is the run length. So 200 sevens are 0x81 (128 times) and 0xB9 (72 times). Two equal bytes stay
// literal, three make a run.
TEST_F(PsdWriter, PackBits) {
  struct Case {
    std::vector<unsigned char> in;
    std::vector<unsigned char> out;
  } cases[] = {
      {std::vector<unsigned char>(200, 7), {0x81, 7, 0xB9, 7}},
      {{1, 2, 3}, {2, 1, 2, 3}},
      {{1, 1, 2}, {2, 1, 1, 2}},
      {{5, 5, 5}, {0xFE, 5}},
      {{1, 2, 2, 2, 3}, {0, 1, 0xFE, 2, 0, 3}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    unsigned char* out = nullptr;
    // Starts at 99 so that the empty input proves the length is really set to 0.
    size_t n = 99;
    ASSERT_TRUE(packbits_encode(c.in.data(), c.in.size(), &out, &n));
    EXPECT_EQ(std::vector<unsigned char>(out, out + n), c.out) << c.in.size();
    // The encoder allocates the buffer and the caller must release it with mem_free.
    mem_free(out);
  }
  // A literal stretch stops at 128 bytes.
  std::vector<unsigned char> ramp(300);
  // The values wrap after 255, but neighbours still differ, so no run can form.
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<unsigned char>(i);
  unsigned char* out = nullptr;
  size_t n = 0;
  ASSERT_TRUE(packbits_encode(ramp.data(), ramp.size(), &out, &n));
  // 300 bytes split into 128, 128 and 44 literals with a count byte before each. The counts sit at
  // 0, 129 and 258, and the last one is 44 - 1 = 43.
  EXPECT_EQ(n, 303u);
  EXPECT_EQ(out[0], 127);
  EXPECT_EQ(out[129], 127);
  EXPECT_EQ(out[258], 43);
  mem_free(out);
}

TEST_F(PsdWriter, RowsTooLongForTheTableAreRefusedBeforeAnyFile) {
  // 16-bit samples alternating so that no run forms: 40000 pixels pack to about 80600 bytes.
  make("wide", 40000, 1, 1, [](int p, int) { return (p * 7919) % 65536; });
  const ArrayDesc* a = array_find_or_error("wide");
  EXPECT_FALSE(write_psd_rle("wide.psd", a, 40000, 1, 1, 65535, 2));
  EXPECT_FALSE(orvtest::file_exists("wide.psd"));
  // The raw form has no table of row lengths, so the same row is accepted.
  EXPECT_TRUE(write_psd_raw("wide.psd", a, 40000, 1, 1, 65535, 2));
  EXPECT_FALSE(write_psd_raw("n.psd", nullptr, 1, 1, 1, 255, 1));
  EXPECT_FALSE(write_psd_rle("n.psd", a, 0, 1, 1, 255, 1));
  EXPECT_FALSE(orvtest::file_exists("n.psd"));
}

// Every sample of the picture as ImageMagick reads it at the given depth (big-endian).
std::vector<double> magick(const std::string& path, int depth) {
  std::string out;
  EXPECT_EQ(orvtest::run_command("convert '" + path + "' -depth " + std::to_string(depth) + " rgba:- 2>/dev/null", &out),
            0);
  std::vector<double> v;
  if (depth == 8)
    for (unsigned char c : out) v.push_back(c);
  else
    for (size_t i = 0; i + 1 < out.size(); i += 2) v.push_back(be16(out, i));
  return v;
}

TEST_F(PsdWriter, PeersDecodeOurSamples) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  const int w = 37, h = 5;
  struct Case {
    int mode;
    double max;
    bool rle;
    bool alpha;
  } cases[] = {{1, 255, false, false}, {1, 255, true, true},     {2, 65535, false, true},
               {2, 65535, true, false}, {0, 1.0, false, true},   {0, 1.0, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.rle ? " rle" : " raw") << (c.alpha ? " alpha" : ""));
    // The colours take steps of 1/255 scaled to the mode; with alpha set, every third pixel gets
    // 0.4 of the maximum.
    make("pic", w, h, 4, [&](int p, int ch) {
      const double t = ((p * 37 + ch * 71) % 256) / 255.0;
      if (ch == 3) return c.alpha && p % 3 == 0 ? 0.4 * c.max : c.max;
      return c.mode == 1 ? std::floor(t * 255) : c.mode == 2 ? std::floor(t * 65535) : t;
    });
    const ArrayDesc* a = array_find_or_error("pic");
    ASSERT_TRUE(c.rle ? write_psd_rle("p.psd", a, w, h, 4, c.max, c.mode)
                      : write_psd_raw("p.psd", a, w, h, 4, c.max, c.mode));
    EXPECT_EQ(header_of(orvtest::read_file("p.psd")).compression, c.rle ? 1u : 0u);
    // Float files are compared at 8 bits, so mode 0 samples are multiplied by 255 and allowed an
    // error of 1. The integer modes must match exactly.
    const int depth = c.mode == 2 ? 16 : 8;
    const double full = depth == 16 ? 65535 : 255;
    const std::vector<double> got = magick("p.psd", depth);
    ASSERT_EQ(got.size(), static_cast<size_t>(w) * h * 4);
    // ImageMagick takes the colour planes of a document without layers and leaves out a
    // fourth channel (it reads the alpha of layers only): its alpha is full either way.
    // Pillow reads the fourth channel as alpha.
    auto want_of = [&](int p, int ch) {
      const double v = array_slot_number(a, p * 4 + ch);
      return std::min(c.mode == 0 ? v * 255 : v, full);
    };
    for (int p = 0; p < w * h; ++p)
      for (int ch = 0; ch < 4; ++ch) {
        const double want = ch == 3 ? full : want_of(p, ch);
        ASSERT_NEAR(got[p * 4 + ch], want, c.mode == 0 ? 1.0 : 0.0) << "pixel " << p << " channel " << ch;
      }
    // Pillow joins for the 8-bit files, and there the fourth channel is compared with the alpha we
    // stored.
    if (c.mode == 1 && orvtest::peer_present(orvtest::have_python_modules("PIL"), "python3-pil")) {
      std::string pil;
      ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                                     "sys.stdout.buffer.write(Image.open('p.psd').convert('RGBA').tobytes())\"",
                                     &pil),
                0);
      ASSERT_EQ(pil.size(), got.size());
      for (int p = 0; p < w * h; ++p)
        for (int ch = 0; ch < 4; ++ch)
          ASSERT_EQ(static_cast<unsigned char>(pil[p * 4 + ch]), want_of(p, ch)) << "pixel " << p << " channel " << ch;
    }
  }
}

}  // namespace
