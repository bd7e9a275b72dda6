#pragma once

#include <netinet/in.h>

#include <chrono>

#include "desktop/child_process.h"
#include "desktop/error.h"

namespace shell {

// What the server launcher needs of the operating system beyond the filesystem: time, the port
// probe and the start of the child. The waits are the launcher's own logic and run to their
// limits (45 s and 20 s) on this, so tests put a fake clock and a scripted server behind it.
class LauncherPlatform {
 public:
  using Clock = std::chrono::steady_clock;

  LauncherPlatform() = default;
  LauncherPlatform(const LauncherPlatform&) = delete;
  LauncherPlatform& operator=(const LauncherPlatform&) = delete;
  virtual ~LauncherPlatform() = default;

  // Monotonic: never goes backwards.
  [[nodiscard]] virtual Clock::time_point now() = 0;
  // Blocks the calling thread.
  virtual void sleep_for(std::chrono::milliseconds pause) = 0;
  // One TCP connection attempt that gives up after about `timeout`. A connection made is closed at
  // once, with nothing sent or read.
  [[nodiscard]] virtual bool connects(const sockaddr_in& address, std::chrono::milliseconds timeout) = 0;
  // Starts the child; the caller keeps (and closes) the stream handles named in `desc`.
  [[nodiscard]] virtual desktop::Result<desktop::ChildProcess> start(const desktop::ChildSpec& desc) = 0;
};

}  // namespace shell
