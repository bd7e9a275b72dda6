#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/access_authority.h"
#include "desktop/assets.h"
#include "desktop/config.h"
#include "desktop/semver.h"

namespace desktop {

struct PackageInfo {
  std::string name;
  semver::Version version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

// Raw pixels, row after row, 8-bit RGBA; static data of the program.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The build-time description of the application that the builder takes over.
struct AppContext {
  Config config;
  PackageInfo package_info;
  std::optional<std::vector<std::uint8_t>> app_icon;
  std::optional<Image> default_window_icon;
  AccessAuthority access_authority;
  std::unique_ptr<EmbeddedAssets> assets;
  std::optional<std::vector<std::string_view>> global_api_scripts;
};

}  // namespace desktop
