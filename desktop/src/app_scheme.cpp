/*
 * Answers a request in stages: the address is parsed, checked to be an application page,
 * percent-decoded and looked up among the embedded assets. A failure in the first two stages gives
 * a failed request with status 0 and a message, while a later one gives an ordinary 404.
 */
#include "app_scheme.h"

#include <cstdint>
#include <string>

#include "desktop/origin.h"
#include "desktop/url.h"
#include "percent_encoding.h"

namespace desktop {

namespace {

constexpr std::string_view kNotFound = "not found\n";

// This is a view and not a copy, so the text must outlive it, as the constant above does.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

AppSchemeResponse not_found() { return AppSchemeResponse{404, "text/plain", bytes_of(kNotFound), std::nullopt}; }

AppSchemeResponse refused(std::string text) { return AppSchemeResponse{0, "", {}, std::move(text)}; }

}  // namespace

AppSchemeResponse serve_app_scheme(const EmbeddedAssets* assets, std::string_view uri) {
  auto url = parse_url(uri);
  if (!url) return refused("not an address: " + std::string(uri));
  if (!is_app_page(*url))
    return refused(std::string(uri) + " is not served: the application's pages are at " + std::string(kAppScheme) +
                   "://localhost/");
  // Assets are looked up by decoded path, so "/a%20b.html" finds the asset "/a b.html".
  auto path = percent_decode_strict(url->path);
  if (!path) return not_found();
  if (path->empty() || *path == "/") *path = "/index.html";
  if (assets == nullptr) return not_found();
  const auto asset = assets->get(*path);
  if (!asset) return not_found();
  const std::string_view mime = asset->mime_type.empty() ? "application/octet-stream" : asset->mime_type;
  return AppSchemeResponse{200, std::string(mime), asset->bytes, std::nullopt};
}

}  // namespace desktop
