#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Which program a restart starts is part of the bundle's layout: `relaunch_executable` lives there.
#include "desktop/bundle_layout.h"

namespace desktop {

// Starts `executable` with `args` (after the program name) and the current environment, without
// waiting for it. A failure to start it is not reported: the caller ends all the same.
void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& args);

// The arguments of the current process, without the program name.
[[nodiscard]] std::vector<std::string> current_arguments();

}  // namespace desktop
