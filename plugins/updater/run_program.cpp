/*
 * Spawns a child, waits for it and translates the raw wait status into an exit code or an error
 * that starts with the program's name.
 */
#include "updater/run_program.h"

#include <sys/wait.h>

#include "desktop/child_process.h"

namespace updater {

desktop::Result<int> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return desktop::fail("no program to run");
  const auto named = [&](const desktop::Error& error) { return desktop::fail(argv[0] + ": " + error.text); };
  desktop::ChildSpec desc;
  desc.program = argv[0];
  desc.args.assign(argv.begin() + 1, argv.end());
  desc.search_path = true;
  auto child = desktop::ChildProcess::spawn(desc);
  if (!child) return named(child.error());
  const auto status = child->wait();
  if (!status) return named(status.error());
  // A non-zero code is still a successful Result, so callers compare it with 0 themselves.
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  return desktop::fail(argv[0] + " was ended by signal " + std::to_string(WTERMSIG(*status)));
}

}  // namespace updater
