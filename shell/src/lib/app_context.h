#pragma once

#include "desktop/app_context.h"
#include "desktop/assets.h"

namespace shell {

// The embedded-asset table compiled into the program (no page of the shell).
[[nodiscard]] desktop::EmbeddedAssets embedded_assets();

// The AppContext constructor: turns the constant tables into the record. It reads no file, no
// environment variable and no setting. Fails only on bad build-time data.
[[nodiscard]] desktop::Result<desktop::AppContext> make_app_context(desktop::EmbeddedAssets assets);

// Builds the record on a thread of its own with an 8 MiB stack and joins it at once. A failure
// there ends the process with exit status 101.
[[nodiscard]] desktop::AppContext build_app_context_on_thread(desktop::EmbeddedAssets assets);

}  // namespace shell
