// SAVEMZT / SAVEMZF: pelvox's tape file byte for byte (and its body through z80dasm), the
// extension and name rules, every failure code with its message and log line, the size
// warning, and the write-then-replace protocol (old target kept, no temporary left).
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/z80/assemble_command.h"
#include "runtime/z80/tape_file.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"
#include "tests/z80/z80_test_util.h"

namespace {

using TapeFile = orvtest::RuntimeWorkDirTest;

// Makes an array of n elements whatever the OPTION BASE: with base 0 and n = 4 the upper bound is
// 3, with base 1 it is 4. DIM leaves the elements at 0, so a zero value needs no filling loop.
// Calling it again for the same name replaces the array, which the failure table relies on.
void make_array(const char* name, int64_t n, double value = 0) {
  cmd_dim(name, static_cast<double>(n - 1 + array_option_base()));
  if (value != 0) {
    for (int64_t i = 0; i < n; i++) array_set_number_at(name, static_cast<double>(i + array_option_base()), value);
  }
}

// Builds the expected 128-byte header without the code under test: type 1, a 17-byte name field,
// then length, load and execution address as little-endian words, and zeros to the end. The name
// may have at most 16 characters, because its 0DH terminator must also fit in the field.
std::string header_of(const std::string& name, int length, int load, int exec) {
  std::string h(128, '\0');
  h[0] = 1;
  for (int i = 0; i < 17; i++) h[1 + i] = ' ';
  for (size_t i = 0; i < name.size(); i++) h[1 + i] = name[i];
  h[1 + name.size()] = 0x0D;
  // Low byte first: a length of 2022 = 07E6H is stored as E6 07.
  h[18] = static_cast<char>(length & 0xFF);
  h[19] = static_cast<char>(length >> 8);
  h[20] = static_cast<char>(load & 0xFF);
  h[21] = static_cast<char>(load >> 8);
  h[22] = static_cast<char>(exec & 0xFF);
  h[23] = static_cast<char>(exec >> 8);
  return h;
}

// Files in the working directory whose name contains the temporary-sibling marker.
int temp_files_left() {
  // grep -c prints 0 but exits with a failure status when nothing matches, so the printed count is
  // used and the command's status is ignored.
  std::string out;
  orvtest::run_command("ls -a . | grep -c ovlndtmp", &out);
  return std::atoi(out.c_str());
}

// The log lies in the working directory, and both SAVEMZT and SAVEMZF write to this one file.
std::string log_text() { return orvtest::read_file("__SAVEMZT_ERROR.log"); }

}  // namespace

