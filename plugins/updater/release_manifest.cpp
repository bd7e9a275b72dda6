/*
 * Turns a parsed JSON answer into a ReleaseManifest and picks a package out of it.
 * read_release_manifest looks for repeated keys first, then reads the version, the texts, the
 * `platforms` table and the top-level pair, and stops at the first error. The packages end up as
 * either a map or a single PlatformPackage, and find_package branches on which of the two is held.
 * Signatures are checked here for presence and type, not against any data.
 */
#include "updater/release_manifest.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "desktop/url.h"
#include "updater/json_errors.h"
#include "updater/rfc3339.h"

namespace updater {
namespace {

using desktop::Result;
using nlohmann::json;

// Root keys that may not be repeated. "name" is absent because check_duplicates turns it into
// "version" before looking here.
constexpr std::array<std::string_view, 6> manifest_fields = {"version",   "notes", "pub_date",
                                                             "platforms", "url",   "signature"};
constexpr std::array<std::string_view, 2> package_fields = {"url", "signature"};

bool contains(std::span<const std::string_view> fields, std::string_view key) {
  return std::find(fields.begin(), fields.end(), key) != fields.end();
}

// Repeats of keys that the reader takes: nlohmann kept only one of their values. Repeats of keys
// that it ignores, or of platform names, do no harm.
Result<void> check_duplicates(const JsonDocument& document) {
  for (const DuplicateKey& duplicate : document.duplicates) {
    // `duplicate.object` and `parent` are indexes into `containers`. The object at
    // platforms.linux-x86_64 has depth 2 and a parent whose key is "platforms", so a second "url"
    // in it is refused, while one in an object nested elsewhere is passed over.
    const JsonContainer& object = document.containers[duplicate.object];
    if (object.depth == 0) {
      // "name" stands for "version".
      const std::string_view key =
          duplicate.key == "name" ? std::string_view("version") : std::string_view(duplicate.key);
      if (contains(manifest_fields, key)) return std::unexpected(duplicate_field(key));
    } else if (object.depth == 2 && document.containers[*object.parent].key == "platforms" &&
               contains(package_fields, duplicate.key)) {
      return std::unexpected(duplicate_field(duplicate.key));
    }
  }
  return {};
}

// A string, or none for null and absence; anything else is refused.
Result<std::optional<std::string>> optional_string(const json& object, std::string_view key,
                                                   std::string_view at) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) return std::unexpected(invalid_type(*it, "a string", at));
  return it->get<std::string>();
}

// The parsed form is discarded; callers keep the URL as the text they were given.
Result<void> check_url(const std::string& url) {
  if (auto parsed = desktop::parse_url(url); !parsed) return std::unexpected(parsed.error());
  return {};
}

// `at` is the path used in type errors, such as "platforms.linux-x86_64", extended by ".url" or
// ".signature" for the members.
Result<PlatformPackage> read_package(const json& entry, const std::string& at) {
  if (!entry.is_object())
    return std::unexpected(invalid_type(entry, "an object with `url` and `signature`", at));
  auto url = optional_string(entry, "url", at + ".url");
  if (!url) return std::unexpected(url.error());
  if (*url)
    if (auto valid = check_url(**url); !valid) return std::unexpected(valid.error());
  auto signature = optional_string(entry, "signature", at + ".signature");
  if (!signature) return std::unexpected(signature.error());
  // Absence is reported only after both types have been checked, so an entry holding just
  // "signature": 5 is refused for the wrong type, not for the missing url.
  if (!*url) return std::unexpected(missing_field("url"));
  if (!*signature) return std::unexpected(missing_field("signature"));
  // The first star opens the Result, the second the optional; both were tested above.
  return PlatformPackage{std::move(**url), std::move(**signature)};
}

