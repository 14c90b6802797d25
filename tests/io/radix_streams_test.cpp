// BIN, OCT, HEX and DEC of files and input sources: the byte texts and separators, the
// source left at its end, and the failures of each form.
#include "runtime/io/radix_streams.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

using ::testing::ExitedWithCode;
using orvtest::exact;

class RadixFiles : public orvtest::RuntimeWorkDirTest {};

TEST_F(RadixFiles, FileForms) {
  orvtest::write_file("empty.bin", "");
  // The length is given because the first byte is zero and would otherwise end the literal.
  orvtest::write_file("three.bin", std::string("\x00\x7F\xFF", 3));
  EXPECT_STREQ(text_hex_of_file("empty.bin", 0, ","), "");
  EXPECT_STREQ(text_hex_of_file("three.bin", 0, ","), "00,7F,FF");
  // The number is a minimum of digits per byte. A binary byte already takes 8, so 5 changes
  // nothing and three bytes give 24 digits.
  EXPECT_STREQ(text_bin_of_file("three.bin", 5, nullptr), "000000000111111111111111");
  EXPECT_STREQ(text_dec_of_file("three.bin", 0, " "), "000 127 255");
  // With four digits per byte the groups are 0000, 0177 and 0377, joined without a separator.
  EXPECT_STREQ(text_oct_of_file("three.bin", 4, ""), "000001770377");
  // 63 is accepted, 3 * 63 = 189 digits, while the cases below expect 64 and 100 to stop the
  // program.
  EXPECT_EQ(std::string(text_dec_of_file("three.bin", 63, nullptr)).size(), 189u);
  struct Case {
    std::function<void()> call;
    const char* message;
  };
  // An empty path, a null path and a directory end in the same read error as a missing file, under
  // the name of the form that was called.
  const Case cases[] = {
      {[] { text_hex_of_file("nothing-here.bin", 0, nullptr); }, "HEX() failed while reading file"},
      {[] { text_bin_of_file("", 0, nullptr); }, "BIN() failed while reading file"},
      {[] { text_oct_of_file(nullptr, 0, nullptr); }, "OCT() failed while reading file"},
      {[] { text_dec_of_file(".", 0, nullptr); }, "DEC() failed while reading file"},
      {[] { text_dec_of_file("three.bin", 100, nullptr); }, "DEC() result is too long"},
      {[] { text_oct_of_file("three.bin", 64, nullptr); }, "OCT() result is too long"},
  };
  for (const auto& c : cases) EXPECT_EXIT(c.call(), ExitedWithCode(1), exact(c.message)) << c.message;
}

TEST_F(RadixFiles, SourceForms) {
  orvtest::write_file("in.bin", "AB");
  char program[] = "prog";
  char in[] = "in.bin";
  char* argv[] = {program, in};
  input_prepare_sources(2, argv);
  // Source -1 reads the same input as source 1, so the next call finds nothing left and returns an
  // empty text, not an error.
  EXPECT_STREQ(text_hex_of_source(-1, 0, ":"), "41:42");
  // The source stays at its end.
  EXPECT_STREQ(text_hex_of_source(1, 0, ":"), "");
  // One file was given, so index 2 names no source.
  EXPECT_EXIT(text_hex_of_source(2, 0, nullptr), ExitedWithCode(1),
              exact("HEX() failed while reading from input source"));
  EXPECT_EXIT(text_dec_of_source(5, 0, nullptr), ExitedWithCode(1),
              exact("DEC() failed while reading from input source"));
}

}  // namespace
