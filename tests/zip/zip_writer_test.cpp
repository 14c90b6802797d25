// The ZIP command and the package writer: the golden archive against an independent struct
// writer, the peers' verdicts (unzip -t, zipinfo, Python's zipfile), names that unzip
// extracts byte for byte, files copied in pieces under a small memory limit, the empty
// archive, the folder walk and its links, archive-path rules and refusals, failures that
// keep an old archive and say which source and why, the format's bounds, and the
// entry-name safety test.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/zip/zip_messages.h"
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

// The text a failure of the ZIP command records and logs for reason.
std::string zip_failure(const std::string& reason) {
  return "ZIP failed: " + reason + " / 【ZIP処理エラー】" + reason;
}

// The failure just recorded is reason, and the ZIP log holds it.
void expect_zip_failure(const std::string& reason) {
  const RecoverableError* r = rt_recoverable_error();
  EXPECT_EQ(r->code, kZipErrorCode);
  EXPECT_STREQ(r->command, "ZIP");
  EXPECT_STREQ(r->category, "ZIP");
  EXPECT_EQ(std::string(r->message), zip_failure(reason));
  EXPECT_NE(orvtest::read_file(kZipLog).find(zip_failure(reason)), std::string::npos) << orvtest::read_file(kZipLog);
}

// Allocations beyond what is held now plus mebibytes end the process with the fatal memory
// error, so a child under it proves that no file was held whole.
void limit_memory_to_used_plus(double mebibytes) {
  cmd_option_memorylimit(std::ceil(static_cast<double>(mem_used_bytes()) / (1 << 20)) + mebibytes);
}

// Bytes that do not repeat.
std::string random_bytes(size_t n, uint32_t seed) {
  std::string out(n, '\0');
  for (char& c : out) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return out;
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
  // zipinfo's listing shows the Unix modes; its verbose form the host (Unix) and the
  // attribute words; the UTF-8 flag (which this zipinfo does not print) is read back
  // through Python's zipfile.
  std::string brief;
  ASSERT_EQ(orvtest::run_command("zipinfo golden.zip", &brief), 0);
  EXPECT_NE(brief.find("drwxr-xr-x"), std::string::npos) << brief;
  EXPECT_NE(brief.find("-rw-r--r--"), std::string::npos) << brief;
  std::string info;
  ASSERT_EQ(orvtest::run_command("zipinfo -v golden.zip", &info), 0);
  EXPECT_EQ(info.find("file system or operating system of origin:      MS-DOS"), std::string::npos) << info;
  EXPECT_NE(info.find("file system or operating system of origin:      Unix"), std::string::npos) << info;
  EXPECT_NE(info.find("Unix file attributes (040755 octal):            drwxr-xr-x"), std::string::npos) << info;
  EXPECT_NE(info.find("Unix file attributes (100644 octal):            -rw-r--r--"), std::string::npos) << info;
  EXPECT_NE(info.find("MS-DOS file attributes (10 hex):                dir"), std::string::npos) << info;
  for (const Listed& e : inspect("golden.zip").entries) EXPECT_EQ(e.flags, 0x0800) << e.name;
}

