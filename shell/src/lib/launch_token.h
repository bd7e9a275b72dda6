#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/app.h"

namespace shell {

inline constexpr std::string_view TOKEN_MARKER = "?token=";
inline constexpr std::string_view SERVER_LOG_NAME = "qav-web.log";

// The token of the last line that carries one, from the text of a whole server log. The text must
// be valid UTF-8: a log that is not yields no token at all.
[[nodiscard]] std::optional<std::string> scan_launch_token(std::string_view log_text);

// Reads the server log anew; every problem yields nothing, silently.
[[nodiscard]] std::optional<std::string> read_launch_token(const desktop::AppHandle& app);

}  // namespace shell
