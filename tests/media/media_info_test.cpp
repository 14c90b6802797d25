// The picture and movie information hash: hand-made headers for the edge cases (PNG text,
// APNG, GIF loops, EXIF in both byte orders, WebP, AVIF and movies by extension), and the
// facts of real files against ImageMagick, webpinfo, exiftool and ffprobe.
#include "runtime/media/media_info.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "media_testing.h"
#include "runtime/core/hashes.h"
#include "runtime/core/tool_settings.h"
#include "runtime/core/values.h"
#include "support/test_support.h"

namespace {

using Bytes = std::string;

// Writes the highest byte first. The cast to char keeps the low 8 bits of each shifted value, so
// no mask is needed.
void be32(Bytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<char>(v >> s));
}
// Only the low 16 bits of the argument are written and higher bits are dropped. le32 relies on
// this when it passes its whole value for the low half.
void le16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<char>(v));
  b.push_back(static_cast<char>(v >> 8));
}
void le32(Bytes& b, uint32_t v) {
  le16(b, v);
  le16(b, v >> 16);
}

// The length field counts the data alone, not the type or the CRC, so a chunk takes its data size
// plus 12 bytes. The type must be exactly four characters.
Bytes png_chunk(const char* type, const Bytes& data) {
  Bytes b;
  be32(b, static_cast<uint32_t>(data.size()));
  b += type;
  b += data;
  be32(b, 0);  // the walk does not check CRCs
  return b;
}

// The given chunks go between IHDR and IEND in the order listed. Callers that pass no size get 3 x
// 2, and some tests check for that width.
Bytes png(const std::vector<Bytes>& chunks, uint32_t width = 3, uint32_t height = 2) {
  Bytes b("\x89PNG\r\n\x1a\n", 8);
  Bytes ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  // The explicit length of 5 keeps the zero bytes that would otherwise end the literal. With the
  // two sizes this makes the 13 bytes of an IHDR: 8 bits per channel, colour type 6 (RGB with
  // alpha), and zeros for the rest.
  ihdr += Bytes("\x08\x06\x00\x00\x00", 5);
  b += png_chunk("IHDR", ihdr);
  for (const Bytes& c : chunks) b += c;
  b += png_chunk("IEND", "");
  return b;
}

// A TIFF block: IFD0 with Make, DateTime, Orientation and links to an EXIF and a GPS IFD.
struct Tiff {
  bool big;
  Bytes out;
  // Both writers follow the block's byte order: 42 becomes 00 2A when big is set and 2A 00 when it
  // is not.
  void u16(uint32_t v) {
    if (big) {
      out.push_back(static_cast<char>(v >> 8));
      out.push_back(static_cast<char>(v));
    } else {
      le16(out, v);
    }
  }
  void u32(uint32_t v) {
    if (big) be32(out, v);
    else le32(out, v);
  }
};

// The count is in units of the type and is written as given, without a check against the data.
// That is how a test can claim far more than the entry holds.
struct Entry {
  uint16_t tag, type;
  uint32_t count;
  Bytes data;  // the value bytes, already in the block's byte order
};