TEST_F(TapeFile, PelvoxTapeFile) {
  // The assembler command creates the array that the tape command later saves, so this covers the
  // path a program takes from source text to tape file.
  ASSERT_EQ(cmd_assemble("result", "Z80", "data", 8192, z80test::kPelvoxLoader, nullptr, nullptr), 1);
  ArrayDesc* data = array_find("data");
  // The program appends 1000 character codes and 1000 attributes to the loader.
  std::string body = std::string("\x21\x16\x20\x11\x00\xD0\x01\xE8\x03\xED\xB0\x11\x00\xD8\x01\xE8\x03\xED\xB0\xC3\xAD\x00", 22);
  for (int i = 0; i < 2000; i++) body += static_cast<char>(i < 1000 ? (i * 7) & 0xFF : 0x70 | (i & 7));
  // The upper bound 2021 gives 22 + 2000 = 2022 elements. DIM replaces the array, so the
  // descriptor must be looked up again before it is written through.
  cmd_dim("data", 2021);
  data = array_find("data");
  for (int i = 0; i < 2022; i++) array_slot_set_number(data, i, static_cast<unsigned char>(body[i]));

  EXPECT_STREQ(cmd_savemzt("atb.mzf", "data", "ATB.bin", 8192, 8192, 0), "atb.mzf");
  std::string file = orvtest::read_file("atb.mzf");
  // 128 header bytes plus 2022 data bytes.
  ASSERT_EQ(file.size(), 2150u);
  // The literal is split after "\x01" because a hex escape takes in as many hex digits as follow,
  // and the A of the name would become part of it. The name was passed as "ATB.bin" and is stored
  // in upper case. The explicit length 24 keeps the zero bytes.
  std::string expected_header("\x01" "ATB.BIN\x0D" "         " "\xE6\x07\x00\x20\x00\x20", 24);
  expected_header += std::string(104, '\0');
  EXPECT_EQ(file.substr(0, 128), expected_header);
  EXPECT_EQ(file.substr(128), body);
  EXPECT_EQ(temp_files_left(), 0);
  // A save without error or warning must not create the log.
  EXPECT_FALSE(orvtest::file_exists("__SAVEMZT_ERROR.log"));

  // The byte checks come first so that they run even where the disassembler is not installed.
  ORVTEST_NEED_PEER(orvtest::have_program("z80dasm"), "z80dasm");
  // Just the first 22 bytes are code; disassembling the character data would give meaningless
  // instructions.
  orvtest::write_file("loader.bin", file.substr(128, 22));
  std::string listing;
  ASSERT_EQ(orvtest::run_command("z80dasm -g 0x2000 loader.bin 2>/dev/null", &listing), 0);
  std::string code;
  // Copying starts at the org line and so skips the heading that the disassembler prints above it.
  // If there is no org, find returns npos, the loop does not run, and the comparison fails on an
  // empty text.
  for (size_t pos = listing.find("org"); pos < listing.size();) {
    size_t end = listing.find('\n', pos);
    code += listing.substr(pos, end - pos) + "\n";
    pos = end == std::string::npos ? end : end + 1;
  }
  EXPECT_EQ(code,
            "org\t02000h\n\n\tld hl,02016h\n\tld de,0d000h\n\tld bc,003e8h\n\tldir\n\tld de,0d800h\n"
            "\tld bc,003e8h\n\tldir\n\tjp 000adh\n");
}

// The mzf flag picks the extension when the path has none; an extension already there wins, so
// "x.mzt" stays as it is with the flag set. The dot in "dir.v1/game" belongs to the directory and
// does not count as an extension. That directory is not made here, so the save has to create it.
TEST_F(TapeFile, OutputPathRules) {
  struct Case {
    const char* path;
    int32_t mzf;
    const char* result;  // "" for 4701
  };
  const Case cases[] = {
      {"game", 1, "game.mzf"},          {"game", 0, "game.mzt"},       {"GAME.MZT", 0, "GAME.MZT"},
      {"x.Mzf", 0, "x.Mzf"},            {"x.mzt", 1, "x.mzt"},         {"game.bin", 0, ""},
      {"game.", 1, ""},                 {"", 0, ""},                   {"dir.v1/game", 0, "dir.v1/game.mzt"},
  };
  make_array("d", 4, 1);
  for (const Case& c : cases) {
    std::string r = cmd_savemzt(c.path, "d", "N", 0, 0, c.mzf);
    EXPECT_EQ(r, c.result) << c.path;
    if (*c.result) {
      // 128 header bytes plus the four elements.
      EXPECT_EQ(orvtest::read_file(c.result).size(), 132u) << c.path;
    } else {
      EXPECT_EQ(rt_recoverable_error()->code, 4701) << c.path;
    }
  }
  EXPECT_EQ(cmd_savemzt(nullptr, "d", "N", 0, 0, 0), std::string());
  // The caller owns the returned path and frees it with mem_free; an unsupported extension gives
  // null and nothing to free.
  char* p = mz_output_path("a/b.c/d", 0);
  EXPECT_STREQ(p, "a/b.c/d.mzt");
  mem_free(p);
  EXPECT_EQ(mz_output_path("a.txt", 0), nullptr);
}

