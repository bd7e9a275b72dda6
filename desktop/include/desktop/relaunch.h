#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace desktop {

// The executable that a relaunch starts: in a bundle laid out the macOS way, the one that
// "Contents/Info.plist" names under "CFBundleExecutable" (so a new bundle may rename it);
// otherwise, or when that entry cannot be read, `current_executable` itself.
[[nodiscard]] std::filesystem::path relaunch_executable(const std::filesystem::path& current_executable);

// Starts `executable` with `args`, inheriting the environment. A failure is not reported.
void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& args);

// The arguments of the current process, without the program name.
[[nodiscard]] std::vector<std::string> current_arguments();

}  // namespace desktop
