/*
 * Reads monitor data from GDK and converts it from GDK's application pixels to physical pixels by
 * multiplying with the monitor's scale factor. The queries for the primary monitor and for the
 * whole list share one rule for which monitor counts as primary. A missing display is an error,
 * while a display without monitors gives an empty result.
 */
#include "monitor_gtk.h"

#include <algorithm>
#include <cstdint>

namespace desktop::gtk {

// GDK keeps ownership of the returned monitor, so callers must not unref it.
GdkMonitor* primary_or_first_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  // X servers without a RandR primary output (Xvfb among them) mark none.
  if (gdk_display_get_n_monitors(display) > 0) return gdk_display_get_monitor(display, 0);
  return nullptr;
}

Result<std::optional<Monitor>> query_primary_monitor(GdkDisplay* display) {
  if (display == nullptr) return fail("no display is open");
  GdkMonitor* monitor = primary_or_first_monitor(display);
  if (monitor == nullptr) return std::optional<Monitor>{};

  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  const int scale = gdk_monitor_get_scale_factor(monitor);
  // Checked before the unsigned casts below, where a negative width would turn into a huge one.
  if (scale < 1 || area.width < 0 || area.height < 0) {
    return fail("the windowing system reported an unusable monitor");
  }
  // At scale 2, a work area of 1920 by 1040 at x 100 becomes 3840 by 2080 at x 200.
  return Monitor{
      .x = area.x * scale,
      .y = area.y * scale,
      .work_width = static_cast<std::uint32_t>(area.width) * static_cast<std::uint32_t>(scale),
      .work_height = static_cast<std::uint32_t>(area.height) * static_cast<std::uint32_t>(scale),
      .scale_factor = static_cast<double>(scale),
  };
}

namespace {

// A negative length becomes 0: (-1, 2) gives 0 and (1080, 2) gives 2160.
std::uint32_t physical_length(int length, int scale) {
  return length < 0 ? 0 : static_cast<std::uint32_t>(length) * static_cast<std::uint32_t>(scale);
}

}  // namespace

MonitorInfo monitor_info(GdkDisplay* display, GdkMonitor* monitor) {
  GdkRectangle geometry{};
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &area);
  // An unusable scale is raised to 1 here, where query_primary_monitor() fails, so one odd monitor
  // does not spoil the list.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  MonitorInfo info;
  if (const char* model = gdk_monitor_get_model(monitor); model != nullptr && *model != '\0') info.name = model;
  info.position = {geometry.x * scale, geometry.y * scale};
  info.size = {physical_length(geometry.width, scale), physical_length(geometry.height, scale)};
  info.work_position = {area.x * scale, area.y * scale};
  info.work_size = {physical_length(area.width, scale), physical_length(area.height, scale)};
  info.scale_factor = static_cast<double>(scale);
  // Where the display marks no primary monitor, the first one gets the flag.
  info.primary = monitor == primary_or_first_monitor(display);
  return info;
}

Result<std::vector<MonitorInfo>> query_monitors(GdkDisplay* display) {
  if (display == nullptr) return fail("no display is open");
  std::vector<MonitorInfo> monitors;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) monitors.push_back(monitor_info(display, gdk_display_get_monitor(display, i)));
  return monitors;
}

}  // namespace desktop::gtk
