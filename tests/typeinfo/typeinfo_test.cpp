// The type-information query and name_kind: the header of every kind, the 51 pixel keys,
// the image, sound, array and hash dumps, the QR keys, the system names and the word tables.
#include "runtime/typeinfo/typeinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/core/sysconst.h"
#include "runtime/core/values.h"
#include "runtime/draw/draw_state.h"
#include "runtime/draw/pixels.h"
#include "runtime/imagefile/loadimage.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

// The helpers read the hash "info", so a test has to run a type query that writes there before it
// uses them.
class TypeInfo : public orvtest::RuntimeWorkDirTest {
 protected:
  static bool has(const char* key) { return hash_find_entry(hash_find("info"), key) != nullptr; }
  static double number(const char* key) { return hash_get_number("info", key); }
  // A key counts as null only if it exists and holds a null number. Element type 2 is ruled out
  // first so that a text is not judged by its numeric value, and a missing key gives false instead
  // of passing as null.
  static bool is_null(const char* key) {
    return has(key) && hash_element_type("info", key) != 2 && rt_is_null(number(key));
  }
  static std::string text(const char* key) { return hash_get_text("info", key); }
  // The type numbers seen in these tests are 0 null, 1 number, 2 string, 3 image, 4 array, 5 hash
  // and 6 sound.
  static void expect_header(const char* kind, double type, double flag, double length) {
    EXPECT_EQ(text("kind"), kind);
    EXPECT_EQ(number("type"), type);
    EXPECT_EQ(number("flag"), flag);
    EXPECT_EQ(number("dataLength"), length);
  }
  // The pixel keys must be present even when the value described is no picture; is_null fails for
  // an absent one.
  static void expect_pixel_keys_null() {
    for (const char* key : kTypeInfoPixelKeys) EXPECT_TRUE(is_null(key)) << key;
  }
  static void screen(const char* name, int w, int h) {
    cmd_screen(name, w, h, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0);
  }
};

TEST_F(TypeInfo, NumbersAndTexts) {
  // A NaN is the null value, so it is reported as kind "null" with length 0 and not as a number.
  cmd_typeinfo_number("info", std::nan(""));
  expect_header("null", 0, 0, 0);
  EXPECT_TRUE(is_null("byteLength"));
  expect_pixel_keys_null();
  cmd_typeinfo_number("info", 4.5);
  expect_header("number", 1, 0, 1);
  EXPECT_TRUE(is_null("byteLength"));
  expect_pixel_keys_null();
  // dataLength counts graphemes and byteLength counts bytes: the thumb and its skin tone are 4
  // bytes each but one grapheme, so with "x" that is 2 and 9. A null pointer is described as an
  // empty string, not as null.
  const struct {
    const char* text;
    double chars, bytes;
  } cases[] = {{"が", 1, 3}, {"", 0, 0}, {nullptr, 0, 0}, {"abc", 3, 3}, {"👍🏽x", 2, 9}};
  for (const auto& c : cases) {
    cmd_typeinfo_string("info", c.text);
    expect_header("string", 2, 0, c.chars);
    EXPECT_EQ(number("byteLength"), c.bytes);
    expect_pixel_keys_null();
  }
  // The five are kind, type, flag, dataLength and byteLength. An exact total also shows that the
  // repeated queries into the same hash left no extra keys behind.
  EXPECT_EQ(hash_count("info"), 5 + kTypeInfoPixelKeyCount);
}

TEST_F(TypeInfo, PixelKeysAreTheFiftyOne) {
  // A set drops repeats, so a duplicated key name would bring the size below 51.
  std::set<std::string> keys(std::begin(kTypeInfoPixelKeys), std::end(kTypeInfoPixelKeys));
  EXPECT_EQ(keys.size(), 51u);
  EXPECT_STREQ(kTypeInfoPixelKeys[0], "width");
  EXPECT_STREQ(kTypeInfoPixelKeys[50], "fillFollowsPen");
}

