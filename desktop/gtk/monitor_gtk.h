#pragma once

#include <gdk/gdk.h>

#include <optional>

#include "desktop/error.h"
#include "desktop/platform_types.h"

namespace desktop::gtk {

// The monitor marked primary, else the first one, else none.
[[nodiscard]] GdkMonitor* primary_or_first_monitor(GdkDisplay* display);

// The primary monitor's work area and scale, converted from GDK's application pixels to physical
// pixels.
[[nodiscard]] Result<std::optional<Monitor>> query_primary_monitor(GdkDisplay* display);

}  // namespace desktop::gtk