// A stored name is upper case and has 1 to 16 characters. The bad names cover a slash, 17
// characters, an empty name, a letter outside ASCII and an asterisk.
TEST_F(TapeFile, InternalNames) {
  make_array("d", 1, 1);
  ASSERT_STREQ(cmd_savemzt("a.mzt", "d", "hello world", 0, 0, 0), "a.mzt");
  EXPECT_EQ(orvtest::read_file("a.mzt").substr(0, 24), header_of("HELLO WORLD", 1, 0, 0).substr(0, 24));
  ASSERT_STREQ(cmd_savemzt("b.mzt", "d", "ABCDEFGHIJKLMNO_", 0, 0, 0), "b.mzt");
  std::string b = orvtest::read_file("b.mzt");
  // With 16 characters the terminator takes the last byte of the name field and no padding is
  // left.
  EXPECT_EQ(b.substr(1, 17), "ABCDEFGHIJKLMNO_\x0D");
  const char* const bad[] = {"a/b", "ABCDEFGHIJKLMNOPQ", "", "ä", "a*b"};
  for (const char* name : bad) {
    EXPECT_EQ(std::string(cmd_savemzt("c.mzt", "d", name, 0, 0, 0)), "") << name;
    EXPECT_EQ(rt_recoverable_error()->code, 4706) << name;
  }
  EXPECT_EQ(std::string(cmd_savemzt("c.mzt", "d", nullptr, 0, 0, 0)), "");
  EXPECT_FALSE(orvtest::file_exists("c.mzt"));
}

// The saved length comes from the DIM size, not from the elements assigned: DIM 99 gives 100 bytes
// although ten were set, and the rest are written as 0.
TEST_F(TapeFile, SavesTheWholeDimmedArray) {
  cmd_dim("d", 99);
  for (int i = 0; i < 10; i++) array_set_number_at("d", i, 200 + i);
  ASSERT_STREQ(cmd_savemzt("whole", "d", "W", 4096, 4100, 1), "whole.mzf");
  std::string f = orvtest::read_file("whole.mzf");
  ASSERT_EQ(f.size(), 228u);
  EXPECT_EQ(f.substr(0, 128), header_of("W", 100, 4096, 4100));
  // The cast is needed because char may be signed, and 209 would then compare as -47.
  EXPECT_EQ(static_cast<unsigned char>(f[128 + 9]), 209);
  EXPECT_EQ(f[128 + 10], 0);
}

// With base 1, DIM 3 has three elements and not four, and the first byte of the data is element 1.
// Element 2 was not set and is saved as 0.
TEST_F(TapeFile, OptionBaseOne) {
  opt_set_base(1);
  cmd_dim("d", 3);
  array_set_number_at("d", 1, 11);
  array_set_number_at("d", 3, 33);
  ASSERT_STREQ(cmd_savemzt("b1.mzt", "d", "B", 0, 0, 0), "b1.mzt");
  EXPECT_EQ(orvtest::read_file("b1.mzt").substr(128), std::string("\x0B\x00\x21", 3));
}

struct FailureCase {
  const char* name;  // what is wrong
  int32_t code;
  // A null message means that the code is checked but the text is not.
  const char* message;
};

