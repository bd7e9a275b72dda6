#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace desktop {

// The program that a restart starts. For an executable in "<bundle>/Contents/MacOS/", the one that
// "<bundle>/Contents/Info.plist" names under "CFBundleExecutable" (XML or binary), so a new bundle
// may rename its program; otherwise, or when that entry cannot be read, `current_executable`.
[[nodiscard]] std::filesystem::path relaunch_executable(
    const std::filesystem::path& current_executable);

// Starts `executable` with `args` (after the program name) and the current environment, without
// waiting for it. A failure to start it is not reported: the caller ends all the same.
void relaunch(const std::filesystem::path& executable, const std::vector<std::string>& args);

// The arguments of the current process, without the program name.
[[nodiscard]] std::vector<std::string> current_arguments();

}  // namespace desktop
