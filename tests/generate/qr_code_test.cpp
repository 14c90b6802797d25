// CREATEIMAGE QR code: version, geometry and centring, every refusal, the logo square, the
// colours, the QR block; decodes by zbarimg and ZXingReader and module-for-module equality
// with segno's symbols at a forced version and mask.
#include "runtime/generate/qr_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "generate/generate_testing.h"
#include "generate/qr_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/generate/createimage_messages.h"
#include "runtime/generate/qr_codewords.h"
#include "runtime/generate/qr_matrix.h"
#include "runtime/generate/qr_stream.h"
#include "support/runtime_fixture.h"

namespace {

using gentest::fatal;
using gentest::px;
using gentest::screen;

const double kNan = std::numeric_limits<double>::quiet_NaN();

// The command with black on white and the given options.
void qr(const char* target, const char* text, double margin = 4, const char* level = nullptr,
        const char* encoding = nullptr, double version = 0, double mask = kNan,
        double kind = 0, double logo = 0) {
  cmd_createimage_qrcode(target, text, level, margin, 0, 0, 0, 255, 255, 255, 255, 255, encoding,
                         version, mask, kind, logo);
}

// A payload of n bytes in one of three flavours: ASCII, Japanese UTF-8 (ASCII filling the
// last one or two bytes), or every byte value but zero (BINARY).
std::string payload(int32_t flavour, int32_t n) {
  std::string s;
  if (flavour == 0) {
    for (int32_t i = 0; i < n; ++i) s.push_back(static_cast<char>(' ' + (i * 7) % 95));
  } else if (flavour == 1) {
    static const char* kKana[] = {"日", "本", "語", "の", "テ", "キ", "ス", "ト"};
    for (int32_t i = 0; static_cast<int32_t>(s.size()) + 3 <= n; ++i) s += kKana[i % 8];
    while (static_cast<int32_t>(s.size()) < n) s.push_back('x');
  } else {
    // Texts end at a zero byte, so BINARY payloads rotate over 01..FF.
    for (int32_t i = 0; i < n; ++i) s.push_back(static_cast<char>((i * 37) % 255 + 1));
  }
  return s;
}

// The longest payload of a flavour (0 and 1: UTF8 text, 2: BINARY) that version v at level
// holds.
int32_t largest_payload(int32_t v, int32_t level, int32_t flavour) {
  QrBlockLayout l;
  qr_block_layout(v, level, &l);
  int32_t header = (flavour == 2 ? 4 : 16) + (v < 10 ? 8 : 16);
  return (l.dataCodewords * 8 - header) / 8;
}

// Draws text at version v (0: automatic), level and mask on a canvas of scale 3 with a
// margin of 4 modules, writes it as a picture and answers zbarimg's bytes.
std::string draw_and_decode(const std::string& text, int32_t flavour, int32_t v,
                            const char* level, double mask, const std::string& path) {
  int32_t s = qr_symbol_size(v == 0 ? 40 : v);
  int32_t side = (s + 8) * 3;
  screen("Z", side, side);
  qr("Z", text.c_str(), 4, level, flavour == 2 ? "BINARY" : "UTF8", v, mask);
  qrtest::write_pgm("Z", path);
  return qrtest::zbar_decode(path);
}

const char* kLevels[] = {"L", "M", "Q", "H"};

void decode_sweep(int32_t level, std::initializer_list<int32_t> versions) {
  ORVTEST_NEED_PEER(orvtest::have_program("zbarimg"), "zbar-tools");
  for (int32_t v : versions) {
    int32_t flavour = v % 3;
    int32_t n = largest_payload(v, level, flavour);
    for (int32_t len : {n, n - 1}) {
      std::string text = payload(flavour, len);
      EXPECT_EQ(qrtest::hex(draw_and_decode(text, flavour, v, kLevels[level], kNan, "s.pgm")),
                qrtest::hex(text))
          << "version " << v << " level " << kLevels[level] << " length " << len;
      EXPECT_EQ(array_find_or_error("Z")->qr.qrVersion, v);
    }
  }
}

std::vector<int32_t> all_versions() {
  std::vector<int32_t> v;
  for (int32_t i = 1; i <= 40; ++i) v.push_back(i);
  return v;
}

}  // namespace

