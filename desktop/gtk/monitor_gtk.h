#pragma once

#include <gdk/gdk.h>

#include <optional>
#include <vector>

#include "desktop/backend.h"
#include "desktop/error.h"
#include "desktop/platform_types.h"

namespace desktop::gtk {

// The monitor marked primary, else the first one, else none.
[[nodiscard]] GdkMonitor* primary_or_first_monitor(GdkDisplay* display);

// The primary monitor's work area and scale, converted from GDK's application pixels to physical
// pixels.
[[nodiscard]] Result<std::optional<Monitor>> query_primary_monitor(GdkDisplay* display);

// A monitor's whole area and work area in physical pixels; `primary` as primary_or_first_monitor
// picks it.
[[nodiscard]] MonitorInfo monitor_info(GdkDisplay* display, GdkMonitor* monitor);

[[nodiscard]] Result<std::vector<MonitorInfo>> query_monitors(GdkDisplay* display);

}  // namespace desktop::gtk
