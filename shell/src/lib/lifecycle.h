#pragma once

#include "desktop/app.h"
#include "launcher_platform.h"

namespace shell {

// Once, on the main thread, when the event loop is ready; the server is launched on `platform`.
[[nodiscard]] desktop::Result<void> setup_shell(desktop::AppHandle& app, LauncherPlatform& platform);

// Every run event; at the exit request the server is killed and reaped.
void handle_run_event(desktop::AppHandle& app, const desktop::RunEvent& event);

}  // namespace shell
