// The memory dump: layout of a full dump over nested frames (read back with Python's csv
// and zlib), metadata-only dumps, coinciding safe names, OPTION MEMORYDUMPDIR and its
// refusals, the symbolic-link refusal, and the status the fatal memory error reports.
#include "runtime/core/memory_dump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/hashes.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using MemoryDump = orvtest::RuntimeWorkDirTest;
using MemoryDumpDeath = orvtest::RuntimeWorkDirTest;

// Checks the memory dump by building known variables, arrays, hashes and frames, writing a dump
// and reading the resulting folder back from disk. Most tests switch the dump option on first,
// fill some state and go through one helper that checks the returned status and hands back the
// folder path. Paths are relative to the current directory, so the tests rely on their fixture's
// work folder. Refusals and the fatal memory error end the process, so they run in child processes
// whose exit code and message are matched.
constexpr double kBytesAsMib = 1.0 / 1048576.0;

// Variables in the global frame and two nested frames.
void fill_frames() {
  var_set_number("x", 1.5);
  var_set_string("s$", "four");
  // The bound is inclusive and the base is 0, so this makes elements 0, 1 and 2: a number, a null
  // and a string.
  cmd_dim("data", 2);
  array_set_number_at("data", 0, 1.5);
  array_set_number_at("data", 1, rt_null_value());
  // Quotes and a line break inside one value force the array file to use CSV quoting; a plain line
  // reader would split this row in two.
  array_set_string_at("data", 2, "say \"hi\"\nnext");
  // The leading @ cannot stay in a file name, so this array exercises the mapping to _data.txt
  // beside the plain data.txt.
  cmd_dim("@data", 0);
  hash_set_number("h", "b", 2);
  // These four bytes, C3 A9 2C 22, come back as the binary_hex value C3A92C22, unlike the array
  // text above, which stays readable.
  hash_set_string("h", "t", "\xC3\xA9,\"");
  // Each new frame takes the previous one as parent and is then made current, because the variable
  // and array calls that follow act on the current frame. The dump numbers them outwards in:
  // frame_001 holds inner, frame_002 holds deep.
  VarFrame* outer = frame_new(frame_current());
  frame_set_current(outer);
  var_set_number("inner", 7);
  VarFrame* inner = frame_new(outer);
  frame_set_current(inner);
  cmd_dim("deep", 1);
}

// Writes a dump and returns its path. The buffer starts with a marker text, so a caller expecting
// no dump can also prove that the path argument was left untouched.
std::string dump(int expect_status) {
  char path[kDumpPathBytes] = "unchanged";
  EXPECT_EQ(mem_write_dump(path, sizeof path), expect_status);
  return path;
}

