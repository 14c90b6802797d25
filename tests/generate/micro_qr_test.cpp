// CREATEIMAGE Micro QR: modes, segment sizes and version choice, the data codewords and
// error correction of the standard's example, format words, the mask score, the command's
// refusals and clipping; every row, mask and mode decoded by ZXingReader and compared module
// for module with segno.
#include "runtime/generate/micro_qr.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "generate/qr_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/qr_codewords.h"
#include "runtime/generate/qr_stream.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

// Given as the mask it means no mask was asked for, which CommandAndItsBlock sees as
// qrRequestedMask -1; given as the margin it is refused.
const double kNan = std::numeric_limits<double>::quiet_NaN();

// Wraps the command with opaque black on opaque white. Version 0 leaves the version to the
// command. Mind the order: version and mask stand before encoding here but after it in the
// command, so a call that sets only the encoding must still pass margin, version and mask.
void micro(const char* target, const char* text, const char* level = "L", double margin = 2,
           double version = 0, double mask = kNan, const char* encoding = nullptr,
           double kind = 0, double logo = 0) {
  cmd_createimage_microqr(target, text, level, margin, 0, 0, 0, 255, 255, 255, 255, 255, encoding,
                          version, mask, kind, logo);
}

// Borrows the string's storage, so the pointer holds only while s lives unchanged. The length
// travels separately, which lets texts contain arbitrary bytes.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Runs the same steps a symbol needs: mode from the text, smallest row for that mode and length,
// then the packed codewords. The row is used without a null test, so text must fit some version at
// the given level.
std::vector<uint8_t> data_codewords(const std::string& text, const char* level) {
  int32_t n = static_cast<int32_t>(text.size());
  int32_t mode = qr_micro_choose_mode(bytes(text), n, 0);
  const QrMicroVersionRow* row = qr_micro_choose_version(qr_parse_level(level), mode, n, 0);
  std::vector<uint8_t> out(static_cast<size_t>(row->dataCodewords));
  qr_micro_build_data_codewords(row, mode, bytes(text), n, out.data());
  return out;
}

// Takes the level numbers of the version table: 0 is L, 1 is M and anything else is Q. Micro QR
// has no H, which Refusals checks through the command.
const char* level_name(int32_t level) { return level == 0 ? "L" : level == 1 ? "M" : "Q"; }

// The longest payload of mode (numeric, alphanumeric or byte) that a row holds.
std::string largest(const QrMicroVersionRow& row, int32_t mode) {
  // Grows the text one character at a time, asking for the size of the next length before adding
  // it, so the result is the last length that still fits. A mode the row lacks gives an empty
  // text, as long as kQrMicroNoFit is greater than dataBits.
  std::string text;
  const char* alphabet = mode == kQrModeNumeric ? "0123456789"
                         : mode == kQrModeAlnum ? "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:"
                                                : "abcdefghijklmnopqrstuvwxyz";
  size_t k = std::char_traits<char>::length(alphabet);
  while (qr_micro_segment_bit_count(&row, static_cast<int32_t>(text.size()) + 1, mode) <= row.dataBits) {
    // Steps of 7 share no factor with 10, 45 or 26, so the whole alphabet is used before a
    // character repeats. Digits run 0, 7, 4, 1 and so on; the alphanumeric text starts 0, 7, E,
    // and its third character keeps it from being chosen as numeric.
    text.push_back(alphabet[(text.size() * 7) % k]);
  }
  return text;
}

}  // namespace

using MicroQr = orvtest::RuntimeWorkDirTest;
using MicroQrDeath = orvtest::RuntimeWorkDirTest;

