/*
 * Starts a program again and recovers the arguments this process was given, from the NUL-separated
 * text in /proc. The spawn result is dropped, so the caller does not learn of a failure.
 */
#include "desktop/relaunch.h"

#include <string_view>

#include "desktop/child_process.h"
#include "whole_file.h"

namespace desktop {

void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& args) {
  // The new process starts with no signal blocked, whatever this one's event loop had blocked.
  ChildSpec desc;
  desc.program = executable;
  desc.args = args;
  desc.unblock_signals = true;
  (void)ChildProcess::spawn(desc);
}

std::vector<std::string> current_arguments() {
  std::vector<std::string> args;
  const auto bytes = read_whole_file("/proc/self/cmdline");
  if (!bytes) return args;
  std::string_view rest = *bytes;
  bool program_name = true;
  while (!rest.empty()) {
    const auto end = rest.find('\0');
    const auto arg = rest.substr(0, end);
    // The first entry is the program's name and is skipped; empty arguments are kept.
    if (!program_name) args.emplace_back(arg);
    program_name = false;
    // The last entry may lack its closing NUL.
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return args;
}

}  // namespace desktop
