#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "desktop/error.h"
#include "desktop/unique_fd.h"

namespace desktop {

struct ChildSpec {
  std::filesystem::path program;
  std::vector<std::string> args;
  // Added to the inherited environment; a value here replaces an inherited one of the same name.
  std::map<std::string, std::string> env;
  // -1: inherited from this process.
  int stdout_fd = -1;
  int stderr_fd = -1;
};

// A started child process. Dropping the handle neither kills nor waits for the child.
class ChildProcess {
 public:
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
  // Waits for the end and collects the status (reaping the child).
  [[nodiscard]] Result<int> wait();

 private:
  explicit ChildProcess(pid_t pid) : pid_(pid) {}
  pid_t pid_ = -1;
};

}  // namespace desktop
