#include "desktop/origin.h"

#include "desktop/url.h"

#include <algorithm>
#include <optional>

namespace desktop {

namespace {

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return out;
}

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme before the first ":", lower-cased, or none when the text does not start with one.
std::optional<std::string> scheme_of(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i)
    if (!is_scheme_char(url[i], i == 0)) return std::nullopt;
  return lower_ascii(url.substr(0, colon));
}

struct UrlParts {
  std::string scheme;
  std::string host;
  std::string port;  // with the scheme's default filled in; empty when the scheme has none
  std::string path;  // dot segments resolved
};

std::optional<UrlParts> parse(std::string_view text) {
  auto url = parse_url(text);
  if (!url) return std::nullopt;
  return UrlParts{lower_ascii(url->scheme), lower_ascii(url->host), url->port, url->path};
}

// "/app" covers "/app" and "/app/x" but not "/apple".
bool path_under(std::string_view path, std::string_view base) {
  if (!path.starts_with(base)) return false;
  return path.size() == base.size() || base.ends_with('/') || path[base.size()] == '/';
}

bool under_frontend(const UrlParts& page, std::string_view frontend_url) {
  const auto base = parse(frontend_url);
  return base && page.scheme == base->scheme && page.host == base->host &&
         page.port == base->port && path_under(page.path, base->path);
}

}  // namespace

Origin classify_origin(std::string_view page_url, const OriginRules& rules) {
  if (const auto scheme = scheme_of(page_url)) {
    for (const auto& custom : rules.custom_schemes)
      if (lower_ascii(custom) == *scheme) return LocalOrigin{};
  }
  if (const auto page = parse(page_url)) {
    if (page->scheme == kAppScheme && page->host == "localhost") return LocalOrigin{};
    if (rules.frontend_url && under_frontend(*page, *rules.frontend_url)) return LocalOrigin{};
  }
  return RemoteOrigin{std::string(page_url)};
}

}  // namespace desktop