using QrCode = orvtest::RuntimeWorkDirTest;
using QrCodeDeath = orvtest::RuntimeWorkDirTest;
using QrDecodeSlow = orvtest::RuntimeWorkDirTest;

TEST_F(QrCode, HelloIsVersionOneWithItsBlock) {
  ArrayDesc* a = screen("T", 100, 100);
  qr("T", "Hello");
  const QrMetadata& q = a->qr;
  EXPECT_EQ(q.qrVersion, 1);
  EXPECT_EQ(q.qrRequestedVersion, 0);
  EXPECT_EQ(q.qrRequestedMask, -1);
  EXPECT_EQ(q.qrLevel, 1);
  EXPECT_EQ(q.qrEncoding, 0);
  EXPECT_EQ(q.qrPayloadKind, 0);
  EXPECT_EQ(q.qrMode, 0);
  EXPECT_GE(q.qrMask, 0);
  EXPECT_LE(q.qrMask, 7);
  EXPECT_EQ(q.qrMargin, 4);
  EXPECT_EQ(q.qrLogoMargin, 0);
  EXPECT_EQ(q.qrModuleScale, 3);
  EXPECT_EQ(q.qrDataBytes, 5);
  EXPECT_STREQ(q.qrText, "Hello");
  EXPECT_EQ(a->used_count, 100 * 100 * 4);
  if (orvtest::peer_present(orvtest::have_program("zbarimg"), "zbar-tools")) {
    qrtest::write_pgm("T", "hello.pgm");
    EXPECT_EQ(qrtest::zbar_decode("hello.pgm"), "Hello");
  }
}

TEST_F(QrCode, GeometryIsCentred) {
  // 100 x 100, margin 4, version 1: u = 29, scale 3, offsets 6; the quiet zone covers
  // 6..92, the symbol's modules 18..80.
  struct Case {
    int32_t w, h;
    double margin;
    int32_t scale, off_x, off_y, qr_margin;
  } cases[] = {
      {100, 100, 4, 3, 6, 6, 4},
      {101, 100, 4, 3, 7, 6, 4},  // the odd pixel stays on the right
      {29, 29, 4, 1, 0, 0, 4},
      {63, 45, 0, 2, 10, 1, 0},
      {100, 100, 2.5, 3, 9, 9, 3},
  };
  for (const Case& c : cases) {
    ArrayDesc* a = screen("G", c.w, c.h);
    qr("G", "Hello", c.margin);
    EXPECT_EQ(a->qr.qrModuleScale, c.scale);
    EXPECT_EQ(a->qr.qrMargin, c.qr_margin);
    int32_t x0 = c.w, y0 = c.h, x1 = -1, y1 = -1;
    for (int32_t y = 0; y < c.h; ++y) {
      for (int32_t x = 0; x < c.w; ++x) {
        if (px("G", x, y, 0) == 0) {
          x0 = std::min(x0, x);
          y0 = std::min(y0, y);
          x1 = std::max(x1, x);
          y1 = std::max(y1, y);
        }
      }
    }
    int32_t first_x = c.off_x + c.qr_margin * c.scale, first_y = c.off_y + c.qr_margin * c.scale;
    EXPECT_EQ(x0, first_x) << c.w << "x" << c.h;
    EXPECT_EQ(y0, first_y) << c.w << "x" << c.h;
    EXPECT_EQ(x1, first_x + 21 * c.scale - 1) << c.w << "x" << c.h;
    EXPECT_EQ(y1, first_y + 21 * c.scale - 1) << c.w << "x" << c.h;
  }
}

TEST_F(QrCode, VersionAndMaskRequests) {
  struct Case {
    double version, mask;
    int32_t requested, drawn, requested_mask;
  } cases[] = {
      {0, kNan, 0, 1, -1},  {-5, kNan, 0, 1, -1}, {0.4, kNan, 0, 1, -1},
      {kNan, -1, 0, 1, -1}, {3, 5, 3, 3, 5},       {2.5, 6.6, 3, 3, 7},
      {40, 0, 40, 40, 0},   {1, -1.2, 1, 1, -1},
  };
  for (const Case& c : cases) {
    ArrayDesc* a = screen("V", 200, 200);
    qr("V", "Hello", 1, nullptr, nullptr, c.version, c.mask);
    EXPECT_EQ(a->qr.qrRequestedVersion, c.requested) << c.version;
    EXPECT_EQ(a->qr.qrVersion, c.drawn) << c.version;
    EXPECT_EQ(a->qr.qrRequestedMask, c.requested_mask) << c.mask;
    if (c.requested_mask >= 0) {
      EXPECT_EQ(a->qr.qrMask, c.requested_mask);
    }
  }
}

