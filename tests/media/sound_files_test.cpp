// LOADSOUND and SAVESOUND: every sample format sox and ffmpeg write, read back against sox's
// own decoding; hand-made files for the chunk rules, the 8-bit and 16-bit edge values and the
// cut or lying sizes; the 16-bit writers checked by sox --i, ffprobe and their bytes; the
// refusals (none leaves a file behind); the rates at the edge of the WAV header's byte-rate
// field, read back by Python's wave and aifc; and the #n forms through real pipes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "media/media_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/startup.h"
#include "runtime/media/sound_files.h"

namespace {

using orvtest::exact;
using orvtest::read_file;
using orvtest::run_command;
using orvtest::write_file;

const char kBadHeader[] = "LOADSOUND failed: invalid header / 【LOADSOUND】ヘッダが不正です。";

// The braces build a two-character string, so zero bytes are kept: le16(1) is 01 00 and still two
// bytes long, where a C string literal would stop early. le32 sends the low half first, so
// 0x12345678 becomes 78 56 34 12.
std::string le16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }
std::string be16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }
std::string be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xFFFF); }

// A chunk: id, size (the body's, unless claimed says otherwise), body, pad byte when odd.
std::string chunk(const std::string& id, const std::string& body, bool big_endian, int64_t claimed = -1) {
  // A negative claimed means an honest size. The parameter is 64-bit so that 0xFFFFFFFF arrives as
  // a positive number and is written as the size; in 32 signed bits it would be -1 and be mistaken
  // for the default. A chunk with a claimed size gets no pad byte, even when its body is odd.
  const auto size = static_cast<uint32_t>(claimed < 0 ? body.size() : claimed);
  return id + (big_endian ? be32(size) : le32(size)) + body + std::string(claimed < 0 && body.size() % 2 ? 1 : 0, '\0');
}
// The RIFF size counts the four letters WAVE and the chunks, but not the eight bytes of RIFF and
// the size field itself. The AIFF form below follows the same rule in big-endian order.
std::string wav(const std::string& chunks) { return "RIFF" + le32(4 + chunks.size()) + "WAVE" + chunks; }
// Derives the byte rate and block align from the other fields. For 2 channels, 8000 Hz and 16 bits
// they are 32000 and 4. The division is integral, so the 4-bit mono case carries a block align of
// 0.
std::string fmt(uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits) {
  return chunk("fmt ",
               le16(tag) + le16(channels) + le32(rate) + le32(rate * channels * bits / 8) +
                   le16(channels * bits / 8) + le16(bits),
               false);
}
std::string aiff(const std::string& chunks, const char* type = "AIFF") {
  return "FORM" + be32(4 + chunks.size()) + type + chunks;
}
// The bytes come from the runtime's own encoder, so hand-made AIFF files depend on it.
// SavedFilesPassSoxAndFfprobe and EightyBitRates check that encoding separately. The explicit
// length 10 keeps the zero bytes of the mantissa.
std::string extended(double rate) {
  unsigned char bytes[10];
  sound_encode_extended(rate, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), 10);
}
// The body is 18 bytes, or 22 with a four-letter compression type, so it needs no pad byte. When
// COMM comes first in the file, its rate starts at byte 28: 12 of FORM header, 8 of chunk header,
// then 2 + 4 + 2 for channels, frames and bits.
std::string comm(uint32_t channels, uint32_t frames, uint32_t bits, const std::string& rate,
                 const std::string& compression = "") {
  return chunk("COMM", be16(channels) + be32(frames) + be16(bits) + rate + compression, true);
}
// The body is the offset, a block size of 0, offset filler bytes and then the samples. A claimed
// size stands for this whole body, not just the samples: with offset 6 and two sample bytes the
// honest size is 16.
std::string ssnd(const std::string& data, uint32_t offset = 0, int64_t claimed = -1) {
  return chunk("SSND", be32(offset) + be32(0) + std::string(offset, '\0') + data, true, claimed);
}

// Takes int so that values above 127 can be listed without a narrowing error, and appends one by
// one so that zero bytes stay in the string.
std::string raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// A missing array and an array without samples both come back as an empty vector, so comparing
// with {} cannot tell them apart.
std::vector<double> samples(const char* name) {
  const ArrayDesc* a = array_find(name);
  std::vector<double> v;
  if (!a) return v;
  for (int64_t i = 0; i < sound_sample_count(a); ++i) v.push_back(sound_sample_at(a, i));
  return v;
}

// sox's decoding of a file as doubles, channels interleaved.
std::vector<double> sox_doubles(const std::string& path) {
  // The raw 64-bit floats arrive in the machine's own byte order, so they can be copied straight
  // into doubles. A failed sox run gives an empty vector; callers have to check for it or compare
  // sizes before they index.
  std::string out;
  if (run_command("sox '" + path + "' -t f64 - 2>/dev/null", &out) != 0) return {};
  std::vector<double> v(out.size() / 8);
  std::memcpy(v.data(), out.data(), v.size() * 8);
  return v;
}

