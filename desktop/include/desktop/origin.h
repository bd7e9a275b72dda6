#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/url.h"

namespace desktop {

// The scheme at which the framework serves the application's own pages, always with the host
// "localhost": "kelvo://localhost/index.html".
inline constexpr std::string_view kAppScheme = "kelvo";

// Where a calling page comes from, as the access check sees it.
struct LocalOrigin {
  friend bool operator==(const LocalOrigin&, const LocalOrigin&) = default;
};
struct RemoteOrigin {
  std::string url;
  friend bool operator==(const RemoteOrigin&, const RemoteOrigin&) = default;
};
using Origin = std::variant<LocalOrigin, RemoteOrigin>;

struct OriginRules {
  // The application's own front-end address; pages under it (same scheme, host and port, and a
  // path at or below its path) are local.
  std::optional<std::string> frontend_url;
  // Custom schemes registered with the framework; any page on them is local.
  std::vector<std::string> custom_schemes;
};

// One of the application's own pages: the application scheme with the host exactly "localhost"
// (a non-special scheme, so the host is opaque and its case counts), no user information and no
// port. The application scheme serves these addresses and no others.
[[nodiscard]] bool is_app_page(const Url& url);

// Local for the application's own pages, for pages under the front-end address and for
// registered custom schemes; remote, with the address, for everything else, including addresses
// that do not parse.
[[nodiscard]] Origin classify_origin(std::string_view page_url, const OriginRules& rules);

}  // namespace desktop