TEST_F(QrCode, TextAndPayloadInTheBlock) {
  ArrayDesc* a = screen("P", 120, 120);
  qr("P", "caf\xC3\xA9", 4, "q", "utf-8", 0, kNan, 1, 2.4);
  EXPECT_STREQ(a->qr.qrText, "caf\xC3\xA9");
  EXPECT_EQ(a->qr.qrDataBytes, 5);
  EXPECT_EQ(a->qr.qrLevel, 2);
  EXPECT_EQ(a->qr.qrPayloadKind, 1);
  EXPECT_EQ(a->qr.qrLogoMargin, 2);
  // A new symbol replaces every field and the text (the old one freed).
  qr("P", "\xC3\x28", 0, "H", "raw", 2, 3, kNan, kNan);
  EXPECT_STREQ(a->qr.qrText, "\xC3\x28");
  EXPECT_EQ(a->qr.qrDataBytes, 2);
  EXPECT_EQ(a->qr.qrEncoding, 2);
  EXPECT_EQ(a->qr.qrPayloadKind, 0);
  EXPECT_EQ(a->qr.qrLogoMargin, 0);
  EXPECT_EQ(a->qr.qrMargin, 0);
  EXPECT_EQ(a->qr.qrMask, 3);
  EXPECT_EQ(a->qr.qrVersion, 2);
}

TEST_F(QrCode, LogoSquare) {
  // A square larger than the symbol leaves only light pixels.
  ArrayDesc* a = screen("L", 60, 60);
  qr("L", "Hello", 4, nullptr, nullptr, 1, kNan, 0, 1000);
  EXPECT_EQ(a->qr.qrLogoMargin, 21);
  for (int32_t y = 0; y < 60; ++y) {
    for (int32_t x = 0; x < 60; ++x) ASSERT_EQ(px("L", x, y, 0), 255) << x << "," << y;
  }
  // A small square at level H is corrected away by the decoder.
  screen("L", 150, 150);
  qr("L", "logo in the middle", 4, "H", nullptr, 5, kNan, 0, 5);
  qrtest::Matrix m = qrtest::read_modules("L", 37, 4, 3);
  for (int32_t y = 16; y < 21; ++y) EXPECT_EQ(m[y].substr(16, 5), "00000");
  if (orvtest::peer_present(orvtest::have_program("zbarimg"), "zbar-tools")) {
    qrtest::write_pgm("L", "logo.pgm");
    EXPECT_EQ(qrtest::zbar_decode("logo.pgm"), "logo in the middle");
  }
}

TEST_F(QrCode, ColoursStoredUnchanged) {
  ArrayDesc* a = screen("C", 40, 40);
  cmd_createimage_qrcode("C", "Hi", nullptr, 0, 300, -2, 0.5, 1000, 7, 8, 9, 0, nullptr, 1, 0, 0,
                         0);
  EXPECT_EQ(a->qr.qrModuleScale, 1);
  // Module (0, 0) of the finder is dark, module (7, 0) the light separator.
  int32_t off = (40 - 21) / 2;
  EXPECT_EQ(px("C", off, off, 0), 300);
  EXPECT_EQ(px("C", off, off, 1), -2);
  EXPECT_EQ(px("C", off, off, 2), 0.5);
  EXPECT_EQ(px("C", off, off, 3), 1000);
  EXPECT_EQ(px("C", off + 7, off, 3), 0);
  EXPECT_EQ(px("C", 0, 0, 0), 7);
  EXPECT_EQ(px("C", 0, 0, 3), 0);
}

