// Helpers of the media tests.
#include "media/media_testing.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "runtime/core/arrays.h"
#include "runtime/draw/pixels.h"
#include "runtime/media/media_temps.h"
#include "runtime/media/movie_state.h"
#include "runtime/numeric/arrayops.h"

namespace mediatest {

namespace {

// Probes and listings leave through the case block before the counter moves, so they do not shift
// the numbers of args.N and stdin.N. The counter lives in a file because each run is a new
// process. Input is drained before stdout is printed, and "--raw" as first argument picks
// stdout.raw over stdout.txt when that file exists.
constexpr char kStubScript[] = R"STUB(#!/bin/sh
d="$(dirname "$0")"
case "$1" in
  -version|--version|--help) echo x >> "$d/probes"; exit "$(cat "$d/version_exit" 2>/dev/null || echo 0)";;
  -encoders) cat "$d/encoders.txt" 2>/dev/null; exit 0;;
  -codecs) cat "$d/codecs.txt" 2>/dev/null; exit 0;;
esac
n=$(cat "$d/count" 2>/dev/null || echo 0); n=$((n+1)); echo $n > "$d/count"
for a in "$@"; do printf '%s\n' "$a"; done > "$d/args.$n"
if [ -f "$d/die_at_once" ]; then [ -f "$d/stderr.txt" ] && cat "$d/stderr.txt" >&2; exit 3; fi
if [ -f "$d/output.bin" ]; then for last; do :; done; cp "$d/output.bin" "${last#file:}"; fi
cat > "$d/stdin.$n"
if [ "$1" = "--raw" ] && [ -f "$d/stdout.raw" ]; then cat "$d/stdout.raw"; elif [ -f "$d/stdout.txt" ]; then cat "$d/stdout.txt"; fi
[ -f "$d/stderr.txt" ] && cat "$d/stderr.txt" >&2
exit "$(cat "$d/exit_code" 2>/dev/null || echo 0)"
)STUB";

// A missing file gives 0, because the first getline already fails.
int count_lines(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  int n = 0;
  while (std::getline(in, line)) ++n;
  return n;
}

}  // namespace

StubTool::StubTool(const std::string& dir) : dir_(dir), path_(dir + "/stub") {
  std::filesystem::create_directories(dir_);
  orvtest::write_file(path_, kStubScript);
  // The script is started through its path, so it needs the execute bit, which a plainly written
  // file lacks.
  chmod(path_.c_str(), 0755);
}

// The script looks at its folder anew on each run, so a file set here takes effect from the next
// call on.
void StubTool::set(const std::string& file, const std::string& text) const { orvtest::write_file(dir_ + "/" + file, text); }

int StubTool::calls() const {
  // The count file appears with the first counted call; until then the answer is 0. stoi stops at
  // the newline that echo leaves.
  std::string n = orvtest::file_exists(dir_ + "/count") ? orvtest::read_file(dir_ + "/count") : "0";
  return std::stoi(n);
}

int StubTool::probes() const { return count_lines(dir_ + "/probes"); }

std::vector<std::string> StubTool::args(int call) const {
  std::vector<std::string> out;
  // Arguments are split at newlines, so one that contains a newline comes back as two entries. An
  // unknown call gives an empty list.
  std::ifstream in(dir_ + "/args." + std::to_string(call));
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string StubTool::input(int call) const {
  std::string p = dir_ + "/stdin." + std::to_string(call);
  // Empty text can mean that the call read nothing or that it ended before reading, as with
  // die_at_once.
  return orvtest::file_exists(p) ? orvtest::read_file(p) : std::string();
}

std::string encoder_listing(const std::vector<std::string>& names) {
  std::string text = "Encoders:\n V..... = Video\n ------\n";
  for (const std::string& n : names) text += " V....D " + n + "              some encoder\n";
  text += " A....D aac                  AAC (Advanced Audio Coding)\n";
  return text;
}

void make_pixel_array(const char* name, int width, int height, const std::function<double(int64_t)>& value,
                      int64_t element_count) {
  ArrayDesc* a = cmd_screen(name, width, height, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0, 255, 0);
  // For 3 x 2 the default is 24 elements, RGBA; passing 6 gives one grey value per pixel, and 5 is
  // too few for either layout.
  const int64_t n = element_count < 0 ? int64_t{4} * width * height : element_count;
  std::vector<double> values(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = value(i);
  array_write_numbers(a, array_option_base(), n, values.data());
  arrayop_set_used_count(name, static_cast<int32_t>(n));
}

std::vector<std::string> list_dir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code given, a folder that cannot be opened yields an empty list instead of an
  // exception. Directory order is unspecified, hence the sort.
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void MediaTest::SetUp() {
  // The base set-up comes first because the path of the temporary folder is built from dir_.
  RuntimeWorkDirTest::SetUp();
  tmp_dir_ = dir_.path() + "/tmp";
  std::filesystem::create_directories(tmp_dir_);
  setenv("TMPDIR", tmp_dir_.c_str(), 1);
}

void MediaTest::TearDown() {
  // What a finished statement leaves: an active movie keeps only its stderr file.
  if (!movie_is_active()) {
    EXPECT_EQ(list_dir(tmp_dir_), std::vector<std::string>{}) << "temporary files left behind";
    EXPECT_EQ(media_temp_count(), 0);
  }
  RuntimeWorkDirTest::TearDown();  // finishes a movie left open and drops listed temporaries
  EXPECT_EQ(list_dir(tmp_dir_), std::vector<std::string>{}) << "temporary files left behind";
}

bool have_real_ffmpeg() { return orvtest::have_program("ffmpeg") && orvtest::have_program("ffprobe"); }

}  // namespace mediatest