// A sound array of the given samples at rate.
void make_sound(const char* name, int32_t rate, const std::vector<double>& values) {
  // Slots are addressed from the current option base, not from zero, so the samples land in the
  // right places whichever base is set.
  ArrayDesc* a = sound_create_array(name, rate, static_cast<int64_t>(values.size()));
  for (size_t i = 0; i < values.size(); ++i)
    array_slot_set_number(a, array_option_base() + static_cast<int64_t>(i), values[i]);
}

class SoundFiles : public mediatest::MediaTest {
 protected:
  // The tests use relative paths and compare whole directory listings, which works because the
  // base set-up, run first, leaves a working directory holding only tmp.
  void SetUp() override {
    MediaTest::SetUp();
    ORVTEST_NEED_PEER(orvtest::have_program("sox"), "sox");
    ORVTEST_NEED_PEER(mediatest::have_real_ffmpeg(), "ffmpeg");
  }
  // Reads into the fixed names l, r, rate and ch, which the tests then look up. A null right name
  // asks for the left channel alone.
  void load(const std::string& path, bool with_right = true) {
    cmd_loadsound(path.c_str(), "l", with_right ? "r" : nullptr, "rate", "ch");
  }
  void load_bytes(const std::string& bytes, bool with_right = true) {
    write_file("in.snd", bytes);
    load("in.snd", with_right);
  }
};
using SoundFilesDeathTest = SoundFiles;