// All offsets are worked out before anything is written, because IFD0 must point forward to the
// other directories. The sizes computed here and the bytes written below have to agree, or the
// links and long values point to the wrong place.
Bytes exif_block(bool big, const std::vector<Entry>& ifd0, const std::vector<Entry>& exif,
                 const std::vector<Entry>& gps) {
  // Layout: header 8, IFD0, EXIF IFD, GPS IFD, then the long values.
  auto ifd_size = [](const std::vector<Entry>& e) { return e.empty() ? 0u : 2u + 12u * e.size() + 4u; };
  // A directory takes 2 bytes for its count, 12 per entry and 4 for the next offset; an empty one
  // takes none. The extra 24 reserve room in IFD0 for two link entries. For sample_exif, IFD0 is
  // 54 bytes, so the EXIF directory is at 8 + 54 + 24 = 86, the GPS one at 86 + 18 = 104 and the
  // long values at 104 + 54 = 158.
  uint32_t at0 = 8, at_exif = at0 + ifd_size(ifd0) + 24, at_gps = at_exif + ifd_size(exif);
  uint32_t values = at_gps + ifd_size(gps);
  Tiff t{big, {}};
  // Long values are gathered apart and appended after the directories, so an offset is the start
  // of the values plus what has been gathered so far.
  Tiff tail{big, {}};
  t.out = big ? "MM" : "II";
  t.u16(42);
  t.u32(at0);
  auto write_ifd = [&](std::vector<Entry> entries, bool links) {
    if (links) {
      // The link entries carry no data of their own; the loop below recognises their tags and
      // writes the directory offset instead. An absent directory gets no link.
      if (!exif.empty()) entries.push_back({34665, 4, 1, {}});
      if (!gps.empty()) entries.push_back({34853, 4, 1, {}});
    }
    if (entries.empty()) return;
    t.u16(static_cast<uint32_t>(entries.size()));
    for (const Entry& e : entries) {
      t.u16(e.tag);
      t.u16(e.type);
      t.u32(e.count);
      // Values of up to four bytes sit in the entry itself, padded with zeros at the end; longer
      // ones go to the tail and the entry holds their offset. In sample_exif the maker's 9 bytes
      // start at 158, so the model's start at 167.
      if (e.tag == 34665) t.u32(at_exif);
      else if (e.tag == 34853) t.u32(at_gps);
      else if (e.data.size() <= 4) t.out += e.data + Bytes(4 - e.data.size(), '\0');
      else {
        t.u32(values + static_cast<uint32_t>(tail.out.size()));
        tail.out += e.data;
      }
    }
    // A next-directory offset of 0 ends the chain.
    t.u32(0);
  };
  write_ifd(ifd0, true);
  // Fills the room of any link entry that was not written, so the EXIF directory really starts at
  // the offset computed for it.
  t.out.resize(at_exif, '\0');
  write_ifd(exif, false);
  write_ifd(gps, false);
  return t.out + tail.out;
}

// The zero is added as a counted string because appending the literal "\0" would add nothing.
Bytes ascii(const std::string& s) { return s + Bytes(1, '\0'); }
// Each value is a numerator followed by its denominator, both 32 bits in the block's byte order.
Bytes rationals(bool big, std::vector<std::pair<uint32_t, uint32_t>> values) {
  Tiff t{big, {}};
  for (auto [n, d] : values) t.u32(n), t.u32(d);
  return t.out;
}
// Gives only two bytes. exif_block pads behind them, so 6 is stored as 00 06 00 00 in a big-endian
// block and as 06 00 00 00 in a little-endian one.
Bytes short_value(bool big, uint32_t v) {
  Tiff t{big, {}};
  t.u16(v);
  return t.out;
}

// The values are chosen so that reading them takes some work: the maker has spaces around it, the
// two dates differ, and the references S and W call for negative coordinates. The angles are 35
// degrees 30 minutes, or 35.5, and 139 degrees 45 minutes 36 seconds, or 139.76.
Bytes sample_exif(bool big) {
  return exif_block(big,
                    {{271, 2, 8, ascii("  Maker ")},
                     {272, 2, 6, ascii("Model")},
                     {306, 2, 20, ascii("2020:01:02 03:04:05")},
                     {274, 3, 1, short_value(big, 6)}},
                    {{36867, 2, 20, ascii("2019:12:31 23:59:59")}},
                    {{1, 2, 2, ascii("S")},
                     {2, 5, 3, rationals(big, {{35, 1}, {30, 1}, {0, 1}})},
                     {3, 2, 2, ascii("W")},
                     {4, 5, 3, rationals(big, {{139, 1}, {45, 1}, {36, 1}})}});
}

// Holds just enough markers to be read for its facts: start, APP1 with the EXIF block, a frame
// header, an empty scan and the end. There is no picture data to decode.
Bytes jpeg_with_exif(const Bytes& exif, int width, int height) {
  Bytes b("\xFF\xD8", 2);
  Bytes app1 = Bytes("Exif\0\0", 6) + exif;
  b += "\xFF\xE1";
  // A JPEG segment length includes its own two bytes but not the marker, hence the + 2. It has
  // only 16 bits, so the EXIF block has to stay below 64 KiB.
  b.push_back(static_cast<char>((app1.size() + 2) >> 8));
  b.push_back(static_cast<char>(app1.size() + 2));
  b += app1;
  b += Bytes("\xFF\xC0\x00\x0B\x08", 5);
  // The frame header stores the height before the width. Unequal sizes such as 640 x 480 show up a
  // reader that swaps them.
  b.push_back(static_cast<char>(height >> 8));
  b.push_back(static_cast<char>(height));
  b.push_back(static_cast<char>(width >> 8));
  b.push_back(static_cast<char>(width));
  b += Bytes("\x01\x01\x11\x00", 4);
  b += Bytes("\xFF\xDA\x00\x02\xFF\xD9", 6);
  return b;
}

