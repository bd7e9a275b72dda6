#include "monitor_gtk.h"

#include <cstdint>

namespace desktop::gtk {

GdkMonitor* primary_or_first_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  // X servers without a RandR primary output (Xvfb among them) mark none.
  if (gdk_display_get_n_monitors(display) > 0) return gdk_display_get_monitor(display, 0);
  return nullptr;
}

Result<std::optional<Monitor>> query_primary_monitor(GdkDisplay* display) {
  if (display == nullptr) return fail(ErrorKind::platform, "no display is open");
  GdkMonitor* monitor = primary_or_first_monitor(display);
  if (monitor == nullptr) return std::optional<Monitor>{};

  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  if (scale < 1 || area.width < 0 || area.height < 0) {
    return fail(ErrorKind::platform, "the windowing system reported an unusable monitor");
  }
  return Monitor{
      .x = area.x * scale,
      .y = area.y * scale,
      .work_width = static_cast<std::uint32_t>(area.width) * static_cast<std::uint32_t>(scale),
      .work_height = static_cast<std::uint32_t>(area.height) * static_cast<std::uint32_t>(scale),
      .scale_factor = static_cast<double>(scale),
  };
}

}  // namespace desktop::gtk
