// The release-manifest reader over any endpoint answer: the JSON reader with its record of
// repeated keys, the manifest's rules and the package lookup for this system. What it accepts
// must be usable as it stands: a version that prints and parses back, a package URL that parses.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "desktop/semver.h"
#include "desktop/url.h"
#include "fuzz_property.h"
#include "updater/json_document.h"
#include "updater/platform.h"
#include "updater/release_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto document = updater::parse_json_document(text);
  if (!document) {
    fuzz::require(!document.error().text.empty(), "a refused document says why");
    return 0;
  }
  // The record of repeats grows with the text: each object or array in it at most once, each
  // repeat once.
  const auto count = [&](char c) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), c));
  };
  fuzz::require(document->containers.size() <= count('{') + count('['),
                "each container is recorded at most once");
  fuzz::require(document->duplicates.size() <= count(':'), "each repeat is recorded once");
  auto manifest = updater::read_release_manifest(*document);
  if (!manifest) {
    fuzz::require(!manifest.error().text.empty(), "a refused manifest says why");
    return 0;
  }
  const auto printed = desktop::semver::to_string(manifest->version);
  const auto reread = desktop::semver::parse(printed);
  fuzz::require(reread && *reread == manifest->version, "the announced version reads back");

  static const auto keys = updater::platform_keys(updater::current_platform_description());
  auto package = updater::find_package(*manifest, keys);
  if (!package) {
    fuzz::require(std::holds_alternative<std::map<std::string, updater::PlatformPackage>>(
                      manifest->packages),
                  "a manifest with one package serves every system");
    return 0;
  }
  fuzz::require(desktop::parse_url(package->url).has_value(), "the package URL parses");
  return 0;
}