TEST_F(TypeInfo, VariablesAndNameKinds) {
  var_set_number("n", 3);
  // A variable that holds NaN has kind 0, the same answer as for a name that does not exist.
  var_set_number("nothing", std::nan(""));
  var_set_string("s", "が");
  var_set_string("@gs", "global");
  cmd_dim("arr", 3);
  screen("pic", 2, 2);
  hash_set_number("h", "k", 1);
  cmd_dim("@garr", 2);
  // Kinds use the same numbers as the type key. The text variable "@gs" is recognised with its
  // prefix, while the array "@garr" gives 0 although it was dimensioned above.
  const struct {
    const char* name;
    double kind;
  } cases[] = {{"n", 1}, {"nothing", 0}, {"s", 2}, {"@gs", 2}, {"arr", 4}, {"pic", 3}, {"h", 5},
               {"missing", 0}, {"@garr", 0}, {"__MAX", 1}, {"__OS", 2}, {"__T_IMAGE", 1},
               {"__ARRAY_X", 0}, {"__NOT_A_CONSTANT", 0}, {"RETURN_REG", 0}, {"__COLOR", 2}};
  for (const auto& c : cases) EXPECT_EQ(name_kind(c.name), c.kind) << c.name;
  // An __ARRAY_ name has kind 1 only once it holds a number; the table above has just shown 0 for
  // the same name, so this must come after the loop.
  sysconst_set_array_number("__ARRAY_X", 4);
  EXPECT_EQ(name_kind("__ARRAY_X"), 1);
  // RETURN_REG was 0 in the table while the register held nothing; a number in the current frame's
  // register turns the kind into 1.
  frame_current()->return_reg.number = 7;
  EXPECT_EQ(name_kind("return_reg"), 1);
  // A text scalar wins over an array of the same name.
  var_set_string("arr", "t");
  EXPECT_EQ(name_kind("arr"), 2);

  cmd_typeinfo_variable("info", "s");
  expect_header("string", 2, 0, 1);
  EXPECT_EQ(number("byteLength"), 3);
  cmd_typeinfo_variable("info", "n");
  expect_header("number", 1, 0, 1);
  cmd_typeinfo_variable("info", "nothing");
  expect_header("null", 0, 0, 0);
  cmd_typeinfo_variable("info", "pic");  // arrays are not scalars
  expect_header("null", 0, 0, 0);
  // A system constant can be described like a variable; the text of this one is 6 characters long.
  cmd_typeinfo_variable("info", "__PRINT_NULL");
  expect_header("string", 2, 0, 6);
  EXPECT_STREQ(var_string_value_by_name("s"), "が");
  // Only text values are returned: a numeric variable, an empty name and a numeric constant all
  // give a null pointer.
  EXPECT_EQ(var_string_value_by_name("n"), nullptr);
  EXPECT_EQ(var_string_value_by_name(""), nullptr);
  EXPECT_EQ(var_string_value_by_name("__MAX"), nullptr);
  // A name that cannot be an identifier ends the program, unlike a well-formed name that is merely
  // unknown, which has kind 0.
  EXPECT_EXIT(cmd_typeinfo_variable("info", "9lives"), ::testing::ExitedWithCode(1), "Invalid scalar name");
  EXPECT_EXIT(name_kind(nullptr), ::testing::ExitedWithCode(1), "Invalid scalar name");
}

// Every system constant the runtime reports is classified by its own kind, and the names
// the classification lists are each known to it.
TEST_F(TypeInfo, SystemConstantsByKind) {
  // The callback is a plain function pointer and cannot capture, so the list travels through its
  // context argument.
  struct Seen {
    std::vector<std::pair<std::string, int32_t>> names;
  } seen;
  sysconst_for_each([](const char* name, int32_t is_text, void* context) {
    static_cast<Seen*>(context)->names.emplace_back(name, is_text);
  }, &seen);
  // Without a minimum size the loop below would pass even if nothing had been reported.
  ASSERT_GT(seen.names.size(), 60u);
  for (const auto& [name, is_text] : seen.names) {
    // rfind with position 0 can match only at the beginning, so this is a prefix test.
    if (name.rfind("__ARRAY_", 0) == 0) continue;  // numbers only while they hold one
    EXPECT_EQ(name_kind(name.c_str()), is_text ? 2 : 1) << name;
  }
  // Fixed lists, checked separately from the enumeration above, so a constant that changes kind in
  // both the runtime and its report is still noticed. Similar names can differ:
  // __READBIN_MAXSIZE_ERROR is a text, while __READBIN_MAXSIZE and __READBIN_MAXSIZE_ERROR_TARGET
  // are numbers.
  const char* const texts[] = {
      "__LOCATE", "__COLOR", "__COLOR_OPTION", "__SAVEPDF", "__PDFTEXT", "__READDATA_MISSING",
      "__READBIN_MAXSIZE_ERROR", "__BINARY_ARRAY_TRIM", "__LOG", "__SQLLOG", "__BITORDER", "__PRINT_DELIMITER",
      "__PRINT_NULL", "__INPUT_PROMPT", "__INPUT_STATUS", "__FONT_LATIN", "__FONT_JAPANESE", "__LAST_HEREDOC",
      "__LAST_PRINT_PATH", "__LAST_PRINT_ERROR", "__DELIMITER", "__ENDIAN", "__CURSOR", "__PWD", "__CWD", "__ERR",
      "__ERROR", "__TAB", "__CR", "__LF", "__CRLF", "__OS", "__OS$", "__OS_VERSION", "__ARCH", "__EXEDIR",
      "__HOMEDIR", "__TEMPDIR", "__MEMORYDUMP", "__MEMORYDUMPDIR", "__STATUS", "__STATUS$", "__STDERR", "__STDERR$"};
  const char* const numbers[] = {
      "__STRUCTBASE", "__READBIN_MAXSIZE_ERROR_TARGET", "__LOGSIZE", "__IOTIMEOUT", "__SQLTIMEOUT", "__SQLMAXROWS",
      "__SQLMAXSIZE", "__SQLBACKUP", "__MEMORYUSED", "__MEMORYPEAK", "__MEMORYLIMIT", "__MEMORYFREE", "__BASE",
      "__E", "__INF", "__MAX", "__MIN", "__MAX_INT64", "__MIN_INT64", "__MAX_INT32", "__MIN_INT32", "__MAX_INT16",
      "__MIN_INT16", "__MAX_INT8", "__MIN_INT8", "__PI", "__RANDSEED", "__READBIN_MAXSIZE", "__RUNTIME_MS",
      "__TIMEOUT", "__EXITCODE", "__libErrorCode", "__LIBERRORCODE", "__T_NULL", "__T_NUMBER", "__T_BINARY",
      "__T_STRING", "__T_IMAGE", "__T_ARRAY", "__T_HASH", "__T_STRING_ARRAY", "__T_PIXELARRAY"};
  // A name dropped from a list by accident would go unnoticed in the loops; the counts catch it.
  EXPECT_EQ(std::size(texts), 44u);
  EXPECT_EQ(std::size(numbers), 42u);
  for (const char* name : texts) EXPECT_EQ(name_kind(name), 2) << name;
  for (const char* name : numbers) EXPECT_EQ(name_kind(name), 1) << name;
}

