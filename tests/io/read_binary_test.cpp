// READBIN and READBLOCK: bytes into variables and arrays, the growing form under
// READBIN_MAXSIZE with its notice and pushed-back byte, READBLOCK counts, sources, paths,
// logged failures and the time-out that leaves an empty array.
#include "runtime/io/read_binary.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/arrays.h"
#include "runtime/core/frames.h"
#include "runtime/core/logs.h"
#include "runtime/core/options.h"
#include "runtime/core/position.h"
#include "runtime/io/input_sources.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using ::testing::ExitedWithCode;
using orvtest::exact;

namespace {

using ReadBin = orvtest::RuntimeWorkDirTest;
using ReadBlock = orvtest::RuntimeWorkDirTest;
using ReadBlockDeath = orvtest::RuntimeWorkDirTest;
using ReadBinSlow = orvtest::RuntimeWorkDirTest;

// The literal is split before ABC because A, B and C are hex digits and would be drawn into the
// \xff escape. The length 10 keeps the leading zero byte.
const std::string kTen = std::string("\x00\x01\x7f\x80\xfe\xff" "ABC\n", 10);

// The program's arguments: "prog" and the given paths.
struct Sources {
  std::vector<std::string> texts;
  std::vector<char*> argv;
  explicit Sources(std::vector<std::string> paths) {
    texts.push_back("prog");
    texts.insert(texts.end(), paths.begin(), paths.end());
    // Pointers are taken only after the last insertion, since a growing vector moves its strings
    // and would leave earlier pointers dangling.
    for (auto& t : texts) argv.push_back(t.data());
    input_prepare_sources(static_cast<int32_t>(argv.size()), argv.data());
  }
};

// The bytes as od prints them, one number per entry.
std::vector<int> od_bytes(const std::string& path) {
  std::string out;
  EXPECT_EQ(orvtest::run_command("od -An -tu1 -v " + path, &out), 0);
  std::istringstream in(out);
  std::vector<int> bytes;
  for (int b; in >> b;) bytes.push_back(b);
  return bytes;
}

// Reads the used elements, starting at the current option base. The array must exist, because the
// result of the lookup isn't checked.
std::vector<int> array_bytes(const char* name) {
  ArrayDesc* a = array_find(name);
  std::vector<int> bytes;
  const int32_t base = array_option_base();
  for (int32_t i = 0; i < a->used_count; ++i) bytes.push_back(static_cast<int>(array_slot_number(a, base + i)));
  return bytes;
}

TEST_F(ReadBin, TenBytesIntoAMissingArray) {
  // Under base 0 the ten bytes take the indexes 0 to 9, under base 1 the indexes 1 to 10. A
  // separate name per round makes the array missing both times.
  for (int base : {0, 1}) {
    opt_set_base(base);
    orvtest::write_file("ten", kTen);
    Sources s({"ten"});
    const char* name = base ? "b1" : "b0";
    EXPECT_EQ(readbin_array_n(name, 1), 10);
    EXPECT_EQ(array_bytes(name), od_bytes("ten"));
    EXPECT_EQ(array_find(name)->upper_index, base + 9);
    EXPECT_EQ(readbin_limit_hit, 0);
    // Ends this round's sources while their argument strings still exist; the next round prepares
    // its own.
    input_free_sources_at_exit();
  }
}

// With a cap of 4 the array takes 00, 01, 7F and 80. Finding a fifth byte is what sets the limit
// flag, and that byte goes back to the source, so the single read that follows gets FE.
TEST_F(ReadBin, CapStopsPushesBackAndLogs) {
  orvtest::write_file("ten", kTen);
  Sources s({"ten"});
  cmd_option_readbin_maxsize(4);
  rt_basic_line = 120;
  EXPECT_EQ(readbin_array_n("b", 1), 4);
  EXPECT_EQ(readbin_limit_hit, 1);
  EXPECT_EQ(array_find("b")->upper_index, 3);
  readbin_number_n("x", 1);
  EXPECT_EQ(var_get_number("x"), 0xfe);
  log_flush_all_repeats();
  EXPECT_NE(orvtest::read_file("__BASIC_ERROR.log")
                .find("ファイルの上限を超えました。上限を変更するにはOPTION READBIN_MAXSIZEを使ってください。エラー行:120"),
            std::string::npos);
}

// Reaching the cap isn't enough to raise the flag: the input ends after the fourth byte, so
// nothing was cut off.
TEST_F(ReadBin, FileOfExactlyTheCap) {
  orvtest::write_file("four", "abcd");
  Sources s({"four"});
  cmd_option_readbin_maxsize(4);
  EXPECT_EQ(readbin_array_n("b", 1), 4);
  EXPECT_EQ(readbin_limit_hit, 0);
}

TEST_F(ReadBin, FixedArrayKeepsItsSize) {
  orvtest::write_file("three", "xyz");
  Sources s({"three"});
  // An array that already has a size isn't resized. Three bytes fill the indexes 0 to 2, the used
  // count drops to 3, and the indexes 3 to 6 read as NULL, not 0.
  cmd_dim("b", 6);
  EXPECT_EQ(readbin_array_n("b", 1), 3);
  ArrayDesc* b = array_find("b");
  EXPECT_EQ(b->upper_index, 6);
  EXPECT_EQ(b->used_count, 3);
  EXPECT_EQ(array_slot_number(b, 2), 'z');
  for (int i = 3; i <= 6; ++i) EXPECT_TRUE(rt_is_null(array_slot_number(b, i))) << i;
}

TEST_F(ReadBin, SingleBytesAndEndOfInput) {
  // FF must come back as 255. Held in a signed char it would be -1, the usual value of EOF.
  orvtest::write_file("one", "\xff");
  Sources s({"one"});
  cmd_dim("e", 2);
  readbin_elem_n("e", 1, 1);
  EXPECT_EQ(array_get_number_at("e", 1), 255);
  readbin_number_n("x", 1);
  // At the end of the input the variable becomes NULL and the program goes on.
  EXPECT_TRUE(rt_is_null(var_get_number("x")));
}

TEST_F(ReadBinSlow, TenMebibytesThroughAPipe) {
  std::string data(10 << 20, '\0');
  std::mt19937 rng(16);
  for (char& c : data) c = static_cast<char>(rng());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The writer needs its own thread: a pipe holds far less than 10 MiB, so writing everything
  // before reading would block for good.
  std::thread writer([&] {
    size_t off = 0;
    while (off < data.size()) {
      // A write to a pipe may take only part of the data, so the offset moves by what was really
      // written.
      ssize_t n = write(fds[1], data.data() + off, data.size() - off);
      if (n <= 0) break;
      off += static_cast<size_t>(n);
    }
    // Closing the write end is what gives the reader its end of file.
    close(fds[1]);
  });
  FILE* f = fdopen(fds[0], "rb");
  EXPECT_EQ(readbin_array_stream("b", f), static_cast<int32_t>(data.size()));
  // Joining before the read would deadlock, with the writer waiting for room in the pipe.
  writer.join();
  std::fclose(f);
  ArrayDesc* b = array_find("b");
  // One flag ends the loop at the first difference and avoids more than ten million separate
  // assertions.
  bool same = true;
  for (size_t i = 0; i < data.size() && same; ++i) {
    same = array_slot_number(b, static_cast<int64_t>(i)) == static_cast<unsigned char>(data[i]);
  }
  EXPECT_TRUE(same);
}

TEST_F(ReadBlock, CountsSourcesAndTheEnd) {
  orvtest::write_file("thirty", std::string(30, 'q'));
  Sources s({"thirty"});
  // The count is cut to 2. Sources 1 and -1 are the same stream here, so the next call gets the
  // other 30 - 2 = 28 bytes, though 100 were asked for.
  EXPECT_EQ(readblock_n(1, "b", 2.7), 2);
  EXPECT_EQ(array_find("b")->upper_index, 1);
  EXPECT_EQ(readblock_n(-1, "b", 100), 28);
  EXPECT_EQ(array_find("b")->upper_index, 27);
  EXPECT_EQ(array_find("b")->used_count, 28);
  // At the end the result is 0 and the array is emptied, while a bad source index gives -1 and a
  // log entry. Neither stops the program.
  EXPECT_EQ(readblock_n(1, "b", 100), 0);
  EXPECT_EQ(array_find("b")->upper_index, -1);
  EXPECT_EQ(array_find("b")->used_count, 0);
  rt_basic_line = 7;
  EXPECT_EQ(readblock_n(5, "b", 1), -1);
  log_flush_all_repeats();
  EXPECT_NE(orvtest::read_file("__BASIC_ERROR.log").find("[Line 7] READBLOCK failed: invalid input source index 5"),
            std::string::npos);
}

TEST_F(ReadBlock, ByPathConsecutiveBlocksAndMissingPath) {
  orvtest::write_file("file", "0123456789");
  EXPECT_EQ(readblock_path("file", "b", 4), 4);
  EXPECT_EQ(array_bytes("b"), (std::vector<int>{'0', '1', '2', '3'}));
  // The second call on the same path goes on at byte 4 and doesn't start over, so the reading
  // position outlives the call.
  EXPECT_EQ(readblock_path("file", "b", 4), 4);
  EXPECT_EQ(array_bytes("b"), (std::vector<int>{'4', '5', '6', '7'}));
  rt_basic_line = 30;
  EXPECT_EQ(readblock_path("missing", "b", 4), -1);
  EXPECT_EQ(readblock_path("", "b", 4), -1);
  log_flush_all_repeats();
  const std::string log = orvtest::read_file("__BASIC_ERROR.log");
  EXPECT_NE(log.find("[Line 30] READBLOCK failed: missing (No such file or directory)"), std::string::npos);
  EXPECT_NE(log.find("[Line 30] READBLOCK failed: empty path"), std::string::npos);
}

TEST_F(ReadBlock, SilentFifoTimesOutAndTheProgramGoesOn) {
  orvtest::expect_in_child([] {
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    // Opened for reading and writing, the FIFO has a writer, so the reader gets neither data nor
    // an end of file and has to wait for the time-out.
    const int keep = open("fifo", O_RDWR);  // a writer that never writes
    ASSERT_GE(keep, 0);
    cmd_option_iotimeout(1);
    // Starting with ten elements shows that the time-out empties the array and doesn't just leave
    // it alone.
    cmd_dim("b", 9);
    EXPECT_EQ(readblock_path("fifo", "b", 4), -1);
    ArrayDesc* b = array_find("b");
    EXPECT_EQ(b->upper_index, -1);
    EXPECT_EQ(b->used_count, 0);
    // This code tells a time-out from the other failures that also return -1.
    EXPECT_EQ(rt_recoverable_error()->code, 5001);
    close(keep);
  });
}

TEST_F(ReadBlock, FifoWithoutWriterFailsAtOnceAndOneWithBytesIsRead) {
  orvtest::expect_in_child([] {
    // A READBLOCK that waited in the open (or for the 30 s read time-out) ends the child
    // here, and the test fails.
    alarm(20);
    cmd_option_iotimeout(30);
    rt_basic_line = 12;
    const auto start = std::chrono::steady_clock::now();

    // No writer, nothing in it: the failure of a path that cannot be opened, array untouched.
    ASSERT_EQ(mkfifo("silent", 0600), 0);
    cmd_dim("b", 9);
    EXPECT_EQ(readblock_path("silent", "b", 4), -1);
    // Unlike after a time-out, the array keeps its old size when the path can't be opened.
    EXPECT_EQ(array_find("b")->upper_index, 9);
    log_flush_all_repeats();
    EXPECT_NE(orvtest::read_file("__BASIC_ERROR.log").find("[Line 12] READBLOCK failed: silent (No such device or address)"),
              std::string::npos);
    EXPECT_NE(rt_recoverable_error()->code, 5001);

    // Bytes a writer left before it went (this process keeps the FIFO alive meanwhile): all
    // of them in order, across the stream's read-ahead, then the end as 0.
    ASSERT_EQ(mkfifo("left", 0600), 0);
    // The read end must come first: opening a FIFO for writing with O_NONBLOCK fails while there
    // is no reader. It also keeps the unread bytes alive once the writer has closed.
    const int keep = open("left", O_RDONLY | O_NONBLOCK);
    ASSERT_GE(keep, 0);
    int writer = open("left", O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "abcdefgh", 8), 8);
    close(writer);
    EXPECT_EQ(readblock_path("left", "b", 4), 4);
    EXPECT_EQ(array_bytes("b"), (std::vector<int>{'a', 'b', 'c', 'd'}));
    EXPECT_EQ(readblock_path("left", "b", 4), 4);
    EXPECT_EQ(array_bytes("b"), (std::vector<int>{'e', 'f', 'g', 'h'}));
    EXPECT_EQ(readblock_path("left", "b", 4), 0);
    EXPECT_EQ(array_find("b")->used_count, 0);
    close(keep);

    // A writer that holds the FIFO and has written: its bytes; after it closes, the end.
    ASSERT_EQ(mkfifo("held", 0600), 0);
    writer = open("held", O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(write(writer, "wxyz", 4), 4);
    EXPECT_EQ(readblock_path("held", "b", 4), 4);
    EXPECT_EQ(array_bytes("b"), (std::vector<int>{'w', 'x', 'y', 'z'}));
    close(writer);
    // The end comes as 0, not as the -1 of the silent FIFO, although no writer is left in either
    // case.
    EXPECT_EQ(readblock_path("held", "b", 4), 0);

    // Ten seconds is well below the 30 second time-out, so a call that waited for it would show
    // here.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
  });
}

TEST_F(ReadBlockDeath, BadCounts) {
  orvtest::write_file("file", "0123456789");
  // 0.5 is cut to 0, and 3e9 is above the int32_t maximum of 2147483647; both get the same message
  // as a zero or negative size.
  for (double bad : {0.5, 0.0, -3.0, 3e9}) {
    EXPECT_EXIT(readblock_path("file", "b", bad), ExitedWithCode(1), exact("READBLOCK size must be positive")) << bad;
  }
  EXPECT_EXIT(readblock_path("file", "b", rt_null_value()), ExitedWithCode(1),
              exact("READBLOCK size must be a finite number"));
  EXPECT_EXIT(readblock_n(0, "b", 1.0 / 0.0), ExitedWithCode(1), exact("READBLOCK size must be a finite number"));
}

}  // namespace