TEST_F(QrCode, SharedStorageIsUnsharedFirst) {
  screen("S", 40, 40);
  ArrayDesc* other = screen("O", 1, 1);
  array_share_storage(other, array_find_or_error("S"));
  double before = array_slot_number(other, 0);
  qr("S", "Hi", 0);
  EXPECT_EQ(array_slot_number(other, 0), before);
  EXPECT_EQ(px("S", 0, 0, 0), 255);
}

TEST_F(QrCode, GsOneSymbolCarriesTheFnc1Identifier) {
  ORVTEST_NEED_PEER(orvtest::have_program("ZXingReader"), "zxing-cpp-tools");
  screen("G", 120, 120);
  qr("G", "01012345678901281715123", 4, nullptr, "BINARY", 0, kNan, 2);
  qrtest::write_pgm("G", "gs1.pgm");
  std::string report = qrtest::zxing_report("gs1.pgm");
  EXPECT_EQ(qrtest::report_value(report, "Format"), "QRCode") << report;
  EXPECT_EQ(qrtest::report_value(report, "Identifier"), "]Q3") << report;
}

TEST_F(QrCode, ForcedMasksDecode) {
  ORVTEST_NEED_PEER(orvtest::have_program("zbarimg"), "zbar-tools");
  for (int32_t v : {1, 7, 40}) {
    for (int32_t mask = 0; mask < 8; ++mask) {
      std::string text = payload(v % 3, largest_payload(v, 1, v % 3) - 1);
      EXPECT_EQ(qrtest::hex(draw_and_decode(text, v % 3, v, "M", mask, "m.pgm")), qrtest::hex(text))
          << "version " << v << " mask " << mask;
      EXPECT_EQ(array_find_or_error("Z")->qr.qrMask, mask);
    }
  }
}

TEST_F(QrCode, MarginZeroOnALargerCanvas) {
  ORVTEST_NEED_PEER(orvtest::have_program("zbarimg"), "zbar-tools");
  // No quiet zone of its own: the light canvas around the centred symbol serves as one.
  screen("Z", 90, 80);
  qr("Z", "margin zero", 0);
  EXPECT_EQ(array_find_or_error("Z")->qr.qrModuleScale, 3);
  qrtest::write_pgm("Z", "m0.pgm");
  EXPECT_EQ(qrtest::zbar_decode("m0.pgm"), "margin zero");
}

TEST_F(QrCode, DecodeSample) {
  // The sample of the full sweep that the sanitizer pass runs: versions 1, 7 and 40.
  for (int32_t level = 0; level < 4; ++level) decode_sweep(level, {1, 7, 40});
}

TEST_F(QrDecodeSlow, LevelL) { for (int32_t v : all_versions()) decode_sweep(0, {v}); }
TEST_F(QrDecodeSlow, LevelM) { for (int32_t v : all_versions()) decode_sweep(1, {v}); }
TEST_F(QrDecodeSlow, LevelQ) { for (int32_t v : all_versions()) decode_sweep(2, {v}); }
TEST_F(QrDecodeSlow, LevelH) { for (int32_t v : all_versions()) decode_sweep(3, {v}); }

TEST_F(QrCode, ModulesEqualSegno) {
  ORVTEST_NEED_PEER(orvtest::have_python_modules("segno"), "python3-segno");
  struct Drawn {
    int32_t v, level, mask;
    qrtest::Matrix modules;
  };
  std::vector<Drawn> drawn;
  std::vector<std::string> requests;
  for (int32_t v : {1, 2, 6, 7, 10, 27, 40}) {
    int32_t s = qr_symbol_size(v);
    for (int32_t level = 0; level < 4; ++level) {
      // BINARY payloads fill their version: after the terminator a BINARY stream always ends
      // on a byte boundary, where segno (1.4) appends a whole zero byte before the pad
      // codewords instead of none; a full symbol leaves no room for that difference.
      int32_t flavour = (v + level) % 3;
      int32_t shorter = flavour == 2 ? 0 : level;
      std::string text = payload(flavour, largest_payload(v, level, flavour) - shorter);
      for (int32_t mask = 0; mask < 8; ++mask) {
        screen("B", s, s);
        qr("B", text.c_str(), 0, kLevels[level], flavour == 2 ? "BINARY" : "UTF8", v, mask);
        ASSERT_EQ(array_find_or_error("B")->qr.qrModuleScale, 1);
        drawn.push_back({v, level, mask, qrtest::read_modules("B", s, 0, 1)});
        requests.push_back("qr " + std::to_string(v) + " " + kLevels[level] + " " +
                           std::to_string(mask) + " byte " + (flavour == 2 ? "bytes " : "text ") +
                           qrtest::hex(text));
      }
    }
  }
  std::vector<qrtest::Matrix> peer = qrtest::segno_matrices(requests, "requests.txt");
  ASSERT_EQ(peer.size(), drawn.size());
  for (size_t i = 0; i < drawn.size(); ++i) {
    EXPECT_EQ(drawn[i].modules, peer[i])
        << "version " << drawn[i].v << " level " << kLevels[drawn[i].level] << " mask "
        << drawn[i].mask;
  }
}

