#pragma once

#include "desktop/app.h"

namespace shell {

// Starts the detached update thread and returns at once.
void spawn_update_check(desktop::AppHandle app);

// One check for a newer version: ask, download, verify, install, restart. Every outcome is a line
// on standard error or the restart.
void update_check_task(desktop::AppHandle app);

}  // namespace shell
