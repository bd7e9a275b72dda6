#pragma once

#include <optional>
#include <string>

#include "desktop/child_process.h"
#include "desktop/guarded.h"

namespace shell {

// The web server's child process, recorded by ensure_server and taken out at the exit request.
struct ServerProcess {
  desktop::Guarded<std::optional<desktop::ChildProcess>> child{"server state lock"};
};

// The bare launch token of the running server, once read from its log.
struct LaunchToken {
  desktop::Guarded<std::optional<std::string>> token{"launch token lock"};
};

}  // namespace shell
