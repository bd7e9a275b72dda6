#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "updater/proxy_environment.h"

namespace updater {

// The proxies of one request's session: those that the variables name, else the desktop's (GIO's
// default resolver, which follows GNOME's settings and libproxy's); none at all when "no_proxy" is
// "*". Credentials in a proxy's URI ("http://user:password@proxy:3128", from a variable or the
// desktop's settings) are kept out of libsoup's sight, which would otherwise send a plain http
// request to the proxy's own address; they answer the proxy's challenge instead.
class SessionProxies {
 public:
  explicit SessionProxies(const ProxyEnvironment& proxies);
  SessionProxies(const SessionProxies&) = delete;
  SessionProxies& operator=(const SessionProxies&) = delete;
  ~SessionProxies();

  // For the session; none: every host is reached directly.
  [[nodiscard]] GProxyResolver* resolver() const { return without_credentials_; }

  // Lets the message answer a proxy's request for credentials, once, with those in its URI.
  void answer_challenges(SoupMessage* message) const;

 private:
  GProxyResolver* with_credentials_ = nullptr;
  GProxyResolver* without_credentials_ = nullptr;
};

}  // namespace updater
