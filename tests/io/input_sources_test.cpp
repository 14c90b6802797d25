// The input-source table and the read primitive: line ends, NUL bytes by mode, the 64 MiB
// line, parking beyond 16 open files, the range errors, EOF(n), the path caches, the
// display names, and pipes whose bytes already sit in the stream's buffer.
#include "runtime/io/input_sources.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory.h"
#include "runtime/core/options.h"
#include "runtime/io/safe_output.h"
#include "support/runtime_fixture.h"
#include "support/test_support.h"

using ::testing::ExitedWithCode;
using orvtest::exact;

namespace {

using InputSources = orvtest::RuntimeWorkDirTest;
using InputSourcesDeath = orvtest::RuntimeWorkDirTest;
using InputSourcesSlow = orvtest::RuntimeWorkDirTest;

// The texts of every unit read from stream in mode until a non-zero status, and that status.
struct Units {
  std::vector<std::string> texts;
  // Stays 0 when read_all stops without a null text: after the single read of mode 0 or of modes
  // from 4 up, or at the cap of 100 units.
  int32_t status = 0;
};

// Only a null text ends the loop early, since an empty line is a valid unit. The cap of 100 keeps
// a reader that never reports the end from hanging the test.
Units read_all(FILE* stream, int32_t mode) {
  Units out;
  for (int i = 0; i < 100; ++i) {
    int32_t status = 0;
    char* t = input_read_unit(stream, mode, &status);
    if (!t) {
      out.status = status;
      break;
    }
    // The copy must be made before mem_free, and it stops at the first NUL. Tests that look for a
    // stored NUL therefore call input_read_unit themselves.
    out.texts.emplace_back(t);
    mem_free(t);
    // These modes are read once. At the end of the stream mode 4 gives the empty text instead of a
    // null one, so looping on would only collect empty texts up to the cap.
    if (mode == 0 || mode >= 4) break;
  }
  return out;
}

// The stream starts at the first byte and belongs to the caller, who closes it. The binary mode
// keeps CR, LF and NUL bytes as written.
FILE* open_bytes(const std::string& name, const std::string& bytes) {
  orvtest::write_file(name, bytes);
  return std::fopen(name.c_str(), "rb");
}

// The program's arguments: argv[0] plus the given paths (texts kept for the whole test).
struct Arguments {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  explicit Arguments(const std::vector<std::string>& paths) {
    texts.push_back("prog");
    texts.insert(texts.end(), paths.begin(), paths.end());
    // The pointers are taken only once texts is complete. A later push_back could move the
    // strings, and short ones hold their characters inside the string object, so earlier pointers
    // would dangle. For the same reason a copy of this struct would point into the original's
    // texts.
    for (auto& t : texts) pointers.push_back(t.data());
  }
  // Counts "prog" too, so the path given as paths[n - 1] is argument n and has source number n.
  // The pointer list has no closing null, which makes this count its only bound.
  int argc() const { return static_cast<int>(texts.size()); }
  char** argv() { return pointers.data(); }
};

// Descriptors of this process that name a file in the working directory.
int open_files_here(const std::string& dir) {
  int n = 0;
  // Each entry in this directory is a link to what the descriptor has open. A result of -1 means
  // the listing itself failed, which can't be mistaken for a count.
  DIR* d = opendir("/proc/self/fd");
  if (!d) return -1;
  while (dirent* e = readdir(d)) {
    char link[PATH_MAX];
    std::string path = std::string("/proc/self/fd/") + e->d_name;
    // readlink writes no terminator, so one byte is held back for the zero stored at link[len].
    ssize_t len = readlink(path.c_str(), link, sizeof link - 1);
    // The entries "." and ".." are directories, not links, so readlink fails on them and they are
    // skipped here.
    if (len <= 0) continue;
    link[len] = 0;
    // Both conditions are needed: the prefix limits the count to the test's directory, and "/src"
    // to the argument files src1 to src20 that the test writes there.
    if (std::strncmp(link, dir.c_str(), dir.size()) == 0 && std::strstr(link, "/src")) ++n;
  }
  closedir(d);
  return n;
}

TEST_F(InputSources, LineEndsLfCrAndCrLf) {
  // CR LF has to count as one line end. If each byte ended a line, an empty text would appear
  // between "a" and "b". The final LF must not open a fourth, empty line either.
  FILE* f = open_bytes("crlf", "a\r\nb\rc\n");
  Units u = read_all(f, 1);
  EXPECT_EQ(u.texts, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(u.status, kInputReadEnd);
  std::fclose(f);

  // The CR is the last byte, so a reader that looks for a following LF meets the end of the file
  // instead. It must still give "a" and report the end only on the next read.
  f = open_bytes("cr_end", "a\r");
  u = read_all(f, 3);
  EXPECT_EQ(u.texts, (std::vector<std::string>{"a"}));
  EXPECT_EQ(u.status, kInputReadEnd);
  std::fclose(f);

  // Two empty lines come back as empty texts, not as the end, and "last" counts as a line though
  // no line end follows it.
  f = open_bytes("empty_lines", "\n\nlast");
  u = read_all(f, 2);
  EXPECT_EQ(u.texts, (std::vector<std::string>{"", "", "last"}));
  EXPECT_EQ(u.status, kInputReadEnd);
  std::fclose(f);
}

TEST_F(InputSources, NulBytesByMode) {
  // The length 5 is given because the constructor would otherwise stop at the NUL and keep only
  // "a".
  const std::string bytes("a\0b\nc", 5);
  for (int32_t mode = 0; mode <= 5; ++mode) {
    FILE* f = open_bytes("nul", bytes);
    int32_t status = -1;
    char* t = input_read_unit(f, mode, &status);
    if (mode == 1) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(std::string(t, 3), std::string("a\0b", 3)) << "the NUL is stored";
      EXPECT_EQ(std::fgetc(f), 'c') << "the whole line was consumed";
    } else if (mode == 0) {
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(std::string(t, 5), bytes);
    } else {
      // Modes 2 to 5 refuse the unit with a status of its own, so a caller can tell a NUL from the
      // end of input.
      EXPECT_EQ(t, nullptr) << mode;
      EXPECT_EQ(status, kInputReadNul) << mode;
    }
    mem_free(t);
    std::fclose(f);
  }
}

TEST_F(InputSources, WholeRestAndNoStream) {
  FILE* f = open_bytes("whole", std::string(10000, 'x') + "\r\nend");
  int32_t status = -1;
  char* t = input_read_unit(f, 0, &status);
  ASSERT_NE(t, nullptr);
  // 10000 + 2 + 3 bytes: mode 0 keeps the CR and LF as they are instead of treating them as a line
  // end.
  EXPECT_EQ(std::strlen(t), 10005u);
  mem_free(t);
  t = input_read_unit(f, 4, &status);  // at the end: the empty text, never status 4
  ASSERT_NE(t, nullptr);
  EXPECT_STREQ(t, "");
  mem_free(t);
  std::fclose(f);
  // A null stream is reported through the status like a failed read, so the caller needs no
  // separate check.
  EXPECT_EQ(input_read_unit(nullptr, 1, &status), nullptr);
  EXPECT_EQ(status, kInputReadIoError);
}

TEST_F(InputSources, GrowTheBuffer) {
  char* buffer = nullptr;
  uint64_t capacity = 0;
  // The last two arguments are the bytes in use and the bytes to add. Even a request for nothing
  // allocates the first 4096 bytes.
  EXPECT_EQ(grow_text_buffer_64m(&buffer, &capacity, 0, 0), 0);
  EXPECT_EQ(capacity, 4096u);
  // 4095 + 1 makes 4096 bytes of text, which would fill the buffer exactly. It grows all the same,
  // which leaves room for a terminator after the text.
  EXPECT_EQ(grow_text_buffer_64m(&buffer, &capacity, 4095, 1), 0);
  EXPECT_EQ(capacity, 8192u);
  // 67108864 is 64 MiB, the most text allowed, so one more byte is refused with 1. The next call
  // is refused although it adds nothing, because the length in use is already over. Neither
  // refusal changes the capacity.
  EXPECT_EQ(grow_text_buffer_64m(&buffer, &capacity, 67108864, 1), 1);
  EXPECT_EQ(grow_text_buffer_64m(&buffer, &capacity, 67108865, 0), 1);
  EXPECT_EQ(capacity, 8192u);
  mem_free(buffer);
}

TEST_F(InputSources, TwentyArgumentsKeepSixteenOpen) {
  std::vector<std::string> paths;
  for (int i = 1; i <= 20; ++i) {
    paths.push_back(dir_.path() + "/src" + std::to_string(i));
    orvtest::write_file(paths.back(), "first " + std::to_string(i) + "\nsecond " + std::to_string(i) + "\n");
  }
  Arguments args(paths);
  input_prepare_sources(args.argc(), args.argv());
  // With at least one path the default source is the first argument; StandardInputSources covers
  // the other case, where it is 0.
  EXPECT_EQ(input_default_source(), 1);
  // The stream is looked up again for each line and never kept, because opening another source may
  // park it and leave an old pointer stale.
  auto line_of = [](int32_t n) {
    int32_t status = 0;
    char* t = input_read_unit(input_source_stream(n), 1, &status);
    std::string s = t ? t : "<none>";
    mem_free(t);
    return s;
  };
  // Sources 1 to 16 fill the open slots and the 17th forces one out. Here the order of opening is
  // also the order of use, so #1 is the oldest by either measure.
  for (int32_t n = 1; n <= 17; ++n) EXPECT_EQ(line_of(n), "first " + std::to_string(n));
  EXPECT_EQ(open_files_here(dir_.path()), 16);
  EXPECT_EQ(input_source_table()->streams[1], nullptr) << "#1 was parked";
  EXPECT_EQ(line_of(1), "second 1") << "#1 continues where it stopped";
  EXPECT_EQ(input_source_table()->streams[2], nullptr) << "reopening #1 parked #2";
  EXPECT_EQ(open_files_here(dir_.path()), 16);
  EXPECT_EQ(line_of(2), "second 2");
  EXPECT_STREQ(input_source_path(3), paths[2].c_str());
  EXPECT_STREQ(input_source_name(input_source_stream(3)), paths[2].c_str());
  EXPECT_TRUE(file_is_read_locked(paths[0].c_str()));
  // #5 has one of its two lines left, so this is not the end. The test for the end has to look at
  // a byte, and the next read shows that the "s" of "second 5" was not lost.
  EXPECT_EQ(input_eof(5), 0);
  EXPECT_EQ(line_of(5), "second 5") << "EOF left the byte it looked at";
  EXPECT_EQ(input_eof(5), 1);
}

TEST_F(InputSources, PathCachesContinueWhereTheyStopped) {
  orvtest::write_file("cached", "one\ntwo\nthree\n");
  auto next_line = [](FILE* f) {
    int32_t status = 0;
    char* t = input_read_unit(f, 1, &status);
    std::string s = t ? t : "<none>";
    mem_free(t);
    return s;
  };
  FILE* f = input_text_path_stream("cached");
  EXPECT_EQ(input_text_path_stream("cached"), f) << "an open node gives its stream";
  EXPECT_EQ(next_line(f), "one");
  EXPECT_STREQ(input_source_name(f), "cached");
  // Releasing the stream doesn't reset the position: the next request for the same path goes on at
  // "two", not at "one".
  input_text_path_release(f);
  EXPECT_EQ(next_line(input_text_path_stream("cached")), "two");
  EXPECT_TRUE(file_is_read_locked("cached"));

  orvtest::write_file("binary", "XYZ");
  FILE* b = input_binary_path_stream("binary");
  EXPECT_EQ(std::fgetc(b), 'X');
  EXPECT_STREQ(input_source_name(b), "binary");
  input_binary_path_release(b);
  EXPECT_EQ(std::fgetc(input_binary_path_stream("binary")), 'Y');
  // Only the text path cache marks its file as read locked; the same check on "cached" above gives
  // true.
  EXPECT_FALSE(file_is_read_locked("binary"));

  input_text_path_release(nullptr);
  FILE* other = open_bytes("other", "x");
  EXPECT_STREQ(input_source_name(other), "<stream>");
  // Releasing a stream the cache doesn't own must neither close nor move it, which the read of 'x'
  // below confirms.
  input_text_path_release(other);  // held by no node: nothing
  EXPECT_EQ(std::fgetc(other), 'x');
  std::fclose(other);
  EXPECT_STREQ(input_source_name(stdin), "<stdin>");
}

TEST_F(InputSources, StandardInputSources) {
  // Descriptor 0 and the source table belong to the whole process, so the replacement is made in a
  // child and can't reach later tests.
  orvtest::expect_in_child([] {
    int fd = open("/dev/null", O_RDONLY);
    dup2(fd, 0);
    close(fd);
    input_prepare_sources(1, nullptr);
    EXPECT_EQ(input_default_source(), 0);
    EXPECT_EQ(input_source_stream(0), stdin);
    EXPECT_EQ(input_eof(0), 1);
  });
}

// A pipe whose writer stays open after two lines: both come at once, because the second
// one is already in the stream's buffer when the first has been read.
TEST_F(InputSources, BufferedPipeLinesDoNotWait) {
  orvtest::expect_in_child([] {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "a\nb\n", 4), 4);
    dup2(fds[0], 0);
    close(fds[0]);
    // The writer never closes during the reads, so without a time-out the third read would wait
    // for ever.
    cmd_option_iotimeout(1);
    input_prepare_sources(1, nullptr);
    Units u;
    // The first read can pull all four bytes into the stream's buffer and leave the pipe empty. A
    // wait on the descriptor alone would then time out on "b", so the buffer has to be checked
    // first.
    for (int i = 0; i < 2; ++i) {
      int32_t status = -1;
      char* t = input_read_unit(input_source_stream(0), 1, &status);
      EXPECT_EQ(status, 0) << "line " << i;
      if (t) u.texts.emplace_back(t);
      mem_free(t);
    }
    EXPECT_EQ(u.texts, (std::vector<std::string>{"a", "b"}));
    int32_t status = -1;
    EXPECT_EQ(input_read_unit(stdin, 1, &status), nullptr);
    EXPECT_EQ(status, kInputReadTimedOut) << "a silent writer times out";
    close(fds[1]);
  });
}

