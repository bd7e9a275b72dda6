#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/plugin.h"

namespace updater {

// The plug-in's own identity, which its requests carry as their User-Agent product token.
inline constexpr std::string_view plugin_package_name = "kelvo-updater";
inline constexpr std::string_view plugin_version = "0.1.0";

// "kelvo-updater/0.1.0"
[[nodiscard]] std::string plugin_user_agent();

// Reads and checks the update settings from its member of the plug-in configuration while the
// application is built, and keeps them as managed state (`UpdaterSettings`) for the update task.
class UpdaterPlugin final : public desktop::Plugin {
 public:
  [[nodiscard]] std::string_view name() const override { return "updater"; }
  [[nodiscard]] desktop::Result<void> initialize(desktop::AppHandle& app,
                                                 const nlohmann::json& config) override;
};

}  // namespace updater
