#pragma once

// The permission catalogue: one JSON file per manifest.
//   {"name": "core:window", "commands": ["title", ...],
//    "permissions": {"allow-ask": {"allow": ["message"]}, ...},   (optional, beyond the pairs)
//    "default": ["allow-title", "core:app:default", ...]}
// Each command gives "allow-<command>" and "deny-<command>" ("_" written as "-").

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.h"

namespace acl {

struct Permission {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct Manifest {
  std::string name;
  std::filesystem::path file;
  std::set<std::string> commands;
  std::vector<std::string> default_members;
  std::map<std::string, Permission> permissions;
};

// By manifest name.
using Catalogue = std::map<std::string, Manifest>;

// `file` is where the text came from; the errors name it.
[[nodiscard]] desktop::Result<Manifest> parse_manifest(std::string_view text,
                                                       const std::filesystem::path& file);

// Every *.json of the directories, in name order within each; a manifest name given twice fails.
[[nodiscard]] desktop::Result<Catalogue> read_catalogue(
    const std::vector<std::filesystem::path>& dirs);

}  // namespace acl
