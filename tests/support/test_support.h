// Helpers shared by the unit tests: a private working directory per test, file reads.
#pragma once

#include <functional>
#include <string>

// 1 in a build with AddressSanitizer: gcc says so with __SANITIZE_ADDRESS__, clang through
// __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ORVTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVTEST_ASAN 1
#endif
#endif
#ifndef ORVTEST_ASAN
#define ORVTEST_ASAN 0
#endif

namespace orvtest {

// Creates a fresh directory under /tmp, makes it the working directory for the life of
// the object, and removes it afterwards. Tests that write files use one.
class ScopedWorkDir {
 public:
  ScopedWorkDir();
  ~ScopedWorkDir();
  ScopedWorkDir(const ScopedWorkDir&) = delete;
  ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::string previous_;
};

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// Full path of a fixture under tests/fixtures.
std::string fixture(const std::string& relative);
// Runs a shell command, returns its exit status and captures stdout into *out when given.
int run_command(const std::string& command, std::string* out = nullptr);
// True when an external program is on PATH.
bool have_program(const std::string& name);
// True when Debian's python3 (/usr/bin/python3, where scripts/install-deps puts the Python
// peers) imports every module of the space-separated list, e.g. "numpy cv2".
bool have_python_modules(const std::string& modules);
// Whether a missing peer fails a test: under CI (CI set in the environment, as .ci/run
// does), where scripts/install-deps has installed every peer; elsewhere the test is skipped.
bool peers_required();
// For one check inside a test that needs a peer: whether the peer is present. A missing
// one is a failure naming its Debian package under CI; elsewhere only that check is left
// out. (ORVTEST_NEED_PEER ends the whole test instead.)
bool peer_present(bool present, const char* package);
// The text as a regular expression that matches exactly it (every special character
// escaped), for the messages of death tests.
std::string exact(const std::string& text);
// piece written n times in a row (nothing for n <= 0).
std::string repeat_text(const std::string& piece, int n);

// Runs body in a forked child that ends without exit handlers, and fails the test unless
// the child met every expectation and ended normally. For code that starts the whole
// program (exit handlers, signal handlers, process flags), none of which may stay behind
// in the test process; a failed expectation is reported by the child in its output.
void expect_in_child(const std::function<void()>& body);

// For a table test whose cases each take long under the sanitizers (whose instrumented runs
// are up to a hundred times slower): whether case number index is checked there, every
// every-th one; the release run checks them all.
inline bool sanitized_run_checks(long long index, long long every) {
  return !ORVTEST_ASAN || index % every == 0;
}

}  // namespace orvtest

// Ends the test when a peer it reads its output back with is missing, naming the Debian
// package that brings it: a failure under CI, a skip elsewhere.
#define ORVTEST_NEED_PEER(present, package)                                                 \
  do {                                                                                      \
    if (!(present)) {                                                                       \
      if (orvtest::peers_required()) GTEST_FAIL() << "peer missing: Debian package " << (package); \
      GTEST_SKIP() << "peer missing: Debian package " << (package);                         \
    }                                                                                       \
  } while (0)
