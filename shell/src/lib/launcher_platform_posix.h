#pragma once

#include "launcher_platform.h"

namespace shell {

// The launcher's platform as the shell runs it: the steady clock, a non-blocking connect bounded
// by poll, and posix_spawn through desktop's child process.
class PosixLauncherPlatform final : public LauncherPlatform {
 public:
  [[nodiscard]] Clock::time_point now() override;
  void sleep_for(std::chrono::milliseconds pause) override;
  [[nodiscard]] bool connects(const sockaddr_in& address, std::chrono::milliseconds timeout) override;
  [[nodiscard]] desktop::Result<desktop::ChildProcess> start(const desktop::ChildSpec& desc) override;
};

}  // namespace shell
