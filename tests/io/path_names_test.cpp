// Path normalisation (separators, kana composition, "." steps, roots and trailing slashes)
// and the absolute-path test.
#include <gtest/gtest.h>

#include "runtime/core/memory.h"
#include "runtime/io/path_names.h"

// The caller owns the returned string and hands it back with mem_free, even for null input, which
// comes back as an empty string. A leading run of separators shrinks to two at most ("///x" gives
// "//x"), an inner run to one. ".." steps stay unresolved, and a trailing slash survives except
// where nothing but "." is left.
TEST(PathNames, NormalizeSlashes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {".", "."},
      {"./", "."},
      {"././", "."},
      {"/", "/"},
      {"//", "//"},
      {"///x", "//x"},
      {"a\\b\\c", "a/b/c"},
      {"a//b///c", "a/b/c"},
      {"./docs/./a.txt", "docs/a.txt"},
      {"docs/", "docs/"},
      {"docs\\", "docs/"},
      {"a/../b", "a/../b"},
      {"../x", "../x"},
      {"/abs/./x/", "/abs/x/"},
      {"\\\\srv\\share", "//srv/share"},
      {"C:\\data\\r.txt", "C:/data/r.txt"},
      // か + combining voiced mark becomes が.
      {"\xE3\x81\x8B\xE3\x82\x99/x", "\xE3\x81\x8C/x"},
  };
  for (const auto& c : cases) {
    char* got = path_normalize_slashes(c.in);
    EXPECT_STREQ(got, c.out) << (c.in ? c.in : "(null)");
    mem_free(got);
  }
}

// One character followed by a colon counts as a drive, digits included, so "1:" is absolute while
// ":" alone is not.
TEST(PathNames, IsAbsolute) {
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {
      {nullptr, false}, {"", false},         {"a", false},      {"a/b", false},   {"./a", false},
      {"/", true},      {"/data/r.txt", true}, {"//srv/x", true}, {"\\x", true},    {"C:\\x", true},
      {"c:", true},     {"1:", true},        {":", false},
  };
  for (const auto& c : cases) EXPECT_EQ(path_is_absolute(c.path), c.absolute) << (c.path ? c.path : "(null)");
}
