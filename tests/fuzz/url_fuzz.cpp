// The URL reader on any text. What it reads serialises to printable ASCII that reads back as
// itself, and the application's own pages are exactly the addresses that serialise under
// "kelvo://localhost" with nothing between the host and the path, query or fragment.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "desktop/origin.h"
#include "desktop/url.h"
#include "fuzz_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto url = desktop::parse_url(text);
  if (!url) {
    fuzz::require(!url.error().text.empty(), "a refusal says why");
    return 0;
  }
  const std::string& href = url->href;
  for (const char c : href) fuzz::require(c >= 0x20 && c <= 0x7E, "the serialisation is printable ASCII");
  const auto again = desktop::parse_url(href);
  fuzz::require(again.has_value() && again->href == href, "the serialisation reads back as itself");

  constexpr std::string_view app = "kelvo://localhost";
  const bool under_app = href.starts_with(app) &&
                         (href.size() == app.size() || href[app.size()] == '/' || href[app.size()] == '?' ||
                          href[app.size()] == '#');
  fuzz::require(desktop::is_app_page(*url) == under_app, "local exactly under kelvo://localhost");
  return 0;
}
