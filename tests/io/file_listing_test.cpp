// FILES and DIRS in scratch trees: the whole-tree listing against Python's os.walk, the base
// folder and recursion rules, byte order, glob and regex conditions, folder links, absolute
// DIRS patterns, composed kana, the three result forms, deep trees, and the path services.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/io/file_listing.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// One condition of a FILES or DIRS call. The pointers are borrowed, so text passed through c_str()
// must outlive the call; kind may be null.
struct Cond {
  const char* kind;
  const char* pattern;
  const char* options;
};

void touch(const std::string& path, const std::string& bytes = "x") {
  const fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  orvtest::write_file(path, bytes);
}

// Runs one listing and returns its paths. The conditions are split into the three parallel arrays
// the collectors take, with index i describing the same condition in each; no conditions means a
// count of 0.
std::vector<std::string> collect(bool dirs, const std::vector<Cond>& conds) {
  std::vector<const char*> kinds, patterns, options;
  for (const Cond& c : conds) {
    kinds.push_back(c.kind);
    patterns.push_back(c.pattern);
    options.push_back(c.options);
  }
  const auto n = static_cast<int32_t>(conds.size());
  int32_t count = 0;
  PathRecord* records = dirs ? dirs_collect_monitored(n, kinds.data(), patterns.data(), options.data(), &count)
                             : files_collect_monitored(n, kinds.data(), patterns.data(), options.data(), &count);
  std::vector<std::string> out;
  for (int32_t i = 0; i < count; ++i) {
    // Record keys are the positions as decimal text from "0", so they must follow the final sorted
    // order.
    EXPECT_EQ(std::string(records[i].key), std::to_string(i));
    out.emplace_back(records[i].path);
  }
  // The paths were copied into strings above, so the records can be released before returning.
  path_records_free(records, count);
  return out;
}

std::vector<std::string> files(const std::vector<Cond>& conds = {}) { return collect(false, conds); }
std::vector<std::string> dirs(const std::vector<Cond>& conds = {}) { return collect(true, conds); }

using V = std::vector<std::string>;
using FilesListing = orvtest::RuntimeWorkDirTest;

TEST_F(FilesListing, WholeTreeEqualsPythonWalkInByteOrder) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  for (const char* f : {"a.txt", "B.png", "a.png", "sub/b.txt", "sub/x", "sub2/y", "sub/deep/er/z.c",
                        ".hidden", "sp ace/f i le", "\xE3\x81\x82.txt"})
    touch(f);
  fs::create_directories("empty/inner");
  // os.walk files a link to a folder under directories, so "linked" does not appear in the
  // expected text and is not entered. Links to files and dangling links count as files, so
  // "filelink" and "dangling" must be listed.
  fs::create_symlink("sub", "linked");
  fs::create_symlink("a.txt", "filelink");
  fs::create_symlink("nowhere", "dangling");
  std::string expected;
  // Walking b'.' keeps names as bytes, so Python's sort is a plain byte sort that no locale or
  // decoding can change.
  ASSERT_EQ(orvtest::run_command(
                "python3 -c \"import os\n"
                "out=[]\n"
                "for r,d,f in os.walk(b'.', followlinks=False):\n"
                "  out += [os.path.relpath(os.path.join(r,x), b'.') for x in f]\n"
                "import sys; sys.stdout.buffer.write(b'\\n'.join(sorted(out)))\"",
                &expected),
            0);
  std::string got;
  for (const std::string& p : files()) got += (got.empty() ? "" : "\n") + p;
  EXPECT_EQ(got, expected);
  const V all = files();
  EXPECT_LT(std::find(all.begin(), all.end(), "B.png"), std::find(all.begin(), all.end(), "a.png"));
  // The whole path is compared as one byte string, with the slash as an ordinary byte: '/' is 0x2F
  // and '2' is 0x32, so "sub/x" comes before "sub2/y".
  EXPECT_LT(std::find(all.begin(), all.end(), "sub/x"), std::find(all.begin(), all.end(), "sub2/y"));
}

