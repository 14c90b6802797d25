// FONTS and the file information hash: font names split into family and style, the listing
// of fixture folders under WINDIR and the machine's own fonts against fc-list, and file
// information for files, folders, missing names, sparse large files and local times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/values.h"
#include "runtime/io/file_info.h"
#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The content is the word "font", not a real font file, so the listing results below rest on names
// and folders alone. A bare file name has an empty parent path, which must not reach
// create_directories.
void touch(const std::string& path) {
  const fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  orvtest::write_file(path, "font");
}

// The table fixes the splitting rules. A style counts when a separator sets it off, so "arialbd"
// stays whole, and its spelling is normalised ("bold" gives "Bold"). Stray separators at either
// end or doubled ones vanish, and a name with nothing before the style keeps that word as its
// family: "-Bold.fon" gives family "Bold", style "Regular".
TEST(FontNames, FamilyStyleAndFormat) {
  const struct {
    const char* name;
    const char* family;
    const char* style;
    const char* format;
  } cases[] = {
      {"Arial-BoldItalic.ttf", "Arial", "BoldItalic", "TrueType"},
      {"Roboto_Condensed-Bold.ttf", "Roboto Condensed", "Bold", "TrueType"},
      {"arial-bold.ttf", "arial", "Bold", "TrueType"},
      {"NotoSansJP-Regular.otf", "NotoSansJP", "Regular", "OpenType"},
      {"msgothic.ttc", "msgothic", "Regular", "Collection"},
      {"arialbd.ttf", "arialbd", "Regular", "TrueType"},
      {"Foo_SemiBoldItalic.OTC", "Foo", "SemiBoldItalic", "Collection"},
      {"Bold.ttf", "Bold", "Regular", "TrueType"},
      {"-Bold.fon", "Bold", "Regular", "Bitmap"},
      {"x--Light.pfb", "x", "Light", "Type1"},
      {"Deja Vu Sans Condensed.pfm", "Deja Vu Sans", "Condensed", "Type1"},
      {"term_.bdf", "term", "Regular", "Bitmap"},
      {"misc.pcf", "misc", "Regular", "Bitmap"},
  };
  for (const auto& c : cases) {
    // The limits count text bytes without the terminator, hence the extra byte.
    char family[kFontFamilyMaxBytes + 1];
    char style[kFontStyleMaxBytes + 1];
    font_family_style(c.name, family, sizeof family, style, sizeof style);
    EXPECT_STREQ(family, c.family) << c.name;
    EXPECT_STREQ(style, c.style) << c.name;
    EXPECT_STREQ(font_format_name(c.name), c.format) << c.name;
  }
  // A null format marks a name that is not a font. Just the last extension counts, so "x.pcf.gz"
  // fails, and "ttf" without a dot is a plain name.
  for (const char* none : {"desktop.ini", "fonts.ini", ".profile", "ttf", "x.pcf.gz", "readme"})
    EXPECT_EQ(font_format_name(none), nullptr) << none;
}

using Fonts = orvtest::RuntimeWorkDirTest;

