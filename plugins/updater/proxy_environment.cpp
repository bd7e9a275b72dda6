/*
 * Reads the proxy variables through a lookup function into a ProxyEnvironment. Each proxy value
 * passes through first_set, which picks the spelling, and proxy_uri, which settles the scheme,
 * while the host list is split at commas and trimmed. current_proxy_environment merely supplies
 * std::getenv as the lookup, so the parsing works on any source of variables.
 */
#include "updater/proxy_environment.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace updater {
namespace {

std::optional<std::string> first_set(const EnvironmentLookup& lookup, const char* lower, const char* upper) {
  for (const char* name : {lower, upper})
    if (auto value = lookup(name); value && !value->empty()) return value;
  return std::nullopt;
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  // Text of blanks alone ends here, before npos could enter the length computed below.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "proxy.example:3128" is how the variables are often written; the scheme is then http.
// "socks5h" (names resolved by the proxy) is what GIO's "socks5" does anyway.
std::optional<std::string> proxy_uri(std::optional<std::string> value) {
  if (!value) return value;
  const auto separator = value->find("://");
  if (separator == std::string::npos) return "http://" + *value;
  std::string scheme = value->substr(0, separator);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (scheme == "socks5h") scheme = "socks5";
  return scheme + value->substr(separator);
}

}  // namespace

bool ProxyEnvironment::every_host_direct() const {
  // The entry has to be exactly "*"; "*.example" does not count.
  return std::find(direct_hosts.begin(), direct_hosts.end(), "*") != direct_hosts.end();
}

ProxyEnvironment read_proxy_environment(const EnvironmentLookup& lookup) {
  ProxyEnvironment proxies;
  proxies.http = proxy_uri(first_set(lookup, "http_proxy", "HTTP_PROXY"));
  proxies.https = proxy_uri(first_set(lookup, "https_proxy", "HTTPS_PROXY"));
  proxies.all = proxy_uri(first_set(lookup, "all_proxy", "ALL_PROXY"));
  const std::string hosts = first_set(lookup, "no_proxy", "NO_PROXY").value_or("");
  // After the last entry `start` is size() + 1, which ends the loop. "a, ,b" yields "a" and "b",
  // since the blank middle entry is dropped.
  for (std::size_t start = 0; start <= hosts.size();) {
    std::size_t end = hosts.find(',', start);
    if (end == std::string::npos) end = hosts.size();
    const std::string_view entry = trim(std::string_view(hosts).substr(start, end - start));
    if (!entry.empty()) proxies.direct_hosts.emplace_back(entry);
    start = end + 1;
  }
  return proxies;
}

ProxyEnvironment current_proxy_environment() {
  return read_proxy_environment([](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  });
}

}  // namespace updater
