#pragma once

#include <functional>
#include <string>

#include "desktop/backend.h"
#include "gobject_ptr.h"

namespace desktop::gtk {

// Where a web view's bridge hands what its page does; called on the main thread.
struct PageBridgeLink {
  std::function<void(const PageMessage&, PageReply)> on_message;
  std::function<void()> on_committed;
};

// Gives the view's top frame the bridge: the script of the bridge's own script world and the
// message handler that exists only in that world. Connect before the view loads anything.
void attach_page_bridge(WebKitUserContentManager* content, WebKitWebView* view, PageBridgeLink link);

// Hands `message` to the bridge of the page now in `view`; a page without one drops it.
void send_to_page(WebKitWebView* view, const std::string& message);

}  // namespace desktop::gtk