// Makes a 5 x 4 GIF. A loop count of 0 still writes the loop block, which is a different file from
// one without the block, so -1 stands for "none".
Bytes gif(int frames, int loop_block /* -1 none, else the loop count */) {
  Bytes b = "GIF89a";
  le16(b, 5);
  le16(b, 4);
  b += Bytes("\x80\x00\x00", 3);  // global table of 2 colours
  b += Bytes(6, '\0');
  if (loop_block >= 0) {
    // The 16 bytes are the extension header (3), the name (11), the sub-block length and its id
    // (2). The count and a closing zero follow.
    b += Bytes("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
    le16(b, static_cast<uint32_t>(loop_block));
    b.push_back('\0');
  }
  for (int i = 0; i < frames; ++i) {
    b += Bytes("\x21\xF9\x04\x00\x0A\x00\x00\x00", 8);  // graphic control
    // The descriptor repeats the full 5 x 4 size at position 0, 0, with no local colour table.
    b += Bytes("\x2C\x00\x00\x00\x00\x05\x00\x04\x00\x00", 10);
    b += Bytes("\x02\x02\x44\x01\x00", 5);
  }
  b += ";";
  return b;
}

// All tests write to one hash, "info", and read it back through the helpers below.
class MediaInfo : public mediatest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    hash_find_or_create("info");
  }
  void TearDown() override {
    // Some tests disable ffprobe. The overrides are cleared so that later tests, such as the one
    // on real movies, do not inherit them.
    rt_tool_settings_override_clear();
    MediaTest::TearDown();
  }
  static std::string text(const char* key) {
    // An absent key gets a text of its own, so it cannot be mistaken for a key that holds an empty
    // string, which several tests expect.
    return hash_element_type("info", key) ? hash_get_text("info", key) : std::string("<absent>");
  }
  static double number(const char* key) { return hash_get_number("info", key); }
  // Looks for the entry itself, so a key whose value is null still counts as present.
  static bool has(const char* key) { return hash_find_entry(hash_find("info"), key) != nullptr; }
  // The name matters as well as the bytes: content that is not recognised is classified by its
  // extension.
  static void info_of(const std::string& name, const Bytes& bytes) {
    orvtest::write_file(name, bytes);
    media_info("info", name.c_str());
  }
};

TEST_F(MediaInfo, PathKeysAndMissingFiles) {
  media_info("info", "");
  EXPECT_EQ(text("format"), "missing");
  EXPECT_EQ(text("path"), "");
  EXPECT_EQ(text("拡張子"), "");
  // A missing file still gets its name, extension and full path; only the format says that it is
  // not there. The Japanese keys give the same values as the English ones.
  media_info("info", "no such.png");
  EXPECT_EQ(text("format"), "missing");
  EXPECT_EQ(text("name"), "no such.png");
  EXPECT_EQ(text("ファイル名"), "no such.png");
  EXPECT_EQ(text("ext"), "png");
  EXPECT_EQ(text("path"), dir_.path() + "/no such.png");
  // A leading dot starts a hidden name and not an extension, so ext is empty.
  info_of(".hidden", "plain text");
  EXPECT_EQ(text("format"), "unknown");
  EXPECT_EQ(text("ext"), "");
  EXPECT_EXIT(media_info_by_index("info", 99), ::testing::ExitedWithCode(1), "File index #99 out of range");
  // Index 0 is standard input, which has no name and is not examined: no width key appears.
  media_info_by_index("info", 0);
  EXPECT_EQ(text("format"), "stdin");
  EXPECT_EQ(text("name"), "");
  EXPECT_FALSE(has("width"));
}

