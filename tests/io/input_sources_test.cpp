// Input sources by number: opened on first use and registered as read input, at most 16
// open at once (the lowest-numbered other source closed with its position kept and
// restored when it is used again), display names, and the out-of-range error.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "runtime/io/input_sources.h"
#include "runtime/io/safe_output.h"
#include "support/runtime_fixture.h"

using InputSources = orvtest::RuntimeWorkDirTest;
using InputSourcesDeathTest = orvtest::RuntimeWorkDirTest;

TEST_F(InputSources, OpenedOnDemandWithinTheLimitAndPositionsKept) {
  const int files = kMaxOpenInputSources + 2;
  std::vector<std::string> names;
  for (int i = 1; i <= files; ++i) {
    names.push_back("source" + std::to_string(i) + ".txt");
    orvtest::write_file(names.back(), "ab" + std::to_string(i));
  }
  std::vector<char*> argv = {const_cast<char*>("prog")};
  for (std::string& n : names) argv.push_back(n.data());
  input_prepare_sources(static_cast<int32_t>(argv.size()), argv.data());
  EXPECT_EQ(input_source_stream(0), stdin);
  EXPECT_STREQ(input_source_name(stdin), "<stdin>");
  FILE* first = input_source_stream(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::fgetc(first), 'a');  // source 1 now stands after its first byte
  EXPECT_TRUE(file_is_read_locked("source1.txt"));
  EXPECT_STREQ(input_source_name(first), "source1.txt");
  for (int n = 2; n <= files; ++n) ASSERT_NE(input_source_stream(n), nullptr) << n;
  int open = 0;
  for (int n = 1; n <= files; ++n) open += input_source_table()->streams[n] != nullptr;
  EXPECT_EQ(open, kMaxOpenInputSources);
  EXPECT_EQ(input_source_table()->streams[1], nullptr);  // the lowest made room
  FILE* again = input_source_stream(1);
  EXPECT_EQ(std::fgetc(again), 'b');  // read on from where it stood
  EXPECT_STREQ(input_source_name(nullptr), "<stream>");
}

TEST_F(InputSourcesDeathTest, BadNumbersAndMissingFiles) {
  char program[] = "prog";
  char missing[] = "no_such_file.txt";
  char* argv[] = {program, missing};
  input_prepare_sources(2, argv);
  EXPECT_EXIT(input_source_stream(2), ::testing::ExitedWithCode(1), orvtest::exact("File index #2 out of range"));
  EXPECT_EXIT(input_source_stream(-1), ::testing::ExitedWithCode(1), orvtest::exact("File index #-1 out of range"));
  EXPECT_EXIT(input_source_stream(1), ::testing::ExitedWithCode(1),
              orvtest::exact("Could not open input file: no_such_file.txt: No such file or directory / "
                             "【ファイル読込エラー】入力ファイルを開けません。パスと記憶媒体の接続状態を確認してください。"));
}