TEST_F(TypeInfo, DefaultPixelArray) {
  screen("pic", 3, 2);
  cmd_typeinfo_array("info", "pic", 0);
  // The length is 3 * 2 pixels * 4 channels = 24 elements, and a true flag is stored as -1.
  expect_header("image", 3, -1, 24);
  EXPECT_TRUE(is_null("byteLength"));
  EXPECT_EQ(number("width"), 3);
  EXPECT_EQ(number("height"), 2);
  EXPECT_EQ(number("channels"), 4);
  EXPECT_EQ(text("mode"), "RGBA");
  EXPECT_EQ(number("valueMax"), number("imageValueMax"));
  // These keys tell about a picture file, and this array was made by a screen command, so they
  // exist but are null.
  for (const char* key : {"format", "hasAlpha", "isAnimated", "frameCount", "loopCount", "sourceFrame", "hasICCP",
                          "hasEXIF", "hasXMP"})
    EXPECT_TRUE(is_null(key)) << key;
  // A solid pen has its four colour parts but neither a base point nor an image; the paint kind
  // decides which of its keys are filled.
  EXPECT_EQ(text("penKind"), "solid");
  for (const char* key : {"penR", "penG", "penB", "penA"}) EXPECT_FALSE(is_null(key)) << key;
  EXPECT_TRUE(is_null("penBaseX"));
  EXPECT_TRUE(is_null("penImage"));
  EXPECT_EQ(text("dashKind"), "solid");
  EXPECT_TRUE(is_null("dashPattern"));
  EXPECT_EQ(text("drawMode"), "SCREEN");
  EXPECT_EQ(text("blendMode"), "REPLACE");
  EXPECT_EQ(text("penCap"), "BUTT");
  EXPECT_EQ(text("penJoin"), "MITER");
  EXPECT_EQ(number("penMiterLimit"), 10);
  EXPECT_EQ(number("penWidth"), 1);
  EXPECT_EQ(text("textAlignH"), "LEFT");
  EXPECT_EQ(text("textAlignV"), "TOP");
  EXPECT_EQ(text("strokeKind"), "solid");
  EXPECT_TRUE(is_null("strokeTileMode"));
  EXPECT_EQ(text("fillKind"), "solid");
  for (const char* key : {"qrVersion", "qrRequestedVersion", "qrLevel", "qrEncoding", "qrRequestedEncoding",
                          "qrPayloadKind", "qrMode", "qrAutoKanji", "qrFixedVersionFlag", "qrRequestedMask", "qrMask",
                          "qrMargin", "qrLogoMargin", "qrModuleScale", "qrScale", "qrCanvasScale", "qrDataBytes",
                          "qrText", "qrTextLength", "qrTextByteLength"})
    EXPECT_TRUE(is_null(key)) << key;
  // Null or not, each of the 51 keys is there, so a program can read one without testing for it
  // first.
  for (const char* key : kTypeInfoPixelKeys) EXPECT_TRUE(has(key)) << key;
}