TEST_F(MediaInfo, PngTextAndAnimation) {
  // The animation chunk holds the frame count, then the number of plays. Here it claims 0 frames
  // and 3 plays: the format becomes APNG, the frame count is reported as 1, and one frame does not
  // count as animated.
  Bytes actl;
  be32(actl, 0);
  be32(actl, 3);
  // After the keyword and its zero come the compression flag, the method, the language, the
  // translated keyword and then the text. The lengths 16 and 15 keep the embedded zeros. The
  // second chunk has its flag set to 1, and compressed text gives no key.
  Bytes itxt_plain = Bytes("Author\0\0\0en\0\0Ann", 16);
  Bytes itxt_zipped = Bytes("Comment\0\1\0\0\0xyz", 15);
  info_of("a.png", png({png_chunk("tEXt", Bytes("Title\0abc", 9)), png_chunk("tEXt", "NoZeroByte"),
                        png_chunk("iTXt", itxt_plain), png_chunk("iTXt", itxt_zipped), png_chunk("acTL", actl)},
                       7, 5));
  EXPECT_EQ(text("text:Title"), "abc");
  EXPECT_EQ(text("text:Author"), "Ann");
  EXPECT_FALSE(has("text:Comment"));
  EXPECT_FALSE(has("text:NoZeroByte"));
  EXPECT_EQ(text("format"), "APNG");
  EXPECT_EQ(text("imageFormat"), "APNG");
  EXPECT_EQ(number("frameCount"), 1);
  EXPECT_EQ(number("isAnimated"), 0);
  EXPECT_EQ(number("loopCount"), 3);
  EXPECT_EQ(number("width"), 7);
  EXPECT_EQ(number("height"), 5);

  // The hash still holds the APNG's keys at this point, so the missing frameCount below also shows
  // that a new call drops the old ones.
  info_of("still.png", png({png_chunk("eXIf", sample_exif(false))}));
  EXPECT_EQ(text("format"), "PNG");
  EXPECT_EQ(text("imageFormat"), "PNG");
  EXPECT_FALSE(has("frameCount"));
  EXPECT_EQ(text("camera_maker"), "Maker");
}

TEST_F(MediaInfo, PngLengthsBeyondTheFileEndTheWalk) {
  // A chunk claiming 4 GiB - 1 bytes: nothing is allocated for it, the keys so far stay.
  Bytes b = png({});
  // An empty IEND is 12 bytes: length, type and CRC.
  b.resize(b.size() - 12);  // drop IEND
  Bytes huge;
  be32(huge, 0xFFFFFFFFu);
  huge += "tEXt";
  // Only 5 bytes follow the type, although the length claims 4 GiB - 1.
  b += huge + "Title";
  info_of("huge.png", b);
  EXPECT_EQ(text("format"), "PNG");
  EXPECT_EQ(number("width"), 3);
  EXPECT_FALSE(has("text:Title"));
  // Chunks whose data is not used are skipped, not read: a text after a big IDAT is found.
  info_of("skip.png", png({png_chunk("IDAT", Bytes(100000, 'x')), png_chunk("tEXt", Bytes("K\0v", 3))}));
  EXPECT_EQ(text("text:K"), "v");
}

TEST_F(MediaInfo, GifFramesAndLoops) {
  // A file without a loop block plays once if it has several frames, so loopCount is 1; a single
  // frame without the block gets no loopCount at all. A stored 0 is passed on as 0.
  const struct {
    int frames, loop_block;
    double frame_count, animated, loop;  // NaN: no loopCount key
  } cases[] = {
      {1, -1, 1, 0, NAN},
      {3, -1, 3, 1, 1},
      {3, 0, 3, 1, 0},
      {2, 5, 2, 1, 5},
  };
  for (const auto& c : cases) {
    info_of("a.gif", gif(c.frames, c.loop_block));
    SCOPED_TRACE(std::to_string(c.frames) + " frames, loop block " + std::to_string(c.loop_block));
    EXPECT_EQ(text("format"), "GIF");
    EXPECT_EQ(number("width"), 5);
    EXPECT_EQ(number("height"), 4);
    EXPECT_EQ(number("frameCount"), c.frame_count);
    EXPECT_EQ(number("isAnimated"), c.animated);
    // NaN compares unequal even to itself, so the "no key" rows need a branch of their own.
    if (std::isnan(c.loop)) {
      EXPECT_FALSE(has("loopCount"));
    } else {
      EXPECT_EQ(number("loopCount"), c.loop);
    }
  }
}

