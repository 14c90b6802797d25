/*
 * Gives tests their surroundings: a working directory of their own, whole-file reads and writes,
 * shell commands, and a forked child for code that must not touch the test process. The probes for
 * external programs and Python modules rest on run_command() and take only exit status 0 as
 * present. A missing peer becomes a test failure only when peers_required() finds CI set and not
 * empty.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace orvtest {

ScopedWorkDir::ScopedWorkDir() {
  char tmpl[] = "/tmp/orvtest.XXXXXX";
  char* dir = mkdtemp(tmpl);
  if (!dir) std::abort();
  path_ = dir;
  // Must be read before the move, as the destructor goes back there before it removes the
  // directory.
  previous_ = std::filesystem::current_path().string();
  std::filesystem::current_path(path_);
}

ScopedWorkDir::~ScopedWorkDir() {
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened reads as an empty text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

std::string fixture(const std::string& relative) { return std::string(ORV_FIXTURES_DIR) + "/" + relative; }

int run_command(const std::string& command, std::string* out) {
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  std::string text;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int status = pclose(p);
  if (out) *out = text;
  // A command ended by a signal gives -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool peers_required() {
  const char* ci = std::getenv("CI");
  return ci && *ci;
}

bool peer_present(bool present, const char* package) {
  if (!present && peers_required()) ADD_FAILURE() << "peer missing: Debian package " << package;
  return present;
}

bool have_program(const std::string& name) {
  return run_command("command -v " + name + " >/dev/null 2>&1") == 0;
}

bool have_python_modules(const std::string& modules) {
  std::string imports;
  for (size_t start = 0; start < modules.size();) {
    size_t end = modules.find(' ', start);
    if (end == std::string::npos) end = modules.size();
    // Skips the empty pieces that doubled spaces leave; "numpy cv2" becomes "import numpy; import
    // cv2; ".
    if (end > start) imports += "import " + modules.substr(start, end - start) + "; ";
    start = end + 1;
  }
  return run_command("/usr/bin/python3 -c '" + imports + "' >/dev/null 2>&1") == 0;
}

void expect_in_child(const std::function<void()>& body) {
  // Text still buffered at the fork would be written by both processes.
  std::fflush(nullptr);
  pid_t pid = fork();
  ASSERT_GE(pid, 0) << "fork failed";
  if (pid == 0) {
    body();
    // _exit() does not flush stdio, so buffered parts of the child's report would be lost.
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  const bool child_passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(child_passed) << "the child failed (its report is above): wait status " << status;
}

std::string exact(const std::string& text) {
  std::string out;
  for (char ch : text) {
    if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) out += '\\';
    out += ch;
  }
  return out;
}

std::string repeat_text(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace orvtest
