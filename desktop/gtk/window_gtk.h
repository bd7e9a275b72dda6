#pragma once

#include "desktop/error.h"
#include "desktop/platform_types.h"
#include "gobject_ptr.h"
#include "page_bridge_gtk.h"

namespace desktop::gtk {

// A shown toplevel window holding one web view.
struct NativeWindow {
  ToplevelPtr window;
  WebKitWebView* web_view = nullptr;  // owned by `window`
};

// The window is resizable; its client area starts at `desc.inner_size`, rounded to whole logical
// pixels, and its web view, whose page bridge goes to `bridge`, starts loading `desc.url`.
[[nodiscard]] Result<NativeWindow> build_window(const WindowSpec& desc, PageBridgeLink bridge);

// Moves the window to the centre of the work area of the monitor it is on.
[[nodiscard]] Result<void> center_on_work_area(GtkWindow* window);

}  // namespace desktop::gtk