TEST_F(MediaInfo, ExifInBothByteOrders) {
  // Both byte orders must give the same facts. The date comes from the EXIF directory's 2019 entry
  // and not from IFD0's 2020 one, and only the colons in its date part become slashes.
  for (bool big : {false, true}) {
    SCOPED_TRACE(big ? "MM" : "II");
    info_of("photo.jpg", jpeg_with_exif(sample_exif(big), 640, 480));
    EXPECT_EQ(text("format"), "JPEG");
    EXPECT_EQ(number("width"), 640);
    EXPECT_EQ(number("height"), 480);
    EXPECT_EQ(text("camera_maker"), "Maker");
    EXPECT_EQ(text("camera_model"), "Model");
    EXPECT_EQ(text("exif_datetime"), "2019/12/31 23:59:59");
    EXPECT_EQ(number("orientation"), 6);
    EXPECT_DOUBLE_EQ(number("gps_lat"), -35.5);
    EXPECT_DOUBLE_EQ(number("gps_lon"), -(139 + 45 / 60.0 + 36 / 3600.0));
  }
  // Offsets and counts pointing outside the block add nothing and read nothing outside.
  Bytes bad = exif_block(false, {{271, 2, 0x40000000, ascii("abcdefgh")}, {306, 2, 2, ascii("x")}}, {}, {});
  // The index is the 8-byte header, the 2-byte entry count and the 8 bytes of tag, type and count,
  // which leads to the low byte of Make's offset. The offset changes from 62 to 240 in a block of
  // 71 bytes.
  bad[8 + 2 + 8] = '\xF0';  // Make's value offset far past the end
  // The parser is called directly here and adds to the hash it is given, so the photo's keys have
  // to be cleared by hand.
  hash_clear_by_name("info");
  imgfile_parse_exif(reinterpret_cast<const unsigned char*>(bad.data()), bad.size(), "info");
  EXPECT_FALSE(has("camera_maker"));
  // A bad entry is skipped and does not end the directory: the date after it is still read, from a
  // value short enough to sit in the entry.
  EXPECT_EQ(text("exif_datetime"), "x");
  Bytes not_tiff = "XX*\0\0\0\0\0";
  imgfile_parse_exif(reinterpret_cast<const unsigned char*>(not_tiff.data()), not_tiff.size(), "info");
}

TEST_F(MediaInfo, WebpRiffAvifAndMovies) {
  // A 1 x 1 lossless WebP.
  Bytes vp8l = Bytes("\x2F\x00\x00\x00\x00", 5);
  Bytes webp = "RIFF";
  // The RIFF size covers the WEBP tag (4), the chunk header (8), the 5 data bytes and 1 pad byte,
  // 18 in all. Chunks are padded to an even length, but the chunk's own size stays 5.
  le32(webp, 4 + 8 + static_cast<uint32_t>(vp8l.size()) + 1);
  webp += "WEBPVP8L";
  le32(webp, static_cast<uint32_t>(vp8l.size()));
  webp += vp8l + Bytes(1, '\0');
  info_of("one.webp", webp);
  EXPECT_EQ(text("format"), "WEBP");
  EXPECT_EQ(number("width"), 1);
  EXPECT_EQ(number("height"), 1);
  EXPECT_EQ(number("frameCount"), 1);
  EXPECT_EQ(number("isAnimated"), 0);
  EXPECT_FALSE(has("loopCount"));

  Bytes wav = "RIFF";
  // WAV and WebP both begin with RIFF, so the form type after the size has to decide.
  le32(wav, 4);
  wav += "WAVE";
  info_of("sound.wav", wav);
  EXPECT_EQ(text("format"), "unknown");

  // Recognised content wins over the extension, so a PNG named .AVIF is a PNG. The extension
  // counts only when the bytes say nothing, as with the empty file below.
  info_of("photo.AVIF", png({}));
  EXPECT_EQ(text("format"), "PNG");
  info_of("empty.avif", "");
  EXPECT_EQ(text("format"), "AVIF");
  for (const char* key : {"width", "height", "frameCount", "isAnimated", "hasAlpha", "sourceFrame"}) {
    EXPECT_TRUE(has(key)) << key;
    // The keys must exist and hold null, so a script can read them without first asking whether
    // they are there.
    EXPECT_TRUE(rt_is_null(number(key))) << key;
  }
  info_of("empty.bin", "");
  EXPECT_EQ(text("format"), "unknown");

  // With ffprobe disabled the movie is known by its extension alone, in either case of letters,
  // and the facts ffprobe would give are present but null.
  rt_tool_settings_override(ToolId::kFfprobe, nullptr, 1);
  info_of("clip.MP4", "not a movie");
  EXPECT_EQ(text("format"), "MOVIE");
  EXPECT_EQ(text("type"), "MOVIE");
  for (const char* key : {"width", "height", "frameCount", "fps", "duration", "hasAudio", "isAnimated"}) {
    EXPECT_TRUE(has(key)) << key;
    EXPECT_TRUE(rt_is_null(number(key))) << key;
  }
}