TEST_F(MemoryDump, FullDumpOfNestedFrames) {
  opt_set_code(kOptMemoryDump, 1);
  fill_frames();
  const std::string dir = dump(kDumpFull);
  EXPECT_TRUE(std::regex_match(dir, std::regex("err_dump/[0-9]+_[0-9]+"))) << dir;
  // The work folder with the .tmp suffix must be gone once the dump is finished; only the final
  // name remains.
  EXPECT_FALSE(fs::exists(dir + ".tmp"));
  const std::string manifest = orvtest::read_file(dir + "/manifest.txt");
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // manifest begins with this text.
  EXPECT_EQ(manifest.rfind("ORVALINDE_MEMORY_DUMP\nversion=1\nstatus=FULL\nused=", 0), 0u) << manifest;
  EXPECT_NE(manifest.find("available="), std::string::npos);
  EXPECT_NE(manifest.find("optionBase=0\nscope=global\nnumber=x value=1.5 null=0\nstring=s$ bytes=4\n"),
            std::string::npos)
      << manifest;
  // Scope lines of nested frames carry the temporary folder name even in the finished dump, so a
  // reader must not use them as paths directly.
  EXPECT_NE(manifest.find("scope=" + dir + ".tmp/frame_001\nnumber=inner value=7 null=0\n"), std::string::npos);
  EXPECT_NE(manifest.find("scope=" + dir + ".tmp/frame_002\nfile=deep.txt type=array elements=2 crc32="),
            std::string::npos);
  for (const char* sub : {"global", "frame_001", "frame_002"}) EXPECT_TRUE(fs::is_directory(dir + "/" + sub)) << sub;
  EXPECT_EQ(orvtest::read_file(dir + "/COMPLETE"), "ORVALINDE_MEMORY_DUMP version=1 status=FULL\n");
  // The file name is the altered one, but the header inside still gives the real array name.
  EXPECT_EQ(orvtest::read_file(dir + "/global/_data.txt").rfind("ORVALINDE_MEMORY_DUMP,1,array,@data\n", 0), 0u);

  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  // The script parses both CSV files and recomputes each checksum from the file's bytes. It keeps
  // only the last component of a scope line, since the .tmp path in front of it no longer exists,
  // and joins that to the final folder.
  orvtest::write_file("check.py",
                      "import csv, sys, zlib, re\n"
                      "d = sys.argv[1]\n"
                      "with open(d + '/global/data.txt', newline='') as f:\n"
                      "    print(list(csv.reader(f)))\n"
                      "with open(d + '/global/h_hash.txt', newline='') as f:\n"
                      "    print(list(csv.reader(f)))\n"
                      "scope = None\n"
                      "for line in open(d + '/manifest.txt'):\n"
                      "    if line.startswith('scope='):\n"
                      "        scope = 'global' if line.strip() == 'scope=global' else line.strip().split('/')[-1]\n"
                      "    m = re.match(r'file=(\\S+) type=\\S+ elements=\\d+ crc32=([0-9A-F]{8})$', line.strip())\n"
                      "    if m:\n"
                      "        crc = zlib.crc32(open(d + '/' + scope + '/' + m.group(1), 'rb').read())\n"
                      "        print(m.group(1), '%08X' % crc == m.group(2))\n");
  std::string out;
  ASSERT_EQ(orvtest::run_command("python3 check.py " + dir, &out), 0) << out;
  // The file order follows the manifest: _data was dimensioned after data and is listed first, and
  // deep comes last from its own frame. The hash likewise yields t before the older b.
  EXPECT_EQ(out,
            "[['ORVALINDE_MEMORY_DUMP', '1', 'array', 'data'], ['index', 'type', 'value'], ['0', 'number', '1.5'], "
            "['1', 'null', ''], ['2', 'string', 'say \"hi\"\\nnext']]\n"
            "[['ORVALINDE_MEMORY_DUMP', '1', 'hash', 'h'], ['key', 'type', 'value'], ['t', 'binary_hex', 'C3A92C22'], "
            "['b', 'number', '2']]\n"
            "_data.txt True\ndata.txt True\nh_hash.txt True\ndeep.txt True\n");
}

// NULL is written one way in both files: the type "null" with an empty value, as Python's
// csv reads it back; a number beside it keeps its own row.
TEST_F(MemoryDump, NullIsOneRowFormInArraysAndHashes) {
  ORVTEST_NEED_PEER(orvtest::have_program("python3"), "python3");
  opt_set_code(kOptMemoryDump, 1);
  cmd_dim("v", 1);
  array_set_number_at("v", 0, rt_null_value());
  array_set_number_at("v", 1, -0.25);
  hash_set_number("h", "gone", rt_null_value());
  hash_set_number("h", "n", 3);
  const std::string dir = dump(kDumpFull);
  // The null row ends in a bare comma, so its value field is present but empty and each row keeps
  // three columns.
  EXPECT_EQ(orvtest::read_file(dir + "/global/v.txt"),
            "ORVALINDE_MEMORY_DUMP,1,array,v\nindex,type,value\n0,null,\n1,number,-0.25\n");
  EXPECT_EQ(orvtest::read_file(dir + "/global/h_hash.txt"),
            "ORVALINDE_MEMORY_DUMP,1,hash,h\nkey,type,value\n\"n\",number,3\n\"gone\",null,\n");
  // The first two rows of each file are the dump header and the column names; the slice drops them
  // and leaves the data.
  orvtest::write_file("rows.py",
                      "import csv, sys\n"
                      "for name in sys.argv[2:]:\n"
                      "    with open(sys.argv[1] + '/global/' + name, newline='') as f:\n"
                      "        print([r for r in csv.reader(f)][2:])\n");
  std::string out;
  ASSERT_EQ(orvtest::run_command("python3 rows.py " + dir + " v.txt h_hash.txt", &out), 0) << out;
  EXPECT_EQ(out, "[['0', 'null', ''], ['1', 'number', '-0.25']]\n[['n', 'number', '3'], ['gone', 'null', '']]\n");
}

// Stand in for the free-space query. The reported 1000 bytes lead to a metadata-only dump, while 0
// means the size is unknown and must not hold back a full one.
uint64_t tiny_disk(const char*) { return 1000; }
uint64_t failed_query(const char*) { return 0; }

