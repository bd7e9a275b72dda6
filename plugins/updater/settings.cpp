#include "updater/settings.h"

#include <string_view>

#include "desktop/url.h"
#include "updater/json_errors.h"

namespace updater {
namespace {

using nlohmann::json;
using desktop::Result;

// The value under `key` or its hyphenated `alias`; none when absent or null.
Result<const json*> find(const json& object, std::string_view key, std::string_view alias = {}) {
  const auto primary = object.find(key);
  const auto secondary = alias.empty() ? object.end() : object.find(alias);
  if (primary != object.end() && secondary != object.end())
    return std::unexpected(duplicate_field(key));
  const auto it = primary != object.end() ? primary : secondary;
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

Result<void> read_bool(const json& object, std::string_view key, std::string_view alias,
                       bool& out) {
  auto value = find(object, key, alias);
  if (!value) return std::unexpected(value.error());
  if (*value == nullptr) return {};
  if (!(*value)->is_boolean()) return std::unexpected(invalid_type(**value, "a boolean", key));
  out = (*value)->get<bool>();
  return {};
}

Result<std::vector<std::string>> read_strings(const json& value, std::string_view what,
                                              std::string_view at) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a list of " + std::string(what) + "s", at));
  std::vector<std::string> out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!value[i].is_string())
      return std::unexpected(invalid_type(value[i], "a " + std::string(what),
                                          std::string(at) + "[" + std::to_string(i) + "]"));
    out.push_back(value[i].get<std::string>());
  }
  return out;
}

Result<WindowsUpdateSettings> read_windows(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "an object", "windows"));
  WindowsUpdateSettings out;
  auto mode = find(value, "installMode", "install-mode");
  if (!mode) return std::unexpected(mode.error());
  if (*mode != nullptr) {
    if (!(*mode)->is_string())
      return std::unexpected(invalid_type(**mode, "a string", "windows.installMode"));
    out.install_mode = (*mode)->get<std::string>();
  }
  auto args = find(value, "installerArgs", "installer-args");
  if (!args) return std::unexpected(args.error());
  if (*args != nullptr) {
    auto list = read_strings(**args, "string", "windows.installerArgs");
    if (!list) return std::unexpected(list.error());
    out.installer_args = std::move(*list);
  }
  return out;
}

}  // namespace

Result<UpdaterSettings> read_updater_settings(const json& member) {
  if (!member.is_object()) return std::unexpected(invalid_type(member, "an object", ""));
  UpdaterSettings settings;

  auto endpoints = find(member, "endpoints");
  if (!endpoints) return std::unexpected(endpoints.error());
  if (*endpoints == nullptr) return std::unexpected(missing_field("endpoints"));
  auto list = read_strings(**endpoints, "URL string", "endpoints");
  if (!list) return std::unexpected(list.error());
  settings.endpoints = std::move(*list);

  auto pubkey = find(member, "pubkey");
  if (!pubkey) return std::unexpected(pubkey.error());
  if (*pubkey == nullptr) return std::unexpected(missing_field("pubkey"));
  if (!(*pubkey)->is_string()) return std::unexpected(invalid_type(**pubkey, "a string", "pubkey"));
  settings.pubkey = (*pubkey)->get<std::string>();

  auto windows = find(member, "windows");
  if (!windows) return std::unexpected(windows.error());
  if (*windows != nullptr) {
    auto read = read_windows(**windows);
    if (!read) return std::unexpected(read.error());
    settings.windows = std::move(*read);
  }

  struct Flag {
    std::string_view key, alias;
    bool UpdaterSettings::*field;
  };
  static constexpr Flag flags[] = {
      {"dangerousInsecureTransportProtocol", "dangerous-insecure-transport-protocol",
       &UpdaterSettings::dangerous_insecure_transport_protocol},
      {"dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs",
       &UpdaterSettings::dangerous_accept_invalid_certs},
      {"dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames",
       &UpdaterSettings::dangerous_accept_invalid_hostnames},
      {"requireSignedVersion", "require-signed-version", &UpdaterSettings::require_signed_version},
      {"allowDowngrades", "allow-downgrades", &UpdaterSettings::allow_downgrades},
  };
  for (const Flag& flag : flags)
    if (auto read = read_bool(member, flag.key, flag.alias, settings.*flag.field); !read)
      return std::unexpected(read.error());

  // Every endpoint must read as an absolute URL; the scheme rule holds unless switched off.
  for (std::size_t i = 0; i < settings.endpoints.size(); ++i) {
    const std::string& endpoint = settings.endpoints[i];
    auto url = desktop::parse_url(endpoint);
    if (!url)
      return desktop::fail("invalid URL `" + endpoint + "` at `endpoints[" +
                               std::to_string(i) + "]`: " + url.error().text);
    if (!settings.dangerous_insecure_transport_protocol && url->scheme != "https")
      return desktop::fail("The configured updater endpoint must use a secure protocol like `https`.");
  }
  return settings;
}

}  // namespace updater