TEST_F(TypeInfo, LoadedPictureHasNoFormatWord) {
  ORVTEST_NEED_PEER(orvtest::have_program("convert"), "imagemagick");
  ASSERT_EQ(orvtest::run_command("convert -size 5x4 xc:red p.png"), 0);
  // A non-empty return text means the picture was loaded; the test stops here otherwise, since
  // there would be nothing to describe.
  ASSERT_STRNE(cmd_loadimage("p.png", "pic", "w", "h", 1, 0, 0), "");
  cmd_typeinfo_array("info", "pic", 0);
  EXPECT_EQ(text("kind"), "image");
  EXPECT_EQ(number("width"), 5);
  EXPECT_EQ(number("valueMax"), 255);
  // Loading a PNG leaves the same file keys null as a blank screen does, although the size and
  // value range are known.
  for (const char* key : {"format", "hasAlpha", "isAnimated", "frameCount", "loopCount", "sourceFrame", "hasICCP",
                          "hasEXIF", "hasXMP"})
    EXPECT_TRUE(is_null(key)) << key;
}

TEST_F(TypeInfo, DashQrFormatAndImagePaints) {
  // The base is set to 1 to show that the dash elements are numbered from it.
  opt_set_base(1);
  screen("pic", 4, 4);
  screen("tile", 2, 2);
  const double dash[4] = {5, 2, 1, 2};
  cmd_draw_dash("pic", 4, dash);
  // Writing straight into the descriptor reaches states that would otherwise take several drawing
  // and QR commands to set up.
  ArrayDesc* pic = array_find("pic");
  pic->image.format = kImageFormatMag;
  pic->image.frameCount = 1;
  pic->draw.blendMode = kBlendXor;
  pic->draw.fill.kind = kPaintImage;
  pic->draw.fill.baseX = 3;
  std::strcpy(pic->draw.fill.imageName, "tile");
  pic->draw.fillTileMode = kTileLocal;
  pic->draw.fillFollowsPen = 1;
  pic->qr.qrVersion = 2;
  pic->qr.qrRequestedVersion = 0;
  pic->qr.qrRequestedMask = -1;
  pic->qr.qrEncoding = 1;
  pic->qr.qrMode = 1;
  pic->qr.qrModuleScale = 3;
  pic->qr.qrText = mem_strdup("かな");
  cmd_typeinfo_array("info", "pic", 0);
  EXPECT_EQ(text("dashKind"), "dash");
  EXPECT_EQ(text("dashPattern"), "array");
  for (int i = 1; i <= 4; ++i) {
    // Each dash element has its own key, "dashPattern{1}" to "dashPattern{4}", and dash[i - 1]
    // maps it back to the C array.
    std::string key = "dashPattern{" + std::to_string(i) + "}";
    EXPECT_EQ(number(key.c_str()), dash[i - 1]) << key;
  }
  EXPECT_FALSE(has("dashPattern{0}"));
  EXPECT_EQ(text("format"), "MAG");
  EXPECT_EQ(number("frameCount"), 1);
  EXPECT_EQ(text("blendMode"), "XOR");
  EXPECT_EQ(text("fillKind"), "image");
  // With an image paint the colour keys are null and the base point and image name are filled, the
  // reverse of the solid case.
  EXPECT_TRUE(is_null("fillR"));
  EXPECT_EQ(number("fillBaseX"), 3);
  EXPECT_EQ(text("fillImage"), "tile");
  EXPECT_EQ(text("fillTileMode"), "LOCAL");
  EXPECT_EQ(number("fillFollowsPen"), -1);
  EXPECT_EQ(number("qrVersion"), 2);
  // A requested version of 0 and a requested mask of -1 mean that no choice was made, so both are
  // reported as null and not as numbers.
  EXPECT_TRUE(is_null("qrRequestedVersion"));
  EXPECT_TRUE(is_null("qrRequestedMask"));
  EXPECT_EQ(text("qrEncoding"), "SHIFTJIS");
  EXPECT_EQ(text("qrMode"), "KANJI");
  EXPECT_EQ(number("qrAutoKanji"), -1);
  EXPECT_EQ(number("qrFixedVersionFlag"), 0);
  // Nothing above sets a canvas scale; it comes out equal to the module scale of 3.
  EXPECT_EQ(number("qrCanvasScale"), 3);
  EXPECT_EQ(text("qrText"), "かな");
  // Two kana of three bytes each: 2 characters and 6 bytes.
  EXPECT_EQ(number("qrTextLength"), 2);
  EXPECT_EQ(number("qrTextByteLength"), 6);
}

