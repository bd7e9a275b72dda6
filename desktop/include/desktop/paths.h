#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/error.h"

namespace desktop {

enum class Platform { linux, macos };

// The part of the environment that the per-user folders depend on.
struct PathEnvironment {
  std::optional<std::string> home;
  std::optional<std::string> xdg_data_home;
  std::optional<std::string> xdg_state_home;

  // From the process's own environment.
  [[nodiscard]] static PathEnvironment current();
};

// The folders of an application, as a pure function of platform, environment and the running
// executable's path. Resolving creates nothing.
[[nodiscard]] Result<std::filesystem::path> resource_dir(Platform platform,
                                                         const std::filesystem::path& executable);
[[nodiscard]] Result<std::filesystem::path> app_data_dir(Platform platform,
                                                         const PathEnvironment& env,
                                                         std::string_view identifier);
[[nodiscard]] Result<std::filesystem::path> app_log_dir(Platform platform,
                                                        const PathEnvironment& env,
                                                        std::string_view identifier);

// The platform this program was built for.
[[nodiscard]] Platform current_platform();

// The absolute path of the running executable.
[[nodiscard]] Result<std::filesystem::path> current_executable();

}  // namespace desktop
