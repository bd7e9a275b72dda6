#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// One environment variable's value; none when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;

// The proxies that the standard variables name: "http_proxy" for http URLs, "https_proxy" for
// https URLs, "all_proxy" for either when the scheme's own is not named, and "no_proxy" for the
// hosts reached directly. Each is read in lower case first, then in upper case ("HTTP_PROXY");
// an empty value counts as unset.
struct ProxyEnvironment {
  // Proxy URIs, with "http://" put before a bare "host:port".
  std::optional<std::string> http;
  std::optional<std::string> https;
  std::optional<std::string> all;
  // The entries of "no_proxy" as written (host names, domains, addresses, ranges), trimmed.
  std::vector<std::string> direct_hosts;

  // When no variable names a proxy, the desktop's proxy settings decide instead; "no_proxy" alone
  // does not hand the decision to the variables.
  [[nodiscard]] bool names_a_proxy() const { return http || https || all; }
  // "*" among the hosts: every host is reached directly.
  [[nodiscard]] bool every_host_direct() const;
};

[[nodiscard]] ProxyEnvironment read_proxy_environment(const EnvironmentLookup& lookup);

// Of this process's environment.
[[nodiscard]] ProxyEnvironment current_proxy_environment();

}  // namespace updater