TEST_F(Fonts, WindowsFoldersNumberedInOneByteOrder) {
  const std::string root = fs::current_path().string();
  touch("win/Fonts/Arial-BoldItalic.ttf");
  touch("win/Fonts/Roboto_Condensed-Bold.ttf");
  touch("win/Fonts/msgothic.ttc");
  // These two have no font extension and must be left out: eight files are made, six are expected.
  touch("win/Fonts/desktop.ini");
  touch("win/Fonts/.profile");
  touch("win/Fonts/sub/arialbd.ttf");
  touch("user/AppData/Local/Microsoft/Windows/Fonts/Zed.otf");
  touch("user/AppData/Local/Microsoft/Windows/Fonts/Bee.ttf");
  setenv("WINDIR", (root + "/win").c_str(), 1);
  setenv("USERPROFILE", (root + "/user").c_str(), 1);
  // A folder that does not exist stands in for the system folders, so the machine's own fonts
  // cannot mix into the count.
  const char* const no_folders[] = {"/nonexistent-font-folder"};
  fonts_set_system_folders(no_folders, 1);
  list_fonts("F");
  // The override outlasts the listing. Dropping it here matters to MachineFontsMatchFontconfig,
  // which sets no folders and needs the machine's own.
  fonts_set_system_folders(nullptr, 0);
  const std::string win = root + "/win/Fonts/";
  const std::string user = root + "/user/AppData/Local/Microsoft/Windows/Fonts/";
  // One order runs across both roots: "/user" comes before "/win" because 'u' is below 'w',
  // although WINDIR was set first. Within a folder, capitals come before small letters, so
  // "Roboto" precedes "msgothic", and "sub/" follows as 's' is above 'm'.
  const struct {
    std::string path;
    const char* family;
    const char* style;
    const char* format;
  } expected[] = {
      {user + "Bee.ttf", "Bee", "Regular", "TrueType"},
      {user + "Zed.otf", "Zed", "Regular", "OpenType"},
      {win + "Arial-BoldItalic.ttf", "Arial", "BoldItalic", "TrueType"},
      {win + "Roboto_Condensed-Bold.ttf", "Roboto Condensed", "Bold", "TrueType"},
      {win + "msgothic.ttc", "msgothic", "Regular", "Collection"},
      {win + "sub/arialbd.ttf", "arialbd", "Regular", "TrueType"},
  };
  EXPECT_EQ(hash_get_number("F", "count"), 6);
  // Four keys for six fonts, plus "count": 6 * 4 + 1 = 25.
  EXPECT_EQ(hash_count("F"), 25);
  for (size_t i = 0; i < std::size(expected); ++i) {
    // Font numbers start at 1, while the table index starts at 0.
    const std::string n = std::to_string(i + 1);
    EXPECT_EQ(std::string(hash_get_text("F", (n + ".path").c_str())), expected[i].path);
    EXPECT_STREQ(hash_get_text("F", (n + ".family").c_str()), expected[i].family) << n;
    EXPECT_STREQ(hash_get_text("F", (n + ".style").c_str()), expected[i].style) << n;
    EXPECT_STREQ(hash_get_text("F", (n + ".format").c_str()), expected[i].format) << n;
  }
}

TEST_F(Fonts, NoFoldersGiveOnlyCount) {
  unsetenv("WINDIR");
  unsetenv("USERPROFILE");
  fonts_set_system_folders(nullptr, 0);
  const char* const none[] = {"/nonexistent-font-folder"};
  fonts_set_system_folders(none, 1);
  // An entry left from earlier use must be gone after the listing; otherwise the hash would hold
  // two entries instead of one.
  hash_set_number("F", "stale", 1);
  list_fonts("F");
  fonts_set_system_folders(nullptr, 0);
  EXPECT_EQ(hash_count("F"), 1);
  EXPECT_EQ(hash_get_number("F", "count"), 0);
}

// The check runs one way: fonts fc-list reports must be listed, while extra listed fonts are no
// failure, since fontconfig may be set up to leave some out.
TEST_F(Fonts, MachineFontsMatchFontconfig) {
  ORVTEST_NEED_PEER(orvtest::have_program("fc-list"), "fontconfig");
  unsetenv("WINDIR");
  unsetenv("USERPROFILE");
  std::string out;
  // The backslash and the n reach fc-list as two characters, and its own format language turns
  // them into a line break.
  ASSERT_EQ(orvtest::run_command("fc-list --format '%{file}\\n'", &out), 0);
  std::set<std::string> wanted;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    // rfind with position 0 tests for a prefix. It also guarantees that the climb through parent
    // folders below meets "/usr/share" and ends.
    if (line.rfind("/usr/share/fonts/", 0) != 0) continue;
    const std::string ext = fs::path(line).extension().string();
    if (ext != ".ttf" && ext != ".otf" && ext != ".ttc") continue;
    // Files reached through a linked folder are not walked into.
    bool through_link = false;
    for (fs::path p = fs::path(line).parent_path(); p != "/usr/share"; p = p.parent_path())
      if (fs::is_symlink(p)) through_link = true;
    if (!through_link) wanted.insert(line);
  }
  // With an empty set the final loop would pass without having compared anything.
  ORVTEST_NEED_PEER(!wanted.empty(), "fonts-dejavu-core");
  list_fonts("F");
  std::set<std::string> listed;
  const int count = static_cast<int>(hash_get_number("F", "count"));
  for (int i = 1; i <= count; ++i) listed.insert(hash_get_text("F", (std::to_string(i) + ".path").c_str()));
  for (const std::string& w : wanted) EXPECT_TRUE(listed.count(w)) << w;
}

using FileInfo = orvtest::RuntimeWorkDirTest;

