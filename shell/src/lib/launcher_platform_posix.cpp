/*
 * Backs the launcher's clock, pause, port probe and child start with the steady clock, the thread
 * library, sockets and desktop's child process; the class holds no state, so its calls need no
 * order.
 */
#include "launcher_platform_posix.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "desktop/unique_fd.h"

namespace shell {

LauncherPlatform::Clock::time_point PosixLauncherPlatform::now() { return Clock::now(); }

void PosixLauncherPlatform::sleep_for(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

bool PosixLauncherPlatform::connects(const sockaddr_in& address, std::chrono::milliseconds timeout) {
  desktop::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
  if (errno != EINPROGRESS) return false;
  pollfd pfd{fd.get(), POLLOUT, 0};
  int rc = 0;
  const auto deadline = Clock::now() + timeout;
  do {
    // Worked out again on each round, so a signal does not restart the full timeout. The clamp at
    // 0 matters because poll waits without limit on a negative value.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    rc = ::poll(&pfd, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) return false;
  int error = 0;
  socklen_t len = sizeof error;
  // A refused connection makes the socket ready too, so only SO_ERROR tells success (0) from
  // failure.
  if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) return false;
  return error == 0;
}

desktop::Result<desktop::ChildProcess> PosixLauncherPlatform::start(const desktop::ChildSpec& desc) {
  return desktop::ChildProcess::spawn(desc);
}

}  // namespace shell
