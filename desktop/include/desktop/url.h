#pragma once

#include <string>
#include <string_view>

#include "desktop/error.h"

namespace desktop {

// An absolute URL after parsing and normalisation: what the URL Standard's parser serialises for
// the addresses the shell opens (the bare origin gains the root path "/", a "#" starts the
// fragment, and characters outside the query and fragment sets are percent-encoded).
struct Url {
  std::string href;
  std::string scheme;
  std::string host;
  std::string port;      // with the scheme's default filled in; empty when the scheme has none
  std::string path;
  std::string query;     // without "?"
  std::string fragment;  // without "#"
};

// Schemes libcurl does not speak (such as the framework's own) parse too.
[[nodiscard]] Result<Url> parse_url(std::string_view text);

}  // namespace desktop