TEST_F(MicroQr, AlphanumericValuesAndModes) {
  EXPECT_EQ(qr_alnum_value('0'), 0);
  EXPECT_EQ(qr_alnum_value('9'), 9);
  EXPECT_EQ(qr_alnum_value('A'), 10);
  EXPECT_EQ(qr_alnum_value('Z'), 35);
  const char* extra = " $%*+-./:";
  // The nine signs follow the letters in this exact order: space is 36, the colon 44. That closes
  // the 45-character set.
  for (int i = 0; extra[i]; ++i) EXPECT_EQ(qr_alnum_value(static_cast<uint8_t>(extra[i])), 36 + i);
  EXPECT_EQ(qr_alnum_value('a'), -1);
  EXPECT_EQ(qr_alnum_value('#'), -1);
  // A byte above 127 must arrive unsigned; here it is the first byte of a UTF-8 letter and has no
  // alphanumeric value.
  EXPECT_EQ(qr_alnum_value(0xC3), -1);
  struct Case {
    std::string text;
    int32_t mode;
  } cases[] = {{"0123", kQrModeNumeric}, {"HELLO 1", kQrModeAlnum}, {"Hello", kQrModeByte},
               {"A:B/C", kQrModeAlnum},  {"\xC3\xA9", kQrModeByte}};
  // The length counts bytes, not letters, so the accented letter is passed as 2. One lower-case
  // letter is enough to push a text into byte mode.
  for (const Case& c : cases) {
    EXPECT_EQ(qr_micro_choose_mode(bytes(c.text), static_cast<int32_t>(c.text.size()), 0), c.mode)
        << c.text;
  }
}

TEST_F(MicroQr, SegmentsAndVersions) {
  const QrMicroVersionRow* m1 = qr_micro_find_version(1, 0);
  // Stops the test here on a missing row, because the size checks below hand this pointer on.
  ASSERT_NE(m1, nullptr);
  EXPECT_EQ(qr_micro_find_version(1, 1), nullptr);
  EXPECT_EQ(qr_micro_find_version(2, 2), nullptr);
  EXPECT_EQ(qr_micro_find_version(3, 2), nullptr);
  // M1 has no mode bits and a 3-bit count. Five digits take 10 bits for the first three and 7 for
  // the other two: 3 + 17 = 20, exactly M1's capacity. A single digit takes 4 bits, giving 7.
  EXPECT_EQ(qr_micro_segment_bit_count(m1, 5, kQrModeNumeric), 20);
  EXPECT_EQ(qr_micro_segment_bit_count(m1, 1, kQrModeNumeric), 7);
  EXPECT_EQ(qr_micro_segment_bit_count(m1, 1, kQrModeAlnum), kQrMicroNoFit);
  EXPECT_EQ(qr_micro_segment_bit_count(m1, -1, kQrModeNumeric), kQrMicroNoFit);
  const QrMicroVersionRow* m4l = qr_micro_find_version(4, 0);
  // M4 spends 3 bits on the mode and 5 on the count. Five characters are two pairs of 11 bits and
  // a single one of 6, 36 bits in all.
  EXPECT_EQ(qr_micro_segment_bit_count(m4l, 5, kQrModeAlnum), 3 + 5 + 22 + 6);
  EXPECT_EQ(qr_micro_segment_bit_count(m4l, 3, kQrModeByte), 3 + 5 + 24);
  EXPECT_EQ(qr_micro_mode_indicator(m4l, kQrModeByte), 2);
  EXPECT_EQ(qr_micro_mode_indicator(m1, kQrModeAlnum), -1);
  // With requested 0 the smallest fitting version is expected. 123456 needs 3 + 20 = 23 bits and
  // so misses M1's 20, HELLO at Q has to go to M4, and 1 at M cannot be M1 because M1 has no such
  // level.
  struct Case {
    std::string text;
    const char* level;
    int32_t requested;
    int32_t version;  // 0: none
  } cases[] = {
      {"01234567", "L", 0, 2}, {"12345", "L", 0, 1}, {"1", "L", 0, 1},
      {"HELLO", "L", 0, 2},    {"HELLO", "Q", 0, 4}, {"hello", "L", 0, 3},
      {"hello", "M", 0, 3},    {"hello", "Q", 0, 4}, {"1", "M", 1, 0},
      {"1", "M", 0, 2},        {"123456", "L", 1, 0}, {std::string(40, 'a'), "L", 0, 0},
  };
  for (const Case& c : cases) {
    int32_t n = static_cast<int32_t>(c.text.size());
    const QrMicroVersionRow* row = qr_micro_choose_version(
        qr_parse_level(c.level), qr_micro_choose_mode(bytes(c.text), n, 0), n, c.requested);
    EXPECT_EQ(row ? row->version : 0, c.version) << c.text << " " << c.level;
  }
}

