#include "app_scheme_gtk.h"

#include <gio/gio.h>

#include <string>

#include "desktop/origin.h"
#include "gobject_ptr.h"

namespace desktop::gtk {

namespace {

// Main thread only, like every request callback.
AppSchemeHandler& current_handler() {
  static AppSchemeHandler handler;
  return handler;
}

// WebKit's own error page puts the message into its markup as it stands, and the message quotes
// the address, which the page that navigated there chose.
void fail_request(WebKitURISchemeRequest* request, const std::string& text) {
  const GText markup(g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size())));
  const GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, markup.get()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer) {
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const AppSchemeHandler& handler = current_handler();
  if (!handler) {
    fail_request(request, uri + " is not served");
    return;
  }
  const AppSchemeResponse answer = handler(uri);
  if (answer.failure) {
    fail_request(request, *answer.failure);
    return;
  }
  // A copy: the stream may be read after the table it came from is gone.
  const GBytesPtr bytes(g_bytes_new(answer.body.data(), answer.body.size()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(answer.body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void set_app_scheme_handler(AppSchemeHandler handler) { current_handler() = std::move(handler); }

void register_app_scheme() {
  static const bool registered = [] {
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), scheme.c_str(), on_request, nullptr,
                                           nullptr);
    return true;
  }();
  static_cast<void>(registered);
}

void clear_app_scheme_handler() { current_handler() = nullptr; }

}  // namespace desktop::gtk