void open_missing_argument() {
  Arguments args({"no/such/file"});
  input_prepare_sources(args.argc(), args.argv());
  input_source_stream(1);
}

TEST_F(InputSourcesDeath, Failures) {
  // An argument count of 1 means no paths, which leaves 0 as the only valid stream number: 1 is
  // just above the range and -1 just below it.
  EXPECT_EXIT(
      {
        input_prepare_sources(1, nullptr);
        input_source_stream(1);
      },
      ExitedWithCode(1), exact("File index #1 out of range"));
  EXPECT_EXIT(
      {
        input_prepare_sources(1, nullptr);
        input_source_stream(-1);
      },
      ExitedWithCode(1), exact("File index #-1 out of range"));
  // Number 0 is valid for a stream, where it means standard input, but it has no path, so asking
  // for one is a range error.
  EXPECT_EXIT(
      {
        input_prepare_sources(1, nullptr);
        input_source_path(0);
      },
      ExitedWithCode(1), exact("File index #0 out of range"));
  EXPECT_EXIT(open_missing_argument(),
      ExitedWithCode(1), exact("Could not open input file: no/such/file: No such file or directory / 【ファイル読込エラー】"));
  EXPECT_EXIT(input_text_path_stream(""), ExitedWithCode(1), exact("Could not open input file"));
  EXPECT_EXIT(input_binary_path_stream("missing"), ExitedWithCode(1), exact("Could not open input file"));
  // Statuses 1 and 2 have fixed messages. Status 4 takes its text from the second argument, and
  // statuses 3 and 5 take theirs from the third.
  EXPECT_EXIT(input_raise_status(1, nullptr, nullptr), ExitedWithCode(1), exact("Text input exceeds 64 MiB limit"));
  EXPECT_EXIT(input_raise_status(2, nullptr, nullptr), ExitedWithCode(1), exact("Out of memory while reading text"));
  EXPECT_EXIT(input_raise_status(4, "READ past the end", "x"), ExitedWithCode(1), exact("READ past the end"));
  EXPECT_EXIT(input_raise_status(5, nullptr, "NUL in line"), ExitedWithCode(1), exact("NUL in line"));
  // With errno at 0 there is no system error to describe, so the message falls back to
  // "Input/output error".
  EXPECT_EXIT(
      {
        errno = 0;
        input_raise_status(3, nullptr, "Could not read input text");
      },
      ExitedWithCode(1),
      exact("Could not read input text: Input/output error / 【ファイル読込エラー】入力装置でI/Oエラーが発生しました。"
            "記憶媒体の破損または接続状態を確認してください。詳細: Input/output error"));
}

TEST_F(InputSourcesSlow, LineOf64MiB) {
  // 64 * 1024 * 1024 = 67108864 characters, exactly the limit. The line end that follows isn't
  // counted, so this line is accepted.
  const std::string line(67108864, 'q');
  orvtest::write_file("limit", line + "\n");
  FILE* f = std::fopen("limit", "rb");
  int32_t status = -1;
  char* t = input_read_unit(f, 1, &status);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::strlen(t), 67108864u);
  mem_free(t);
  std::fclose(f);
  // One more character makes 67108865, so the read gives no text and its status, passed on to
  // input_raise_status, must produce the limit message.
  orvtest::write_file("limit", line + "q\n");
  EXPECT_EXIT(
      {
        FILE* g = std::fopen("limit", "rb");
        int32_t s = 0;
        input_read_unit(g, 1, &s);
        input_raise_status(s, nullptr, nullptr);
      },
      ExitedWithCode(1), exact("Text input exceeds 64 MiB limit"));
}

}  // namespace