TEST_F(TapeFile, FailureCodesAndMessages) {
  const FailureCase cases[] = {
      {"missing array", 4702, "data array is empty or does not exist / データ配列が空か存在しません"},
      {"empty array", 4702, "data array is empty or does not exist / データ配列が空か存在しません"},
      {"65536 bytes", 4703, "data length must be 1..65535 bytes / データ長は1～65535バイトで指定してください"},
      {"load 1.5", 4704, "load and execution addresses must be integers from 0 to 65535 / ロード・実行アドレスは0～65535の整数で指定してください"},
      {"exec 65536", 4704, "load and execution addresses must be integers from 0 to 65535 / ロード・実行アドレスは0～65535の整数で指定してください"},
      {"load -1", 4704, "load and execution addresses must be integers from 0 to 65535 / ロード・実行アドレスは0～65535の整数で指定してください"},
      {"load 65000 + 600", 4705, "load address plus data length exceeds the 64KiB address space / ロードアドレスとデータ長の合計が64KiBを超えています"},
      {"element 256", 4708, "every data element must be an integer from 0 to 255 / 全データ要素は0～255の整数で指定してください"},
      {"element -1", 4708, "every data element must be an integer from 0 to 255 / 全データ要素は0～255の整数で指定してください"},
      {"element 1.5", 4708, "every data element must be an integer from 0 to 255 / 全データ要素は0～255の整数で指定してください"},
      {"element NULL", 4708, "data array contains a string or NULL element / データ配列に文字列またはNULL要素があります"},
      {"element text", 4708, "data array contains a string or NULL element / データ配列に文字列またはNULL要素があります"},
      {"parent is a file", 4709, nullptr},
  };
  // A plain file where a directory is needed makes the last case fail when the parent directories
  // are created.
  orvtest::write_file("plainfile", "x");
  for (const FailureCase& c : cases) {
    std::string what = c.name;
    // The array is rebuilt for each case, so a bad element from one case cannot cause the error
    // seen in the next.
    make_array("d", 600, 1);
    std::string path = "out.mzt";
    // The default load address ends the 600 bytes at 65000, inside the address space, so a case
    // fails for its own reason and not for its size.
    double load = 65000 - 600, exec = 0;
    const char* array = "d";
    if (what == "missing array") array = "nosuch";
    if (what == "empty array") cmd_dim("d", -1);
    // These 65536 bytes would also run past the address space from this load address, yet the code
    // is 4703: the length is checked before the sum.
    if (what == "65536 bytes") make_array("d", 65536);
    if (what == "load 1.5") load = 1.5;
    if (what == "exec 65536") exec = 65536;
    if (what == "load -1") load = -1;
    if (what == "load 65000 + 600") load = 65000;
    // Index 599 is the last element, so this shows that the check reaches the end of the array.
    if (what == "element 256") array_set_number_at("d", 599, 256);
    if (what == "element -1") array_set_number_at("d", 5, -1);
    if (what == "element 1.5") array_set_number_at("d", 5, 1.5);
    // NaN represents NULL in a numeric array, which is why it gets the message for NULL elements.
    if (what == "element NULL") array_set_number_at("d", 5, std::nan(""));
    // The string "1" is refused although it looks like a number; text is not converted.
    if (what == "element text") array_set_string_at("d", 5, "1");
    if (what == "parent is a file") path = "plainfile/sub/out.mzt";
    EXPECT_EQ(std::string(cmd_savemzt(path.c_str(), array, "NAME", load, exec, 0)), "") << what;
    const RecoverableError* r = rt_recoverable_error();
    EXPECT_EQ(r->code, c.code) << what;
    EXPECT_STREQ(r->command, "SAVEMZT");
    EXPECT_STREQ(r->category, "MZT");
    if (c.message) {
      std::string text = "SAVEMZT failed: path=" + path + ": " + c.message + " / 【MZT/MZFエラー】" + c.message;
      EXPECT_EQ(r->message, text) << what;
      EXPECT_NE(log_text().find(text), std::string::npos) << what;
    }
    EXPECT_FALSE(orvtest::file_exists(path)) << what;
    EXPECT_EQ(temp_files_left(), 0) << what;
  }
  make_array("d", 600, 1);
  // 64936 + 600 = 65536, the largest sum allowed, since the last byte then lies at 65535.
  EXPECT_STREQ(cmd_savemzt("edge.mzt", "d", "NAME", 64936, 0, 0), "edge.mzt");  // ends at 65535
}

