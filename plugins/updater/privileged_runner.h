#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.h"
#include "desktop/paths.h"

namespace updater {

// Runs one shell command with administrator rights; the system asks the user for them.
class PrivilegedRunner {
 public:
  virtual ~PrivilegedRunner() = default;
  // Succeeds only when the command ran and exited with status 0.
  [[nodiscard]] virtual desktop::Result<void> run_as_administrator(
      const std::string& shell_command) = 0;
};

// `text` as one POSIX shell word that the shell takes literally, whatever it holds.
[[nodiscard]] std::string shell_quote(std::string_view text);

// `text` as the contents of an AppleScript string literal (between its double quotes).
[[nodiscard]] std::string applescript_escape(std::string_view text);

// The program and arguments that run `shell_command` with administrator rights, without a shell
// of ours in between: `pkexec /bin/sh -c` on Linux, `osascript` with "do shell script ... with
// administrator privileges" on macOS.
[[nodiscard]] std::vector<std::string> privileged_argv(desktop::Platform platform,
                                                       const std::string& shell_command);

// Posts `task` to the main thread's event loop; false when it cannot (the loop has ended).
using RunOnMainThread = std::function<bool(std::function<void()>)>;

// The system's own elevation, run on the main thread (where the macOS scripting framework must
// run) while the calling thread waits for it. Must not be called from the main thread itself.
class SystemPrivilegedRunner final : public PrivilegedRunner {
 public:
  SystemPrivilegedRunner(desktop::Platform platform, RunOnMainThread run_on_main_thread);
  [[nodiscard]] desktop::Result<void> run_as_administrator(
      const std::string& shell_command) override;

 private:
  desktop::Platform platform_;
  RunOnMainThread run_on_main_thread_;
};

}  // namespace updater
