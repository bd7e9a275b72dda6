#include "page_bridge_gtk.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace desktop {
std::string_view bridge_world_script();
}

namespace desktop::gtk {

namespace {

// The script world in which the bridge's own script and message handler live.
constexpr const char* kBridgeWorld = "kelvo-bridge";
constexpr const char* kHandlerName = "desktop";

// A reply that may be given after the signal handler has returned; dropping it unanswered makes
// WebKit answer undefined.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(GObjectPtr<JSCContext>(JSC_CONTEXT(g_object_ref(context)))) {}

  void send(const std::string& text) {
    if (!reply_) return;
    GObjectPtr<JSCValue> value(jsc_value_new_string(context_.get(), text.c_str()));
    webkit_script_message_reply_return_value(reply_.get(), value.get());
    reply_.reset();
  }

 private:
  ScriptReplyPtr reply_;
  GObjectPtr<JSCContext> context_;
};

// The bridge world's script sends {"url": <its document's address>, "body": <the page's text>}.
PageMessage read_envelope(JSCValue* value) {
  PageMessage message;
  if (!jsc_value_is_string(value)) return message;
  const GText text(jsc_value_to_string(value));
  const auto envelope = nlohmann::json::parse(std::string_view(text.get()), nullptr, /*allow_exceptions=*/false);
  if (!envelope.is_object()) return message;
  if (const auto body = envelope.find("body"); body != envelope.end() && body->is_string())
    message.body = body->get<std::string>();
  if (const auto url = envelope.find("url"); url != envelope.end() && url->is_string() && !url->get<std::string>().empty())
    message.frame_url = url->get<std::string>();
  return message;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  const auto* link = static_cast<PageBridgeLink*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  if (link->on_message) link->on_message(read_envelope(value), [pending](std::string text) { pending->send(text); });
  return TRUE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  const auto* link = static_cast<PageBridgeLink*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && link->on_committed) link->on_committed();
}

void delete_link(gpointer data, GClosure*) { delete static_cast<PageBridgeLink*>(data); }

}  // namespace

void attach_page_bridge(WebKitUserContentManager* content, WebKitWebView* view, PageBridgeLink link) {
  const std::string source(bridge_world_script());
  UserScriptPtr script(webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld,
                                                        nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());

  // Each signal owns a copy of the link; both go with the view.
  g_signal_connect_data(content, "script-message-with-reply-received::desktop", G_CALLBACK(on_script_message),
                        new PageBridgeLink(link), delete_link, GConnectFlags{});
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), new PageBridgeLink(std::move(link)),
                        delete_link, GConnectFlags{});
  // Only in the bridge's world: the page's own world has no window.webkit.messageHandlers at all.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, kBridgeWorld);
}

void send_to_page(WebKitWebView* view, const std::string& message) {
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "message", "s", message.c_str());
  webkit_web_view_call_async_javascript_function(view, "window.__DESKTOP_DELIVER__(message);", -1,
                                                 g_variant_dict_end(&arguments), kBridgeWorld, nullptr, nullptr,
                                                 nullptr, nullptr);
}

}  // namespace desktop::gtk
