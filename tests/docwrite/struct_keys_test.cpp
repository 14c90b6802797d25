// The escape of names in structured keys: the written form of each kind of name, that every
// name decodes back to itself, that names written by hand keep their backslashes, and the
// separator search that steps over escaped bytes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "runtime/docwrite/struct_keys.h"

namespace {

std::string encode(std::string_view name) {
  rt::string out;
  struct_key_append_name(&out, name);
  return std::string(out.data(), out.size());
}

std::string decode(std::string_view encoded) {
  rt::string out;
  struct_key_decode_name(&out, encoded);
  return std::string(out.data(), out.size());
}

}  // namespace

TEST(StructKeys, EveryNameComesBackExactly) {
  using namespace std::string_literals;
  struct Case {
    std::string name;
    std::string written;
  };
  const Case cases[] = {
      // Names the grammar reads as they are stay unchanged.
      {"name", "name"},
      {"C#", "C#"},
      {"mail@host", "mail@host"},
      {"a b", "a b"},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {"e", "e"},
      // Every byte the grammar reads anywhere, the two it reads first, and the empty name.
      {"", "\\e"},
      {"a.b", "a\\.b"},
      {"x[1]", "x\\[1\\]"},
      {"]", "\\]"},
      {"#type", "\\#type"},
      {"@id", "\\@id"},
      {"#", "\\#"},
      {"a\0b"s, "a\\0b"},
      {"\0"s, "\\0"},
      {"\\", "\\\\"},
      {"\\e", "\\\\e"},
      {"C:\\temp", "C:\\\\temp"},
      {"..", "\\.\\."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode(c.name), c.written) << c.written;
    EXPECT_EQ(decode(c.written), c.name) << c.written;
  }
}

TEST(StructKeys, BackslashesWrittenByHandAreKept) {
  EXPECT_EQ(decode("C:\\temp"), "C:\\temp");
  EXPECT_EQ(decode("end\\"), "end\\");
  EXPECT_EQ(decode("a\\eb"), "a\\eb");
  EXPECT_EQ(decode("\\e\\e"), "\\e\\e");
}

TEST(StructKeys, SeparatorsAfterAnEscapeByteAreNotSeparators) {
  constexpr auto npos = std::string_view::npos;
  struct Case {
    std::string_view key;
    char c;
    size_t at;
  };
  const Case cases[] = {
      {"a.b", '.', 1},     {"a\\.b.c", '.', 4},  {"a\\\\.b", '.', 3}, {"a\\\\\\.b", '.', npos},
      {"x\\[1\\][2]", '[', 6}, {"x\\[1\\]", '[', npos}, {"end\\", '.', npos}, {"", '.', npos},
  };
  for (const Case& c : cases) EXPECT_EQ(struct_key_find(c.key, 0, c.c), c.at) << c.key;
}
