#pragma once

// Readers of the catalogue's and the capability's JSON members. Every error starts with `where`,
// the file and the member that it is about.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.h"

namespace acl {

[[nodiscard]] desktop::Result<nlohmann::json> parse_object(std::string_view text,
                                                           const std::string& where);

[[nodiscard]] desktop::Result<void> only_keys(const nlohmann::json& object,
                                              std::initializer_list<std::string_view> known,
                                              const std::string& where);

[[nodiscard]] desktop::Result<std::string> string_member(const nlohmann::json& object,
                                                         const char* key, const std::string& where);

// An absent member reads as an empty list.
[[nodiscard]] desktop::Result<std::vector<std::string>> string_list(const nlohmann::json& object,
                                                                    const char* key,
                                                                    const std::string& where);

}  // namespace acl
