#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/error.h"

namespace desktop::semver {

// One dot-separated identifier of a pre-release or build-metadata part.
// Pre-release identifiers made of digits only are numbers; build metadata keeps its text.
struct Identifier {
  std::variant<std::uint64_t, std::string> value;
  friend bool operator==(const Identifier&, const Identifier&) = default;
};

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<Identifier> pre;    // empty: a release
  std::vector<std::string> build; // empty: no build metadata
  friend bool operator==(const Version&, const Version&) = default;
};

// Strict Semantic Versioning 2.0.0 text: nothing before or after it, no leading zeros.
[[nodiscard]] Result<Version> parse(std::string_view text);

// The canonical text: "1.2.3-rc.1+build.5".
[[nodiscard]] std::string to_string(const Version& version);

// Semantic Versioning 2.0.0 precedence: build metadata plays no part.
[[nodiscard]] std::strong_ordering precedence(const Version& a, const Version& b);

// Precedence, then build metadata as the last tie-break (none lowest; digit-only identifiers by
// value and below the others; the others in byte order; more identifiers higher).
// This is the order in which the update check decides "newer".
[[nodiscard]] std::strong_ordering compare(const Version& a, const Version& b);

}  // namespace desktop::semver