// Facts of files made by real tools, against those tools' own readers.
TEST_F(MediaInfo, AgreesWithImageMagick) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  ORVTEST_NEED_PEER(orvtest::have_program("identify"), "imagemagick");
  const char* const makers[] = {
      "convert -size 13x7 xc:red a.png",
      "convert -size 9x11 xc:blue a.jpg",
      "convert -delay 10 -size 6x4 xc:red xc:blue xc:green -loop 0 anim.gif",
      "convert -size 5x3 xc:white still.gif",
  };
  for (const char* make : makers) ASSERT_EQ(orvtest::run_command(make), 0) << make;
  // identify prints one line per frame, each with the total frame count, so the first line is
  // enough.
  for (const char* name : {"a.png", "a.jpg", "anim.gif", "still.gif"}) {
    std::string out;
    ASSERT_EQ(orvtest::run_command(std::string("identify -format '%w %h %n\\n' ") + name + " | head -1", &out), 0);
    int w = 0, h = 0, n = 0;
    std::istringstream(out) >> w >> h >> n;
    media_info("info", name);
    EXPECT_EQ(number("width"), w) << name;
    EXPECT_EQ(number("height"), h) << name;
    // Still formats such as PNG give no frameCount key, so the count is compared only where there
    // is one.
    if (has("frameCount")) {
      EXPECT_EQ(number("frameCount"), n) << name;
    }
  }
  media_info("info", "anim.gif");
  EXPECT_EQ(number("loopCount"), 0);
}

TEST_F(MediaInfo, AgreesWithWebpinfo) {
  ORVTEST_NEED_PEER(orvtest::have_program("cwebp"), "webp");
  ORVTEST_NEED_PEER(orvtest::have_program("webpinfo"), "webp");
  ORVTEST_NEED_PEER(orvtest::have_program("img2webp"), "webp");
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  ASSERT_EQ(orvtest::run_command("convert -size 17x9 xc:red a.png && convert -size 17x9 xc:blue b.png"), 0);
  ASSERT_EQ(orvtest::run_command("cwebp -quiet -q 80 a.png -o lossy.webp && cwebp -quiet -lossless a.png -o "
                                 "lossless.webp && img2webp -loop 2 a.png b.png -o anim.webp >/dev/null 2>&1"),
            0);
  for (const char* name : {"lossy.webp", "lossless.webp", "anim.webp"}) {
    // webpinfo writes "Canvas size W x H" for an extended file, else "Width: W" and "Height: H".
    std::string out;
    ASSERT_EQ(orvtest::run_command(std::string("webpinfo ") + name + " | grep -m2 -E 'Width|Height|Canvas size'", &out),
              0);
    int w = 0, h = 0;
    // The leading space in the pattern skips the indentation, and a space inside it also matches
    // the line break between Width and Height.
    if (std::sscanf(out.c_str(), " Canvas size %d x %d", &w, &h) != 2) {
      ASSERT_EQ(std::sscanf(out.c_str(), " Width: %d Height: %d", &w, &h), 2) << out;
    }
    media_info("info", name);
    EXPECT_EQ(number("width"), w) << name;
    EXPECT_EQ(number("height"), h) << name;
  }
  media_info("info", "anim.webp");
  EXPECT_EQ(number("frameCount"), 2);
  EXPECT_EQ(number("isAnimated"), 1);
  EXPECT_EQ(number("loopCount"), 2);
}

