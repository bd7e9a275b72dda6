#pragma once

#include <memory>

#include "desktop/backend.h"

namespace desktop {

// The GTK 3 + WebKitGTK backend. Initialises GTK on the calling thread, which becomes the main
// thread; fails when no display can be opened.
[[nodiscard]] Result<std::unique_ptr<Backend>> make_gtk_backend();

}  // namespace desktop
