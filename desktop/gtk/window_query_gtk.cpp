/*
 * Reads the live state of a GTK window, its web view, its monitor and the pointer, and flips two
 * things: maximisation and the inspector. GDK reports lengths in application pixels, so geometry
 * is multiplied by an integer scale factor before it is returned; query_window_monitor leaves that
 * step to monitor_info. Nothing is cached between calls. Handles that may be absent, such as the
 * GdkWindow before realisation, are tested before use and become an error or an empty result.
 */
#include "window_query_gtk.h"

#include <cstring>
#include <string_view>

#include "gobject_ptr.h"
#include "monitor_gtk.h"

namespace desktop::gtk {

namespace {

// Clamps a negative length to 0 before the unsigned cast, which would otherwise wrap it to a huge
// size; 800 at scale 2 gives 1600.
std::uint32_t physical(int length, int scale) {
  return length < 0 ? 0 : static_cast<std::uint32_t>(length) * static_cast<std::uint32_t>(scale);
}

// GTK asks for a dark variant through the setting or through a theme named for it.
Theme current_theme(GtkWidget* widget) {
  GtkSettings* settings = gtk_widget_get_settings(widget);
  gboolean prefer_dark = FALSE;
  gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &theme_name, nullptr);
  // g_object_get hands back a newly allocated string, so it is owned here; the view below points
  // into it and must not outlive it.
  const GText owned(theme_name);
  const std::string_view name = theme_name != nullptr ? theme_name : "";
  // Either sign is enough: a theme called "Adwaita-dark" counts as dark even with the preference
  // off.
  const bool dark = prefer_dark != FALSE || name.ends_with("-dark") || name.ends_with(":dark");
  return dark ? Theme::dark : Theme::light;
}

}  // namespace

Result<WindowState> query_window_state(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  // A widget has no GdkWindow until it is realised, and the state flags and geometry below are all
  // read from it.
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface == nullptr) return fail("the window is not shown yet");
  const int scale = gtk_widget_get_scale_factor(widget);
  const GdkWindowState flags = gdk_window_get_state(surface);

  WindowState state;
  const char* title = gtk_window_get_title(window);
  state.title = title != nullptr ? title : "";
  int x = 0;
  int y = 0;
  // The origin is that of the client area in root coordinates, while the frame extents below also
  // take in the window manager's decorations, so inner and outer values can differ.
  gdk_window_get_origin(surface, &x, &y);
  state.inner_position = {x * scale, y * scale};
  state.inner_size = {physical(gdk_window_get_width(surface), scale), physical(gdk_window_get_height(surface), scale)};
  GdkRectangle frame{};
  gdk_window_get_frame_extents(surface, &frame);
  state.outer_position = {frame.x * scale, frame.y * scale};
  state.outer_size = {physical(frame.width, scale), physical(frame.height, scale)};
  state.scale_factor = static_cast<double>(scale);
  state.always_on_top = (flags & GDK_WINDOW_STATE_ABOVE) != 0;
  state.closable = gtk_window_get_deletable(window) != FALSE;
  state.decorated = gtk_window_get_decorated(window) != FALSE;
  state.enabled = gtk_widget_get_sensitive(widget) != FALSE;
  state.focused = gtk_window_is_active(window) != FALSE;
  state.fullscreen = (flags & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  state.resizable = gtk_window_get_resizable(window) != FALSE;
  // GTK has no switch of its own for these: a window that can be resized can be maximised, and
  // every normal window can be minimised.
  state.maximizable = state.resizable;
  state.minimizable = true;
  state.maximized = gtk_window_is_maximized(window) != FALSE;
  state.minimized = (flags & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // This is GTK's own show/hide flag, so a minimised window can still count as visible.
  state.visible = gtk_widget_is_visible(widget) != FALSE;
  state.theme = current_theme(widget);
  return state;
}

Result<WebViewBounds> query_webview_bounds(WebKitWebView* view) {
  GtkWidget* widget = GTK_WIDGET(view);
  if (!gtk_widget_get_realized(widget)) return fail("the web view is not shown yet");
  GtkAllocation allocation{};
  gtk_widget_get_allocation(widget, &allocation);
  const int scale = gtk_widget_get_scale_factor(widget);
  // Position and size share one scale: an allocation at (0, 30) with scale 2 is reported at (0,
  // 60).
  return WebViewBounds{{allocation.x * scale, allocation.y * scale},
                       {physical(allocation.width, scale), physical(allocation.height, scale)}};
}

Result<std::optional<MonitorInfo>> query_window_monitor(GtkWindow* window) {
  GtkWidget* widget = GTK_WIDGET(window);
  GdkWindow* surface = gtk_widget_get_window(widget);
  // Having no surface is a successful empty answer here, whereas query_window_state treats it as
  // an error.
  if (surface == nullptr) return std::optional<MonitorInfo>{};
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, surface);
  if (monitor == nullptr) return std::optional<MonitorInfo>{};
  return std::optional<MonitorInfo>(monitor_info(display, monitor));
}

Result<PhysicalPosition> query_cursor_position(GdkDisplay* display) {
  if (display == nullptr) return fail("no display is open");
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return fail("the display has no pointer");
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
  // The scale comes from the monitor under the pointer, since monitors may differ; without a
  // monitor the coordinates pass through unchanged.
  const int scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return PhysicalPosition{x * scale, y * scale};
}

void toggle_maximized(GtkWindow* window) {
  if (gtk_window_is_maximized(window) != FALSE) {
    gtk_window_unmaximize(window);
  } else {
    gtk_window_maximize(window);
  }
}

void toggle_inspector(WebKitWebView* view) {
  // Must come before the inspector is shown, because WebKit offers it only for views with
  // developer extras enabled.
  webkit_settings_set_enable_developer_extras(webkit_web_view_get_settings(view), TRUE);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  // The inspector has a web view of its own only while it is open, so null means it has to be
  // shown.
  if (webkit_web_inspector_get_web_view(inspector) != nullptr) {
    webkit_web_inspector_close(inspector);
  } else {
    webkit_web_inspector_show(inspector);
  }
}

}  // namespace desktop::gtk
