/*
 * Wraps a shell command for the system's elevation prompt and runs it on the main thread while the
 * caller blocks. run_as_administrator builds the arguments with privileged_argv, posts a task that
 * passes them to run_program, and receives the outcome through a promise and its future. The two
 * quoting helpers work at different levels: shell_quote covers a word inside the command,
 * applescript_escape the whole command inside the script.
 */
#include "updater/privileged_runner.h"

#include <future>
#include <memory>
#include <utility>

#include "updater/run_program.h"

namespace updater {

using desktop::Result;

std::string shell_quote(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A single-quoted shell string cannot hold a quote, so it is closed, an escaped quote added
      // and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::string applescript_escape(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

std::vector<std::string> privileged_argv(desktop::Platform platform,
                                         const std::string& shell_command) {
  if (platform == desktop::Platform::macos) {
    return {"osascript", "-e",
            "do shell script \"" + applescript_escape(shell_command) +
                "\" with administrator privileges"};
  }
  return {"pkexec", "/bin/sh", "-c", shell_command};
}

SystemPrivilegedRunner::SystemPrivilegedRunner(desktop::Platform platform,
                                               RunOnMainThread run_on_main_thread)
    : platform_(platform), run_on_main_thread_(std::move(run_on_main_thread)) {}

Result<void> SystemPrivilegedRunner::run_as_administrator(const std::string& shell_command) {
  // Only the task holds the promise: a loop that drops the task unrun breaks it, and the wait
  // below ends instead of hanging.
  auto outcome = std::make_shared<std::promise<Result<void>>>();
  auto finished = outcome->get_future();
  // The arguments are computed here and captured by value, so the task refers neither to this
  // object nor to `shell_command`. The promise is shared because std::function needs a copyable
  // callable.
  auto task = [outcome = std::move(outcome), argv = privileged_argv(platform_, shell_command)] {
    auto status = run_program(argv);
    if (!status) {
      outcome->set_value(std::unexpected(status.error()));
    } else if (*status != 0) {
      outcome->set_value(desktop::fail(argv[0] + " exited with status " +
                                           std::to_string(*status)));
    } else {
      outcome->set_value({});
    }
  };
  if (!run_on_main_thread_ || !run_on_main_thread_(std::move(task))) {
    return desktop::fail("the event loop is not running");
  }
  try {
    return finished.get();
  } catch (const std::future_error&) {
    return desktop::fail("the event loop dropped the privileged command");
  }
}

}  // namespace updater