// Ten pairs, the Japanese key before its English alias. The order is part of the contract:
// KeysAreSetInTheirOrder compares it with the hash's entry list, so a new key must go in at the
// position where file_info sets it.
const char* const kKeysInOrder[] = {"ファイル名", "name", "フルパス", "path", "親ディレクトリ", "dir",
                                    "拡張子", "ext", "サイズ", "size", "更新日", "mtime",
                                    "作成日", "ctime", "アクセス日", "atime", "種類", "type",
                                    "存在", "exists"};

// True when the key is present and holds null (element type 0). Presence is tested first, so a key
// that was not set at all does not pass as null.
bool is_null(const char* hash, const char* key) {
  HashVar* h = hash_find(hash);
  return h && hash_find_entry(h, key) && hash_element_type(hash, key) == 0;
}

TEST_F(FileInfo, ExistingFileInKeyOrder) {
  orvtest::write_file("report.txt", "hello");
  file_info("I", "report.txt");
  HashVar* h = hash_find("I");
  ASSERT_NE(h, nullptr);
  int i = 0;
  // Counts by walking the linked entries, so the list itself is checked, not a stored counter.
  for (HashEntry* e = h->entries; e; e = e->next) ++i;
  EXPECT_EQ(i, 20);
  const std::string full = fs::current_path().string() + "/report.txt";
  EXPECT_STREQ(hash_get_text("I", "name"), "report.txt");
  EXPECT_STREQ(hash_get_text("I", "ファイル名"), "report.txt");
  EXPECT_EQ(std::string(hash_get_text("I", "path")), full);
  EXPECT_EQ(std::string(hash_get_text("I", "dir")), fs::current_path().string());
  EXPECT_STREQ(hash_get_text("I", "ext"), "txt");
  EXPECT_EQ(hash_get_number("I", "size"), 5);
  EXPECT_EQ(hash_get_number("I", "サイズ"), 5);
  EXPECT_STREQ(hash_get_text("I", "type"), "file");
  // Truth is -1 here and falsehood 0, as the missing file below shows.
  EXPECT_EQ(hash_get_number("I", "exists"), -1);
  EXPECT_EQ(hash_get_number("I", "存在"), -1);
  std::string want;
  // stat and date format the same second in the same local zone, so the expected text follows the
  // machine's settings. tr removes date's final line break, which would spoil the exact
  // comparison.
  ASSERT_EQ(orvtest::run_command("date -d @$(stat -c %Y report.txt) '+%Y/%m/%d %H:%M:%S' | tr -d '\\n'", &want), 0);
  EXPECT_EQ(std::string(hash_get_text("I", "mtime")), want);
  EXPECT_EQ(std::string(hash_get_text("I", "更新日")), want);
  // "YYYY/MM/DD HH:MM:SS" takes 10 + 1 + 8 = 19 characters. For these two times the length is
  // checked, not the value.
  EXPECT_EQ(std::strlen(hash_get_text("I", "ctime")), 19u);
  EXPECT_EQ(std::strlen(hash_get_text("I", "atime")), 19u);
}

TEST_F(FileInfo, KeysAreSetInTheirOrder) {
  orvtest::write_file("k", "");
  file_info("I", "k");
  // The entry list keeps insertion order, newest first.
  HashVar* h = hash_find("I");
  ASSERT_NE(h, nullptr);
  std::vector<std::string> keys;
  for (HashEntry* e = h->entries; e; e = e->next) keys.emplace_back(e->key);
  std::vector<std::string> order(std::begin(kKeysInOrder), std::end(kKeysInOrder));
  // The reversed table is compared because the newest entry heads the list: "exists" comes first
  // and "ファイル名" last.
  EXPECT_EQ(keys, std::vector<std::string>(order.rbegin(), order.rend()));
}

// A missing file and no file at all differ. The first still gets "missing" and 0 with the other
// fields null; the second has null in all twenty keys.
TEST_F(FileInfo, MissingEmptyAndIndexZero) {
  file_info("I", "no-such-file");
  EXPECT_STREQ(hash_get_text("I", "type"), "missing");
  EXPECT_EQ(hash_get_number("I", "exists"), 0);
  for (const char* k : {"name", "path", "dir", "ext", "size", "mtime", "ctime", "atime", "ファイル名"})
    EXPECT_TRUE(is_null("I", k)) << k;
  // The same hash is filled again, so "type" and "exists" from the call before must be overwritten
  // with null, and the count must stay at 20.
  file_info("I", "");
  for (const char* k : kKeysInOrder) EXPECT_TRUE(is_null("I", k)) << k;
  EXPECT_EQ(hash_count("I"), 20);
  file_info("I", nullptr);
  EXPECT_TRUE(is_null("I", "type"));
  file_info_by_index("I", 0);
  for (const char* k : kKeysInOrder) EXPECT_TRUE(is_null("I", k)) << k;
  file_info_null("J");
  EXPECT_EQ(hash_count("J"), 20);
}

