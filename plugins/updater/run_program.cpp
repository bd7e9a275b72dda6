#include "updater/run_program.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>

extern char** environ;

namespace updater {

desktop::Result<int> run_program(const std::vector<std::string>& argv) {
  using desktop::ErrorKind;
  if (argv.empty()) return desktop::fail(ErrorKind::internal, "no program to run");
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  pid_t pid = 0;
  if (const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ); rc != 0) {
    return desktop::fail(ErrorKind::io, argv[0] + ": " + std::system_category().message(rc));
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return desktop::fail(ErrorKind::io, argv[0] + ": " + std::system_category().message(errno));
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return desktop::fail(ErrorKind::io, argv[0] + " was ended by signal " +
                                          std::to_string(WTERMSIG(status)));
}

}  // namespace updater
