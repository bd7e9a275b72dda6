#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "desktop/error.h"
#include "desktop/semver.h"
#include "updater/json_document.h"

namespace updater {

// One update package: where to fetch it and the Base64 minisign signature of its bytes.
struct PlatformPackage {
  std::string url;
  std::string signature;
  friend bool operator==(const PlatformPackage&, const PlatformPackage&) = default;
};

// What an update endpoint announces. Either a `platforms` table (which alone is used when present,
// even empty) or one package for every platform.
struct ReleaseManifest {
  desktop::semver::Version version;  // leading "v" characters dropped
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::variant<PlatformPackage, std::map<std::string, PlatformPackage>> packages;
};

// Reads an endpoint's JSON answer. The messages name the faulty key: "missing field `url`",
// "duplicate field `version`", "invalid type: ..., expected a string at `notes`", the version
// parser's message, "invalid value for `pub_date`: ...", and the two for a missing top-level pair.
[[nodiscard]] desktop::Result<ReleaseManifest> read_release_manifest(const JsonDocument& document);

// The package for the first of `keys` that the manifest has; a manifest without `platforms`
// serves its one package for the first key.
[[nodiscard]] desktop::Result<PlatformPackage> find_package(const ReleaseManifest& manifest,
                                                            std::span<const std::string> keys);

}  // namespace updater