// Each file is written by an outside program and then decoded twice, by sox and by LOADSOUND, so
// the expected values owe nothing to the runtime. Rate and channel count are asked of sox as well,
// not repeated in the table.
TEST_F(SoundFiles, LoadingEqualsSoxForEverySampleFormat) {
  struct Case {
    const char* name;
    // Used directly as a format string, so each command must hold exactly one %s and no other
    // percent sign.
    const char* make;  // the command that writes the file (%s: its path)
    bool is_float;
  } const cases[] = {
      {"u8.wav", "sox -n -r 8000 -c 2 -b 8 -e unsigned %s synth 0.02 sine 440 sine 660 vol 0.9", false},
      {"s16.wav", "sox -n -r 11025 -c 2 -b 16 %s synth 0.02 sine 440 sine 660 vol 0.9", false},
      {"s24.wav", "sox -n -r 22050 -c 2 -b 24 %s synth 0.02 sine 440 sine 660 vol 0.9", false},  // extensible
      {"s32.wav", "sox -n -r 44100 -c 1 -b 32 %s synth 0.02 sine 440 vol 0.9", false},
      {"f32.wav", "sox -n -r 48000 -c 2 -b 32 -e floating-point %s synth 0.02 sine 440 sine 660 vol 0.9", true},
      {"f64.wav", "sox -n -r 8000 -c 1 -b 64 -e floating-point %s synth 0.02 sine 440 vol 0.9", true},
      {"s8.aiff", "sox -n -r 8000 -c 2 -b 8 %s synth 0.02 sine 440 sine 660 vol 0.9", false},
      {"s16.aiff", "sox -n -r 44100 -c 1 -b 16 %s synth 0.02 sine 440 vol 0.9", false},
      {"s24.aiff", "sox -n -r 96000 -c 2 -b 24 %s synth 0.02 sine 440 sine 660 vol 0.9", false},
      {"s32.aiff", "sox -n -r 8000 -c 2 -b 32 %s synth 0.02 sine 440 sine 660 vol 0.9", false},
      {"none.aifc", "sox -n -r 16000 -c 2 -b 16 -t aifc %s synth 0.02 sine 440 sine 660 vol 0.9", false},
      {"sowt.aifc", "ffmpeg -v error -f lavfi -i sine=f=440:d=0.02:r=8000 -ac 2 -c:a pcm_s16le -f aiff %s", false},
      {"fl32.aifc", "ffmpeg -v error -f lavfi -i sine=f=440:d=0.02:r=8000 -ac 2 -c:a pcm_f32be -f aiff %s", true},
      {"fl64.aifc", "ffmpeg -v error -f lavfi -i sine=f=440:d=0.02:r=8000 -ac 1 -c:a pcm_f64be -f aiff %s", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char command[512];
    std::snprintf(command, sizeof command, c.make, c.name);
    ASSERT_EQ(run_command(std::string(command) + " 2>&1"), 0) << command;
    std::string info;
    run_command(std::string("sox --i -c ") + c.name, &info);
    // sox ends its answer with a newline; stoi stops at the first character that is not a digit,
    // so no trimming is needed.
    const int channels = std::stoi(info);
    run_command(std::string("sox --i -r ") + c.name, &info);
    const int rate = std::stoi(info);
    const std::vector<double> expected = sox_doubles(c.name);
    ASSERT_FALSE(expected.empty());
    load(c.name);
    EXPECT_EQ(var_get_number("rate"), rate);
    EXPECT_EQ(var_get_number("ch"), channels);
    const std::vector<double> left = samples("l"), right = samples("r");
    // sox's samples are interleaved, so their count is frames times channels. u8.wav has 8000 x
    // 0.02 = 160 frames, giving 160 left samples against 320 doubles. These size checks must hold
    // before the loop indexes expected and right.
    ASSERT_EQ(left.size() * channels, expected.size());
    ASSERT_EQ(right.size(), left.size());
    // sox passes samples through 32-bit integers: exact for integer files, within 2^-32 for float.
    const double tolerance = c.is_float ? 1e-9 : 0;
    // Frame i has its left sample at i * channels and, in stereo, its right sample at i * 2 + 1. A
    // mono file must fill the right array with zeros. For float files the tolerance of 1e-9 is
    // about four times 2^-32, which is about 2.3e-10.
    for (size_t i = 0; i < left.size(); ++i) {
      ASSERT_NEAR(left[i], expected[i * channels], tolerance) << "frame " << i;
      ASSERT_NEAR(right[i], channels == 2 ? expected[i * 2 + 1] : 0.0, tolerance) << "frame " << i;
    }
    // Even a stereo file is split into two arrays of one channel each, and the file's channel
    // count is reported only through ch.
    const ArrayDesc* l = array_find("l");
    EXPECT_EQ(l->sound.sampleRate, rate);
    EXPECT_EQ(l->sound.channels, 1);
    EXPECT_EQ(array_find("r")->sound.channels, 1);
  }
}

// The expected values are fractions over a power of two, so they are compared exactly. 8-bit WAV
// gives (b - 128) / 128, so 255 becomes 127/128. 16-bit divides by 32768, so 0x4000 becomes 0.5,
// and 24-bit divides by 8388608.
TEST_F(SoundFiles, SampleEdgesAndChunkRules) {
  struct Case {
    const char* what;
    // In the case with the data size past the end, 5 bytes are present though 1000 are claimed: at
    // 2 bytes a frame that makes two samples, and the byte 7 is dropped. A COMM count of 1 limits
    // the result to one frame and a count of 100 is cut to the two present, but a count of 0 does
    // not mean silence: the SSND offset case still loads its one frame.
    std::string bytes;
    std::vector<double> left;
    std::vector<double> right;  // empty: mono, a right channel of zeros
  } const cases[] = {
      {"8-bit WAV is unsigned", wav(fmt(1, 1, 8000, 8) + chunk("data", raw({0, 128, 255}), false)),
       {-1, 0, 127 / 128.0}, {}},
      {"8-bit AIFF is signed",
       aiff(comm(1, 3, 8, extended(8000)) + ssnd(raw({0x80, 0x00, 0x7F}))), {-1, 0, 127 / 128.0}, {}},
      {"16-bit big-endian extremes", aiff(comm(2, 1, 16, extended(8000)) + ssnd(raw({0x80, 0x00, 0x7F, 0xFF}))),
       {-1}, {32767 / 32768.0}},
      {"24-bit little-endian", wav(fmt(1, 1, 8000, 24) + chunk("data", raw({0, 0, 0x80, 0xFF, 0xFF, 0x7F}), false)),
       {-1, 8388607 / 8388608.0}, {}},
      {"sowt is little-endian",
       aiff(comm(1, 1, 16, extended(8000), "sowt") + ssnd(raw({0x00, 0x80})), "AIFC"), {-1}, {}},
      {"an unknown AIFC type is big-endian integer",
       aiff(comm(1, 1, 16, extended(8000), "twos") + ssnd(raw({0x40, 0x00})), "AIFC"), {0.5}, {}},
      // An odd-size data chunk is followed by its pad byte: the fmt chunk behind it is found.
      {"pad byte after odd data", wav(chunk("data", raw({0, 64, 255}), false) + fmt(1, 1, 8000, 8)),
       {-1, -0.5, 127 / 128.0}, {}},
      {"the later data chunk wins",
       wav(fmt(1, 1, 8000, 8) + chunk("data", raw({0}), false) + chunk("LIST", "abcd", false) +
           chunk("data", raw({192, 128}), false)),
       {0.5, 0}, {}},
      // Sizes that run past the end: cut to the whole frames present.
      {"data size past the end", wav(fmt(1, 1, 8000, 16) + chunk("data", raw({0, 0x40, 0, 0xC0, 7}), false, 1000)),
       {0.5, -0.5}, {}},
      {"streamed WAV with 0xFFFFFFFF sizes",
       "RIFF" + le32(0xFFFFFFFF) + "WAVE" + fmt(1, 2, 8000, 16) + chunk("data", raw({0, 0x40, 0, 0xC0}), false, 0xFFFFFFFF),
       {0.5}, {-0.5}},
      {"COMM frames beyond SSND", aiff(comm(1, 100, 16, extended(8000)) + ssnd(raw({0x40, 0, 0xC0, 0}))),
       {0.5, -0.5}, {}},
      {"COMM frames below SSND", aiff(comm(1, 1, 16, extended(8000)) + ssnd(raw({0x40, 0, 0xC0, 0}))), {0.5}, {}},
      {"SSND offset skips bytes", aiff(comm(1, 0, 16, extended(8000)) + ssnd(raw({0x40, 0}), 6)), {0.5}, {}},
      {"SSND size past the end", aiff(comm(1, 0, 8, extended(8000)) + ssnd(raw({0x40, 0x20}), 0, 0x7FFFFFF0)),
       {0.5, 0.25}, {}},
      {"empty data", wav(fmt(1, 1, 8000, 16) + chunk("data", "", false)), {}, {}},
      // Float samples are taken as stored, beyond -1..1 too.
      {"float beyond one", wav(fmt(3, 1, 8000, 32) + chunk("data", raw({0, 0, 0xC0, 0x3F}), false)), {1.5}, {}},
      // WAVE_FORMAT_EXTENSIBLE names float in its subformat, not in the tag.
      {"extensible float",
       wav(chunk("fmt ",
                 le16(0xFFFE) + le16(1) + le32(8000) + le32(32000) + le16(4) + le16(32) + le16(22) + le16(32) +
                     le32(4) + le16(3) + raw({0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71}),
                 false) +
           chunk("data", raw({0, 0, 0xC0, 0x3E}), false)),
       {0.375}, {}},
  };
  // The same arrays are loaded again for each case, so a load has to replace what was there. The
  // empty-data case follows one that left two samples in l, and would fail if they stayed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    load_bytes(c.bytes);
    EXPECT_EQ(samples("l"), c.left);
    EXPECT_EQ(samples("r"), c.right.empty() ? std::vector<double>(c.left.size(), 0.0) : c.right);
    EXPECT_EQ(var_get_number("ch"), c.right.empty() ? 1 : 2);
    EXPECT_EQ(var_get_number("rate"), 8000);
  }
  // Without a right array only the left one is loaded; the right channel is dropped.
  const std::vector<double> right_before = samples("r");
  // The file's right sample, 255, would load as 127/128, while r still holds the 0 from the last
  // case of the table. A right channel stored by mistake would therefore show.
  load_bytes(wav(fmt(1, 2, 8000, 8) + chunk("data", raw({0, 255}), false)), false);
  EXPECT_EQ(samples("l"), std::vector<double>{-1});
  EXPECT_EQ(samples("r"), right_before);
}

