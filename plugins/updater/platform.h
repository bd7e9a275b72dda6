#pragma once

#include <string>
#include <vector>

namespace updater {

// What the update check knows of the system it runs on: the operating system's name in platform
// keys ("linux", "darwin"), the build's architecture and how the application is installed.
struct PlatformDescription {
  std::string target;
  std::string arch;
  std::string installer_kind;
};

// The system this program was built for, installed as a bundle folder ("app").
[[nodiscard]] PlatformDescription current_platform_description();

// The keys of the manifest's `platforms` object tried for `platform`, most specific first:
// "<target>-<arch>-<installer kind>", then "<target>-<arch>".
[[nodiscard]] std::vector<std::string> platform_keys(const PlatformDescription& platform);

}  // namespace updater