TEST_F(MemoryDump, MetadataOnlyWhenTheDiskLooksSmall) {
  opt_set_code(kOptMemoryDump, 1);
  fill_frames();
  dump_set_free_space_hook(tiny_disk);
  const std::string dir = dump(kDumpMetadataOnly);
  const std::string manifest = orvtest::read_file(dir + "/manifest.txt");
  EXPECT_NE(manifest.find("status=METADATA_ONLY\n"), std::string::npos);
  EXPECT_NE(manifest.find("available=1000\n"), std::string::npos);
  // Scalars still appear in a metadata-only manifest, but no row may point to a content file, as
  // none is written.
  EXPECT_EQ(manifest.find("file="), std::string::npos);
  EXPECT_NE(manifest.find("number=x value=1.5 null=0\n"), std::string::npos);
  EXPECT_EQ(orvtest::read_file(dir + "/COMPLETE"), "ORVALINDE_MEMORY_DUMP version=1 status=METADATA_ONLY\n");
  // Walks the nested frame folders too, so a stray content file in any scope is caught.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    EXPECT_FALSE(e.is_regular_file() && e.path().extension() == ".txt" && e.path().filename() != "manifest.txt")
        << e.path();

  // With the query failing, the same state gives a full dump, and the manifest records
  // available=0.
  dump_set_free_space_hook(failed_query);
  cmd_option_memorydumpdir("second");  // a second dump in the same second needs another folder
  const std::string full = dump(kDumpFull);
  EXPECT_NE(orvtest::read_file(full + "/manifest.txt").find("available=0\n"), std::string::npos);
}

// Both a_ and a$ map to the safe name a_, so without a counter the second file would overwrite the
// first.
TEST_F(MemoryDump, CoincidingSafeNamesKeepBothFiles) {
  opt_set_code(kOptMemoryDump, 1);
  cmd_dim("a_", 0);
  cmd_dim("a$", 0);
  const std::string dir = dump(kDumpFull);
  const std::string manifest = orvtest::read_file(dir + "/manifest.txt");
  // Arrays are listed newest first: a$ takes the plain name, a_ the counted one.
  EXPECT_NE(manifest.find("file=a_.txt type=array"), std::string::npos) << manifest;
  // The counter is appended as _2 to the safe name, which already ends in an underscore, hence the
  // double one.
  EXPECT_NE(manifest.find("file=a__2.txt type=array"), std::string::npos) << manifest;
  // Only the header inside tells which array a file belongs to, so both are checked against the
  // original names.
  EXPECT_EQ(orvtest::read_file(dir + "/global/a_.txt").rfind("ORVALINDE_MEMORY_DUMP,1,array,a$\n", 0), 0u);
  EXPECT_EQ(orvtest::read_file(dir + "/global/a__2.txt").rfind("ORVALINDE_MEMORY_DUMP,1,array,a_\n", 0), 0u);
}

TEST_F(MemoryDump, NothingWhenOffOrRefused) {
  // With the option off there is no status, no path and not even an empty parent folder.
  EXPECT_EQ(dump(kDumpNone), "unchanged");
  EXPECT_FALSE(fs::exists("err_dump"));
  opt_set_code(kOptMemoryDump, 1);
  fs::create_directory("real");
  fs::create_directory_symlink("real", "link");
  // The option accepts this text, since it has no parent component; the link is noticed only when
  // the dump is written, and nothing may appear behind it.
  cmd_option_memorydumpdir("link/dumps");
  EXPECT_STREQ(mem_dump_directory(), "link/dumps");
  EXPECT_EQ(dump(kDumpNone), "unchanged");
  EXPECT_FALSE(fs::exists("real/dumps"));
  // Two dots within a longer name are allowed. The returned path keeps the backslash as given,
  // while the folders on disk are split at it.
  cmd_option_memorydumpdir("out\\a..b");
  EXPECT_EQ(dump(kDumpFull).rfind("out\\a..b/", 0), 0u);
  EXPECT_TRUE(fs::is_directory("out/a..b"));
}

