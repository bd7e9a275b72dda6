#pragma once

// The application's capability, one JSON file:
//   {"identifier": "...", "description": "...", "windows": ["main"], "webviews": [],
//    "local": true, "remote": {"urls": ["https://*.example.com/*"]},
//    "platforms": ["linux", "macOS"], "permissions": ["core:default"]}

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.h"

namespace acl {

struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<std::string> remote_urls;
  std::optional<std::vector<std::string>> platforms;  // absent: every platform
  std::vector<std::string> permissions;
};

// `file` is where the text came from; the errors name it.
[[nodiscard]] desktop::Result<Capability> parse_capability(std::string_view text,
                                                           const std::filesystem::path& file);

[[nodiscard]] desktop::Result<Capability> read_capability(const std::filesystem::path& file);

}  // namespace acl
