#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "desktop/error.h"
#include "updater/privileged_runner.h"

namespace updater {

// The steps of an install that can fail, in the order they run.
enum class InstallStep { temp_folder, unpack, move_aside, move_into_place, privileged_run };

struct InstallOptions {
  // Used when the running bundle may not be moved for lack of permission; none: that case fails.
  PrivilegedRunner* privileged = nullptr;
  // The running executable's path inside the bundle ("kelvo-trellium", or
  // "Contents/MacOS/kelvo-trellium" in a macOS bundle). The update must hold the program that the
  // relaunch will start from there, which in a macOS bundle is the one its own Info.plist names.
  std::string expected_executable;
  // For tests: called right after the running bundle has been moved aside, with the folder that
  // holds the unpacked update.
  std::function<void(const std::filesystem::path& update_folder)> after_move_aside;
  // For tests: asked before each step (before each of the two temporary folders); an error number
  // other than 0 makes that step fail as its system call would with it, so that every way out can
  // be taken on a machine that would allow every step.
  std::function<int(InstallStep)> inject_fault;
};

// Replaces the bundle at `bundle_path` with the bundle in `package`, a gzip-compressed tar
// archive whose entries all sit in one top-level folder. Only call it with a package whose
// signature has been verified. The update is staged beside the bundle when the bundle's folder
// may be written, else in the temporary directory. Until the new bundle is in place the old one
// stays where it was, or is put back; the staging folders are gone on every way out.
[[nodiscard]] desktop::Result<void> install_update(std::span<const std::uint8_t> package,
                                                   const std::filesystem::path& bundle_path,
                                                   const InstallOptions& options);

// The shell command of the privileged move: the bundle goes to `aside`, the update to the bundle
// path, and the old bundle is deleted; when the second move fails the old bundle is put back and
// the command fails.
[[nodiscard]] std::string privileged_move_command(const std::filesystem::path& bundle,
                                                  const std::filesystem::path& aside,
                                                  const std::filesystem::path& update);

}  // namespace updater