TEST_F(FileInfo, IndexOutOfRangeStops) {
  // The call ends the process, so the death test runs it in a child and checks the exit code and
  // the message there.
  EXPECT_EXIT(file_info_by_index("I", 7), ::testing::ExitedWithCode(1),
              orvtest::exact("File index #7 out of range"));
}

TEST_F(FileInfo, FolderNoExtensionAndLargeSparseFile) {
  fs::create_directories("folder.d");
  file_info("I", "folder.d");
  EXPECT_STREQ(hash_get_text("I", "type"), "directory");
  orvtest::write_file("README", "r");
  file_info("I", "README");
  // An existing file without an extension gives empty text, unlike the null of a missing file. A
  // leading dot, as in ".profile", does not start an extension.
  EXPECT_STREQ(hash_get_text("I", "ext"), "");
  orvtest::write_file(".profile", "r");
  file_info("I", ".profile");
  EXPECT_STREQ(hash_get_text("I", "ext"), "");
  {
    // resize_file needs an existing file, so fopen creates it first. The size is 3 * 2^30 bytes,
    // above the signed 32-bit limit of 2147483647, and is reached without writing the data.
    std::FILE* f = std::fopen("big.bin", "wb");
    ASSERT_NE(f, nullptr);
    fs::resize_file("big.bin", 3221225472ull);
    std::fclose(f);
  }
  file_info("I", "big.bin");
  EXPECT_EQ(hash_get_number("I", "size"), 3221225472.0);
  EXPECT_EQ(hash_get_number("I", "exists"), -1);
}

// Both kinds of slash separate. The parent of a bare name is ".", a file in the root keeps "/",
// and an empty path stays empty instead of becoming ".". A dot in a folder name, as in
// "dir.x/file", gives no extension.
TEST(FileNames, PartExtensionParentFull) {
  const struct {
    const char* path;
    const char* part;
    const char* ext;
    const char* parent;
  } cases[] = {
      {"/a/b.txt", "b.txt", "txt", "/a"},
      {"C:\\b.txt", "b.txt", "txt", "C:"},
      {"/b.txt", "b.txt", "txt", "/"},
      {"b.tar.gz", "b.tar.gz", "gz", "."},
      {"dir.x/file", "file", "", "dir.x"},
      {"a//b", "b", "", "a"},
      {".profile", ".profile", "", "."},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(path_file_part(c.path), c.part) << c.path;
    EXPECT_STREQ(path_extension(c.path), c.ext) << c.path;
    // The parent comes back as allocated text that the caller releases with mem_free, also when
    // the path is empty or null.
    char* parent = path_parent_dir(c.path);
    EXPECT_STREQ(parent, c.parent) << c.path;
    mem_free(parent);
  }
  EXPECT_STREQ(path_file_part(nullptr), "");
  char* none = path_parent_dir(nullptr);
  EXPECT_STREQ(none, "");
  mem_free(none);
  // The path does not exist, so path_full must not depend on finding the file.
  char* full = path_full("/no/such/x");
  EXPECT_STREQ(full, "/no/such/x");
  mem_free(full);
}

TEST(FileNames, TimeFormatLocal) {
  char buf[64];
  ASSERT_TRUE(time_format_local(0, buf, sizeof buf));
  std::string want;
  ASSERT_EQ(orvtest::run_command("date -d @0 '+%Y/%m/%d %H:%M:%S' | tr -d '\\n'", &want), 0);
  EXPECT_EQ(std::string(buf), want);
  // Five bytes cannot hold 19 characters and a terminator. Failure must leave an empty string, not
  // a cut-off date.
  EXPECT_FALSE(time_format_local(0, buf, 5));
  EXPECT_STREQ(buf, "");
  // Here the buffer is large enough and the time is what fails: its year does not fit the int
  // field of struct tm.
  EXPECT_FALSE(time_format_local(INT64_MAX, buf, sizeof buf));
  EXPECT_STREQ(buf, "");
}

}  // namespace
