// The ASCII byte classes against the C library in the "C" locale, which the classes are
// defined to match, over every byte value; the other space sets and the hex digit value
// by their definitions.
#include "runtime/core/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <string>

TEST(Ascii, ClassesMatchTheCLocaleForEveryByte) {
  const std::string saved = std::setlocale(LC_CTYPE, nullptr);
  ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);  // negative for the bytes from 0x80 on
    EXPECT_EQ(ascii_is_space(c), std::isspace(b) != 0) << b;
    EXPECT_EQ(ascii_is_digit(c), std::isdigit(b) != 0) << b;
    EXPECT_EQ(ascii_is_hex_digit(c), std::isxdigit(b) != 0) << b;
    EXPECT_EQ(ascii_is_letter(c), std::isalpha(b) != 0) << b;
    EXPECT_EQ(ascii_is_alnum(c), std::isalnum(b) != 0) << b;
    EXPECT_EQ(ascii_upper(c), static_cast<char>(std::toupper(b))) << b;
    EXPECT_EQ(ascii_lower(c), static_cast<char>(std::tolower(b))) << b;
    EXPECT_EQ(ascii_is_xml_space(c), b == ' ' || b == '\t' || b == '\r' || b == '\n') << b;
    EXPECT_EQ(ascii_is_html_space(c), ascii_is_xml_space(c) || b == '\f') << b;
    const char digit[2] = {c, 0};
    char* end = nullptr;
    const long value = std::strtol(digit, &end, 16);
    EXPECT_EQ(ascii_hex_value(c), std::isxdigit(b) ? static_cast<int>(value) : -1) << b;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

TEST(Ascii, TextGivenWantsAByte) {
  EXPECT_FALSE(text_given(nullptr));
  EXPECT_FALSE(text_given(""));
  EXPECT_TRUE(text_given(" "));
}
