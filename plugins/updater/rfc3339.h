#pragma once

#include <string_view>

#include "desktop/error.h"

namespace updater {

// Checks that `text` is an RFC 3339 date-time ("2024-05-01T12:30:00Z", "...T12:30:00.5+02:00"):
// a full date, "T", a full time with optional fraction, and "Z" or a numeric offset.
[[nodiscard]] desktop::Result<void> check_rfc3339_date_time(std::string_view text);

}  // namespace updater
