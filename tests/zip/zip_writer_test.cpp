// The ZIP command and the package writer: the golden archive against an independent struct
// writer, the peers' verdicts (unzip -t, zipinfo, Python's zipfile), the empty archive, the
// folder walk and its links, archive-path rules and refusals, failures that keep an old
// archive, the format's bounds, and the entry-name safety test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/zip/zip_writer.h"
#include "support/file_size_limit.h"
#include "zip/zip_testing.h"

using ziptest::quote;
using ziptest::set_string_array;
using ziptest::ZipTest;

namespace {

class ZipWriter : public ZipTest {};
class ZipWriterDeath : public ZipTest {};
class ZipWriterSlow : public ZipTest {};

namespace fs = std::filesystem;

// One entry as Python's zipfile reads it.
struct Listed {
  std::string name;
  int flags;
  std::string attributes;
  std::string crc;
  long compressed;
  long size;
  long offset;
};

struct Inspection {
  std::vector<Listed> entries;
  long total = -1, directorySize = -1, directoryOffset = -1;
};

Inspection inspect(const std::string& archive) {
  Inspection out;
  std::string text;
  EXPECT_EQ(orvtest::run_command("/usr/bin/python3 " + quote(orvtest::fixture("zip/zip_summary.py")) + " " +
                                     quote(archive),
                                 &text),
            0)
      << archive;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> f;
    std::stringstream fields(line);
    std::string part;
    while (std::getline(fields, part, '|')) f.push_back(part);
    if (f.size() == 4 && f[0] == "END") {
      out.total = std::stol(f[1]);
      out.directorySize = std::stol(f[2]);
      out.directoryOffset = std::stol(f[3]);
    } else if (f.size() == 7) {
      out.entries.push_back({f[0], std::stoi(f[1]), f[2], f[3], std::stol(f[4]), std::stol(f[5]), std::stol(f[6])});
    }
  }
  return out;
}

std::vector<std::string> names(const Inspection& in) {
  std::vector<std::string> out;
  for (const Listed& e : in.entries) out.push_back(e.name);
  return out;
}

// Both peers accept the archive.
void expect_peers_accept(const std::string& archive) {
  std::string out;
  EXPECT_EQ(orvtest::run_command("unzip -t " + quote(archive) + " 2>&1", &out), 0) << out;
  EXPECT_EQ(orvtest::run_command("/usr/bin/python3 -m zipfile -t " + quote(archive) + " 2>&1", &out), 0) << out;
}

double zip(const char* archive, const std::vector<std::string>& sources) {
  set_string_array("src", sources);
  return cmd_zip(archive, "src");
}

}  // namespace

TEST_F(ZipWriter, GoldenArchiveEqualsTheIndependentWriterAndThePeersAccept) {
  ASSERT_TRUE(orvtest::have_program("unzip") && orvtest::have_program("zipinfo")) << "scripts/install-deps installs unzip";
  orvtest::write_file("top.txt", "top level\n");
  fs::create_directory("docs");
  orvtest::write_file("docs/a.txt", std::string(300, 'a') + "\n");
  ASSERT_EQ(zip("golden.zip", {"top.txt", "docs"}), -1.0);
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 " + quote(orvtest::fixture("zip/zipref.py")) +
                                 " ref.zip top.txt=top.txt docs/ docs/a.txt=docs/a.txt"),
            0);
  EXPECT_EQ(orvtest::read_file("golden.zip"), orvtest::read_file("ref.zip"));
  expect_peers_accept("golden.zip");
  // zipinfo's listing shows the Unix modes; its verbose form the attribute words; the
  // UTF-8 flag (which this zipinfo does not print) is read back through Python's zipfile.
  std::string brief;
  ASSERT_EQ(orvtest::run_command("zipinfo golden.zip", &brief), 0);
  EXPECT_NE(brief.find("drwxr-xr-x"), std::string::npos) << brief;
  EXPECT_NE(brief.find("-rw-r--r--"), std::string::npos) << brief;
  std::string info;
  ASSERT_EQ(orvtest::run_command("zipinfo -v golden.zip", &info), 0);
  EXPECT_NE(info.find("non-MSDOS external file attributes:             41ED00 hex"), std::string::npos) << info;
  EXPECT_NE(info.find("non-MSDOS external file attributes:             81A400 hex"), std::string::npos) << info;
  EXPECT_NE(info.find("MS-DOS file attributes (10 hex):                dir"), std::string::npos) << info;
  for (const Listed& e : inspect("golden.zip").entries) EXPECT_EQ(e.flags, 0x0800) << e.name;
}

