#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/app.h"
#include "desktop/platform_types.h"

namespace shell {

inline constexpr std::string_view WEB_SERVER_URL = "http://127.0.0.1:3080";
inline constexpr std::string_view QUERY_JOINER = "/?token=";
inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view MAIN_WINDOW_TITLE = "Kelvo Trellium";
inline constexpr double WINDOW_MARGIN = 48;
inline constexpr desktop::LogicalSize MAX_WINDOW_SIZE{1280, 800};
inline constexpr desktop::LogicalSize MIN_WINDOW_SIZE{480, 360};

// The address of the local web application, with the launch token when one is known.
[[nodiscard]] std::string authorized_url(const desktop::AppHandle& app);

// The main window's inner size from the primary monitor's work area.
[[nodiscard]] desktop::LogicalSize main_window_size(const std::optional<desktop::Monitor>& monitor);

// Opens the one window of the shell on the authorised address; the error is the framework's.
[[nodiscard]] desktop::Result<void> open_main_window(const desktop::AppHandle& app);

}  // namespace shell