TEST_F(MediaInfo, AgreesWithExiftool) {
  ORVTEST_NEED_PEER(orvtest::have_program("exiftool"), "libimage-exiftool-perl");
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  // ModifyDate is set to another day than DateTimeOriginal, so the date check fails if the wrong
  // one is read. The # makes exiftool take 8 as the raw number and not as a description.
  ASSERT_EQ(orvtest::run_command("convert -size 8x8 xc:gray p.jpg && exiftool -q -overwrite_original "
                                 "-Make='Acme Cam' -Model='Z 9' -DateTimeOriginal='2021:06:07 08:09:10' "
                                 "-ModifyDate='2022:01:01 00:00:00' -Orientation#=8 -GPSLatitude=12.25 "
                                 "-GPSLatitudeRef=S -GPSLongitude=100.5 -GPSLongitudeRef=E p.jpg"),
            0);
  std::string out;
  // -n gives plain numbers and -s3 prints bare values, one per line in the order asked, so the
  // getline calls below must keep the same order.
  ASSERT_EQ(orvtest::run_command("exiftool -n -s3 -Make -Model -DateTimeOriginal -Orientation -GPSLatitude "
                                 "-GPSLongitude p.jpg",
                                 &out),
            0);
  std::istringstream lines(out);
  std::string make, model, date, orientation, lat, lon;
  std::getline(lines, make);
  std::getline(lines, model);
  std::getline(lines, date);
  std::getline(lines, orientation);
  std::getline(lines, lat);
  std::getline(lines, lon);
  media_info("info", "p.jpg");
  EXPECT_EQ(text("camera_maker"), make);
  EXPECT_EQ(text("camera_model"), model);
  // Only the two separators of the date part change: 2021:06:07 becomes 2021/06/07, and the time
  // keeps its colons.
  date[4] = date[7] = '/';
  EXPECT_EQ(text("exif_datetime"), date);
  EXPECT_EQ(number("orientation"), std::stod(orientation));
  EXPECT_NEAR(number("gps_lat"), std::stod(lat), 1e-9);
  EXPECT_NEAR(number("gps_lon"), std::stod(lon), 1e-9);
}

TEST_F(MediaInfo, MoviesThroughFfprobe) {
  ORVTEST_NEED_PEER(mediatest::have_real_ffmpeg(), "ffmpeg");
  // The two clips differ in size, rate, container and sound, so no fact of one can pass for the
  // other's.
  ASSERT_EQ(orvtest::run_command("ffmpeg -v error -f lavfi -i testsrc=size=32x24:rate=10 -t 1 -pix_fmt yuv420p "
                                 "silent.mp4 && ffmpeg -v error -f lavfi -i testsrc=size=16x8:rate=5 -f lavfi -i "
                                 "sine=frequency=440 -t 2 -pix_fmt yuv420p -shortest voiced.mkv"),
            0);
  for (const char* name : {"silent.mp4", "voiced.mkv"}) {
    std::string out;
    // Selecting v:0 keeps the sound stream of voiced.mkv out of the answer, which is then one line
    // of the form width,height,frames.
    ASSERT_EQ(orvtest::run_command(std::string("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                               "stream=width,height,nb_read_frames -of csv=p=0 ") +
                                       name,
                                   &out),
              0);
    int w = 0, h = 0, n = 0;
    char comma;
    std::istringstream(out) >> w >> comma >> h >> comma >> n;
    media_info("info", name);
    EXPECT_EQ(text("format"), "MOVIE") << name;
    EXPECT_EQ(number("width"), w) << name;
    EXPECT_EQ(number("height"), h) << name;
    EXPECT_EQ(number("frameCount"), n) << name;
    EXPECT_EQ(number("isAnimated"), 1) << name;
    EXPECT_GT(number("fps"), 0) << name;
    EXPECT_GT(number("duration"), 0) << name;
  }
  media_info("info", "silent.mp4");
  EXPECT_EQ(number("hasAudio"), 0);
  media_info("info", "voiced.mkv");
  EXPECT_EQ(number("hasAudio"), 1);
  // A name that a command line would run: ffprobe gets it as one argument.
  ASSERT_EQ(orvtest::run_command("cp silent.mp4 'a$(touch pwned).mp4' && cp silent.mp4 'b`touch pwned2`.mp4'"), 0);
  media_info("info", "a$(touch pwned).mp4");
  // A width of 32 shows that the renamed copy of silent.mp4 was really opened; without this check,
  // a lookup that simply failed would also leave no pwned file.
  EXPECT_EQ(number("width"), 32);
  media_info("info", "b`touch pwned2`.mp4");
  EXPECT_EQ(number("width"), 32);
  EXPECT_FALSE(orvtest::file_exists("pwned"));
  EXPECT_FALSE(orvtest::file_exists("pwned2"));
}

}  // namespace
