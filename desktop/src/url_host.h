#pragma once

#include <string>
#include <string_view>

#include "desktop/error.h"

namespace desktop {

// The URL Standard's host parser, serialised: "[...]" for IPv6, a dotted quad for an IPv4 address
// in any of its number forms, the ASCII form of a domain for special schemes, and for other schemes
// the opaque host with its controls and non-ASCII bytes percent-encoded (its case kept).
[[nodiscard]] Result<std::string> parse_host(std::string_view input, bool special);

}  // namespace desktop