// A refusal ends the process with exit code 1. EXPECT_EXIT runs the statement in a child process,
// so the test goes on to the next case, and variables or arrays changed by the load do not reach
// the parent.
TEST_F(SoundFilesDeathTest, RefusedFilesStopWithTheirMessage) {
  struct Case {
    const char* what;
    // Two AIFF rates are written by hand. Exponent 0x403F minus the bias 0x3FFF is 64, so the
    // first is 2^64, far beyond int32; 0x7FFF is the exponent of infinity. The huge SSND offset is
    // patched in at byte 8, after the chunk's id and size, because ssnd() would otherwise write
    // that many filler bytes.
    std::string bytes;
    const char* message;
  } const cases[] = {
      {"not a sound file", "OggS" + std::string(40, '\0'),
       "LOADSOUND failed: unsupported format / 【LOADSOUND】WAV または AIFF/AIFC の非圧縮PCMのみ対応です。"},
      {"too short", "RIFF", "LOADSOUND failed: unsupported format / 【LOADSOUND】WAV または AIFF/AIFC の非圧縮PCMのみ対応です。"},
      {"three channels", wav(fmt(1, 3, 8000, 16) + chunk("data", std::string(6, '\0'), false)), kBadHeader},
      {"no data chunk", wav(fmt(1, 1, 8000, 16)), kBadHeader},
      {"no fmt chunk", wav(chunk("data", "ab", false)), kBadHeader},
      {"a cut fmt body", wav(chunk("fmt ", le16(1) + le16(1) + le32(8000), false, 16)), kBadHeader},
      {"rate 0", wav(fmt(1, 1, 0, 16) + chunk("data", "ab", false)), kBadHeader},
      {"AIFF rate rounding to 0", aiff(comm(1, 1, 16, extended(0)) + ssnd("ab")), kBadHeader},
      {"AIFF rate beyond int32", aiff(comm(1, 1, 16, raw({0x40, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0})) + ssnd("ab")),
       kBadHeader},
      {"AIFF rate infinite", aiff(comm(1, 1, 16, raw({0x7F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0})) + ssnd("ab")), kBadHeader},
      // Sizes that leave no whole frame are the header error, not an empty sound.
      {"data cut before a frame", wav(fmt(1, 2, 8000, 16) + chunk("data", "ab", false, 400)), kBadHeader},
      {"huge SSND offset", aiff(comm(1, 4, 16, extended(8000)) + ssnd("abcd", 0).replace(8, 4, be32(0xFFFFFFF0))),
       kBadHeader},
      {"4-bit samples", wav(fmt(1, 1, 8000, 4) + chunk("data", "ab", false)),
       "LOADSOUND failed: invalid sample format / 【LOADSOUND】サンプル形式が不正です。"},
      {"12-bit samples", aiff(comm(1, 2, 12, extended(8000)) + ssnd("ab")),
       "LOADSOUND failed: unsupported PCM bit depth / 【LOADSOUND】未対応のPCMビット深度です。"},
      {"16-bit float", wav(fmt(3, 1, 8000, 16) + chunk("data", "ab", false)),
       "LOADSOUND failed: unsupported float bit depth / 【LOADSOUND】未対応の浮動小数ビット深度です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_file("bad.snd", c.bytes);
    EXPECT_EXIT(load("bad.snd"), ::testing::ExitedWithCode(1), exact(c.message));
  }
  EXPECT_EXIT(load("missing.wav"), ::testing::ExitedWithCode(1),
              exact("LOADSOUND failed: open error / 【LOADSOUND】ファイルを開けません。"));
  // Called directly because load() takes a std::string, whose c_str() can never be the null
  // pointer this case needs.
  EXPECT_EXIT(cmd_loadsound(nullptr, "l", nullptr, nullptr, nullptr), ::testing::ExitedWithCode(1),
              exact("LOADSOUND failed: path resolve error / 【LOADSOUND】ファイルパスを解決できません。"));
}

TEST_F(SoundFiles, SavedFilesPassSoxAndFfprobe) {
  // Covers each step of the conversion to 16 bits: values beyond -1..1 are clamped, null becomes
  // 0, and the rest is multiplied by 32767 and rounded half away from zero. So 1.5 gives 32767, -2
  // gives -32767 and not -32768, 0.5 gives 16383.5 and then 16384, and 0.1 gives 3276.7 and then
  // 3277.
  const std::vector<double> left = {1.5, -2, 0.5, null(), 0.25, -0.5};
  const std::vector<double> right = {0, 1, -1, 0.1, -0.1, 0};
  make_sound("l", 44100, left);
  make_sound("r", 44100, right);
  // Left and right alternate, as in the file: the fourth pair, 0 and 3277, is the null on the left
  // beside 0.1 on the right.
  const std::vector<int> expected = {32767, 0, -32767, 32767, 16384, -32767, 0, 3277, 8192, -3277, -16384, 0};
  // The names also show that the extension is matched without regard to case, that .aif is written
  // as AIFF, and that missing directories are created, since nothing here makes sub/dir
  // beforehand.
  for (const char* name : {"out.wav", "out.aiff", "OUT.AIF", "sub/dir/x.WAV"}) {
    SCOPED_TRACE(name);
    cmd_savesound(name, "l", "r");
    std::string out;
    ASSERT_EQ(run_command(std::string("sox --i '") + name + "'", &out), 0);
    EXPECT_NE(out.find("Channels       : 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Sample Rate    : 44100"), std::string::npos) << out;
    EXPECT_NE(out.find("Precision      : 16-bit"), std::string::npos) << out;
    EXPECT_NE(out.find("= 6 samples"), std::string::npos) << out;
    ASSERT_EQ(run_command(std::string("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                                      "-of default=nw=1 '") + name + "'",
                          &out),
              0);
    const bool is_wav = std::strstr(name, "WAV") || std::strstr(name, "wav");
    EXPECT_EQ(out, std::string("codec_name=") + (is_wav ? "pcm_s16le" : "pcm_s16be") +
                       "\nsample_rate=44100\nchannels=2\n");
    // The samples as sox reads them back, as 16-bit integers.
    ASSERT_EQ(run_command(std::string("sox '") + name + "' -t s16 -", &out), 0);
    // Two channels of six 16-bit samples are 24 bytes. The size is asserted first because the loop
    // copies from out by index.
    ASSERT_EQ(out.size(), expected.size() * 2);
    for (size_t i = 0; i < expected.size(); ++i) {
      int16_t v;
      std::memcpy(&v, out.data() + 2 * i, 2);
      EXPECT_EQ(v, expected[i]) << "sample " << i;
    }
  }
  // The AIFF rate is the standard 80-bit form of 44100.
  const std::string aiff_bytes = read_file("out.aiff");
  EXPECT_EQ(aiff_bytes.substr(0, 4), "FORM");
  // 0x400E minus 0x3FFF is an exponent of 15, and the mantissa starts with 0xAC44, which is 44100
  // with its top bit worth 2^15. The rate therefore stands in the mantissa unshifted.
  EXPECT_EQ(aiff_bytes.substr(28, 10), raw({0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(read_file("OUT.AIF").substr(8, 4), "AIFF");
  // What is saved loads back as the 16-bit values over 32768.
  cmd_loadsound("out.aiff", "a", "b", "rate", "ch");
  EXPECT_EQ(var_get_number("rate"), 44100);
  EXPECT_EQ(samples("a")[2], 16384 / 32768.0);
  // 0.1 does not survive exactly: it was stored as 3277 and comes back as about 0.100006, because
  // saving multiplies by 32767 and loading divides by 32768.
  EXPECT_EQ(samples("b")[3], 3277 / 32768.0);
  // Mono; no sibling is left anywhere.
  cmd_savesound("mono.wav", "l", nullptr);
  // A 44-byte header and six mono samples of two bytes.
  EXPECT_EQ(read_file("mono.wav").size(), 44u + 12u);
  EXPECT_EQ(mediatest::list_dir("."),
            (std::vector<std::string>{"OUT.AIF", "mono.wav", "out.aiff", "out.wav", "sub", "tmp"}));
}

TEST_F(SoundFiles, EightyBitRates) {
  for (double rate : {1.0, 8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 2147483647.0}) {
    const std::string bytes = extended(rate);
    EXPECT_EQ(sound_extended_to_double(reinterpret_cast<const unsigned char*>(bytes.data())), rate);
    // Python's struct has no 80-bit form: check sign, exponent and the explicit integer bit.
    const int exponent = (static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1])) - 16383;
    // The stored exponent must be that of the highest power of two not above the rate: 44100 has
    // 15, since 32768 <= 44100 < 65536. A set sign bit would raise the exponent by 32768 and fail
    // here too.
    EXPECT_EQ(std::ldexp(1.0, exponent) <= rate && rate < std::ldexp(1.0, exponent + 1), true) << rate;
    // Unlike a double, the 80-bit form stores its leading 1, so the top mantissa bit must be set
    // for each of these rates.
    EXPECT_NE(static_cast<unsigned char>(bytes[2]) & 0x80, 0) << rate;
  }
  // A rate of 0.5 rounds half away from zero to 1.
  load_bytes(aiff(comm(1, 1, 8, extended(1).replace(0, 2, raw({0x3F, 0xFE}))) + ssnd(raw({0}))));
  // Replacing the exponent 0x3FFF of 1.0 by 0x3FFE halves the value. It is the lower edge of the
  // accepted rates: 0.5 loads as 1, while the refusal table shows a rate of 0 stopping the load.
  EXPECT_EQ(var_get_number("rate"), 1);
}

TEST_F(SoundFilesDeathTest, RefusedSavesLeaveNothingBehind) {
  make_sound("l", 8000, {0.1, 0.2});
  make_sound("short", 8000, {0.1});
  make_sound("other_rate", 11025, {0.1, 0.2});
  cmd_dim("plain", 3);
  // Both files exist before the refused saves, so the test also catches a save that truncates or
  // replaces its target before checking its arguments.
  write_file("keep.mp3", "keep");
  write_file("keep.wav", "keep");
  struct Case {
    const char* path;
    // The table lists right before left, while cmd_savesound takes left before right; the call
    // below puts them back in order.
    const char* right;
    const char* left;
    std::string message;
  } const cases[] = {
      {"keep.mp3", nullptr, "l",
       "SAVESOUND failed: unsupported extension / 【SAVESOUND】拡張子は .wav / .aiff / .aif のみ対応です。"},
      {"keep.wav", "short", "l",
       "SAVESOUND failed: channel length mismatch / 【SAVESOUND】左右チャンネルの長さが一致しません。"},
      {"keep.wav", "other_rate", "l",
       "SAVESOUND failed: sample rate mismatch / 【SAVESOUND】左右チャンネルのサンプルレートが一致しません。"},
      {"keep.wav", nullptr, "plain",
       "SOUND failed: array is not initialized as sound / 【SOUND】サウンド配列として初期化されていません。"},
      {"keep.wav", nullptr, "nothing",
       "SOUND failed: array is not initialized as sound / 【SOUND】サウンド配列として初期化されていません。"},
      {"", nullptr, "l", "SAVESOUND failed: empty path / 【SAVESOUND】保存先が空です。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + std::string(" ") + c.left);
    EXPECT_EXIT(cmd_savesound(c.path, c.left, c.right), ::testing::ExitedWithCode(1), exact(c.message));
    // The child's memory is gone by now, but it shares the disk with the parent, so damage it did
    // to these files would be seen here.
    EXPECT_EQ(read_file("keep.mp3"), "keep");
    EXPECT_EQ(read_file("keep.wav"), "keep");
  }
  std::vector<std::string> files = mediatest::list_dir(".");
  // rfind with position 0 can match only at the start, so this drops the names beginning with
  // __BASIC from the comparison and keeps the rest.
  std::erase_if(files, [](const std::string& f) { return f.rfind("__BASIC", 0) == 0; });
  EXPECT_EQ(files, (std::vector<std::string>{"keep.mp3", "keep.wav", "tmp"}));
  EXPECT_EXIT(sound_create_array("x", 0, 1), ::testing::ExitedWithCode(1),
              exact("SOUND failed: invalid sample rate / 【SOUND】サンプルレートが不正です。"));
  EXPECT_EXIT(sound_create_array("x", 8000, -1), ::testing::ExitedWithCode(1),
              exact("SOUND failed: invalid sample length / 【SOUND】サンプル数が不正です。"));
}

// LOADSOUND #0 on sox's output through a pipe: 48000 samples of a 440 Hz sine.
void load_from_sox_pipe() {
  FILE* sox = popen("sox -n -r 48000 -c 1 -b 16 -t wav - synth 1 sine 440", "r");
  // Puts the read end of the pipe on descriptor 0, so that #0 reads sox's output as standard
  // input. A pipe cannot seek, so the sound has to be taken in a single forward pass. Exit code 3
  // marks a failed set-up and 2 a wrong result.
  if (!sox || dup2(fileno(sox), 0) < 0) std::_Exit(3);
  cmd_loadsound_by_index(0, "l", "r", "rate", "ch");
  const std::vector<double> l = samples("l");
  double peak = 0;
  // A period is 48000 / 440, about 109 samples, so some samples fall very close to the crest of
  // the full-scale sine. The peak must come above 0.99 without passing 1.
  for (double v : l) peak = std::fmax(peak, std::fabs(v));
  const bool ok = l.size() == 48000 && samples("r").size() == 48000 && var_get_number("rate") == 48000 &&
                  var_get_number("ch") == 1 && peak > 0.99 && peak <= 1;
  std::_Exit(ok ? 0 : 2);
}

// SAVESOUND #0 into `sox -t wav - -n stat` through a pipe; sox's report goes to stat.txt.
void save_to_sox_pipe() {
  make_sound("l", 8000, std::vector<double>(8000, 0.5));
  make_sound("r", 8000, std::vector<double>(8000, -0.25));
  FILE* sox = popen("sox -t wav - -n stat 2> stat.txt", "w");
  if (!sox || dup2(fileno(sox), 1) < 0) std::_Exit(3);
  cmd_savesound_by_index(0, "l", "r");
  // The order matters. Bytes still buffered in stdout must go out before descriptor 1 is closed.
  // Descriptor 1 is a second copy of the pipe's write end, and sox sees the end of its input only
  // when both copies are closed; with it open, pclose would wait forever. Waiting for sox also
  // means stat.txt is complete when the child exits.
  std::fflush(stdout);
  close(1);
  std::_Exit(pclose(sox) == 0 ? 0 : 4);
}

void load_from_empty_stdin() {
  // Reading /dev/null gives end of file at once. If the load returned, the exit code 0 below would
  // fail the test, which expects 1.
  if (!std::freopen("/dev/null", "rb", stdin)) std::_Exit(3);
  cmd_loadsound_by_index(0, "l", nullptr, nullptr, nullptr);
  std::_Exit(0);
}

// The helpers replace standard input or output and finish with _Exit, so they may only run inside
// EXPECT_EXIT, where a child process takes the change. Results come back through the exit code or
// a file.
TEST_F(SoundFilesDeathTest, NumberedFormsAndPipes) {
  EXPECT_EXIT(load_from_sox_pipe(), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(save_to_sox_pipe(), ::testing::ExitedWithCode(0), "");
  const std::string stat = read_file("stat.txt");
  // sox counts samples over both channels: 2 x 8000. The amplitudes are exact because 0.5 is
  // stored as 16384 and -0.25 as -8192, both whole fractions of 32768.
  EXPECT_NE(stat.find("Samples read:             16000"), std::string::npos) << stat;
  EXPECT_NE(stat.find("Maximum amplitude:     0.500000"), std::string::npos) << stat;
  EXPECT_NE(stat.find("Minimum amplitude:    -0.250000"), std::string::npos) << stat;
  EXPECT_EXIT(load_from_empty_stdin(), ::testing::ExitedWithCode(1),
              exact("LOADSOUND failed: stdin is empty / 【LOADSOUND】標準入力にサウンドデータがありません。"));

  // #n with n > 0: the command-line arguments.
  ASSERT_EQ(run_command("sox -n -r 8000 -c 2 -b 16 arg.wav synth 0.01 sine 440 sine 660"), 0);
  // Element 0 is the program name, so #1 is arg.wav and #2 is copy.aiff. The 0.01 seconds at 8000
  // Hz give the 80 frames expected below.
  orvtest::set_arguments({"prog", "arg.wav", "copy.aiff"});
  cmd_loadsound_by_index(1, "l", "r", "rate", "ch");
  EXPECT_EQ(samples("l").size(), 80u);
  EXPECT_EQ(var_get_number("ch"), 2);
  cmd_savesound_by_index(2, "l", "r");
  // Loaded over 32768, saved times 32767: each sample moves by less than one step.
  const std::vector<double> copy = sox_doubles("copy.aiff"), original = sox_doubles("arg.wav");
  ASSERT_EQ(copy.size(), original.size());
  // A sample of 10000 becomes 9999.69 and rounds back to 10000; one of 30000 becomes 29999.08 and
  // is saved as 29999. EXPECT_NEAR accepts a gap equal to its bound, so one full step passes.
  for (size_t i = 0; i < copy.size(); ++i) EXPECT_NEAR(copy[i], original[i], 1.0 / 32768) << i;
  EXPECT_EXIT(cmd_loadsound_by_index(5, "l", nullptr, nullptr, nullptr), ::testing::ExitedWithCode(1),
              "Command-line argument #5 was not provided");
  EXPECT_EXIT(cmd_savesound_by_index(5, "l", nullptr), ::testing::ExitedWithCode(1), "引数 #5 が指定されていません");
}

// Python's view of a saved file (Debian's Python, whose wave and aifc read it): "rate channels sample-width frames", and for WAV the byte
// rate and block align as the header stores them.
std::string python_sound_header(const std::string& path, bool is_wav) {
  // The WAV branch reads the stored fields itself: byte 28 follows 12 bytes of RIFF header, 8 of
  // chunk header and 8 for tag, channels and rate. '<IH' takes four bytes of byte rate and two of
  // block align, little-endian.
  const std::string script =
      is_wav ? "import struct, sys, wave\n"
               "w = wave.open(sys.argv[1])\n"
               "head = open(sys.argv[1], 'rb').read(36)\n"
               "print(w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes(),"
               " *struct.unpack('<IH', head[28:34]))\n"
             : "import aifc, sys\n"
               "a = aifc.open(sys.argv[1])\n"
               "print(a.getframerate(), a.getnchannels(), a.getsampwidth(), a.getnframes())\n";
  write_file("peer.py", script);
  std::string out;
  // A failure is returned as text, with Python's error output merged in, so the caller's
  // comparison fails and prints the reason.
  if (run_command("/usr/bin/python3 -W ignore peer.py '" + path + "' 2>&1", &out) != 0) return "python failed: " + out;
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// The WAV header keeps the byte rate (rate x channels x bytes per sample) in 32 bits and the
// block align in 16: the largest rate that fits is saved and reads back as it is, the next
// one up is refused with the rate message before any file exists. AIFF stores the rate as an
// 80-bit number and takes every rate a sound array holds. SAVESOUND writes 16-bit samples only.
TEST_F(SoundFilesDeathTest, RatesAtTheEdgeOfTheByteRateField) {
  ORVTEST_NEED_PEER(orvtest::file_exists("/usr/bin/python3"), "python3");
  constexpr int kBits = 16;
  struct Case {
    const char* path;
    int channels;
    int32_t rate;
    bool accepted;
  } const cases[] = {
      {"mono_max.wav", 1, 2147483647, true},       // byte rate 4294967294
      {"stereo_edge.wav", 2, 1073741823, true},    // 4294967292
      {"stereo_over.wav", 2, 1073741824, false},   // 4294967296
      {"stereo_max.wav", 2, 2147483647, false},    // 8589934588 (wrapped to 0xFFFFFFFC before)
      {"stereo_max.aiff", 2, 2147483647, true},
      {"mono_max.aif", 1, 2147483647, true},
  };
  const std::vector<double> values = {0.5, -0.5, 0.25};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    make_sound("l", c.rate, values);
    make_sound("r", c.rate, values);
    const char* right = c.channels == 2 ? "r" : nullptr;
    if (!c.accepted) {
      EXPECT_EXIT(cmd_savesound(c.path, "l", right), ::testing::ExitedWithCode(1),
                  exact("SOUND failed: invalid sample rate / 【SOUND】サンプルレートが不正です。"));
      // The refused name is not created in the working directory either, which the child would
      // have left visible to the parent.
      EXPECT_FALSE(orvtest::file_exists(c.path));
      // SAVESOUND #0 (a WAV on standard output) refuses it too, before its temporary file.
      EXPECT_EXIT(cmd_savesound_by_index(0, "l", right), ::testing::ExitedWithCode(1),
                  exact("SOUND failed: invalid sample rate / 【SOUND】サンプルレートが不正です。"));
      EXPECT_EQ(mediatest::list_dir(tmp_dir_), std::vector<std::string>{});
      continue;
    }
    cmd_savesound(c.path, "l", right);
    const bool is_wav = std::strstr(c.path, ".wav") != nullptr;
    // Computed in 64 bits because the product with the rate below passes int32: 2147483647 x 2 is
    // 4294967294, which still fits the header's unsigned 32 bits.
    const int64_t block_align = int64_t{c.channels} * kBits / 8;
    std::string expected = std::to_string(c.rate) + " " + std::to_string(c.channels) + " " +
                           std::to_string(kBits / 8) + " " + std::to_string(values.size());
    // For mono_max.wav the whole line is "2147483647 1 2 3 4294967294 2". AIFF has neither of the
    // last two fields, so its line ends at the frame count.
    if (is_wav) expected += " " + std::to_string(c.rate * block_align) + " " + std::to_string(block_align);
    EXPECT_EQ(python_sound_header(c.path, is_wav), expected);
    // And LOADSOUND takes it back.
    cmd_loadsound(c.path, "a", nullptr, "rate", "ch");
    EXPECT_EQ(var_get_number("rate"), c.rate);
    EXPECT_EQ(var_get_number("ch"), c.channels);
    EXPECT_EQ(samples("a"), (std::vector<double>{16384 / 32768.0, -16384 / 32768.0, 8192 / 32768.0}));
  }
}

}  // namespace
