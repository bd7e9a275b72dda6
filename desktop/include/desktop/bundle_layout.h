#pragma once

#include <filesystem>
#include <optional>

namespace desktop {

// Where an application's files sit around its running executable. Two layouts are known, on
// every system, and are told apart by the executable's path alone:
// - the macOS bundle: "<name>.app/Contents/MacOS/<program>", with "Contents/Resources" and
//   "Contents/Info.plist" beside the "MacOS" folder;
// - the plain folder: "<folder>/<program>", with "<folder>/resources".
//
// Two tests pick the macOS layout, and they differ on purpose. The resource folder and the
// relaunch follow the layout's folders themselves: the executable's own folder is "MacOS" and
// that folder's is "Contents". The folder that an update replaces is found by text instead: any
// folder path that contains "Contents/MacOS". That text test is the update plug-in's own rule,
// kept as it is so that an update lands where it always has for an installed application, even
// one under a path such as "/a/Contents/MacOS/sub/tool", where an update replaces "/a/Contents"
// while the resources are "/a/Contents/MacOS/sub/resources". For every bundle that the packaging
// step lays out, the two tests agree.

// True when `executable` sits in a folder "MacOS" inside a folder "Contents".
[[nodiscard]] bool in_macos_bundle(const std::filesystem::path& executable);

// The application's resource folder: "Contents/Resources" in a macOS bundle, else the folder
// "resources" beside the executable. None when `executable` has no parent folder.
[[nodiscard]] std::optional<std::filesystem::path> bundle_resource_dir(
    const std::filesystem::path& executable);

// The folder that an update replaces: the one that holds `executable`, or, when that folder's
// path contains "Contents/MacOS", the folder two levels above it (the ".app" folder). None when
// there is no such folder.
[[nodiscard]] std::optional<std::filesystem::path> bundle_dir(
    const std::filesystem::path& executable);

// The program that a restart starts. In a macOS bundle, the one that "Contents/Info.plist" names
// under "CFBundleExecutable" (XML or binary) in the "MacOS" folder, so a new bundle may rename
// its program; otherwise, or when that entry cannot be read, `current_executable`.
[[nodiscard]] std::filesystem::path relaunch_executable(
    const std::filesystem::path& current_executable);

}  // namespace desktop
