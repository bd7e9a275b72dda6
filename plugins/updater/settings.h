#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/error.h"

namespace updater {

// Installer settings that only Windows installs read; carried so that one configuration serves
// every system.
struct WindowsUpdateSettings {
  std::optional<std::string> install_mode;
  std::vector<std::string> installer_args;
};

// The update plug-in's settings, as the application's configuration fixes them.
struct UpdaterSettings {
  std::vector<std::string> endpoints;  // as written: they may hold "{{...}}" variables
  std::string pubkey;                  // Base64 of a minisign public-key file
  WindowsUpdateSettings windows;
  bool dangerous_insecure_transport_protocol = false;
  bool dangerous_accept_invalid_certs = false;
  bool dangerous_accept_invalid_hostnames = false;
  bool require_signed_version = false;
  bool allow_downgrades = false;
};

// Reads the plug-in's member of the plug-in configuration. Keys of more than one word are taken
// in camel case or in lower-case hyphenated form (both at once is refused); unknown keys are
// skipped. Unless insecure transport is allowed, every endpoint must use "https".
[[nodiscard]] desktop::Result<UpdaterSettings> read_updater_settings(const nlohmann::json& member);

}  // namespace updater