TEST_F(MicroQr, DataAndErrorCorrectionCodewords) {
  // The standard's example: 01234567 at M2-L.
  std::vector<uint8_t> data = data_codewords("01234567", "L");
  // Traced: mode 0, count 1000, then 012 as 0000001100, 345 as 0101011001 and 67 as 1000011. These
  // 32 bits cut into bytes are 64, 24, 172 and 195; terminator and filling zeros make the fifth
  // codeword 0.
  EXPECT_EQ(data, std::vector<uint8_t>({64, 24, 172, 195, 0}));
  uint8_t antilog[512], log[256];
  qr_build_gf256_tables(antilog, log);
  uint8_t ec[5];
  qr_reed_solomon_block(data.data(), 5, 5, ec, antilog, log);
  EXPECT_EQ(std::vector<uint8_t>(ec, ec + 5), std::vector<uint8_t>({134, 13, 34, 174, 48}));
  // 12345 fills M1's 20 bits: 101 0001111011 0101101, no terminator, no pad.
  EXPECT_EQ(data_codewords("12345", "L"), std::vector<uint8_t>({0xA3, 0xDA, 0xD0}));
  // 1: 001 0001, terminator 000, zero bits to 16, the four-bit last codeword 0.
  EXPECT_EQ(data_codewords("1", "L"), std::vector<uint8_t>({0x22, 0x00, 0x00}));
  // M3-L with one byte: pads 236, 17, ... and the four-bit last codeword 0.
  std::vector<uint8_t> m3 = data_codewords("a", "L");
  // The byte segment is 2 + 4 + 8 = 14 bits; the 7-bit terminator and zeros bring it to 24, three
  // codewords. Pads therefore start at index 3 with 236 and alternate, which puts 236 at index 9
  // again.
  ASSERT_EQ(m3.size(), 11u);
  EXPECT_EQ(m3[3], 236);
  EXPECT_EQ(m3[4], 17);
  EXPECT_EQ(m3[9], 236);
  EXPECT_EQ(m3[10], 0);
}

TEST_F(MicroQr, FormatWordsAndScore) {
  // Entries of the standard's table of Micro QR format words (symbol number, mask).
  struct Case {
    int32_t version, level, mask;
    uint32_t word;
  } cases[] = {{1, 0, 0, 0x4445}, {2, 0, 1, 0x5099}, {3, 1, 2, 0x0CB0}, {4, 2, 3, 0x3BBA}};
  for (const Case& c : cases) {
    EXPECT_EQ(qr_micro_format_bits(qr_micro_find_version(c.version, c.level), c.mask), c.word);
  }
  std::vector<uint8_t> m(11 * 11, 0);
  for (int32_t i = 0; i < 11; ++i) m[10 * 11 + i] = 1;  // bottom row dark
  for (int32_t i = 0; i < 4; ++i) m[i * 11 + 10] = 1;   // right column: 3 more below the corner
  // SUM1 = 10 (positions 1..10), SUM2 = 3 (rows 1..3) + the corner = 4.
  EXPECT_EQ(qr_micro_mask_score(m.data(), 11), 4 * 16 + 10);
}