TEST_F(ZipWriter, EmptySourcesWriteTheBareEndRecord) {
  for (const std::vector<std::string>& sources : {std::vector<std::string>{}, std::vector<std::string>{"", ""}}) {
    fs::remove("empty.zip");
    if (sources.empty()) {
      cmd_dim("src", -1);
      ASSERT_EQ(cmd_zip("empty.zip", "src"), -1.0);
    } else {
      ASSERT_EQ(zip("empty.zip", sources), -1.0);
    }
    EXPECT_EQ(orvtest::read_file("empty.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    std::string out;
    EXPECT_EQ(orvtest::run_command("/usr/bin/python3 -m zipfile -t empty.zip 2>&1", &out), 0) << out;
    orvtest::run_command("unzip -t empty.zip 2>&1", &out);
    EXPECT_NE(out.find("empty"), std::string::npos) << out;
  }
}

TEST_F(ZipWriter, FolderWalkPutsEachFolderBeforeItsContents) {
  fs::create_directories("photos/sub");
  orvtest::write_file("photos/a.png", "A");
  orvtest::write_file("photos/sub/b.png", "BB");
  ASSERT_EQ(zip("p.zip", {"photos"}), -1.0);
  expect_peers_accept("p.zip");
  Inspection in = inspect("p.zip");
  std::vector<std::string> got = names(in);
  std::vector<std::string> sorted = got;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"photos/", "photos/a.png", "photos/sub/", "photos/sub/b.png"}));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], "photos/");
  // Each folder entry precedes everything inside it; its contents follow without a gap of
  // other folders' entries.
  auto at = [&](const std::string& n) { return std::find(got.begin(), got.end(), n) - got.begin(); };
  EXPECT_EQ(at("photos/sub/b.png"), at("photos/sub/") + 1);
  for (const Listed& e : in.entries) {
    bool folder = e.name.back() == '/';
    EXPECT_EQ(e.attributes, folder ? "41ed0010" : "81a40000") << e.name;
    EXPECT_EQ(e.flags, 0x0800) << e.name;
    if (folder) {
      EXPECT_EQ(e.size, 0) << e.name;
    }
  }
}

TEST_F(ZipWriter, ArchivePathsOfSources) {
  // Absolute sources keep their last step; "." steps go; the same file twice is stored
  // twice; a zero-byte file has CRC 0 and no data.
  fs::create_directories("abs/photos");
  orvtest::write_file("abs/report.txt", "report");
  orvtest::write_file("abs/photos/p.png", "p");
  fs::create_directories("docs");
  orvtest::write_file("docs/a.txt", "a");
  orvtest::write_file("zero.bin", "");
  const std::string root = dir_.path();
  ASSERT_EQ(zip("paths.zip", {root + "/abs/report.txt", root + "/abs/photos", "./docs/./a.txt", "zero.bin", "zero.bin"}),
            -1.0);
  expect_peers_accept("paths.zip");
  Inspection in = inspect("paths.zip");
  EXPECT_EQ(names(in), (std::vector<std::string>{"report.txt", "photos/", "photos/p.png", "docs/a.txt", "zero.bin",
                                                 "zero.bin"}));
  ASSERT_EQ(in.entries.size(), 6u);
  EXPECT_EQ(in.entries[4].crc, "00000000");
  EXPECT_EQ(in.entries[4].size, 0);
  EXPECT_EQ(in.entries[4].compressed, 0);
  EXPECT_EQ(in.entries[5].offset - in.entries[4].offset, 30 + 8);
}

TEST_F(ZipWriter, UnsafeArchivePathsGiveNullWithoutAnArchive) {
  fs::create_directory("a");
  orvtest::write_file("b", "b");
  fs::create_directory("inner");
  fs::current_path("inner");
  orvtest::write_file("../x", "x");
  for (const char* source : {"../x", "a/../b", "..", "../inner"}) {
    SCOPED_TRACE(source);
    EXPECT_TRUE(std::isnan(zip("bad.zip", {source})));
    EXPECT_FALSE(orvtest::file_exists("bad.zip"));
  }
}

TEST_F(ZipWriter, DotSourceAddsDotSlashThenTheFolderAtTopLevel) {
  fs::create_directory("work");
  fs::current_path("work");
  orvtest::write_file("one.txt", "1");
  fs::create_directory("sub");
  orvtest::write_file("sub/two.txt", "22");
  ASSERT_EQ(zip("../dot.zip", {"."}), -1.0);
  std::vector<std::string> got = names(inspect("../dot.zip"));
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], "./");
  std::sort(got.begin() + 1, got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"./", "one.txt", "sub/", "sub/two.txt"}));
}

