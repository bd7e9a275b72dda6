#include "app_scheme.h"

#include <cstdint>
#include <optional>
#include <string>

#include "desktop/origin.h"
#include "desktop/url.h"

namespace desktop {

namespace {

constexpr std::string_view kNotFound = "not found\n";

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Asset paths are stored as plain text, addresses carry them percent-encoded.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

AppSchemeResponse not_found() { return AppSchemeResponse{404, "text/plain", bytes_of(kNotFound), std::nullopt}; }

AppSchemeResponse refused(std::string text) { return AppSchemeResponse{0, "", {}, std::move(text)}; }

}  // namespace

AppSchemeResponse serve_app_scheme(const EmbeddedAssets* assets, std::string_view uri) {
  auto url = parse_url(uri);
  if (!url) return refused("not an address: " + std::string(uri));
  if (url->scheme != kAppScheme || url->host != "localhost")
    return refused(std::string(uri) + " is not served: the application's pages are at " + std::string(kAppScheme) +
                   "://localhost/");
  auto path = percent_decode(url->path);
  if (!path) return not_found();
  if (path->empty() || *path == "/") *path = "/index.html";
  if (assets == nullptr) return not_found();
  const auto asset = assets->get(*path);
  if (!asset) return not_found();
  const std::string_view mime = asset->mime_type.empty() ? "application/octet-stream" : asset->mime_type;
  return AppSchemeResponse{200, std::string(mime), asset->bytes, std::nullopt};
}

}  // namespace desktop