TEST_F(ZipWriter, UnzipExtractsNonAsciiNamesByteForByte) {
  ASSERT_TRUE(orvtest::have_program("unzip")) << "scripts/install-deps installs unzip";
  // Made by Unix: unzip takes the names as the UTF-8 flag says (as made by MS-DOS it would
  // read them in the DOS code page) and the modes from the attributes.
  fs::create_directories("日本語/サブ");
  orvtest::write_file("日本語/名前.txt", "名前\n");
  orvtest::write_file("日本語/サブ/ガギグ.txt", "濁点");
  orvtest::write_file("café.txt", "café");
  ASSERT_EQ(zip("names.zip", {"日本語", "café.txt"}), -1.0);
  std::string out;
  ASSERT_EQ(orvtest::run_command("unzip -t names.zip 2>&1", &out), 0) << out;
  ASSERT_EQ(orvtest::run_command("unzip -q names.zip -d out 2>&1", &out), 0) << out;
  EXPECT_EQ(ziptest::tree("out"), (std::vector<std::string>{"café.txt", "日本語/", "日本語/サブ/", "日本語/サブ/ガギグ.txt",
                                                             "日本語/名前.txt"}));
  EXPECT_EQ(orvtest::read_file("out/日本語/名前.txt"), "名前\n");
  EXPECT_EQ(orvtest::read_file("out/日本語/サブ/ガギグ.txt"), "濁点");
  EXPECT_EQ(orvtest::read_file("out/café.txt"), "café");
  EXPECT_EQ(fs::status("out/café.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

TEST_F(ZipWriter, FilesGoThroughInPiecesWithTheBytesOfTheWholeFileRoute) {
  ASSERT_TRUE(orvtest::have_program("unzip")) << "scripts/install-deps installs unzip";
  // Around the piece size: empty, small, one piece exactly, one byte more, several pieces.
  const struct {
    const char* name;
    size_t size;
  } files[] = {
      {"empty.bin", 0},
      {"small.txt", 10},
      {"piece.bin", kZipStreamChunkBytes},
      {"piece1.bin", kZipStreamChunkBytes + 1},
      {"big.bin", 3 * kZipStreamChunkBytes + 12345},
  };
  std::vector<std::string> sources;
  std::string reference = " ref.zip";
  uint32_t seed = 7;
  for (const auto& f : files) {
    orvtest::write_file(f.name, random_bytes(f.size, seed++));
    sources.push_back(f.name);
    reference += std::string(" ") + f.name + "=" + f.name;
  }
  // Under a limit of two more mebibytes: a file of three would have to go through whole.
  orvtest::expect_in_child([&] {
    limit_memory_to_used_plus(2);
    EXPECT_EQ(zip("pieces.zip", sources), -1.0);
  });
  ASSERT_EQ(orvtest::run_command("/usr/bin/python3 " + quote(orvtest::fixture("zip/zipref.py")) + reference), 0);
  EXPECT_TRUE(orvtest::read_file("pieces.zip") == orvtest::read_file("ref.zip"))
      << "the archive differs from the independent writer's";
  std::string out;
  ASSERT_EQ(orvtest::run_command("unzip -t pieces.zip 2>&1", &out), 0) << out;
  ASSERT_EQ(orvtest::run_command("unzip -q pieces.zip -d out 2>&1", &out), 0) << out;
  for (const auto& f : files)
    EXPECT_TRUE(orvtest::read_file(std::string("out/") + f.name) == orvtest::read_file(f.name)) << f.name;
}

TEST_F(ZipWriter, AFileBeyondTheFormatIsRefusedFromItsSizeUnread) {
  // 2.3 GB that take no disk: refused from the size the system gives, before a byte is
  // read or held: under a memory limit far below the file, and a file-size limit under
  // which copying any of it into the archive would fail as a write error instead.
  orvtest::write_file("small.txt", "small");
  {
    std::FILE* f = std::fopen("sparse.bin", "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
  }
  fs::resize_file("sparse.bin", 2300000000ull);
  orvtest::expect_in_child([&] {
    limit_memory_to_used_plus(4);
    orvtest::ScopedFileSizeLimit noCopy(1 << 20);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(std::isnan(zip("sparse.zip", {"small.txt", "sparse.bin"})));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
    expect_zip_failure("archive too large");
  });
  EXPECT_FALSE(orvtest::file_exists("sparse.zip"));
  EXPECT_TRUE(ziptest::leftovers(dir_.path()).empty());
}

TEST_F(ZipWriter, LinksWithoutATargetAreLeftOutWithANotice) {
  orvtest::write_file("keep.txt", "keep");
  fs::create_symlink("nowhere", "dangling");
  fs::create_directory("dir");
  orvtest::write_file("dir/a.txt", "a");
  fs::create_symlink("nowhere", "dir/gone");
  ASSERT_EQ(zip("out.zip", {"keep.txt", "dangling", "dir"}), -1.0);
  std::vector<std::string> got = names(inspect("out.zip"));
  EXPECT_EQ(got, (std::vector<std::string>{"keep.txt", "dir/", "dir/a.txt"}));
  expect_peers_accept("out.zip");
  const std::string notes = orvtest::read_file(kLogBasicNote);
  for (const char* link : {"dangling", "dir/gone"}) {
    char note[256];
    std::snprintf(note, sizeof note, kZipNoteLinkSkipped, link);
    EXPECT_NE(notes.find(note), std::string::npos) << notes;
  }
  EXPECT_FALSE(orvtest::file_exists(kZipLog));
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
  // A source that is not there; below a folder, a name that no entry name may hold and a
  // FIFO, which would wait for a writer. Each failure names its source and says why.
  fs::create_directory("bs");
  orvtest::write_file("bs/back\\slash.txt", "b");
  fs::create_directory("ff");
  ASSERT_EQ(::mkfifo("ff/pipe", 0600), 0);
  const struct {
    const char* source;
    std::string reason;
  } cases[] = {
      {"missing.txt", "stat error: missing.txt: No such file or directory"},
      {"bs", "file name with a backslash cannot be stored: bs/back\\slash.txt"},
      {"ff", "not a regular file: ff/pipe"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    EXPECT_TRUE(std::isnan(zip("out.zip", {"keep.txt", c.source})));
    expect_zip_failure(c.reason);
    EXPECT_EQ(orvtest::read_file("out.zip"), old);
    EXPECT_TRUE(ziptest::leftovers(dir_.path()).empty());
  }
  // A parent that is a regular file: the parent folders cannot be made.
  orvtest::write_file("plain", "x");
  EXPECT_TRUE(std::isnan(zip("plain/sub/out.zip", {"keep.txt"})));
  EXPECT_EQ(rt_recoverable_error()->code, kZipErrorCode);
  EXPECT_NE(std::string(rt_recoverable_error()->message).find("ZIP failed: mkdir error: "), std::string::npos)
      << rt_recoverable_error()->message;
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
