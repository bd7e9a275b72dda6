#pragma once

#include <string>
#include <vector>

#include "desktop/error.h"

namespace updater {

// Starts `argv[0]` (looked up in PATH) with `argv`, no shell in between, inheriting the
// environment and the standard streams, and waits for it. The exit status, or an error when the
// program could not be started or was ended by a signal.
[[nodiscard]] desktop::Result<int> run_program(const std::vector<std::string>& argv);

}  // namespace updater