// The message shows the path as the caller wrote it, and the command name in it follows the mzf
// flag, so the same failure reads SAVEMZF here.
TEST_F(TapeFile, BadPathIsReportedAsGiven) {
  make_array("d", 1, 1);
  EXPECT_EQ(std::string(cmd_savemzt("game.bin", "d", "N", 0, 0, 1)), "");
  const char* msg = "invalid or unsupported output path; use .mzt or .mzf / 保存先が空か拡張子が.mzt/.mzfではありません";
  std::string text = std::string("SAVEMZF failed: path=game.bin: ") + msg + " / 【MZT/MZFエラー】" + msg;
  EXPECT_EQ(rt_recoverable_error()->message, text);
  EXPECT_STREQ(rt_recoverable_error()->command, "SAVEMZF");
  EXPECT_NE(log_text().find(text), std::string::npos);
}

// A path that cannot become a statement temporary is refused before anything is written.
TEST_F(TapeFile, OverlongPathFailsFirst) {
  make_array("d", 1, 1);
  std::string path = std::string(8200, 'p') + ".mzt";
  EXPECT_EQ(std::string(cmd_savemzt(path.c_str(), "d", "N", 0, 0, 0)), "");
  EXPECT_EQ(rt_recoverable_error()->code, 4701);
}

TEST_F(TapeFile, TemporaryThatCannotBeOpened) {
  make_array("d", 1, 1);
  // The target name fits the file system; its temporary sibling, longer still, does not.
  std::string path = std::string(250, 'n') + ".mzt";
  EXPECT_EQ(std::string(cmd_savemzt(path.c_str(), "d", "N", 0, 0, 0)), "");
  EXPECT_EQ(rt_recoverable_error()->code, 4710);
  EXPECT_NE(log_text().find("temporary output could not be opened / 一時出力ファイルを開けません"), std::string::npos);
}

// Runs in a child: with a file-size limit of 1000 bytes the data cannot be written.
void save_under_size_limit() {
  // Exceeding the limit raises SIGXFSZ, which would kill the child by default. Ignored, it lets
  // the write fail with an error that the save can handle.
  std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit;
  limit.rlim_cur = 1000;
  // The hard limit is lowered too, and an ordinary process cannot raise it again, so this must not
  // run in the test process itself.
  limit.rlim_max = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::string r = cmd_savemzt("big.mzt", "d", "N", 0, 0, 0);
  // The verdict travels as the exit code because expectations that fail in the child would not be
  // counted in the parent.
  bool ok = r.empty() && rt_recoverable_error()->code == 4711 && !orvtest::file_exists("big.mzt") &&
            temp_files_left() == 0;
  std::exit(ok ? 0 : 1);
}