TEST_F(ZipWriter, LinksBelowASourceAreNotDescended) {
  // A loop (a link to its own folder), a link out of the tree and a link to a file: the walk
  // ends, stores the file link's target bytes, and descends neither folder link. A folder
  // link named as the source itself is walked.
  fs::create_directories("outside");
  orvtest::write_file("outside/secret.txt", "secret");
  fs::create_directories("tree/sub");
  orvtest::write_file("tree/sub/f.txt", "f");
  fs::create_directory_symlink("..", "tree/sub/loop");
  fs::create_directory_symlink(dir_.path() + "/outside", "tree/out");
  fs::create_symlink("sub/f.txt", "tree/flink");
  fs::create_directory_symlink("tree", "treelink");
  ASSERT_EQ(zip("links.zip", {"tree"}), -1.0);
  std::vector<std::string> got = names(inspect("links.zip"));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"tree/", "tree/flink", "tree/sub/", "tree/sub/f.txt"}));
  ASSERT_EQ(zip("named.zip", {"treelink"}), -1.0);
  got = names(inspect("named.zip"));
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"treelink/", "treelink/flink", "treelink/sub/", "treelink/sub/f.txt"}));
}

TEST_F(ZipWriter, FailuresKeepTheOldArchiveAndLeaveNoTemporary) {
  orvtest::write_file("keep.txt", "keep");
  ASSERT_EQ(zip("out.zip", {"keep.txt"}), -1.0);
  const std::string old = orvtest::read_file("out.zip");
  // An unreadable source (a dangling link), at the top and inside a folder.
  fs::create_symlink("nowhere", "dangling");
  fs::create_directory("dir");
  fs::create_symlink("nowhere", "dir/dangling");
  for (const char* source : {"dangling", "dir", "missing.txt"}) {
    SCOPED_TRACE(source);
    EXPECT_TRUE(std::isnan(zip("out.zip", {"keep.txt", source})));
    EXPECT_EQ(orvtest::read_file("out.zip"), old);
    EXPECT_TRUE(ziptest::leftovers(dir_.path()).empty());
  }
  // A parent that is a regular file: the parent folders cannot be made.
  orvtest::write_file("plain", "x");
  EXPECT_TRUE(std::isnan(zip("plain/sub/out.zip", {"keep.txt"})));
  EXPECT_TRUE(std::isnan(zip("", {"keep.txt"})));
  // A full disk: writes fail (EFBIG under a file-size limit, root included) in a child.
  orvtest::write_file("big.bin", std::string(200000, 'b'));
  EXPECT_EXIT(
      {
        orvtest::ScopedFileSizeLimit limit(100000);
        std::_Exit(std::isnan(zip("out.zip", {"big.bin"})) ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(orvtest::read_file("out.zip"), old);
  EXPECT_TRUE(ziptest::leftovers(dir_.path()).empty());
}

TEST_F(ZipWriterDeath, MissingSourcesArrayIsFatal) {
  EXPECT_EXIT(cmd_zip("x.zip", "nosuch"), ::testing::ExitedWithCode(1), "Array not found");
}

TEST_F(ZipWriterSlow, MoreEntriesThanTheFormatHoldsGiveNull) {
  fs::create_directory("many");
  for (int i = 0; i < 65535; ++i) {
    std::FILE* f = std::fopen(("many/" + std::to_string(i)).c_str(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
  }
  // 65535 files and their folder: one entry too many.
  EXPECT_TRUE(std::isnan(zip("many.zip", {"many"})));
  EXPECT_FALSE(orvtest::file_exists("many.zip"));
  fs::remove("many/0");
  ASSERT_EQ(zip("many.zip", {"many"}), -1.0);
  EXPECT_EQ(inspect("many.zip").total, 65535);
}

TEST_F(ZipWriter, PackageOfThreeParts) {
  const std::string parts[] = {"[Content_Types].xml", "word/document.xml", "docProps/app.xml"};
  const std::string bodies[] = {"<types/>", "<document>text</document>", ""};
  ZipPackageEntry entries[3];
  for (int i = 0; i < 3; ++i) {
    entries[i].name = parts[i].c_str();
    entries[i].data = reinterpret_cast<const unsigned char*>(bodies[i].data());
    entries[i].size = bodies[i].size();
    entries[i].crc32 = ziptest::crc_of(bodies[i]);
    entries[i].localHeaderOffset = 0xFFFFFFFFu;
  }
  std::FILE* f = std::fopen("pkg.zip", "wb");
  ASSERT_TRUE(f);
  ASSERT_TRUE(zip_write_package(f, entries, 3));
  ASSERT_EQ(std::fclose(f), 0);
  expect_peers_accept("pkg.zip");
  Inspection in = inspect("pkg.zip");
  EXPECT_EQ(names(in), (std::vector<std::string>{parts[0], parts[1], parts[2]}));
  long afterThird = static_cast<long>(entries[2].localHeaderOffset + 30 + parts[2].size() + bodies[2].size());
  EXPECT_EQ(in.directoryOffset, afterThird);
  EXPECT_EQ(in.total, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(in.entries[i].flags, 0);
    EXPECT_EQ(in.entries[i].attributes, "00000000");
    EXPECT_EQ(in.entries[i].offset, static_cast<long>(entries[i].localHeaderOffset));
  }
  // The same bytes as the independent writer's headers, but for the flags and attributes.
  const std::string bytes = orvtest::read_file("pkg.zip");
  EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), std::string("PK\x05\x06", 4));
  EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 22 + 8]), 3);
  EXPECT_EQ(static_cast<unsigned char>(bytes[bytes.size() - 22 + 10]), 3);
}

