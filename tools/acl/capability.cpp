/*
 * Turns the JSON text of one capability into a Capability and stops at the first error. Unknown
 * keys are refused before any value is read, so a misspelt key cannot pass unnoticed. The members
 * are then checked in a fixed order, and nothing partial is returned. Reading from disk only
 * fetches the text and hands it to the same parser.
 */
#include "acl/capability.h"

#include "acl/json_fields.h"
#include "support/text_file.h"

namespace acl {

namespace fs = std::filesystem;
using desktop::fail;
using desktop::Result;

Result<Capability> parse_capability(std::string_view text, const fs::path& file) {
  const std::string where = file.string();
  auto doc = parse_object(text, where);
  if (!doc) return std::unexpected(doc.error());
  if (auto ok = only_keys(*doc,
                          {"identifier", "description", "windows", "webviews", "local", "remote",
                           "platforms", "permissions"},
                          where);
      !ok)
    return std::unexpected(ok.error());

  Capability capability;
  auto identifier = string_member(*doc, "identifier", where);
  if (!identifier) return std::unexpected(identifier.error());
  capability.identifier = *identifier;
  // The description is checked for its type but not stored; Capability has no field for it.
  if (doc->contains("description") && !(*doc)["description"].is_string())
    return fail(where + ": \"description\" must be a string");

  auto windows = string_list(*doc, "windows", where);
  if (!windows) return std::unexpected(windows.error());
  capability.windows = *windows;
  auto webviews = string_list(*doc, "webviews", where);
  if (!webviews) return std::unexpected(webviews.error());
  capability.webviews = *webviews;

  // Without the key the struct's default of true stands, so a capability is local unless it says
  // false.
  if (const auto local = doc->find("local"); local != doc->end()) {
    if (!local->is_boolean())
      return fail(where + ": \"local\" must be true or false");
    capability.local = local->get<bool>();
  }
  if (const auto remote = doc->find("remote"); remote != doc->end()) {
    const std::string at = where + ": \"remote\"";
    if (!remote->is_object()) return fail(at + " must be an object");
    if (auto ok = only_keys(*remote, {"urls"}, at); !ok) return std::unexpected(ok.error());
    auto urls = string_list(*remote, "urls", at);
    if (!urls) return std::unexpected(urls.error());
    capability.remote_urls = *urls;
  }
  // The optional is set only when the key is there, because unset means every platform and an
  // empty list would match none.
  if (doc->contains("platforms")) {
    auto platforms = string_list(*doc, "platforms", where);
    if (!platforms) return std::unexpected(platforms.error());
    capability.platforms = *platforms;
  }
  if (!doc->contains("permissions"))
    return fail(where + ": \"permissions\" is missing");
  auto permissions = string_list(*doc, "permissions", where);
  if (!permissions) return std::unexpected(permissions.error());
  capability.permissions = *permissions;
  return capability;
}

Result<Capability> read_capability(const fs::path& file) {
  auto text = tools::read_text_file(file);
  if (!text) return std::unexpected(text.error());
  return parse_capability(*text, file);
}

}  // namespace acl
