#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "desktop/assets.h"

namespace shell {

// Constant data made from the configuration file when the program is built; the AppContext
// constructor turns it into the record. Absent optional texts have `present` false.
struct OptionalText {
  bool present = false;
  std::string_view value;
};

struct ContextTables {
  // identity
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  // application section
  OptionalText csp;
  OptionalText dev_csp;
  bool freeze_prototype;
  bool dangerous_disable_asset_csp_modification;
  bool asset_protocol_enable;
  std::span<const std::string_view> asset_protocol_scope;
  std::span<const std::string_view> capabilities;
  bool macos_private_api;
  bool with_global_api;
  bool enable_gtk_app_id;
  // build section
  OptionalText frontend_dir;
  OptionalText dev_url;
  bool embed_frontend;
  bool remove_unused_commands;
  // bundle section
  std::span<const std::string_view> icons;
  bool bundle_active;
  bool create_updater_artifacts;
  bool use_local_tools_dir;
  // plug-in configuration, as JSON text
  std::string_view plugins_json;
  // default window icon: raw RGBA rows
  std::span<const std::uint8_t> window_icon_rgba;
  std::uint32_t window_icon_width;
  std::uint32_t window_icon_height;
  // embedded-asset table
  std::span<const desktop::EmbeddedAsset> assets;
};

extern const ContextTables kContextTables;

}  // namespace shell
