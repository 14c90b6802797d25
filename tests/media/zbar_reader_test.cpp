// READBARCODE and READQRCODE: the XML reading and the symbol rules on their own, the forms
// against a stub zbarimg with canned XML (boxes, Micro QR, data formats, cuts, key order,
// errors), and symbols made by zint, qrencode and CREATEIMAGE decoded by the real zbarimg,
// whose payloads must read back byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/media_testing.h"
#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/position.h"
#include "runtime/core/tool_settings.h"
#include "runtime/generate/qr_code.h"
#include "runtime/imagefile/loadimage.h"
#include "runtime/media/zbar_reader.h"
#include "runtime/numeric/base64.h"
#include "support/test_support.h"

namespace {

using mediatest::StubTool;
using orvtest::exact;

// Fixture for the reader tests. stub() wraps canned symbols in zbarimg's XML frame and points the
// zbarimg setting at a StubTool, so the commands under test run their usual path with a known
// answer. Tests then inspect the hashes, arrays and recorded errors the commands leave, and the
// arguments the stub was given.
class ZbarReader : public mediatest::MediaTest {
 protected:
  void SetUp() override {
    MediaTest::SetUp();
    // Recorded errors are tied to the current BASIC line, so the tests begin from a known one;
    // MissingZbarRecordsOncePerLine moves it to get a new record.
    rt_basic_line = 10;
  }
  void TearDown() override {
    // The override is global state, so it is dropped here before the base class tears down;
    // otherwise a later test would still be pointed at this test's stub.
    rt_tool_settings_override_clear();
    MediaTest::TearDown();
  }
  // A stub zbarimg answering with xml (and err, exit status) on every scan.
  StubTool& stub(const std::string& xml, int status = 0, const std::string& err = "") {
    // The xml argument holds bare symbol elements; the barcodes, source and index elements around
    // them are added here. The returned reference lets a caller add more answers, such as
    // stdout.raw, and is good until the next call replaces the stub.
    stub_ = std::make_unique<StubTool>(dir_.path() + "/zbar");
    stub_->set("stdout.txt", "<barcodes xmlns='http://zbar.sourceforge.net/2008/barcode'>\n<source href='x'>\n"
                             "<index num='0'>\n" + xml + "</index>\n</source>\n</barcodes>\n");
    stub_->set("exit_code", std::to_string(status));
    if (!err.empty()) stub_->set("stderr.txt", err);
    rt_tool_settings_override(ToolId::kZbarimg, stub_->path().c_str(), 0);
    return *stub_;
  }
  std::unique_ptr<StubTool> stub_;
};

std::string take(char* text) {
  std::string s = text ? text : "(null)";
  mem_free(text);
  return s;
}

// Builds one symbol element. The data goes into CDATA as it stands, so a payload holding "]]>" has
// to be passed as BASE64 with a format attribute. data_attrs needs its own leading space, because
// it is joined straight to the tag name; inner, used for polygons, comes before the data element.
std::string symbol(const std::string& type, const std::string& data, const std::string& inner = "",
                   const std::string& data_attrs = "") {
  return "<symbol type='" + type + "' quality='1'>" + inner + "<data" + data_attrs + "><![CDATA[" + data +
         "]]></data></symbol>\n";
}

// Keys of a hash in the order they were written.
std::vector<std::string> keys_in_order(const char* name) {
  std::vector<std::string> keys;
  HashVar* h = hash_find(name);
  // The entry list runs from the newest key to the oldest, so inserting at the front restores the
  // order of writing. A hash that does not exist gives an empty list.
  for (HashEntry* e = h ? h->entries : nullptr; e; e = e->next) keys.insert(keys.begin(), e->key);
  return keys;
}

std::vector<std::string> array_texts(const char* name) {
  std::vector<std::string> out;
  ArrayDesc* a = array_find(name);
  // Slots are addressed from the current OPTION BASE, not from zero: with base 1, a three-element
  // array is read at 1, 2 and 3.
  const int32_t base = array_option_base();
  for (int64_t i = 0; i < array_element_count(a); ++i) out.push_back(array_slot_text(a, base + i));
  return out;
}

// NULL in a hash reads back as NaN when asked for as a number. NaN is unequal even to itself, so
// EXPECT_EQ could not check for it.
bool is_null(double x) { return std::isnan(x); }

TEST_F(ZbarReader, XmlPiecesAreRead) {
  // The attributes mix single and double quotes on purpose, and the text has blanks and a line
  // feed around it that zbar_symbol_data must trim.
  const char* element = "<symbol type='QR-Code'><data format=\"base64\" length='3'>  plain \n</data>"
                        "<polygon><point x='10' y='20'/><point x='50' y='20'/><point x='50' y='60'/></polygon>";
  const char* end = element + std::strlen(element);
  rt::string data;
  ASSERT_TRUE(zbar_symbol_data(element, end, &data));
  EXPECT_EQ(std::string(data.c_str()), "plain");
  int32_t x = 0, y = 0, w = 0, h = 0;
  // The box counts both edge pixels: x runs from 10 to 50 and y from 20 to 60, so width and height
  // are 50 - 10 + 1 = 41 and 60 - 20 + 1 = 41. Three points are enough, since just the smallest
  // and largest coordinates matter.
  ASSERT_TRUE(zbar_symbol_bounds(element, end, &x, &y, &w, &h));
  EXPECT_EQ(std::vector<int32_t>({x, y, w, h}), std::vector<int32_t>({10, 20, 41, 41}));
  char buffer[64];
  zbar_data_format(element, end, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "base64");
  // Without a format attribute the payload counts as "text", so the caller's buffer always holds a
  // usable name after these calls.
  const char* plain = "<symbol type='X'><data>a</data>";
  zbar_data_format(plain, plain + std::strlen(plain), buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "text");
  // This helper trims inside CDATA too. The commands do not: BarcodeDataIsDecodedLikeQrData
  // expects " A<B&C " back with both blanks.
  const char* cdata = "<symbol><data><![CDATA[ ABC ]]></data>";
  ASSERT_TRUE(zbar_symbol_data(cdata, cdata + std::strlen(cdata), &data));
  EXPECT_EQ(std::string(data.c_str()), "ABC");
  // The first 26 characters are exactly the symbol element, 17 for the opening tag and 9 for the
  // closing one. The data element behind them lies past the end pointer and must not be found, or
  // one symbol could take its neighbour's payload.
  const char* none = "<symbol type='X'></symbol><data>late</data>";
  EXPECT_FALSE(zbar_symbol_data(none, none + 26, &data));
  EXPECT_FALSE(zbar_symbol_bounds(none, none + 26, &x, &y, &w, &h));
  // Four bytes hold three characters and the terminator, so LONGTYPE is cut to LON and still
  // reported as found. Blanks around the equals sign are accepted.
  char small[4];
  EXPECT_TRUE(zbar_xml_attribute("a type = \"LONGTYPE\"", "type", small, sizeof small));
  EXPECT_STREQ(small, "LON");
  // A colon does not make an attribute. The failed search also empties the buffer, so the LON from
  // the call before cannot be mistaken for a result.
  EXPECT_FALSE(zbar_xml_attribute("type:'x'", "type", small, sizeof small));
  EXPECT_STREQ(small, "");
}

// In the first table a type is either a barcode or a QR code, not both, and an empty type goes to
// the QR side. Case and the dash do not matter: qrcode counts like QR-Code.
TEST_F(ZbarReader, TypeFiltersAndSubtypes) {
  struct Case {
    const char* type;
    bool barcode, qr;
  } types[] = {{"EAN-13", true, false}, {"QR-Code", false, true}, {"qrcode", false, true}, {"SQ-Code", false, true},
               {"", false, true},       {"CODE-128", true, false}, {"MicroQR", false, true}};
  for (const Case& c : types) {
    EXPECT_EQ(zbar_is_barcode_type(c.type), c.barcode) << c.type;
    EXPECT_EQ(zbar_is_qr_type(c.type), c.qr) << c.type;
  }
  // A subtype depends on the type, the digits and the check digit together. 9784003101018 has the
  // weighted sum 62, so its check digit is 8 and it is an ISBN; with a final 9 it is not.
  // 4901234567894 has a valid check digit but the wrong prefix. ITF-14 needs 14 digits: the sum
  // for 15400141288763 is 97, which gives 3, and the same digits as CODE-128 get no subtype.
  struct Sub {
    const char* type;
    const char* text;
    const char* subtype;
  } subs[] = {
      {"EAN-13", "9784003101018", "ISBN"},  {"EAN13", "9791234567896", "ISBN"},
      {"EAN-13", "9784003101019", nullptr}, {"EAN-13", "4901234567894", nullptr},
      {"I2/5", "15400141288763", "ITF-14"}, {"ITF", "15400141288763", "ITF-14"},
      {"INTERLEAVED-2-5", "15400141288763", "ITF-14"}, {"I2/5", "15400141288764", nullptr},
      {"I2/5", "123456789012", nullptr},    {"CODE-128", "15400141288763", nullptr},
  };
  for (const Sub& s : subs) {
    const char* got = zbar_barcode_subtype(s.type, s.text);
    // A null subtype is turned into "none" first, because building a std::string from a null
    // pointer is undefined.
    EXPECT_EQ(std::string(got ? got : "none"), std::string(s.subtype ? s.subtype : "none")) << s.type << " " << s.text;
  }
}

// Null, empty, AUTO, TEXT, UTF8 and SHIFTJIS all give the decoded text. BASE64 gives the encoded
// payload, so a text payload Hello is encoded and one already in BASE64 is kept. RAW returns what
// the XML held. Mode and format names ignore case.
TEST_F(ZbarReader, TextModes) {
  struct Case {
    const char* mode;
    const char* raw;
    const char* format;
    const char* text;
  } cases[] = {
      {nullptr, "SGVsbG8=", "base64", "Hello"}, {"", "SGVsbG8=", "base64", "Hello"},
      {"auto", "SGVsbG8=", "BASE64", "Hello"},  {"TEXT", "SGVsbG8=", "base64", "Hello"},
      {"utf8", "SGVsbG8=", "base64", "Hello"},  {"ShiftJIS", "SGVsbG8=", "base64", "Hello"},
      {"BASE64", "SGVsbG8=", "base64", "SGVsbG8="}, {"base64", "Hello", "text", "SGVsbG8="},
      {"RAW", "SGVsbG8=", "base64", "SGVsbG8="}, {"AUTO", "Hello", "text", "Hello"},
      {"RAW", "Hello", "text", "Hello"},        {"AUTO", "QQBC", "base64", "A"},  // a NUL byte ends the text
      {"AUTO", "w6k8Jl1dPg==", "base64", "é<&]]>"},
      {"TEXT", "Y2Fm6Q==", "base64", "caf\xEF\xBF\xBD"},  // a byte that is not UTF-8: U+FFFD
  };
  for (const Case& c : cases)
    EXPECT_EQ(take(zbar_qr_text_by_mode(c.raw, c.format, c.mode)), c.text) << (c.mode ? c.mode : "null");
  // An unknown mode ends the program with status 1. EXPECT_EXIT runs the call in a child process,
  // so the test itself carries on.
  EXPECT_EXIT(zbar_parse_qr_mode("LATIN1"), ::testing::ExitedWithCode(1),
              exact("READQRCODE mode must be AUTO / TEXT / BASE64 / RAW / UTF8 / SHIFTJIS / 【READQRCODE関数エラー】mode$ "
                    "には AUTO / TEXT / BASE64 / RAW / UTF8 / SHIFTJIS を指定してください。"));
}

TEST_F(ZbarReader, BarcodeListFromCannedXml) {
  const std::string points = "<polygon><point x='10' y='20'/><point x='50' y='20'/><point x='50' y='60'/></polygon>";
  // Eight symbols go in and five are listed. The QR code, the symbol with an empty type (which
  // counts as QR) and the CODE-39 without a data element are passed over, and the numbering closes
  // up over the gaps.
  stub(symbol("EAN-13", "9784003101018", points) + symbol("QR-Code", "skipped") + symbol("", "no type") +
       "<symbol type='CODE-128'><data>  plain text\n</data></symbol>\n" + symbol("EAN-13", "9784003101019") +
       symbol("I2/5", "15400141288763") + symbol("I2/5", "123456789012") + "<symbol type='CODE-39'></symbol>\n");
  // The stub answers whatever the file holds. An unreadable picture matters for symbols without
  // points, whose box cannot then be taken from the picture's size.
  orvtest::write_file("pic.png", "not a picture");
  cmd_readbarcode_to_hash("h", "pic.png");
  EXPECT_EQ(hash_get_number("h", "count"), 5);
  // Flag is -1, the BASIC value for true. The keys without a number repeat the first symbol, here
  // the ISBN.
  EXPECT_EQ(hash_get_number("h", "flag"), -1);
  EXPECT_STREQ(hash_get_text("h", "kind"), "BARCODELIST");
  EXPECT_STREQ(hash_get_text("h", "subtype"), "ISBN");
  EXPECT_EQ(hash_get_number("h", "width"), 41);
  EXPECT_STREQ(hash_get_text("h", "text2"), "plain text");
  EXPECT_TRUE(is_null(hash_get_number("h", "subtype3")));
  // Number 4 is the fourth symbol kept, the sixth in the XML. The subtype stands under both
  // subtype4 and 4.subtype.
  EXPECT_STREQ(hash_get_text("h", "4.subtype"), "ITF-14");
  EXPECT_TRUE(is_null(hash_get_number("h", "subtype5")));
  // No points and an unreadable picture: the box of size 0 x 0.
  EXPECT_EQ(hash_get_number("h", "x2"), 0);
  EXPECT_EQ(hash_get_number("h", "width2"), 0);
  // The key order is part of the result, since programs can walk a hash in the order of writing.
  // Ten keys without a number come first, then ten for each of the five symbols, 60 in all.
  std::vector<std::string> expected = {"kind", "flag", "count", "text", "type", "subtype", "x", "y", "width", "height"};
  for (int n = 1; n <= 5; ++n) {
    const std::string s = std::to_string(n);
    // In each group n.subtype comes directly after subtype n, while n.text and n.type close the
    // group.
    for (const std::string& k : {"text" + s, "type" + s, "subtype" + s, s + ".subtype", "x" + s, "y" + s,
                                 "width" + s, "height" + s, s + ".text", s + ".type"})
      expected.push_back(k);
  }
  EXPECT_EQ(keys_in_order("h"), expected);
  EXPECT_EQ(take(cmd_readbarcode("pic.png")), "9784003101018");
  cmd_readbarcode_to_array("a", "pic.png");
  EXPECT_EQ(array_texts("a"), (std::vector<std::string>{"9784003101018", "plain text", "9784003101019",
                                                        "15400141288763", "123456789012"}));
  // The array's own count of used elements has to agree with the number of texts stored.
  EXPECT_EQ(array_find("a")->used_count, 5);
  // zbarimg's arguments: binary payloads, the picture path as given.
  EXPECT_EQ(stub_->args(1), (std::vector<std::string>{"--xml", "--quiet", "-S*.binary", "pic.png"}));
}

TEST_F(ZbarReader, BarcodeDataIsDecodedLikeQrData) {
  // zbarimg writes a payload holding "]]>" or a control byte as BASE64; a text payload's
  // CDATA holds it exactly, spaces included.
  stub(symbol("CODE-128", "QV1dPkI=", "", " format='base64' length='5'") +
       symbol("CODE-128", "QR0x", "", " format='BASE64' length='3'") + symbol("CODE-128", " A<B&C ") +
       symbol("CODE-128", "@@@", "", " format='base64'"));
  orvtest::write_file("pic.png", "x");
  cmd_readbarcode_to_hash("h", "pic.png");
  EXPECT_STREQ(hash_get_text("h", "text1"), "A]]>B");
  // The literal is split because a hex escape takes every hex digit that follows: "\x1D1" would be
  // read as one oversized character.
  EXPECT_STREQ(hash_get_text("h", "text2"), "A\x1D" "1");
  EXPECT_STREQ(hash_get_text("h", "text3"), " A<B&C ");
  // A barcode payload that cannot be decoded is passed on unchanged. A QR payload like it stops
  // the program, as BadModeAndBadBase64StopAfterTheScan checks.
  EXPECT_STREQ(hash_get_text("h", "text4"), "@@@");  // not BASE64 after all: as it stands
  cmd_readqrcode_to_array("q", "pic.png", nullptr);  // none is a QR code
  EXPECT_TRUE(array_texts("q").empty());
  EXPECT_EQ(stub_->calls(), 2);  // every payload was whole in the XML: no second run
}

TEST_F(ZbarReader, RawPayloadsAreCutByTheXmlLengths) {
  // The XML's BASE64 of "é" as zbarimg writes it (every byte above 0x7F wrong), a text
  // payload, and a BASE64 payload of ASCII bytes; the raw run gives the three payloads one
  // after the other. They are used only when they fit the XML exactly.
  const std::string xml = symbol("QR-Code", "//+H", "", " format='base64' length='2'") + symbol("QR-Code", "ab") +
                          symbol("QR-Code", "QR0x", "", " format='base64' length='3'");
  struct Case {
    std::string raw;
    std::vector<std::string> texts;
  } cases[] = {
      {"\xC3\xA9" "abA\x1D" "1", {"é", "ab", "A\x1D" "1"}},
      // One byte too many, or a text payload that differs: the XML's own bytes.
      {"\xC3\xA9" "abA\x1D" "1!", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "ab", "A\x1D" "1"}},
      {"\xC3\xA9" "xyA\x1D" "1", {"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "ab", "A\x1D" "1"}},
  };
  orvtest::write_file("pic.png", "x");
  for (const Case& c : cases) {
    stub(xml).set("stdout.raw", c.raw);
    cmd_readqrcode_to_array("q", "pic.png", nullptr);
    EXPECT_EQ(array_texts("q"), c.texts) << c.raw;
    // The second start of the stub is the raw run. It asks for binary output too, and names the
    // same picture.
    EXPECT_EQ(stub_->args(2), (std::vector<std::string>{"--raw", "--quiet", "-Sbinary", "pic.png"}));
  }
  // Whatever the two runs put into the temporary directory has to be gone again, also when the raw
  // output was rejected.
  EXPECT_EQ(mediatest::list_dir(tmp_dir_), std::vector<std::string>{});
}

TEST_F(ZbarReader, SymbolCountsAreCut) {
  std::string many;
  // Even numbers become QR codes and odd ones EAN-8, 35 of each. The QR list is cut at 32 and the
  // barcode list at 64, so this picture reaches the first limit but not the second.
  for (int i = 0; i < 70; ++i) many += symbol(i % 2 ? "EAN-8" : "QR-Code", "S" + std::to_string(i));
  stub(many);
  orvtest::write_file("pic.png", "x");
  cmd_readbarcode_to_array("b", "pic.png");
  EXPECT_EQ(array_texts("b").size(), 35u);  // only 35 one-dimensional symbols in all
  cmd_readqrcode_to_array("q", "pic.png", nullptr);
  EXPECT_EQ(array_texts("q").size(), 32u);
  std::string barcodes;
  for (int i = 0; i < 70; ++i) barcodes += symbol("EAN-8", "B" + std::to_string(i));
  stub(barcodes);
  cmd_readbarcode_to_hash("h", "pic.png");
  EXPECT_EQ(hash_get_number("h", "count"), 64);
  // The data counts from 0 and the keys from 1, so the last symbol kept, text64, is B63.
  EXPECT_STREQ(hash_get_text("h", "text64"), "B63");
  // text65 must have the same element type as a key that was not written, which shows that the cut
  // leaves no trace in the hash.
  EXPECT_EQ(hash_element_type("h", "text65"), hash_element_type("h", "missing"));
}

TEST_F(ZbarReader, QrHashFromCannedXml) {
  const std::string points = "<polygon><point x='10' y='20'/><point x='50' y='20'/><point x='50' y='60'/></polygon>";
  // Two of the four symbols count: the EAN-13 is not a QR code, and the last QR code has empty
  // data. The MicroQR payload therefore becomes number 2.
  stub(symbol("QR-Code", "かなか", points) + symbol("EAN-13", "9784003101018") +
       symbol("MicroQR", "TWljcm8=", "", " format='base64'") + symbol("QR-Code", ""));
  orvtest::write_file("pic.png", "x");
  cmd_readqrcode_to_hash("h", "pic.png", "AUTO");
  EXPECT_EQ(hash_get_number("h", "count"), 2);
  EXPECT_STREQ(hash_get_text("h", "kind"), "QRCODE");
  // Length counts characters and byte length counts UTF-8 bytes: three kana of three bytes each
  // give 3 and 9.
  EXPECT_EQ(hash_get_number("h", "textLength"), 3);
  EXPECT_EQ(hash_get_number("h", "textByteLength"), 9);
  // The centre lies midway between the box edges, (10 + 50) / 2 = 30 and (20 + 60) / 2 = 40. The
  // score equals the area of the box, 41 * 41 = 1681.
  EXPECT_EQ(hash_get_number("h", "cx1"), 30);
  EXPECT_EQ(hash_get_number("h", "cy1"), 40);
  EXPECT_EQ(hash_get_number("h", "score1"), 41 * 41);
  EXPECT_STREQ(hash_get_text("h", "kind2"), "MICROQRCODE");
  EXPECT_EQ(hash_get_number("h", "isMicro2"), -1);
  EXPECT_STREQ(hash_get_text("h", "text2"), "Micro");
  // rawText keeps the XML's own form beside the decoded text, and dataFormat tells which form that
  // was.
  EXPECT_STREQ(hash_get_text("h", "rawText2"), "TWljcm8=");
  EXPECT_STREQ(hash_get_text("h", "dataFormat2"), "base64");
  // Details that zbarimg does not report are still written as keys, with NULL as their value, so a
  // program can ask for them without a check.
  EXPECT_TRUE(is_null(hash_get_number("h", "mask")));
  EXPECT_TRUE(is_null(hash_get_number("h", "quadScore1")));
  // The 28 keys without a number come first, followed by 25 for each symbol, 78 for the two here.
  // A key added in the reader has to be added here at the same place.
  std::vector<std::string> expected = {"flag", "count", "kind", "text", "rawText", "dataFormat", "version", "rotation",
                                       "inverted", "x", "y", "width", "height", "mask", "ecc", "mode", "encoding",
                                       "eci", "fnc1", "fnc1AppId", "gs1", "segmentCount", "moduleScale",
                                       "symbolSize", "isMicro", "detectMethod", "textLength", "textByteLength"};
  for (int n = 1; n <= 2; ++n) {
    for (const char* k : {"x", "y", "width", "height", "cx", "cy", "rotation", "version", "mask", "moduleScale",
                          "symbolSize", "detectMethod", "finderCount", "quadScore", "quietZoneScore", "inverted",
                          "score", "type", "kind", "text", "rawText", "dataFormat", "textLength", "textByteLength",
                          "isMicro"})
      expected.push_back(k + std::to_string(n));
  }
  EXPECT_EQ(keys_in_order("h"), expected);
  // Modes over the same symbols.
  EXPECT_EQ(take(cmd_readqrcode("pic.png", "base64")), "44GL44Gq44GL");
  cmd_readqrcode_to_array("a", "pic.png", "RAW");
  EXPECT_EQ(array_texts("a"), (std::vector<std::string>{"かなか", "TWljcm8="}));
  // Reading into the same array again replaces its contents: two texts remain, not four.
  cmd_readqrcode_to_array("a", "pic.png", "TEXT");
  EXPECT_EQ(array_texts("a"), (std::vector<std::string>{"かなか", "Micro"}));
}

TEST_F(ZbarReader, QrHashWithoutSymbols) {
  stub(symbol("EAN-13", "9784003101018"));
  orvtest::write_file("pic.png", "x");
  cmd_readqrcode_to_hash("h", "pic.png", "nonsense");  // the mode is read only for a symbol found
  EXPECT_EQ(hash_get_number("h", "flag"), 0);
  EXPECT_EQ(hash_get_number("h", "count"), 0);
  EXPECT_STREQ(hash_get_text("h", "kind"), "null");
  EXPECT_EQ(hash_get_number("h", "isMicro"), 0);
  std::vector<std::string> keys = keys_in_order("h");
  // As many keys as the unnumbered part of a full result, but in another order: there the list
  // ends with textByteLength, here with detectMethod.
  EXPECT_EQ(keys.back(), "detectMethod");
  EXPECT_EQ(keys.size(), 28u);
}

TEST_F(ZbarReader, BadModeAndBadBase64StopAfterTheScan) {
  stub(symbol("QR-Code", "@@@", "", " format='base64'"));
  orvtest::write_file("pic.png", "x");
  // This payload is bad as well, yet the message is about the mode, so the mode is checked before
  // the payload is decoded.
  EXPECT_EXIT(cmd_readqrcode("pic.png", "LATIN1"), ::testing::ExitedWithCode(1), "READQRCODE mode must be AUTO");
  EXPECT_EXIT(cmd_readqrcode("pic.png", "AUTO"), ::testing::ExitedWithCode(1),
              exact("READQRCODE failed: BASE64 text could not be decoded / 【READQRCODE関数エラー】BASE64 "
                    "データをデコードできませんでした。"));
  // RAW does not decode, so the same payload that stops AUTO comes back as text.
  EXPECT_EQ(take(cmd_readqrcode("pic.png", "raw")), "@@@");
}

// zbarimg has no default name, so a null setting makes it unavailable. The call then returns null
// and records an error instead of stopping the program, with code 7002 for READBARCODE and 7001
// for READQRCODE.
TEST_F(ZbarReader, MissingZbarRecordsOncePerLine) {
  struct Case {
    int32_t code;
    const char* command;
    std::function<void()> call;
  } cases[] = {
      {7002, "READBARCODE", [] { EXPECT_EQ(take(cmd_readbarcode("pic.png")), "(null)"); }},
      {7001, "READQRCODE", [] { EXPECT_EQ(take(cmd_readqrcode("pic.png", nullptr)), "(null)"); }},
  };
  orvtest::write_file("pic.png", "x");
  for (const Case& c : cases) {
    rt_tool_settings_override(ToolId::kZbarimg, nullptr, 0);
    rt_clear_recoverable_error();
    rt_basic_line = 20;
    c.call();
    ASSERT_EQ(rt_recoverable_error()->code, c.code);
    EXPECT_STREQ(rt_recoverable_error()->command, c.command);
    EXPECT_STREQ(rt_recoverable_error()->category, "BARCODE");
    EXPECT_NE(std::string(rt_recoverable_error()->message).find("zbarimg コマンドが必要です。"), std::string::npos);
    const uint64_t first = rt_recoverable_error()->id;
    c.call();
    EXPECT_EQ(rt_recoverable_error()->id, first);
    rt_basic_line = 21;
    c.call();
    EXPECT_NE(rt_recoverable_error()->id, first);
  }
  // The hash forms still write their empty result, so a program can test flag and count without
  // checking for the tool first.
  cmd_readbarcode_to_hash("h", "pic.png");
  EXPECT_EQ(hash_get_number("h", "flag"), 0);
  EXPECT_EQ(hash_get_number("h", "count"), 0);
  cmd_readqrcode_to_hash("q", "pic.png", nullptr);
  EXPECT_STREQ(hash_get_text("q", "kind"), "null");
}

TEST_F(ZbarReader, FailingZbarGivesItsErrorText) {
  // The XML holds a good symbol, but with exit status 2 it is ignored. The error stream becomes
  // the message, with its final line feed removed.
  stub(symbol("EAN-13", "9784003101018"), 2, "zbarimg: cannot read picture\n");
  orvtest::write_file("pic.png", "x");
  EXPECT_EQ(take(cmd_readbarcode("pic.png")), "(null)");
  EXPECT_EQ(rt_recoverable_error()->code, 7002);
  EXPECT_STREQ(rt_recoverable_error()->message, "zbarimg: cannot read picture");
  cmd_readqrcode_to_array("a", "pic.png", nullptr);
  EXPECT_EQ(rt_recoverable_error()->code, 7001);
  EXPECT_TRUE(array_texts("a").empty());
}

TEST_F(ZbarReader, NoSymbolIsNoError) {
  // zbarimg's status 4 (no symbol) with noise on its error stream, as a zbar built with
  // D-Bus writes it: an empty result and nothing recorded.
  stub("", 4, "Connection Error (Failed to connect to socket /run/dbus/system_bus_socket)\n");
  orvtest::write_file("pic.png", "x");
  // Earlier tests may have left a record behind, so the id is compared with its value before the
  // calls instead of with a fixed one.
  const auto before = rt_recoverable_error()->id;
  EXPECT_EQ(take(cmd_readbarcode("pic.png")), "(null)");
  cmd_readqrcode_to_hash("q", "pic.png", nullptr);
  EXPECT_EQ(hash_get_number("q", "flag"), 0);
  EXPECT_EQ(rt_recoverable_error()->id, before);
}

TEST_F(ZbarReader, HostilePathsReachZbarUnchanged) {
  stub(symbol("EAN-13", "9784003101018"));
  // The names hold blanks, quotes, command substitution and a percent sign, all of which a shell
  // would change. Files with these names really exist, so the path given and the path received can
  // be compared directly.
  const std::vector<std::string> paths = {"a b.png", "q\"uote'.png", "$(touch PWNED).png", "`touch PWNED`.png",
                                          "100%.png", "-dash.png"};
  int call = 0;
  for (const std::string& p : paths) {
    orvtest::write_file(p, "x");
    EXPECT_EQ(take(cmd_readbarcode(p.c_str())), "9784003101018") << p;
    // A leading dash would look like an option to zbarimg, so that one name arrives with "./" in
    // front, which still means the same file.
    const std::string expected = p[0] == '-' ? "./" + p : p;
    // Each path costs one start of the stub, so the counter picks the matching argument list; the
    // picture is the last argument.
    EXPECT_EQ(stub_->args(++call).back(), expected);
  }
  EXPECT_FALSE(orvtest::file_exists("PWNED"));
  // A touch run by a shell would leave PWNED in the working directory or in the stub's own, so
  // both are checked.
  EXPECT_FALSE(orvtest::file_exists(stub_->dir() + "/PWNED"));
}

TEST_F(ZbarReader, PixelArrayBecomesAPng) {
  // The stub is handed the temporary PNG, which is gone once the statement returns.
  stub(symbol("QR-Code", "X"));
  // Four samples make a pixel here. Every fourth one, at i = 3, 7 and so on, is set to 255 and the
  // rest vary between 0 and 60.
  mediatest::make_pixel_array("p", 3, 2, [](int64_t i) { return i % 4 == 3 ? 255 : 10 * (i % 7); });
  EXPECT_EQ(take(cmd_readqrcode_image("p", nullptr)), "X");
  const std::string png = stub_->args(1).back();
  EXPECT_NE(png.find(".qrcode.png"), std::string::npos);
  EXPECT_FALSE(orvtest::file_exists(png));
  // Not a pixel array: nothing is scanned, and the list form gives its empty hash.
  cmd_dim("plain", 5);
  EXPECT_EQ(take(cmd_readbarcode_image("plain")), "(null)");
  cmd_readqrcode_image_to_list("l", "plain");
  EXPECT_EQ(keys_in_order("l"), (std::vector<std::string>{"kind", "flag", "count"}));
  // The count is still 1 after both calls on the plain array, which shows that they returned
  // before starting zbarimg.
  EXPECT_EQ(stub_->calls(), 1);
  cmd_readqrcode_image_to_list("l", "p");
  EXPECT_EQ(hash_get_number("l", "count"), 1);
  EXPECT_STREQ(hash_get_text("l", "text1"), "X");
}

TEST_F(ZbarReader, NothingLeftAfterAFatalStop) {
  stub(symbol("QR-Code", "@@@", "", " format='base64'"));
  mediatest::make_pixel_array("p", 2, 2, [](int64_t) { return 255; });
  // The fatal stop happens in the child process of EXPECT_EXIT. The checks below run in the parent
  // and look at what the child left: one scan was made, and its temporary picture was removed
  // although the statement did not return normally.
  EXPECT_EXIT(cmd_readqrcode_image("p", "AUTO"), ::testing::ExitedWithCode(1), "BASE64 text could not be decoded");
  EXPECT_EQ(stub_->calls(), 1);
  EXPECT_EQ(mediatest::list_dir(tmp_dir_), std::vector<std::string>{});
}

// ---- The real zbarimg on symbols made by zint, qrencode and CREATEIMAGE ----

class ZbarReal : public ZbarReader {
 protected:
  // Makes three pictures in the test directory: ean.png with a barcode, qr.png with a QR code, and
  // both.png with the two side by side. The base SetUp has to come first, and zbarimg is then set
  // to the real program instead of a stub.
  void SetUp() override {
    ZbarReader::SetUp();
    ORVTEST_NEED_PEER(orvtest::have_program("zbarimg"), "zbar-tools");
    ORVTEST_NEED_PEER(orvtest::have_program("zint"), "zint");
    ORVTEST_NEED_PEER(orvtest::have_program("qrencode"), "qrencode");
    rt_tool_settings_override(ToolId::kZbarimg, "zbarimg", 0);
    ASSERT_EQ(orvtest::run_command("zint -b 13 -d 9784003101018 --scale=2 -o ean.png"), 0);
    ASSERT_EQ(orvtest::run_command("qrencode -s 4 -o qr.png 'HELLO QR'"), 0);
    // The symbols stand on white with 20 pixels between them, which keeps the quiet zone that a
    // decoder needs around each.
    ASSERT_EQ(orvtest::run_command("/usr/bin/python3 -c \"from PIL import Image\n"
                                   "a=Image.open('ean.png').convert('RGB'); b=Image.open('qr.png').convert('RGB')\n"
                                   "c=Image.new('RGB',(a.width+b.width+20,max(a.height,b.height)),'white')\n"
                                   "c.paste(a,(0,0)); c.paste(b,(a.width+20,0)); c.save('both.png')\""),
              0);
  }
};

// Texts whose bytes zbarimg's XML gives wrongly or as BASE64: accents, Japanese, the XML
// specials, spaces at the ends, a line break, control bytes.
const std::vector<std::string> kExactTexts = {"é",         "café crème", "日本語テキスト", "かな <&]]> é",
                                              "a<b&c]]>d", "  spaced  ", "line\nbreak",   "Ünïcödé 漢字 \x01\x7F"};

// Pastes the pictures into one white picture, in a row (or a column), 30 pixels apart.
void paste_pictures(const std::vector<std::string>& files, const std::string& out, bool column = false) {
  std::string list;
  // The comma after each name makes the Python parentheses a tuple even when there is a single
  // file. Names are placed between single quotes inside a shell command, so they must be plain
  // ones.
  for (const std::string& f : files) list += "'" + f + "',";
  const std::string along = column ? "1" : "0";
  // Along the chosen axis the size is the sum of the pictures plus 30 for each; across it, the
  // largest one counts. Two pictures 100 and 200 wide in a row give 360. A failed ASSERT leaves
  // this helper but not the calling test.
  ASSERT_EQ(orvtest::run_command(
                "/usr/bin/python3 -c \"from PIL import Image\n"
                "p=[Image.open(f).convert('RGB') for f in (" + list + ")]\n"
                "a=" + along + "\n"
                "s=[sum(i.size[k] for i in p)+30*len(p) if k==a else max(i.size[k] for i in p) for k in (0,1)]\n"
                "c=Image.new('RGB',tuple(s),'white'); o=0\n"
                "for i in p: c.paste(i,(0,o) if a else (o,0)); o+=i.size[a]+30\n"
                "c.save('" + out + "')\" 2>/dev/null"),
            0);
}

// Works on its own copy. The order in which zbarimg reports symbols is not part of what these
// tests check, so both sides are sorted before comparing.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST_F(ZbarReal, QrencodeTextsReadBackExactly) {
  // Every text as its own symbol in one picture, beside a CODE-128 barcode: each symbol
  // keeps its own payload, whatever its neighbours hold.
  std::vector<std::string> files, encodings;
  for (size_t i = 0; i < kExactTexts.size(); ++i) {
    const std::string n = std::to_string(i);
    orvtest::write_file("t" + n + ".txt", kExactTexts[i]);
    // The text goes through a file, so line breaks, control bytes and quotes do not pass through
    // the shell. The -8 option asks for byte mode, which keeps the UTF-8 bytes as they are.
    ASSERT_EQ(orvtest::run_command("qrencode -8 -s 4 -o t" + n + ".png -r t" + n + ".txt"), 0) << kExactTexts[i];
    files.push_back("t" + n + ".png");
    char* encoded = base64_encode(kExactTexts[i].data(), kExactTexts[i].size());
    // The vector takes a copy, so the encoder's block can be freed on the next line.
    encodings.push_back(encoded);
    mem_free(encoded);
  }
  ASSERT_EQ(orvtest::run_command("zint -b 20 -d 'A<B&C]]>D' --scale=2 -o code.png"), 0);
  files.push_back("code.png");
  paste_pictures(files, "all.png");
  cmd_readqrcode_to_array("a", "all.png", nullptr);
  EXPECT_EQ(sorted(array_texts("a")), sorted(kExactTexts));
  // BASE64 mode gives the payload's own encoding, whichever form the XML used.
  cmd_readqrcode_to_array("a", "all.png", "BASE64");
  EXPECT_EQ(sorted(array_texts("a")), sorted(encodings));
  cmd_readqrcode_to_hash("h", "all.png", "TEXT");
  ASSERT_EQ(hash_get_number("h", "count"), static_cast<double>(kExactTexts.size()));
  for (size_t n = 1; n <= kExactTexts.size(); ++n) {
    const std::string text = hash_get_text("h", ("text" + std::to_string(n)).c_str());
    // The order of symbols is open, so the byte length is checked against the text under the same
    // number, not against kExactTexts.
    EXPECT_EQ(hash_get_number("h", ("textByteLength" + std::to_string(n)).c_str()), static_cast<double>(text.size()));
  }
  // The same picture read for barcodes gives just the CODE-128 symbol, though eight QR codes stand
  // beside it.
  cmd_readbarcode_to_hash("b", "all.png");
  EXPECT_EQ(hash_get_number("b", "count"), 1);
  EXPECT_STREQ(hash_get_text("b", "type"), "CODE-128");
  EXPECT_STREQ(hash_get_text("b", "text"), "A<B&C]]>D");
}

TEST_F(ZbarReal, CreateimageQrTextsReadBackExactly) {
  for (const std::string text : {"日本語テキスト", "かな <&]]> é", "  café crème  ", "混在 ÀÉÎ <&> ]]> テスト"}) {
    // A fresh white picture for each text, so nothing of the previous symbol remains under the new
    // one.
    mediatest::make_pixel_array("q", 240, 240, [](int64_t) { return 255; });
    cmd_createimage_qrcode("q", text.c_str(), "M", 4, 0, 0, 0, 255, 255, 255, 255, 255, "UTF8", 0, std::nan(""), 0, 0);
    EXPECT_EQ(take(cmd_readqrcode_image("q", "AUTO")), text);
  }
  // Bytes that are not UTF-8 (a BINARY symbol of a Latin-1 byte) read as U+FFFD.
  mediatest::make_pixel_array("q", 240, 240, [](int64_t) { return 255; });
  // With BINARY the byte E9 is stored as it is. Alone it is not valid UTF-8, so it reads back as
  // EF BF BD, while the plain letters around it survive.
  cmd_createimage_qrcode("q", "caf\xE9 ok", "M", 4, 0, 0, 0, 255, 255, 255, 255, 255, "BINARY", 0, std::nan(""), 0, 0);
  EXPECT_EQ(take(cmd_readqrcode_image("q", nullptr)), "caf\xEF\xBF\xBD ok");
}

TEST_F(ZbarReal, BarcodeTextsReadBackExactly) {
  // CODE-128 symbols one below the other, and a GS1-128 symbol, whose group separator is
  // a control byte that the XML writes as BASE64.
  const std::vector<std::string> texts = {"A<B&C", "A]]>B", "x]]>&<y", " lead and trail "};
  std::vector<std::string> files;
  for (size_t i = 0; i < texts.size(); ++i) {
    const std::string n = std::to_string(i);
    orvtest::write_file("d" + n + ".txt", texts[i]);
    ASSERT_EQ(orvtest::run_command("zint -b 20 --scale=2 -o d" + n + ".png -i d" + n + ".txt"), 0) << texts[i];
    files.push_back("d" + n + ".png");
  }
  // Placed in a column, the bars of different symbols do not share a horizontal scan line.
  paste_pictures(files, "codes.png", true);
  cmd_readbarcode_to_array("a", "codes.png");
  EXPECT_EQ(sorted(array_texts("a")), sorted(texts));
  ASSERT_EQ(orvtest::run_command("zint -b 16 --gs1parens -d '(10)AB12(21)X9' --scale=2 -o gs1.png"), 0);
  const std::string gs1 = take(cmd_readbarcode("gs1.png"));
  // Field 10 has a variable length, so GS1 ends it with the separator 1D before field 21; the
  // parentheses are not part of the data. Searching inside the result allows for a prefix. The
  // literal is split so that the escape does not swallow the digits 21.
  EXPECT_NE(gs1.find("10AB12\x1D" "21X9"), std::string::npos) << gs1;
}

TEST_F(ZbarReal, FilesDecode) {
  EXPECT_EQ(take(cmd_readbarcode("ean.png")), "9784003101018");
  EXPECT_EQ(take(cmd_readqrcode("qr.png", nullptr)), "HELLO QR");
  // Each reader has to pick its own kind from the mixed picture: one barcode here, one QR code in
  // the array below.
  cmd_readbarcode_to_hash("h", "both.png");
  EXPECT_EQ(hash_get_number("h", "count"), 1);
  EXPECT_STREQ(hash_get_text("h", "type"), "EAN-13");
  EXPECT_STREQ(hash_get_text("h", "subtype"), "ISBN");
  cmd_readqrcode_to_array("a", "both.png", nullptr);
  EXPECT_EQ(array_texts("a"), std::vector<std::string>{"HELLO QR"});
  cmd_readqrcode_to_hash("q", "qr.png", nullptr);
  EXPECT_EQ(hash_get_number("q", "x"), 0);  // zbarimg gives no points: the whole picture
  EXPECT_GT(hash_get_number("q", "width"), 0);
}

TEST_F(ZbarReal, APictureWithoutSymbolsRecordsNothing) {
  // A plain white picture gives zbarimg nothing to find. This checks with the real program what
  // NoSymbolIsNoError checks with the stub.
  ASSERT_EQ(orvtest::run_command("/usr/bin/convert -size 40x30 xc:white blank.png"), 0);
  const auto before = rt_recoverable_error()->id;
  EXPECT_EQ(take(cmd_readbarcode("blank.png")), "(null)");
  cmd_readqrcode_to_array("a", "blank.png", nullptr);
  EXPECT_TRUE(array_texts("a").empty());
  EXPECT_EQ(rt_recoverable_error()->id, before) << rt_recoverable_error()->message;
}

TEST_F(ZbarReal, PixelArraysDecodeInEveryPixelMode) {
  for (int32_t mode : {1, 0}) {
    // cmd_loadimage returns an empty string on failure, so the test stops here instead of reading
    // an array that was not filled.
    ASSERT_STRNE(cmd_loadimage("both.png", "p", nullptr, nullptr, mode, 0, 1), "") << mode;
    EXPECT_EQ(take(cmd_readbarcode_image("p")), "9784003101018") << mode;
    EXPECT_EQ(take(cmd_readqrcode_image("p", "AUTO")), "HELLO QR") << mode;
    cmd_readbarcode_image_to_array("a", "p");
    EXPECT_EQ(array_texts("a"), std::vector<std::string>{"9784003101018"});
  }
  // One grey sample per pixel, as a computed picture holds it.
  ASSERT_STRNE(cmd_loadimage("qr.png", "g", nullptr, nullptr, 1, 0, 1), "");
  ArrayDesc* g = array_find("g");
  const int w = g->width, h = g->height;
  std::vector<double> grey(static_cast<size_t>(w) * h);
  // The loaded picture has four samples per pixel, so pixel i starts at slot i * 4. A black and
  // white symbol has equal colour samples, and the first one is enough for the grey value.
  for (int64_t i = 0; i < static_cast<int64_t>(grey.size()); ++i) grey[i] = array_slot_number(g, i * 4);
  // The last argument sets the number of samples to one per pixel, w * h, in place of four.
  mediatest::make_pixel_array("grey", w, h, [&](int64_t i) { return grey[static_cast<size_t>(i)]; },
                              static_cast<int64_t>(w) * h);
  // The descriptor has to match the samples: pixel mode 0 and a largest value of 255 are set by
  // hand before the array is read as a picture.
  array_find("grey")->image.pixelMode = 0;
  array_find("grey")->image.valueMax = 255;
  EXPECT_EQ(take(cmd_readqrcode_image("grey", nullptr)), "HELLO QR");
}

}  // namespace
