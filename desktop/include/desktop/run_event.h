#pragma once

#include <optional>
#include <variant>

namespace desktop {

struct ReadyEvent {};
// The application is about to exit: the last window is gone, a quit signal arrived, or an exit
// was requested with a code. The framework never lets a handler prevent it.
struct ExitRequestedEvent {
  std::optional<int> code;
};
struct ExitEvent {};

using RunEvent = std::variant<ReadyEvent, ExitRequestedEvent, ExitEvent>;

// The exit code with which a restart passes through the event loop.
inline constexpr int RESTART_EXIT_CODE = 2147483647;

}  // namespace desktop