TEST_F(ZipWriter, PackagePastTheFormatFailsWithEfbig) {
  std::FILE* f = std::fopen("big.zip", "wb");
  ASSERT_TRUE(f);
  // Refused before anything is read or written: the data pointers are never touched.
  std::vector<ZipPackageEntry> many(65536, ZipPackageEntry{"a", nullptr, 0, 0, 0});
  errno = 0;
  EXPECT_FALSE(zip_write_package(f, many.data(), 65536));
  EXPECT_EQ(errno, EFBIG);
  const unsigned char one = 'x';
  ZipPackageEntry huge{"huge.bin", &one, 2147483648ull, 0, 0};
  errno = 0;
  EXPECT_FALSE(zip_write_package(f, &huge, 1));
  EXPECT_EQ(errno, EFBIG);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  // A short write fails too.
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_TRUE(full);
  std::setvbuf(full, nullptr, _IONBF, 0);
  ZipPackageEntry small{"a.txt", &one, 1, 0, 0};
  EXPECT_FALSE(zip_write_package(full, &small, 1));
  std::fclose(full);
}

TEST_F(ZipWriter, EntryNameSafety) {
  const struct {
    const char* name;
    bool unsafe;
  } cases[] = {
      {nullptr, true},   {"", true},          {"/abs", true},     {"\\abs", true},    {"C:x", true},
      {"c:/x", true},    {"a\\b", true},      {"..", true},       {"../x", true},     {"./", true},
      {"./a", true},     {"a/../b", true},    {"a/./b", true},    {"a/..", true},     {"a/.", true},
      {"a.txt", false},  {"docs/", false},    {"docs/a.txt", false}, {".", false},   {"..a", false},
      {"a..", false},    {"a/..b/c", false},  {".hidden", false}, {"日本語/名前.txt", false}, {"1:x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zip_is_unsafe_entry_name(c.name), c.unsafe) << (c.name ? c.name : "(null)");
  }
}

TEST_F(ZipWriter, ArchivePathNormalisation) {
  const struct {
    const char* path;
    bool folder;
    const char* expected;
  } cases[] = {
      {"./docs/./a.txt", false, "docs/a.txt"}, {"docs", true, "docs/"},    {"docs///", true, "docs/"},
      {"/abs/x", false, "abs/x"},             {"\\win\\x", false, "win/x"}, {".", true, "./"},
      {".", false, "."},                      {"", true, ""},              {"a/../b", false, "a/../b"},
      {"//srv/share/f", false, "srv/share/f"}, {"./", true, "./"},
  };
  for (const auto& c : cases) {
    char* got = zip_normalize_archive_path(c.path, c.folder);
    EXPECT_STREQ(got, c.expected) << c.path << (c.folder ? " (folder)" : "");
    mem_free(got);
  }
  EXPECT_STREQ(zip_path_base_name("C:\\data\\report.txt"), "report.txt");
  EXPECT_STREQ(zip_path_base_name("/data/photos"), "photos");
  EXPECT_STREQ(zip_path_base_name("data/"), "");
  EXPECT_STREQ(zip_path_base_name("plain"), "plain");
}
