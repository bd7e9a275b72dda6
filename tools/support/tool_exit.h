#pragma once

#include <string_view>

#include "desktop/error.h"

namespace tools {

// A build tool's exit status: 0, or 1 after its error as one line "<tool>: <text>" on standard
// error, which the build shows as the reason it stopped.
[[nodiscard]] int exit_status(std::string_view tool, const desktop::Result<void>& outcome);

}  // namespace tools