TEST_F(TypeInfo, SoundArraysAndHashes) {
  // Upper index 299 from base 0 makes 300 samples, and at a rate of 100 per second they last 3
  // seconds. The stored channel count of 0 is reported as 1.
  cmd_dim("snd", 299);
  ArrayDesc* snd = array_find("snd");
  snd->sound.sampleRate = 100;
  snd->sound.channels = 0;
  cmd_typeinfo_array("info", "snd", 0);
  EXPECT_EQ(text("kind"), "sound");
  EXPECT_EQ(number("type"), 6);
  EXPECT_EQ(number("sampleRate"), 100);
  EXPECT_EQ(number("channels"), 1);
  EXPECT_EQ(number("lengthSamples"), 300);
  EXPECT_EQ(number("lengthSeconds"), 3);
  EXPECT_TRUE(is_null("width"));

  cmd_typeinfo_array("info", "absent", 0);
  expect_header("null", 0, 0, 0);
  cmd_dim("hi", 1);
  array_set_number_at("hi", 0, 72);
  array_set_number_at("hi", 1, 105);
  // With a last argument of 1 the elements 72 and 105 are described as the two-byte string "Hi";
  // with 0 the same array is described as an array.
  cmd_typeinfo_array("info", "hi", 1);
  expect_header("string", 2, 0, 2);
  EXPECT_EQ(number("byteLength"), 2);
  cmd_typeinfo_array("info", "hi", 0);
  EXPECT_EQ(text("kind"), "array");
  EXPECT_EQ(number("type"), 4);

  // Entries that begin with "__sqlmeta." do not count as data, so the length is 1 for "a" alone.
  // They are copied into the result without the prefix, as "table" and "rows".
  hash_set_number("h", "a", 1);
  hash_set_string("h", "__sqlmeta.table", "users");
  hash_set_number("h", "__sqlmeta.rows", 12);
  cmd_typeinfo_hash("info", "h");
  expect_header("hash", 5, 0, 1);
  EXPECT_EQ(text("table"), "users");
  EXPECT_EQ(number("rows"), 12);
  expect_pixel_keys_null();
  cmd_typeinfo_hash("info", "nohash");
  expect_header("null", 0, 0, 0);
  // Described into itself: emptied first.
  hash_set_string("info", "__sqlmeta.x", "y");
  cmd_typeinfo_hash("info", "info");
  expect_header("hash", 5, 0, 0);
  EXPECT_FALSE(has("x"));
}

TEST_F(TypeInfo, WordTables) {
  // The extra last word shows the fallback for an unknown code. It is usually the word of code 0,
  // but for the QR level it is "M", the word of code 1.
  const struct {
    const char* (*table)(int32_t);
    std::vector<const char*> words;  // codes 0, 1, 2, ...; then one code past the end
  } cases[] = {
      {typeinfo_output_mode_name, {"BOTH", "RASTER", "VECTOR", "BOTH"}},
      {typeinfo_blend_mode_name, {"REPLACE", "ADD", "SUB", "MULTI", "SCREEN", "AND", "OR", "XOR", "REPLACE"}},
      {typeinfo_qr_level_name, {"L", "M", "Q", "H", "M"}},
      {typeinfo_qr_encoding_name, {"UTF8", "SHIFTJIS", "BINARY", "UTF8"}},
      {typeinfo_qr_payload_name, {"TEXT", "BINARY", "GS1", "TEXT"}},
      {typeinfo_qr_mode_name, {"BYTE", "KANJI", "NUMERIC", "ALNUM", "BYTE"}},
      {typeinfo_line_cap_name, {"BUTT", "ROUND", "SQUARE", "BUTT"}},
      {typeinfo_line_join_name, {"MITER", "ROUND", "BEVEL", "MITER"}},
  };
  for (const auto& c : cases)
    for (size_t i = 0; i < c.words.size(); ++i) EXPECT_STREQ(c.table(static_cast<int32_t>(i)), c.words[i]) << i;
  // Unlike the other tables this one has no fallback word: codes outside 1 to 4 give a null
  // pointer.
  EXPECT_EQ(typeinfo_image_format_name(0), nullptr);
  EXPECT_STREQ(typeinfo_image_format_name(1), "WEBP");
  EXPECT_STREQ(typeinfo_image_format_name(4), "MAG");
  EXPECT_EQ(typeinfo_image_format_name(5), nullptr);
}

}  // namespace