TEST_F(FilesListing, PatternsChooseBaseFolderAndRecursion) {
  for (const char* f : {"a.png", "b.jpg", "sub/c.png", "src/main.c", "src/x/y.c", "src/readme"}) touch(f);
  EXPECT_EQ(files({{"STRING", "*.png", ""}}), (V{"a.png"}));
  EXPECT_EQ(files({{"STRING", "src/*.c", ""}}), (V{"src/main.c"}));
  EXPECT_EQ(files({{"STRING", "src/**/*.c", ""}}), (V{"src/main.c", "src/x/y.c"}));
  EXPECT_EQ(files({{"STRING", "**/*.png", ""}}), (V{"a.png", "sub/c.png"}));
  // A pattern that names a folder lists the files directly inside it, with or without the final
  // slash; "src/x/y.c" is not among them.
  EXPECT_EQ(files({{"STRING", "src", ""}}), (V{"src/main.c", "src/readme"}));
  EXPECT_EQ(files({{"STRING", "src/", ""}}), (V{"src/main.c", "src/readme"}));
  EXPECT_EQ(files({{"STRING", "b.jpg", ""}}), (V{"b.jpg"}));
  EXPECT_EQ(files({{"STRING", "nothere.jpg", ""}}), V{});
  // ".." stays a component of the listed paths.
  EXPECT_EQ(files({{"STRING", "./src/../src/*.c", ""}}), (V{"src/../src/main.c"}));
  // A null kind counts as a glob in the filter, but not for the recursion rule.
  EXPECT_EQ(files({{nullptr, "*.c", ""}}), V{});
  EXPECT_EQ(files({{nullptr, "src/*.c", ""}}), (V{"src/main.c"}));
}

TEST_F(FilesListing, AbsolutePatternsListRelativePaths) {
  for (const char* f : {"data/a.png", "data/b.txt"}) touch(f);
  const std::string abs = fs::current_path().string() + "/data/*.png";
  EXPECT_EQ(files({{"STRING", abs.c_str(), ""}}), (V{"data/a.png"}));
  fs::create_directories("work");
  ASSERT_EQ(chdir("work"), 0);
  // Results are relative to the current folder at the time of the call, so the same absolute
  // pattern now yields a path that climbs out of "work".
  EXPECT_EQ(files({{"STRING", abs.c_str(), ""}}), (V{"../data/a.png"}));
}

TEST_F(FilesListing, RegexConditionsMatchPathOrComponent) {
  for (const char* f : {"src/test_a.c", "src/main.c", "TESTS.md"}) touch(f);
  // The anchor may hold at the start of a path component, not just of the whole path: "test_a.c"
  // fits although the path begins with "src/".
  EXPECT_EQ(files({{"REGEX", "^test", ""}}), (V{"src/test_a.c"}));
  EXPECT_EQ(files({{"REGEX", "^TEST", "i"}}), (V{"TESTS.md", "src/test_a.c"}));
  // Several conditions must hold together. "src/test_a.c" passes the first pattern and fails the
  // second.
  EXPECT_EQ(files({{"REGEX", "\\.c$", ""}, {"REGEX", "main", ""}}), (V{"src/main.c"}));
  EXPECT_EQ(files({{"STRING", "src/*", ""}, {"REGEX", "^m", ""}}), (V{"src/main.c"}));
}

TEST_F(FilesListing, UnsupportedKindStops) {
  touch("a.txt");
  EXPECT_EXIT(files({{"FOO", "*", ""}}), ::testing::ExitedWithCode(1),
              orvtest::exact("FILES failed: Unsupported FILES argument kind: FOO"));
  fs::create_directories("d");
  // DIRS leaves out folders without files, so "d" needs one to be a candidate for the condition.
  touch("d/f");
  EXPECT_EXIT(dirs({{"FOO", "*", ""}}), ::testing::ExitedWithCode(1),
              orvtest::exact("DIRS failed: Unsupported DIRS argument kind: FOO"));
}

TEST_F(FilesListing, DirsListsOnlyFoldersHoldingFiles) {
  touch("full/a");
  touch("deep/x/y/z");
  touch("real/in/f");
  fs::create_directories("empty");
  fs::create_directories("hollow/a/b");
  fs::create_directory_symlink("real", "link");
  fs::create_directory_symlink("hollow", "hollowlink");
  // A folder counts if a file lies at some depth below it, so "deep" is listed for "deep/x/y/z"
  // while "hollow" is not. A linked folder is listed under the same test but not entered: "link"
  // appears, "link/in" does not, and "hollowlink" drops out.
  EXPECT_EQ(dirs(), (V{"deep", "deep/x", "deep/x/y", "full", "link", "real", "real/in"}));
  EXPECT_EQ(dirs({{"STRING", "*", ""}}), (V{"deep", "full", "link", "real"}));
  // Naming a folder lists its direct subfolders, not the folder itself; "deep/x/y" needs the "**"
  // form below.
  EXPECT_EQ(dirs({{"STRING", "deep", ""}}), (V{"deep/x"}));
  EXPECT_EQ(dirs({{"STRING", "deep/", ""}}), (V{"deep/x"}));
  EXPECT_EQ(dirs({{"STRING", "deep/**", ""}}), (V{"deep/x", "deep/x/y"}));
  // FILES lists nothing below a linked folder either.
  EXPECT_EQ(files({{"REGEX", "^in$", ""}}), (V{"real/in/f"}));
}