TEST_F(MicroQr, CommandAndItsBlock) {
  ArrayDesc* a = screen("M", 60, 60);
  micro("M", "HELLO", "L", 2, 0, kNan, nullptr, 2, 0);
  // A reference into the array's own descriptor, so after the second command below it shows the
  // new symbol without being fetched again.
  const QrMetadata& q = a->qr;
  EXPECT_EQ(q.qrVersion, 2);
  EXPECT_EQ(q.qrLevel, 0);
  EXPECT_EQ(q.qrMode, kQrModeAlnum);
  EXPECT_EQ(q.qrPayloadKind, 0);  // the kind given is ignored
  EXPECT_EQ(q.qrMargin, 2);
  // M2 is 13 modules wide and the margin adds 2 on each side, hence 17; 60 / 17 rounds down to 3
  // pixels per module.
  EXPECT_EQ(q.qrModuleScale, 3);  // u = 17
  EXPECT_EQ(q.qrDataBytes, 5);
  EXPECT_EQ(q.qrRequestedMask, -1);
  EXPECT_STREQ(q.qrText, "HELLO");
  EXPECT_EQ(a->used_count, 60 * 60 * 4);
  micro("M", "hello", "Q", 1, 4, 2);
  EXPECT_EQ(q.qrVersion, 4);
  EXPECT_EQ(q.qrLevel, 2);
  EXPECT_EQ(q.qrMode, kQrModeByte);
  EXPECT_EQ(q.qrMask, 2);
  EXPECT_EQ(q.qrRequestedVersion, 4);
  EXPECT_STREQ(q.qrText, "hello");
}

TEST_F(MicroQr, ClippedOnASmallArray) {
  // M1 with margin 2 on 5 x 5: scale 1, offset (5 - 15) / 2 = -5, so pixel (x, y) shows
  // module (x + 3, y + 3): the finder's centre, its light ring, dark ring and separator.
  ArrayDesc* a = screen("C", 5, 5);
  micro("C", "1");
  EXPECT_EQ(a->qr.qrModuleScale, 1);
  EXPECT_EQ(a->qr.qrVersion, 1);
  // A 1 is a dark pixel. The first row shows modules 3 to 7 of the finder: two of the centre, one
  // light, one of the dark ring, then the light separator.
  const char* rows[5] = {"11010", "11010", "00010", "11110", "00000"};
  for (int32_t y = 0; y < 5; ++y) {
    std::string got;
    for (int32_t x = 0; x < 5; ++x) got.push_back(px("C", x, y, 0) == 0 ? '1' : '0');
    EXPECT_EQ(got, rows[y]) << y;
  }
}

TEST_F(MicroQr, SharedStorageIsUnsharedFirst) {
  screen("S", 30, 30);
  ArrayDesc* other = screen("O", 1, 1);
  // Both names now read one storage. Drawing on S must first give it its own copy: O keeps its 0
  // while S's corner becomes the white margin.
  array_share_storage(other, array_find_or_error("S"));
  micro("S", "1");
  EXPECT_EQ(array_slot_number(other, 0), 0);
  EXPECT_EQ(px("S", 0, 0, 0), 255);
}

