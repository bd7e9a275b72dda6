#pragma once

#include <string>
#include <string_view>

#include "desktop/error.h"

namespace desktop {

// An absolute URL as the URL Standard's parser reads it (without a base), the way browsers and
// the web view read addresses: "http" and "https" (and the Standard's other special schemes) with
// their host rules, dot segments, backslashes and default ports; every other scheme with an opaque
// host, case kept, or an opaque path.
struct Url {
  std::string href;      // the serialisation: the bare origin gains the root path "/"
  std::string scheme;    // lower case
  std::string username;  // percent-encoded, as in `href`
  std::string password;
  std::string host;      // serialised; empty when the address has none
  std::string port;      // with the scheme's default filled in; empty when the scheme has none
  std::string path;      // serialised, dot segments resolved; the opaque path as it stands
  std::string query;     // without "?"
  std::string fragment;  // without "#"
};

// Errors are the parse's description: "Bad scheme" for an address without one, "Bad hostname",
// "Bad IPv6 address", "No host part in the URL", "Port number was not a decimal number between 0
// and 65535", and "Malformed input to a URL function" for text that is not UTF-8.
[[nodiscard]] Result<Url> parse_url(std::string_view text);

}  // namespace desktop