TEST_F(TapeFile, WriteFailureLeavesNoFile) {
  // 5000 data bytes go well past the 1000-byte limit, so the write fails partway.
  make_array("d", 5000, 1);
  EXPECT_EXIT(save_under_size_limit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(TapeFile, FailedReplacementKeepsTheOldTarget) {
  make_array("d", 1, 1);
  // A directory in the target's place cannot be replaced by a file.
  ASSERT_EQ(orvtest::run_command("mkdir target.mzt && echo old > target.mzt/keep"), 0);
  EXPECT_EQ(std::string(cmd_savemzt("target.mzt", "d", "N", 0, 0, 0)), "");
  // The temporary has been written and verified by now; the final replacement is the step that
  // fails, and the temporary must still be removed.
  EXPECT_EQ(rt_recoverable_error()->code, 4713);
  EXPECT_EQ(orvtest::read_file("target.mzt/keep"), "old\n");
  EXPECT_EQ(temp_files_left(), 0);
  EXPECT_NE(log_text().find("verified file could not be committed / 検証済みファイルを保存先へ反映できません"),
            std::string::npos);
}

TEST_F(TapeFile, ReplacesAnExistingFile) {
  orvtest::write_file("old.mzt", "previous content");
  make_array("d", 3, 2);
  ASSERT_STREQ(cmd_savemzt("old.mzt", "d", "N", 0, 0, 0), "old.mzt");
  // The size is exactly 128 + 3, so nothing of the old content remains.
  EXPECT_EQ(orvtest::read_file("old.mzt").size(), 131u);
}

// 61440 is 60 * 1024 and gives no warning; one byte more does. The larger file is still saved, and
// the error code stays 0 because a warning goes to the log alone.
TEST_F(TapeFile, LargeDataWarning) {
  make_array("d", 61440, 1);
  ASSERT_STREQ(cmd_savemzt("limit.mzt", "d", "N", 0, 0, 0), "limit.mzt");
  EXPECT_FALSE(orvtest::file_exists("__SAVEMZT_ERROR.log"));
  make_array("d", 61441, 1);
  ASSERT_STREQ(cmd_savemzt("over.mzf", "d", "N", 0, 0, 1), "over.mzf");
  EXPECT_EQ(rt_recoverable_error()->code, 0);
  EXPECT_NE(log_text().find("SAVEMZF warning: path=over.mzf: data length exceeds 60KiB; ordinary MZ-700 loading may "
                            "not fit / データ長が60KiBを超えています / 【MZT/MZF注意】data length exceeds 60KiB"),
            std::string::npos);
}

// The file must match in content and in length. The cases are a changed last byte, an extra zero
// byte at the end, a file cut off inside the header, and no file at all.
TEST_F(TapeFile, VerifyDetectsDifferences) {
  std::string header = header_of("V", 3, 0, 0);
  // This points into header, which must stay alive and unchanged until the last call; the
  // additions below build new strings.
  const uint8_t* h = reinterpret_cast<const uint8_t*>(header.data());
  const uint8_t data[3] = {1, 2, 3};
  orvtest::write_file("v.mzt", header + std::string("\x01\x02\x03", 3));
  EXPECT_TRUE(verify_mz_file("v.mzt", h, data, 3));
  orvtest::write_file("v.mzt", header + std::string("\x01\x02\x04", 3));
  EXPECT_FALSE(verify_mz_file("v.mzt", h, data, 3));
  orvtest::write_file("v.mzt", header + std::string("\x01\x02\x03\x00", 4));
  EXPECT_FALSE(verify_mz_file("v.mzt", h, data, 3));
  orvtest::write_file("v.mzt", header.substr(0, 100));
  EXPECT_FALSE(verify_mz_file("v.mzt", h, data, 3));
  EXPECT_FALSE(verify_mz_file("missing.mzt", h, data, 3));
}

// Fractions are refused rather than rounded, and infinity and NaN are refused before any
// conversion to an integer could go wrong.
TEST_F(TapeFile, AddressConversion) {
  uint16_t v = 0;
  EXPECT_TRUE(to_u16_address(65535, &v));
  EXPECT_EQ(v, 65535);
  const double bad[] = {-1, 65536, 0.5, INFINITY, NAN};
  for (double b : bad) EXPECT_FALSE(to_u16_address(b, &v)) << b;
}

// Running into the memory limit is a recoverable failure, not the fatal memory error.
TEST_F(TapeFile, MemoryLimitIs4707) {
  make_array("d", 60000, 1);
  // The option takes MiB, hence the division. The limit leaves 30000 bytes free, too few for a
  // buffer holding the 60000 bytes to save.
  cmd_option_memorylimit(static_cast<double>(mem_used_bytes() + 30000) / 1048576.0);
  std::string r = cmd_savemzt("mem.mzt", "d", "N", 0, 0, 0);
  int32_t code = rt_recoverable_error()->code;
  std::string message = rt_recoverable_error()->message;
  // The error is copied first and the limit lifted before the checks, so the checks and the tests
  // that follow do not run under it.
  mem_limit_disable();
  EXPECT_EQ(r, "");
  EXPECT_EQ(code, 4707);
  EXPECT_NE(message.find("out of memory / メモリ不足です"), std::string::npos);
  EXPECT_FALSE(orvtest::file_exists("mem.mzt"));
}