// A path is refused when it is null or empty, or when a whole component is two dots, with either
// slash as separator. File names keep letters, digits, minus and underscore in these cases, and
// other bytes become underscores one by one, so a two-byte character gives two.
TEST_F(MemoryDump, PathRules) {
  const struct {
    const char* path;
    bool safe;
  } cases[] = {{"a/../b", false}, {"..", false}, {"..\\x", false}, {"x\\..", false}, {"", false},
               {"a..b", true},    {"...", true}, {"..x", true},    {".hidden", true}, {"/abs/dir", true}};
  for (const auto& c : cases) EXPECT_EQ(dump_path_is_safe(c.path), c.safe) << c.path;
  EXPECT_FALSE(dump_path_is_safe(nullptr));
  const struct {
    const char* name;
    const char* safe;
  } names[] = {{"@data", "_data"}, {"a$", "a_"}, {"x-1_y", "x-1_y"}, {"\xC3\xA9", "__"}, {"", "_"}};
  char out[kDumpSafeNameBytes];
  for (const auto& n : names) {
    dump_safe_file_name(n.name, out, sizeof out);
    EXPECT_STREQ(out, n.safe) << n.name;
  }
  dump_safe_file_name(nullptr, out, sizeof out);
  EXPECT_STREQ(out, "unnamed");
  // The size includes the terminator, so four bytes leave room for three characters.
  dump_safe_file_name("abcdef", out, 4);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(dump_file_crc32("no such file"), 0u);
  orvtest::write_file("nine", "123456789");
  // This is the standard CRC-32 check value for the digits 1 to 9; a file that cannot be opened
  // gives 0 instead.
  EXPECT_EQ(dump_file_crc32("nine"), 0xCBF43926u);
}

TEST_F(MemoryDump, EstimateCountsElementsEntriesAndTexts) {
  cmd_dim("a", 9);
  hash_set_number("h", "k", 1);
  var_set_string("s$", "12345");
  // A bound of 9 means ten elements. The string adds its 5 text bytes on top of a fixed cost, and
  // the hash adds one entry.
  EXPECT_EQ(dump_estimate_size(), kDumpBaseEstimate + 10 * kDumpBytesPerElement + kDumpBytesPerEntry + 5 +
                                      kDumpBytesPerString);
}

// Each refusal ends its child process with code 1, so the cases do not affect one another.
TEST_F(MemoryDumpDeath, OptionRefusals) {
  EXPECT_EXIT(cmd_option_memorydumpdir("a/../b"), testing::ExitedWithCode(1),
              "OPTION MEMORYDUMPDIR must not contain \\.\\. path components");
  EXPECT_EXIT(cmd_option_memorydumpdir(""), testing::ExitedWithCode(1), "OPTION MEMORYDUMPDIR requires a non-empty path");
  EXPECT_EXIT(cmd_option_memorydumpdir(std::string(4096, 'd').c_str()), testing::ExitedWithCode(1),
              "OPTION MEMORYDUMPDIR path is too long");
}

// Exceeds a small memory limit: the fatal report carries the dump's status and path.
void exceed_limit() {
  // The limit is set 100000 bytes above current use, so the 200000-byte request must fail whatever
  // earlier tests left allocated.
  cmd_option_memorylimit(static_cast<double>(mem_used_bytes() + 100000) * kBytesAsMib);
  void* block = mem_alloc(200000);
  (void)block;
  // Reached only if the allocation was let through; code 0 then fails the expected code 1.
  std::exit(0);
}

TEST_F(MemoryDumpDeath, FatalMemoryErrorReportsTheDump) {
  // With the option off, the report still has both fields, with status 0 and an empty path.
  EXPECT_EXIT(exceed_limit(), testing::ExitedWithCode(1), "Dump status=0 path= /");
  EXPECT_FALSE(fs::exists("err_dump"));
  // The option and frames are set inside the child and vanish with it, but the folder it writes
  // stays on disk for the parent to inspect.
  EXPECT_EXIT(
      {
        opt_set_code(kOptMemoryDump, 1);
        fill_frames();
        exceed_limit();
      },
      testing::ExitedWithCode(1), "Dump status=1 path=err_dump/[0-9]+_[0-9]+ /");
  // Stops here if the folder is missing, as the directory iterator below would throw.
  ASSERT_TRUE(fs::is_directory("err_dump"));
  int dumps = 0;
  for (const auto& e : fs::directory_iterator("err_dump")) {
    ++dumps;
    EXPECT_TRUE(fs::exists(e.path() / "COMPLETE"));
    EXPECT_TRUE(fs::is_directory(e.path() / "frame_002"));
  }
  EXPECT_EQ(dumps, 1);
}

}  // namespace