TEST_F(FilesListing, DirsWithAbsolutePatternListsAbsolutePaths) {
  touch("data/sub/f");
  touch("data/other/g");
  const std::string root = fs::current_path().string();
  const std::string pattern = root + "/data/*";
  // Unlike FILES, which turns an absolute pattern's results into relative paths, DIRS keeps them
  // absolute.
  EXPECT_EQ(dirs({{"STRING", pattern.c_str(), ""}}), (V{root + "/data/other", root + "/data/sub"}));
}

TEST_F(FilesListing, SeparateVoicingMarksAreComposed) {
  // か + U+3099 on disk; listed, sorted and matched as が.
  touch("\xE3\x81\x8B\xE3\x82\x99.txt");
  touch("\xE3\x81\x8B.txt");
  EXPECT_EQ(files(), (V{"\xE3\x81\x8B.txt", "\xE3\x81\x8C.txt"}));
  // On disk both names begin with the bytes of か (E3 81 8B), while the patterns hold the single
  // character が (E3 81 8C). They can match only if the conditions see the composed name.
  EXPECT_EQ(files({{"STRING", "\xE3\x81\x8C*", ""}}), (V{"\xE3\x81\x8C.txt"}));
  EXPECT_EQ(files({{"REGEX", "^\xE3\x81\x8C", ""}}), (V{"\xE3\x81\x8C.txt"}));
}

TEST_F(FilesListing, ResultForms) {
  // Created in reverse order, so the results below show sorting and not creation order.
  touch("b.txt");
  touch("a.txt");
  const char* kinds[] = {"STRING"};
  const char* pats[] = {"*.txt"};
  const char* opts[] = {""};
  files_to_hash("H", 1, kinds, pats, opts);
  EXPECT_EQ(hash_count("H"), 2);
  EXPECT_STREQ(hash_get_text("H", "0"), "a.txt");
  EXPECT_STREQ(hash_get_text("H", "1"), "b.txt");
  files_to_array("A", 1, kinds, pats, opts);
  ArrayDesc* a = array_find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(array_element_count(a), 2);
  EXPECT_EQ(a->used_count, 2);
  EXPECT_STREQ(array_slot_text(a, 0), "a.txt");
  EXPECT_STREQ(array_slot_text(a, 1), "b.txt");
  char* text = files_to_text(1, kinds, pats, opts);
  // Line breaks stand between the paths, with none after the last.
  EXPECT_STREQ(text, "a.txt\nb.txt");
  mem_free(text);

  const char* none[] = {"*.none"};
  // The hash and the array are reused on purpose: a listing without results must clear what the
  // earlier one left.
  files_to_hash("H", 1, kinds, none, opts);
  EXPECT_EQ(hash_count("H"), 0);
  files_to_array("A", 1, kinds, none, opts);
  // Looked up again after the refill, so the test does not rely on the old descriptor still being
  // the right one.
  a = array_find("A");
  EXPECT_EQ(array_element_count(a), 0);
  EXPECT_EQ(a->used_count, 0);
  text = files_to_text(1, kinds, none, opts);
  EXPECT_STREQ(text, "");
  mem_free(text);
  dirs_to_hash("D", 1, kinds, none, opts);
  EXPECT_EQ(hash_count("D"), 0);
  // Zero conditions may come with null arrays. The scratch folder holds files but no folders, so
  // the text is empty.
  text = dirs_to_text(0, nullptr, nullptr, nullptr);
  EXPECT_STREQ(text, "");
  mem_free(text);
}