TEST_F(QrCodeDeath, Refusals) {
  struct Case {
    const char* target;
    const char* text;
    double margin;
    const char* level;
    const char* encoding;
    double version, mask, kind;
    const char* message;
  } cases[] = {
      {"D", "x", 4, nullptr, nullptr, 0, kNan, 0, kGenMsgMissingMeta},
      {"T", "", 4, nullptr, nullptr, 0, kNan, 0, kGenMsgQrTextEmpty},
      {"T", nullptr, 4, nullptr, nullptr, 0, kNan, 0, kGenMsgQrTextEmpty},
      {"T", "x", -0.1, nullptr, nullptr, 0, kNan, 0, kGenMsgQrMargin},
      {"T", "x", kNan, nullptr, nullptr, 0, kNan, 0, kGenMsgQrMargin},
      {"T", "x", INFINITY, nullptr, nullptr, 0, kNan, 0, kGenMsgQrMargin},
      {"T", "x", 4, "X", nullptr, 0, kNan, 0, kGenMsgQrLevel},
      {"T", "x", 4, nullptr, "LATIN1", 0, kNan, 0, kGenMsgQrEncoding},
      {"T", "x", 4, nullptr, nullptr, 40.6, kNan, 0, kGenMsgQrVersion},
      {"T", "x", 4, nullptr, nullptr, 0, 8, 0, kGenMsgQrMask},
      {"T", "x", 4, nullptr, nullptr, 0, -2, 0, kGenMsgQrMask},
      {"T", "x", 4, nullptr, nullptr, 0, kNan, 3, kGenMsgQrPayloadKind},
      {"T", "x", 4, nullptr, nullptr, 0, kNan, -1, kGenMsgQrPayloadKind},
      {"T", "plain", 4, nullptr, "SHIFTJIS", 0, kNan, 0, kGenMsgQrEncodeFailed},
      {"T", "\xC3\x28", 4, nullptr, nullptr, 0, kNan, 0, kGenMsgQrEncodeFailed},
      {"T", "this text is longer than fourteen bytes", 4, nullptr, nullptr, 1, kNan, 0,
       kGenMsgQrVersionTooSmall},
      {"T", "x", 4, nullptr, nullptr, 0, kNan, 0, kGenMsgQrCanvasSmall},
  };
  for (const Case& c : cases) {
    screen("T", 28, 28);
    if (c.target[0] == 'D') cmd_dim("D", 10);
    EXPECT_EXIT(cmd_createimage_qrcode(c.target, c.text, c.level, c.margin, 0, 0, 0, 255, 255,
                                       255, 255, 255, c.encoding, c.version, c.mask, c.kind, 0),
                testing::ExitedWithCode(1), fatal(c.message))
        << c.message;
  }
  std::string long_text(3000, 'a');
  screen("T", 28, 28);
  EXPECT_EXIT(qr("T", long_text.c_str()), testing::ExitedWithCode(1), fatal(kGenMsgQrTooLong));
  EXPECT_EXIT(qr("NoSuchArray", "x"), testing::ExitedWithCode(1), "Array not found");
  // Too few elements for the size the array claims.
  ArrayDesc* small = screen("T", 28, 28);
  cmd_dim("T", 10);
  small->width = 28;
  small->height = 28;
  EXPECT_EXIT(qr("T", "x"), testing::ExitedWithCode(1), fatal(kGenMsgBufferTooSmall));
  small->width = 0;
  small->height = 0;
}
