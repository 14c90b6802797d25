// Timing a case that ends the process (a fatal error): the case runs in a child process
// and the wall time until the child has ended is the figure, the exit code beside it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

// Runs body in a child (which ends the child with code 0 if body returns) and returns the
// milliseconds until the child ended; *code is its exit code, or -1 when it did not exit.
inline double bench_child_ms(const std::function<void()>& body, int* code) {
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    // The child's fatal message would interleave with the bench's table.
    std::freopen("/dev/null", "w", stderr);
    body();
    std::_Exit(0);
  }
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  *code = pid > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}
