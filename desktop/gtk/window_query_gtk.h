#pragma once

#include <optional>

#include "desktop/backend.h"
#include "gobject_ptr.h"

namespace desktop::gtk {

// What the window manager and GTK say of a shown window, in physical pixels; fails for a window
// that has no X window yet.
[[nodiscard]] Result<WindowState> query_window_state(GtkWindow* window);

// The web view's allocation inside its window.
[[nodiscard]] Result<WebViewBounds> query_webview_bounds(WebKitWebView* view);

// The monitor that holds most of the window.
[[nodiscard]] Result<std::optional<MonitorInfo>> query_window_monitor(GtkWindow* window);

[[nodiscard]] Result<PhysicalPosition> query_cursor_position(GdkDisplay* display);

void toggle_maximized(GtkWindow* window);

// Developer extras are switched on for the view the first time its inspector is asked for.
void toggle_inspector(WebKitWebView* view);

}  // namespace desktop::gtk
