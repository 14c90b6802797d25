// A full disk as a writer sees it, for fault-injection tests: a file-size limit under which
// writes past the limit fail with EFBIG, and a capture of stderr that such a limit cannot
// cut short (a pipe, not a file).
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace orvtest {

// Lowers the soft file-size limit to bytes and ignores SIGXFSZ for the life of the object;
// both are put back afterwards. Every regular file the process writes is bound by it,
// gtest's own capture files included.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_limit_);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &saved_action_);
    rlimit lowered = saved_limit_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_limit_);
    sigaction(SIGXFSZ, &saved_action_, nullptr);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  rlimit saved_limit_{};
  struct sigaction saved_action_ {};
};

// Sends stderr (fd 2) into a pipe for the life of the object; text() puts fd 2 back and
// answers what was written. Meant for a few lines: the pipe is not drained meanwhile.
class StderrToPipe {
 public:
  StderrToPipe() {
    std::fflush(stderr);
    if (pipe(fds_) != 0) fds_[0] = fds_[1] = -1;
    saved_ = dup(2);
    if (fds_[1] >= 0) dup2(fds_[1], 2);
  }
  ~StderrToPipe() { text(); }
  StderrToPipe(const StderrToPipe&) = delete;
  StderrToPipe& operator=(const StderrToPipe&) = delete;

  const std::string& text() {
    if (saved_ < 0) return text_;
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    saved_ = -1;
    if (fds_[1] >= 0) close(fds_[1]);
    char buf[4096];
    ssize_t n;
    while (fds_[0] >= 0 && (n = read(fds_[0], buf, sizeof buf)) > 0) text_.append(buf, static_cast<size_t>(n));
    if (fds_[0] >= 0) close(fds_[0]);
    return text_;
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
  std::string text_;
};

}  // namespace orvtest
