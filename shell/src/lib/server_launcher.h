#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <string_view>

#include "desktop/app.h"
#include "launcher_platform.h"

namespace shell {

inline constexpr std::string_view WEB_SERVER_ADDR = "127.0.0.1:3080";
inline constexpr std::chrono::seconds READY_TIMEOUT{45};
inline constexpr std::chrono::milliseconds CONNECT_TIMEOUT{500};
inline constexpr std::chrono::milliseconds POLL_INTERVAL{250};
inline constexpr std::chrono::seconds TOKEN_TIMEOUT{20};
extern const std::string_view DEFAULT_AGENTS_MD;

// The node executable, the server script and the patch file, in the resource directory.
[[nodiscard]] std::array<std::filesystem::path, 3> runtime_paths(const desktop::AppHandle& app);

// Starts the qav web server unless one is recorded, then waits for its port and its launch token;
// the time, the probe and the start are `platform`'s.
// True when a server was already recorded or the port accepted a connection.
bool ensure_server(const desktop::AppHandle& app, LauncherPlatform& platform);

}  // namespace shell
