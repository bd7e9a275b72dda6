#include "web_view_gtk.h"

#include "app_scheme_gtk.h"

#include <string>

namespace desktop::gtk {

WebKitWebView* make_web_view(const std::vector<std::string_view>& init_scripts, PageBridgeLink bridge) {
  register_app_scheme();
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  for (const std::string_view script_text : init_scripts) {
    const std::string source(script_text);  // WebKit copies it; it needs the terminating NUL
    UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                nullptr, nullptr));
    webkit_user_content_manager_add_script(content.get(), script.get());
  }

  // The view takes its own reference to the content manager. One manager per view, so a message
  // tells which view sent it.
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content.get()));
  attach_page_bridge(content.get(), view, std::move(bridge));
  return view;
}

}  // namespace desktop::gtk
