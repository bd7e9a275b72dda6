#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/error.h"

namespace updater {

// The messages with which the settings and manifest readers refuse a JSON document. `at` is the
// dotted path of the offending value ("platforms.linux-x86_64.url"), empty for the document.

// "integer `5`", "string \"x\"", "null", "array", ...
[[nodiscard]] std::string describe_json_value(const nlohmann::json& value);

[[nodiscard]] desktop::Error invalid_type(const nlohmann::json& value, std::string_view expected,
                                          std::string_view at);
[[nodiscard]] desktop::Error missing_field(std::string_view key);
[[nodiscard]] desktop::Error duplicate_field(std::string_view key);

}  // namespace updater