TEST_F(MicroQr, EveryRowMaskAndModeAgainstPeers) {
  ORVTEST_NEED_PEER(orvtest::have_program("ZXingReader"), "zxing-cpp-tools");
  ORVTEST_NEED_PEER(orvtest::have_python_modules("segno"), "python3-segno");
  // Indexed by the kQrMode values, so the order must follow those constants. Kanji only holds its
  // place, since the loop below does not draw it.
  static const char* kModeNames[] = {"byte", "kanji", "numeric", "alphanumeric"};
  struct Drawn {
    std::string what;
    qrtest::Matrix modules;
  };
  std::vector<Drawn> drawn;
  std::vector<std::string> requests;
  for (const QrMicroVersionRow& row : kQrMicroVersions) {
    for (int32_t mode : {kQrModeNumeric, kQrModeAlnum, kQrModeByte}) {
      // Leaves out modes the row does not offer, which report a size too large for it; M1, for
      // example, is drawn with digits only.
      if (qr_micro_segment_bit_count(&row, 1, mode) > row.dataBits) continue;
      std::string text = largest(row, mode);
      for (int32_t mask = 0; mask < 4; ++mask) {
        std::string what = "M" + std::to_string(row.version) + "-" + level_name(row.level) + " " +
                           kModeNames[mode] + " mask " + std::to_string(mask);
        // Four pixels for each module and a margin of two modules on each side fill the picture
        // exactly. That is what read_modules is told below, so margin, scale and picture size must
        // change together.
        screen("R", (row.size + 4) * 4, (row.size + 4) * 4);
        micro("R", text.c_str(), level_name(row.level), 2, row.version, mask);
        ASSERT_EQ(array_find_or_error("R")->qr.qrMode, mode) << what;
        ASSERT_EQ(array_find_or_error("R")->qr.qrVersion, row.version) << what;
        qrtest::write_pgm("R", "micro.pgm");
        std::string report = qrtest::zxing_report("micro.pgm");
        EXPECT_EQ(qrtest::report_value(report, "Format"), "MicroQRCode") << what << "\n" << report;
        EXPECT_EQ(qrtest::report_value(report, "Bytes"), qrtest::spaced_hex(text)) << what;
        // Symbol and request are appended in step, because the peer's answers are matched to them
        // by position after a single run for the whole list.
        drawn.push_back({what, qrtest::read_modules("R", row.size, 2, 4)});
        // M1 goes out with a dash for its level, having detection only and no error correction
        // level to name. The payload is sent as hex so that spaces and signs survive the request
        // line.
        requests.push_back("micro M" + std::to_string(row.version) + " " +
                           (row.version == 1 ? "-" : level_name(row.level)) + " " +
                           std::to_string(mask) + " " + kModeNames[mode] + " bytes " +
                           qrtest::hex(text));
      }
    }
  }
  std::vector<qrtest::Matrix> peer = qrtest::segno_matrices(requests, "micro.txt");
  // Must stop on a mismatch, since the loop below indexes both lists with one counter.
  ASSERT_EQ(peer.size(), drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) EXPECT_EQ(drawn[i].modules, peer[i]) << drawn[i].what;
}

TEST_F(MicroQrDeath, Refusals) {
  struct Case {
    const char* target;
    const char* text;
    const char* level;
    double margin, version, mask;
    const char* encoding;
    const char* message;
  } cases[] = {
      {"D", "1", "L", 2, 0, kNan, nullptr, kGenMsgMissingMeta},
      {"T", "", "L", 2, 0, kNan, nullptr, kGenMsgMicroTextEmpty},
      {"T", "1", "L", -1, 0, kNan, nullptr, kGenMsgMicroMargin},
      {"T", "1", "L", kNan, 0, kNan, nullptr, kGenMsgMicroMargin},
      {"T", "1", "H", 2, 0, kNan, nullptr, kGenMsgMicroLevel},
      {"T", "1", "Z", 2, 0, kNan, nullptr, kGenMsgMicroLevel},
      {"T", "1", "L", 2, 0, kNan, "EBCDIC", kGenMsgMicroEncoding},
      {"T", "1", "L", 2, 5, kNan, nullptr, kGenMsgMicroVersion},
      {"T", "1", "L", 2, 0, 4, nullptr, kGenMsgMicroMask},
      {"T", "1", "L", 2, 0, -2, nullptr, kGenMsgMicroMask},
      {"T", "1", "L", 2, 0, kNan, "SJIS", kGenMsgMicroEncodeFailed},
      {"T", "1", "M", 2, 1, kNan, nullptr, kGenMsgMicroNoFit},
      {"T", "this is far too long for any Micro QR", "L", 2, 0, kNan, nullptr, kGenMsgMicroNoFit},
  };
  for (const Case& c : cases) {
    screen("T", 30, 30);
    // D is a plain one-dimensional array without picture data, which is the reason for its
    // refusal. The command runs in a child process, so its exit leaves the remaining cases to run.
    if (c.target[0] == 'D') cmd_dim("D", 10);
    EXPECT_EXIT(cmd_createimage_microqr(c.target, c.text, c.level, c.margin, 0, 0, 0, 255, 255,
                                        255, 255, 255, c.encoding, c.version, c.mask, 0, 0),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
}
