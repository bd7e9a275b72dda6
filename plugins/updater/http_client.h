#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.h"
#include "updater/proxy_environment.h"

namespace updater {

struct HttpOptions {
  std::string user_agent;
  bool accept_invalid_certs = false;
  bool accept_invalid_hostnames = false;
  // Unless insecure transport is allowed, a request made over HTTPS follows redirects to HTTPS
  // only: the manifest is not signed, so a hop to plain HTTP would hand it to anyone on the path.
  bool allow_insecure_transport = false;
};

struct HttpResponse {
  long status = 0;
  std::optional<std::uint64_t> content_length;  // only when the header is made of digits
  std::vector<std::uint8_t> body;
  // The answer had begun (status and headers read) when the transfer broke.
  std::optional<desktop::Error> body_error;
};

// Called for each received piece of the body: its length and the announced total, when known.
using ChunkCallback = std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total)>;

// The ways a request fails, each with its fixed text: "<description> for url (<url>)".
enum class HttpFault { send, decode, body, redirect };
[[nodiscard]] desktop::Error http_error(HttpFault fault, std::string_view url);

// Registers and initialises, on the calling thread, the GIO and libsoup types that a request's
// session uses. Call it on the main thread before any request thread starts: GLib deadlocks when
// one thread initialises a class whose properties need a type that another thread is registering
// at that moment, and the main thread registers GIO's socket types when the web engine first opens
// a D-Bus connection, just as the update thread makes its first session.
void register_http_types();

// GET requests over libsoup, synchronous on the calling thread. Each request has a session of its
// own, made and ended on that thread with a main context of its own as the thread's default, so
// nothing of it reaches the main thread's loop. Redirects are followed (to http and https only,
// from https to https only unless insecure transport is allowed, at most 10); proxies come from
// the standard environment variables, else from the desktop's proxy settings (GIO's default
// resolver); certificates are checked against the system's trust store, or against the CA bundle
// named by CURL_CA_BUNDLE or SSL_CERT_FILE instead; no time-out, overall or for a silent
// connection; the body is neither decoded nor sniffed, and held whole in memory.
class HttpClient {
 public:
  // Reads the proxy variables and the CA bundle's name from the environment.
  [[nodiscard]] static desktop::Result<HttpClient> create(HttpOptions options);

  // Fails only when no answer came (connection, TLS, protocol or redirect failure, or a proxy that
  // would not open a tunnel); an answer of any status is a response.
  [[nodiscard]] desktop::Result<HttpResponse> get(const std::string& url, std::string_view accept,
                                                  const ChunkCallback& on_chunk = {}) const;

 private:
  HttpClient(HttpOptions options, ProxyEnvironment proxies, std::optional<std::string> ca_bundle)
      : options_(std::move(options)), proxies_(std::move(proxies)), ca_bundle_(std::move(ca_bundle)) {}
  HttpOptions options_;
  ProxyEnvironment proxies_;
  std::optional<std::string> ca_bundle_;  // an absolute path
};

}  // namespace updater
