#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "desktop/error.h"

namespace desktop {

// What to start. Every process this program starts goes through `ChildProcess::spawn`, so the
// ways a child can differ from its parent are the fields below and nothing else; the working
// directory and standard input are always the parent's.
struct ChildSpec {
  // Also the child's first argument, as the text of the path.
  std::filesystem::path program;
  // After the program name.
  std::vector<std::string> args;
  // A program given without a "/" is looked up in the PATH, as a shell would; otherwise it is
  // taken as a path.
  bool search_path = false;
  // The child starts with no signal blocked, whatever the starting thread blocks. Without it the
  // child inherits the starting thread's mask.
  bool unblock_signals = false;
  // Added to the inherited environment; a value here replaces an inherited one of the same name.
  std::map<std::string, std::string> env;
  // -1: inherited from this process.
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// A started child process. Dropping the handle neither kills nor waits for the child.
class ChildProcess {
 public:
  // An error when the program could not be started, with the operating system's text.
  [[nodiscard]] static Result<ChildProcess> spawn(const ChildSpec& desc);

  ChildProcess(ChildProcess&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  ChildProcess& operator=(ChildProcess&& other) noexcept {
    pid_ = std::exchange(other.pid_, -1);
    return *this;
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess() = default;

  [[nodiscard]] pid_t pid() const { return pid_; }
  // SIGKILL: the child can neither catch nor ignore it.
  [[nodiscard]] Result<void> kill();
  // Waits for the end and collects the status as waitpid gives it (reaping the child).
  [[nodiscard]] Result<int> wait();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

}  // namespace desktop