TEST_F(FilesListing, ArrayFormHonoursOptionBase) {
  touch("a.txt");
  // The base must be set before the array is built. The single path then sits in slot 1, while the
  // element count stays at 1.
  opt_set_base(1);
  files_to_array("A", 0, nullptr, nullptr, nullptr);
  ArrayDesc* a = array_find("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(array_element_count(a), 1);
  EXPECT_STREQ(array_slot_text(a, 1), "a.txt");
}

using FilesListingSlow = FilesListing;

TEST_F(FilesListingSlow, TwoThousandFoldersDeep) {
  // Built one step at a time: the absolute path is longer than the system's path limit.
  const std::string root = fs::current_path().string();
  std::string path;
  for (int i = 0; i < 2000; ++i) {
    ASSERT_EQ(mkdir("d", 0777), 0);
    ASSERT_EQ(chdir("d"), 0);
    // Builds the expected relative path alongside the folders: "d" and 1999 times "/d" make 3999
    // bytes.
    path += (i ? "/d" : "d");
  }
  orvtest::write_file("f", "x");
  // The listing starts from the current folder, so the test must climb back out before it runs.
  ASSERT_EQ(chdir(root.c_str()), 0);
  touch("top");
  EXPECT_EQ(files(), (V{path + "/f", "top"}));
  // The one file lies 2000 levels down, so the search has to go to the bottom before it can
  // answer.
  EXPECT_TRUE(dir_has_files("d"));
  // The folders on the chain all lead to that file, so they all count; "top" is a file and adds
  // nothing.
  EXPECT_EQ(dirs().size(), 2000u);
  EXPECT_EQ(orvtest::run_command("rm -rf d"), 0);
}

using PathServices = orvtest::RuntimeWorkDirTest;

TEST_F(PathServices, MakeRelativeStripAndNearest) {
  fs::create_directories("x/y");
  const std::string cwd = fs::current_path().string();
  const struct {
    std::string in;
    const char* out;
  } rel[] = {{".", ""},
             {"", ""},
             {"a//b/./c", "a/b/c"},
             {cwd, ""},
             {cwd + "/x/y", "x/y"},
             {cwd + "/x/y/", "x/y"},
             {fs::path(cwd).parent_path().string() + "/other/f", "../other/f"},
             {"/", ""}};
  for (const auto& c : rel) {
    char* got = path_make_relative(c.in.c_str());
    // The path up to the root depends on how deep the scratch folder lies, so it is computed: two
    // levels give "../.." and then the final slash, "../../".
    if (c.in == "/") {
      std::string up;
      for (const auto& part : fs::path(cwd).relative_path()) up += up.empty() ? ".." : "/..", (void)part;
      EXPECT_EQ(std::string(got), up + "/");
    } else {
      EXPECT_STREQ(got, c.out) << c.in;
    }
    mem_free(got);
  }
  // Roots keep their slashes, because "/" would become empty and "C:/" would lose its meaning as a
  // root.
  const struct {
    const char* in;
    const char* out;
  } strip[] = {{"a/", "a"}, {"a///", "a"}, {"/", "/"}, {"//", "//"}, {"C:/", "C:/"}, {"x", "x"}};
  for (const auto& c : strip) {
    // The function edits its argument in place, so the literal is first copied into a writable
    // buffer.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s", c.in);
    path_strip_trailing_slashes(buf);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
  // Climbs from the given path to the first folder that exists. A relative path that finds none
  // ends at ".", an absolute one at "/", as checked after the loop.
  const struct {
    const char* in;
    const char* out;
  } near[] = {{"x/y/z/w", "x/y"}, {"x/q", "x"}, {"nope/q", "."}, {"", "."}, {"x/y/", "x/y"}};
  for (const auto& c : near) {
    char* got = path_nearest_directory(c.in);
    EXPECT_STREQ(got, c.out) << c.in;
    mem_free(got);
  }
  char* root = path_nearest_directory("/no/such/folder/here");
  EXPECT_STREQ(root, "/");
  mem_free(root);
  EXPECT_TRUE(path_component_equal(nullptr, nullptr));
  EXPECT_FALSE(path_component_equal("a", nullptr));
  EXPECT_FALSE(path_component_equal("A", "a"));
  EXPECT_TRUE(path_component_equal("a", "a"));
  EXPECT_TRUE(dir_exists("x"));
  // Empty text is not taken as the current folder.
  EXPECT_FALSE(dir_exists(""));
  char* prefix = glob_fixed_prefix("src/a*/b?");
  // The prefix stops right at the first wildcard, even inside a component, so it is "src/a" and
  // need not name a real folder.
  EXPECT_STREQ(prefix, "src/a");
  mem_free(prefix);
}

TEST_F(PathServices, StringListGrowsAndSortsInByteOrder) {
  StringList list;
  const char* texts[] = {"b", "a", "B", "sub2", "sub/x", "\xE3\x81\x82", "ab"};
  for (int round = 0; round < 5; ++round)
    for (const char* t : texts) string_list_push(&list, mem_strdup(t));
  // Neither a null text nor a null list may add an item, so the count stays at 7 * 5 = 35.
  string_list_push(&list, nullptr);
  string_list_push(nullptr, mem_strdup("x"));
  EXPECT_EQ(list.count, 35);
  EXPECT_EQ(list.capacity, 64);
  std::qsort(list.items, static_cast<size_t>(list.count), sizeof(char*), compare_strings_qsort);
  // Five copies of the seven texts sort into blocks of five: "B" at 0 to 4, "a" at 5 to 9, and the
  // kana last at 30 to 34. Its first byte 0xE3 must compare as unsigned, or it would come first.
  EXPECT_STREQ(list.items[0], "B");
  EXPECT_STREQ(list.items[5], "a");
  EXPECT_STREQ(list.items[34], "\xE3\x81\x82");
  free_string_list(&list);
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.items, nullptr);
}

}  // namespace
