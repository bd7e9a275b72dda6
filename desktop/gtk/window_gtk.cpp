#include "window_gtk.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "monitor_gtk.h"
#include "web_view_gtk.h"

namespace desktop::gtk {

namespace {

// GTK takes whole pixels; a side below one pixel or beyond gint cannot be asked for.
Result<gint> whole_pixels(double length) {
  if (!std::isfinite(length)) return fail("window size is not a number");
  const double rounded = std::round(length);
  if (rounded < 1 || rounded > std::numeric_limits<gint>::max()) {
    return fail("window size out of range: " + std::to_string(length));
  }
  return static_cast<gint>(rounded);
}

}  // namespace

Result<NativeWindow> build_window(const WindowSpec& desc, PageBridgeLink bridge) {
  const auto width = whole_pixels(desc.inner_size.width);
  if (!width) return std::unexpected(width.error());
  const auto height = whole_pixels(desc.inner_size.height);
  if (!height) return std::unexpected(height.error());

  NativeWindow built{ToplevelPtr(gtk_window_new(GTK_WINDOW_TOPLEVEL)), make_web_view(desc.init_scripts, std::move(bridge))};
  GtkWindow* window = GTK_WINDOW(built.window.get());
  gtk_window_set_title(window, desc.title.c_str());
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_default_size(window, *width, *height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(built.web_view));
  webkit_web_view_load_uri(built.web_view, desc.url.c_str());
  gtk_widget_show_all(built.window.get());
  return built;
}

Result<void> center_on_work_area(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* surface = gtk_widget_get_window(widget);
  GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                                           : primary_or_first_monitor(display);
  if (monitor == nullptr) return fail("no monitor to centre the window on");

  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The window is already shown, so a centring position would no longer apply: move it instead.
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(window, &width, &height);
  // A window larger than the work area keeps its top-left corner, and so its title bar, on it.
  gtk_window_move(window, std::max(area.x, area.x + (area.width - width) / 2),
                  std::max(area.y, area.y + (area.height - height) / 2));
  return {};
}

}  // namespace desktop::gtk
