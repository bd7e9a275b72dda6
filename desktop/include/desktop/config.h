#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace desktop {

// The application's configuration as the framework reads it: fixed when the program is built.

enum class SecurityPattern { plain };

struct AssetProtocolConfig {
  bool enable = false;
  std::vector<std::string> scope;  // allowed paths
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool freeze_prototype = false;
  // Whether to switch off the framework's changes to asset policies: the flag and, when only some
  // directives should be left alone, their list.
  bool dangerous_disable_asset_csp_modification = false;
  std::optional<std::vector<std::string>> disabled_csp_modification_directives;
  AssetProtocolConfig asset_protocol;
  SecurityPattern pattern = SecurityPattern::plain;
  std::vector<std::string> capabilities;
  std::optional<std::map<std::string, std::string>> headers;
};

struct WindowConfig {
  std::string label;
  std::string url;
  std::string title;
  double width = 800;
  double height = 600;
};

struct TrayIconConfig {
  std::string icon_path;
};

struct AppSection {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  std::optional<TrayIconConfig> tray_icon;
  std::optional<std::string> directory_override;
  bool macos_private_api = false;
  bool with_global_api = false;
  bool enable_gtk_app_id = false;
};

struct BuildSection {
  std::optional<std::string> frontend_dir;  // a local directory, relative to the configuration
  std::optional<std::string> dev_url;
  std::optional<std::string> runner;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::vector<std::string> features;
  std::vector<std::string> additional_watch_folders;
  // Build-tool flags: embed the front-end directory into the program; strip page commands
  // that no capability grants.
  bool embed_frontend = true;
  bool remove_unused_commands = false;
};

struct BundleSection {
  std::vector<std::string> icon;  // paths relative to the configuration, in order
  std::vector<std::string> resources;
  std::vector<std::string> external_bin;
  std::vector<std::string> file_associations;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> license;
  std::optional<std::string> license_file;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::vector<std::string> targets;  // empty: the framework's default package formats
  // Packaging flags: lay out a bundle at install; make signed update archives; fetch packaging
  // tools into the build tree instead of using the system's.
  bool active = true;
  bool create_updater_artifacts = false;
  bool use_local_tools_dir = false;
};

struct Config {
  // identity
  std::optional<std::string> schema;
  std::string product_name;
  std::optional<std::string> main_binary_name;
  std::string version;
  std::string identifier;
  AppSection app;
  BuildSection build;
  BundleSection bundle;
  // plug-in name -> that plug-in's settings
  nlohmann::json plugins = nlohmann::json::object();
};

}  // namespace desktop
