#pragma once

#include <string>
#include <string_view>

namespace updater {

// The standard reason phrase of an HTTP status code ("Not Found"); empty for an unregistered code.
[[nodiscard]] std::string_view reason_phrase(long status);

// "404 Not Found"; the bare number for an unregistered code.
[[nodiscard]] std::string status_text(long status);

}  // namespace updater
