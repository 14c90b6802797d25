// Shared helpers of the media tests: a stub tool that records how it was called, pixel
// arrays filled from a function, and a private temporary folder to check for leftovers.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/runtime_fixture.h"

namespace mediatest {

// A shell script standing in for ffmpeg, ffprobe or another tool. "-version", "--version"
// and "--help" answer with the exit code in version_exit (0); "-encoders" and "-codecs"
// print encoders.txt and codecs.txt. Any other call N (from 1) writes its arguments, one
// per line, to args.N and its standard input to stdin.N, prints stdout.txt and stderr.txt
// and exits with exit_code (0). With die_at_once present it prints stderr.txt and exits 3
// before reading; with output.bin present it first copies that file to its last argument
// ("file:" removed).
class StubTool {
 public:
  explicit StubTool(const std::string& dir);
  const std::string& path() const { return path_; }
  const std::string& dir() const { return dir_; }
  void set(const std::string& file, const std::string& text) const;
  // Number of calls other than the probes and listings.
  int calls() const;
  int probes() const;
  std::vector<std::string> args(int call) const;
  std::string input(int call) const;

 private:
  std::string dir_;
  std::string path_;
};

// "-encoders" text listing the given video encoders in ffmpeg's layout.
std::string encoder_listing(const std::vector<std::string>& names);

// A new width x height pixel array (SCREEN, max 255) whose element i (from OPTION BASE)
// is value(i), element_count elements set in all (default 4 x width x height).
void make_pixel_array(const char* name, int width, int height, const std::function<double(int64_t)>& value,
                      int64_t element_count = -1);

// Files in a directory (names only, sorted).
std::vector<std::string> list_dir(const std::string& dir);

// A RuntimeWorkDirTest whose TMPDIR is a fresh empty folder inside the work directory;
// TearDown checks that nothing of ours is left in it.
class MediaTest : public orvtest::RuntimeWorkDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string tmp_dir_;
};

// True when the real ffmpeg and ffprobe are on PATH (tests that need them skip otherwise).
bool have_real_ffmpeg();

}  // namespace mediatest