Result<desktop::semver::Version> read_version(const json& manifest) {
  const bool has_version = manifest.contains("version");
  const bool has_name = manifest.contains("name");
  // The two keys are spellings of one field, so having both is a duplicate even when their values
  // agree.
  if (has_version && has_name) return std::unexpected(duplicate_field("version"));
  if (!has_version && !has_name) return std::unexpected(missing_field("version"));
  const char* key = has_version ? "version" : "name";
  const json& value = manifest.at(key);
  // Unlike the optional texts, null is not taken as absence here: "version": null is a type error.
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string", key));
  std::string_view text = value.get_ref<const std::string&>();
  // Every leading "v" goes, so "vv1.2.0" is parsed as "1.2.0". For text of nothing but "v" the
  // search gives npos, and the minimum keeps remove_prefix within the text, leaving an empty
  // string to the parser.
  text.remove_prefix(std::min(text.find_first_not_of('v'), text.size()));
  return desktop::semver::parse(text);
}

}  // namespace

Result<ReleaseManifest> read_release_manifest(const JsonDocument& document) {
  const json& manifest = document.value;
  if (!manifest.is_object())
    return std::unexpected(invalid_type(manifest, "a release manifest object", ""));
  if (auto unique = check_duplicates(document); !unique) return std::unexpected(unique.error());

  ReleaseManifest out;
  auto version = read_version(manifest);
  if (!version) return std::unexpected(version.error());
  out.version = std::move(*version);

  auto notes = optional_string(manifest, "notes", "notes");
  if (!notes) return std::unexpected(notes.error());
  out.notes = std::move(*notes);
  auto pub_date = optional_string(manifest, "pub_date", "pub_date");
  if (!pub_date) return std::unexpected(pub_date.error());
  out.pub_date = std::move(*pub_date);

  std::optional<std::map<std::string, PlatformPackage>> platforms;
  if (const auto it = manifest.find("platforms"); it != manifest.end() && !it->is_null()) {
    if (!it->is_object()) return std::unexpected(invalid_type(*it, "an object", "platforms"));
    // Created before the loop so that an empty object still counts as a table, whereas null leaves
    // the optional empty and lets the top-level pair serve.
    platforms.emplace();
    for (const auto& [key, entry] : it->items()) {
      // One faulty entry fails the whole manifest, even when it belongs to a platform that is not
      // the one being updated.
      auto package = read_package(entry, "platforms." + key);
      if (!package) return std::unexpected(package.error());
      platforms->emplace(key, std::move(*package));
    }
  }
  // The top-level pair is read even when a table exists, so a value of the wrong type is refused
  // in either case; presence and URL syntax matter only without a table.
  auto url = optional_string(manifest, "url", "url");
  if (!url) return std::unexpected(url.error());
  auto signature = optional_string(manifest, "signature", "signature");
  if (!signature) return std::unexpected(signature.error());

  // The date is not used, but a manifest that carries a malformed one is not trusted.
  if (out.pub_date)
    if (auto date = check_rfc3339_date_time(*out.pub_date); !date)
      return desktop::fail("invalid value for `pub_date`: " + date.error().text);

  // Assigning the map selects the variant's second alternative, by which find_package recognises a
  // manifest with a table.
  if (platforms) {
    out.packages = std::move(*platforms);
    return out;
  }
  if (!*url)
    return desktop::fail("the `url` field was not set on the updater response");
  if (auto valid = check_url(**url); !valid) return std::unexpected(valid.error());
  if (!*signature)
    return desktop::fail("the `signature` field was not set on the updater response");
  out.packages = PlatformPackage{std::move(**url), std::move(**signature)};
  return out;
}

Result<PlatformPackage> find_package(const ReleaseManifest& manifest,
                                     std::span<const std::string> keys) {
  // The keys are not consulted for a single package, so even an empty list of keys gets it.
  if (const auto* single = std::get_if<PlatformPackage>(&manifest.packages)) return *single;
  const auto& platforms = std::get<std::map<std::string, PlatformPackage>>(manifest.packages);
  // The order of `keys` decides, not that of the map: with entries for both "linux-x86_64" and
  // "linux-x86_64-app", the one named first in `keys` is returned.
  for (const std::string& key : keys)
    if (const auto it = platforms.find(key); it != platforms.end()) return it->second;

  std::string list = "[";
  // Keys a and b are listed as ["a", "b"], and no keys at all as [].
  for (std::size_t i = 0; i < keys.size(); ++i) list += (i ? ", \"" : "\"") + keys[i] + "\"";
  list += "]";
  return desktop::fail("None of the fallback platforms `" + list +
                           "` were found in the response `platforms` object");
}

}  // namespace updater
