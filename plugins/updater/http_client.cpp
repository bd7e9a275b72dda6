#include "updater/http_client.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "desktop/glib_handle.h"
#include "updater/deferred_tls_database.h"
#include "updater/session_proxies.h"

namespace updater {
namespace {


constexpr int max_redirects = 10;
// A lying Content-Length must not make the reservation fail; past this the buffer grows as the
// bytes arrive.
constexpr std::uint64_t max_reservation = std::uint64_t{256} << 20;
constexpr std::size_t read_size = std::size_t{64} << 10;

// libsoup's own reading of http URLs, relaxed so that what the URL parser let through (such as a
// stray "%" in a package URL) is sent as written rather than refused.
constexpr auto uri_flags = static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS | G_URI_FLAGS_PARSE_RELAXED);

// The request's own main context, the calling thread's default while the request runs: whatever
// GIO or libsoup attaches to "the" context lands here, never on the main thread's loop. It is made
// first and ended last, so that the session is made and ended with it in place.
class RequestMainContext {
 public:
  RequestMainContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
  RequestMainContext(const RequestMainContext&) = delete;
  RequestMainContext& operator=(const RequestMainContext&) = delete;
  ~RequestMainContext() {
    // What closing the connections left to run.
    while (g_main_context_iteration(context_, FALSE)) {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }

 private:
  GMainContext* context_;
};

std::optional<std::string> ca_bundle_from_environment() {
  for (const char* name : {"CURL_CA_BUNDLE", "SSL_CERT_FILE"})
    if (const char* value = std::getenv(name); value != nullptr && *value != '\0') {
      // GIO takes an absolute path only.
      std::error_code ignored;
      const std::filesystem::path absolute = std::filesystem::absolute(value, ignored);
      return absolute.empty() ? std::string(value) : absolute.string();
    }
  return std::nullopt;
}

std::optional<std::uint64_t> digits_value(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// A Location of any 3xx answer but 304 is followed.
bool is_followed_redirect(unsigned status) { return status >= 300 && status <= 399 && status != 304; }

// Schemes compare without regard to case: "HTTPS://" is https.
bool scheme_is(GUri* uri, const char* scheme) { return g_ascii_strcasecmp(g_uri_get_scheme(uri), scheme) == 0; }

bool is_http_or_https(GUri* uri) { return scheme_is(uri, "http") || scheme_is(uri, "https"); }

// Which certificate faults the settings let pass: an invalid certificate is any fault but the
// host name, which only the host-name setting lets pass.
GTlsCertificateFlags tolerated_faults(const HttpOptions& options) {
  unsigned flags = 0;
  if (options.accept_invalid_certs) flags |= G_TLS_CERTIFICATE_VALIDATE_ALL & ~G_TLS_CERTIFICATE_BAD_IDENTITY;
  if (options.accept_invalid_hostnames) flags |= G_TLS_CERTIFICATE_BAD_IDENTITY;
  return static_cast<GTlsCertificateFlags>(flags);
}

// What a server's certificate is weighed against: the trust store, and the faults that the
// settings let pass.
struct CertificateRules {
  GTlsDatabase* trust;
  GTlsCertificateFlags tolerated;
};

// Called from libsoup's C frames: nothing here may throw.
extern "C" gboolean accept_certificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags faults,
                                       gpointer rules) noexcept {
  const auto* weighed = static_cast<const CertificateRules*>(rules);
  // A bundle that cannot be read trusts nothing, whatever faults the settings let pass.
  if (deferred_tls_database_failed(weighed->trust)) return FALSE;
  return (static_cast<unsigned>(faults) & ~static_cast<unsigned>(weighed->tolerated)) == 0 ? TRUE : FALSE;
}

}  // namespace

void register_http_types() {
  for (const GType type : {SOUP_TYPE_SESSION, SOUP_TYPE_MESSAGE, G_TYPE_INET_ADDRESS, G_TYPE_INET_SOCKET_ADDRESS,
                           G_TYPE_NETWORK_ADDRESS, G_TYPE_PROXY_ADDRESS, G_TYPE_SOCKET_CLIENT, G_TYPE_SOCKET_CONNECTION,
                           G_TYPE_TCP_CONNECTION, G_TYPE_SIMPLE_PROXY_RESOLVER, G_TYPE_TASK, G_TYPE_CANCELLABLE})
    g_type_class_unref(g_type_class_ref(type));
  for (const GType type : {G_TYPE_SOCKET_CONNECTABLE, G_TYPE_PROXY_RESOLVER, G_TYPE_PROXY, G_TYPE_TLS_CLIENT_CONNECTION})
    g_type_ensure(type);
}

namespace {

desktop::GObjectPtr<SoupSession> make_session(const HttpOptions& options, GProxyResolver* proxies,
                                       GTlsDatabase* trust) {
  desktop::GObjectPtr<SoupSession> session(soup_session_new());
  SoupSession* s = session.get();
  soup_session_set_user_agent(s, options.user_agent.c_str());
  // libsoup gives up on a connection that is silent for 60 s; a slow update server is waited for.
  soup_session_set_timeout(s, 0);
  // The package is signed as the server stores it: a server that marks a .tar.gz as gzip-encoded
  // must not have it unpacked on the way.
  soup_session_remove_feature_by_type(s, SOUP_TYPE_CONTENT_DECODER);
  soup_session_set_proxy_resolver(s, proxies);
  soup_session_set_tls_database(s, trust);
  return session;
}

// Reads the final answer's body; a failure from here on is a body error.
HttpResponse read_answer(SoupMessage* message, GInputStream* body, const std::string& url,
                         const ChunkCallback& on_chunk) {
  HttpResponse response;
  response.status = static_cast<long>(soup_message_get_status(message));
  const char* length = soup_message_headers_get_one(soup_message_get_response_headers(message), "Content-Length");
  if (length != nullptr) response.content_length = digits_value(length);
  // Out of memory, or the caller's progress callback, ends the transfer like a broken connection.
  try {
    if (response.content_length)
      response.body.reserve(static_cast<std::size_t>(std::min(*response.content_length, max_reservation)));
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(read_size);
    for (;;) {
      GError* error = nullptr;
      const gssize got = g_input_stream_read(body, buffer.get(), read_size, nullptr, &error);
      desktop::GErrorPtr owned_error(error);
      if (got < 0) {
        response.body_error = http_error(HttpFault::body, url);
        break;
      }
      if (got == 0) break;
      const auto count = static_cast<std::size_t>(got);
      response.body.insert(response.body.end(), buffer.get(), buffer.get() + count);
      if (on_chunk) on_chunk(count, response.content_length);
    }
  } catch (...) {
    response.body_error = http_error(HttpFault::body, url);
  }
  return response;
}

}  // namespace

desktop::Error http_error(HttpFault fault, std::string_view url) {
  std::string_view description;
  switch (fault) {
    case HttpFault::send:
      description = "error sending request";
      break;
    case HttpFault::decode:
      description = "error decoding response body";
      break;
    case HttpFault::body:
      description = "request or response body error";
      break;
    case HttpFault::redirect:
      description = "error following redirect";
      break;
  }
  return {std::string(description) + " for url (" + std::string(url) + ")"};
}

desktop::Result<HttpClient> HttpClient::create(HttpOptions options) {
  return HttpClient(std::move(options), current_proxy_environment(), ca_bundle_from_environment());
}

desktop::Result<HttpResponse> HttpClient::get(const std::string& url, std::string_view accept,
                                              const ChunkCallback& on_chunk) const {
  desktop::GUriPtr uri(g_uri_parse(url.c_str(), uri_flags, nullptr));
  if (!uri || !is_http_or_https(uri.get())) return std::unexpected(http_error(HttpFault::send, url));
  const bool https_only = !options_.allow_insecure_transport && scheme_is(uri.get(), "https");
  const std::string accept_value(accept);

  const RequestMainContext context;
  // The system's trust store, or the bundle named by the environment; read at the first handshake.
  const desktop::GObjectPtr<GTlsDatabase> trust(deferred_tls_database_new(ca_bundle_));
  const CertificateRules rules{trust.get(), tolerated_faults(options_)};
  const SessionProxies proxies(proxies_);
  const desktop::GObjectPtr<SoupSession> session = make_session(options_, proxies.resolver(), trust.get());
  for (int redirects = 0;; ++redirects) {
    const desktop::GObjectPtr<SoupMessage> message(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
    if (!message) return std::unexpected(http_error(HttpFault::send, url));
    // Redirects are followed here, where the rules for them are.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    soup_message_headers_replace(soup_message_get_request_headers(message.get()), "Accept", accept_value.c_str());
    if (rules.tolerated != 0)
      g_signal_connect(message.get(), "accept-certificate", G_CALLBACK(accept_certificate),
                       const_cast<CertificateRules*>(&rules));
    proxies.answer_challenges(message.get());

    GError* error = nullptr;
    const desktop::GObjectPtr<GInputStream> body(soup_session_send(session.get(), message.get(), nullptr, &error));
    desktop::GErrorPtr owned_error(error);
    if (!body) return std::unexpected(http_error(HttpFault::send, url));
    // An https answer comes over TLS; one without is the proxy's refusal of the tunnel.
    if (scheme_is(uri.get(), "https") && soup_message_get_tls_peer_certificate(message.get()) == nullptr)
      return std::unexpected(http_error(HttpFault::send, url));

    const unsigned status = soup_message_get_status(message.get());
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    if (!is_followed_redirect(status) || location == nullptr) return read_answer(message.get(), body.get(), url, on_chunk);

    if (redirects == max_redirects) return std::unexpected(http_error(HttpFault::redirect, url));
    desktop::GUriPtr next(g_uri_parse_relative(uri.get(), location, uri_flags, nullptr));
    if (!next || !is_http_or_https(next.get()) || (https_only && !scheme_is(next.get(), "https")))
      return std::unexpected(http_error(HttpFault::redirect, url));
    uri = std::move(next);
  }
}

}  // namespace updater
