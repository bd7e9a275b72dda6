/*
 * Sorts a page address into local or remote for the access checks. A page is local when one of
 * three rules holds: a custom scheme, the application's own address, or a place under the frontend
 * URL.
 */
#include "desktop/origin.h"

#include "ascii_case.h"
#include "desktop/url.h"

namespace desktop {

namespace {

// "/app" covers "/app" and "/app/x" but not "/apple".
bool path_under(std::string_view path, std::string_view base) {
  // When the sizes differ, the path is longer than the base, so reading the character just after
  // the base stays in range.
  if (!path.starts_with(base)) return false;
  return path.size() == base.size() || base.ends_with('/') || path[base.size()] == '/';
}

bool under_frontend(const Url& page, std::string_view frontend_url) {
  // A frontend URL that does not parse covers no page.
  const auto base = parse_url(frontend_url);
  return base && page.scheme == base->scheme && page.host == base->host &&
         page.port == base->port && path_under(page.path, base->path);
}

}  // namespace

bool is_app_page(const Url& url) {
  return url.scheme == kAppScheme && url.host == "localhost" && url.username.empty() && url.password.empty() &&
         url.port.empty();
}

Origin classify_origin(std::string_view page_url, const OriginRules& rules) {
  if (const auto page = parse_url(page_url)) {
    for (const auto& custom : rules.custom_schemes)
      if (ascii_lower(custom) == page->scheme) return LocalOrigin{};
    if (is_app_page(*page)) return LocalOrigin{};
    if (rules.frontend_url && under_frontend(*page, *rules.frontend_url)) return LocalOrigin{};
  }
  // An address that does not parse ends up here too, with its text kept as given.
  return RemoteOrigin{std::string(page_url)};
}

}  // namespace desktop
