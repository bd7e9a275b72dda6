#pragma once

#include <string_view>
#include <vector>

#include "gobject_ptr.h"
#include "page_bridge_gtk.h"

namespace desktop::gtk {

// A web view with WebKit's default settings that gives `init_scripts`, in order, to its top frame
// at document start on every page it loads, and carries the page bridge to `bridge`. The view
// comes back floating, for a container to take.
[[nodiscard]] WebKitWebView* make_web_view(const std::vector<std::string_view>& init_scripts, PageBridgeLink bridge);

}  // namespace desktop::gtk
