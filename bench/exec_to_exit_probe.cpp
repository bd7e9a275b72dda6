// From exec to exit of one program, with its peak resident size. Run as
// `bench_exec_to_exit <program> [arguments...]`, it starts the program once, with standard input
// from /dev/null and its standard output sent to standard error, and prints as JSON the
// milliseconds from the fork to the end of the program, the program's peak resident size in KiB
// (the rusage of wait4) and its exit status: {"ms": ..., "peak_kib": ..., "status": ...}.
//
// The child is forked from this small program rather than from a large one such as node: the
// peak resident size that the kernel reports includes the child's memory before its execve.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "monotonic_clock.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_exec_to_exit <program> [arguments...]\n");
    return 2;
  }
  const long long start_ns = monotonic_ns();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_exec_to_exit: fork");
    return 1;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, STDIN_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execv(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::perror("bench_exec_to_exit: wait4");
      return 1;
    }
  }
  const long long end_ns = monotonic_ns();
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("{\"ms\":%.3f,\"peak_kib\":%ld,\"status\":%d}\n", static_cast<double>(end_ns - start_ns) / 1e6,
              usage.ru_maxrss, code);
  return 0;
}
