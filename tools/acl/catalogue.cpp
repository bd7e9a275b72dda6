/*
 * Turns manifest files into the catalogue, stopping at the first error. For each directory the
 * JSON files are gathered, sorted and parsed one by one, and each manifest is stored under the
 * name it declares, not its file name. Within a manifest the order matters: commands are read
 * first, then their allow and deny pairs are made, then the extra permissions, because each
 * permission is checked against the commands already stored.
 */
#include "acl/catalogue.h"

#include <algorithm>

#include "acl/json_fields.h"
#include "support/text_file.h"

namespace acl {

namespace fs = std::filesystem;
using desktop::fail;
using desktop::Result;

namespace {

std::string dashed(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Needs `manifest.commands` to be complete, since a command not found there is an error. Generated
// and written permissions share one map, so a file that lists the command "title" cannot also
// define "allow-title".
Result<void> add_permission(Manifest& manifest, const std::string& id, Permission permission) {
  for (const auto* list : {&permission.allow, &permission.deny}) {
    for (const auto& command : *list) {
      if (!manifest.commands.contains(command))
        return fail(manifest.file.string() + ": permission \"" + id +
                        "\" names the unknown command \"" + command + "\"");
    }
  }
  // `emplace` leaves an existing entry alone and reports false, so a clash becomes an error
  // instead of one definition hiding the other. Commands "a_b" and "a-b" clash here too, as both
  // give "allow-a-b".
  if (!manifest.permissions.emplace(id, std::move(permission)).second)
    return fail(manifest.file.string() + ": permission \"" + id + "\" is defined twice");
  return {};
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view text, const fs::path& file) {
  const std::string where = file.string();
  auto doc = parse_object(text, where);
  if (!doc) return std::unexpected(doc.error());
  if (auto ok = only_keys(*doc, {"name", "commands", "permissions", "default"}, where); !ok)
    return std::unexpected(ok.error());

  Manifest manifest;
  manifest.file = file;
  auto name = string_member(*doc, "name", where);
  if (!name) return std::unexpected(name.error());
  if (name->empty()) return fail(where + ": \"name\" is empty");
  manifest.name = *name;

  auto commands = string_list(*doc, "commands", where);
  if (!commands) return std::unexpected(commands.error());
  for (const auto& command : *commands) {
    // "|" separates group from command in the access keys, so a name holding it would make a key
    // ambiguous.
    if (command.empty() || command.find('|') != std::string::npos)
      return fail(where + ": bad command name \"" + command + "\"");
    if (!manifest.commands.insert(command).second)
      return fail(where + ": command \"" + command + "\" is listed twice");
  }
  for (const auto& command : manifest.commands) {
    if (auto ok = add_permission(manifest, "allow-" + dashed(command), {{command}, {}}); !ok)
      return std::unexpected(ok.error());
    if (auto ok = add_permission(manifest, "deny-" + dashed(command), {{}, {command}}); !ok)
      return std::unexpected(ok.error());
  }

  if (const auto extra = doc->find("permissions"); extra != doc->end()) {
    if (!extra->is_object())
      return fail(where + ": \"permissions\" must be an object");
    for (const auto& [id, body] : extra->items()) {
      const std::string at = where + ": permission \"" + id + "\"";
      // "default" is kept for the manifest's default set, and a ":" would break references, which
      // split at their last one.
      if (id.empty() || id == "default" || id.find(':') != std::string::npos)
        return fail(at + ": bad identifier");
      if (!body.is_object()) return fail(at + ": must be an object");
      if (auto ok = only_keys(body, {"allow", "deny"}, at); !ok) return std::unexpected(ok.error());
      auto allow = string_list(body, "allow", at);
      if (!allow) return std::unexpected(allow.error());
      auto deny = string_list(body, "deny", at);
      if (!deny) return std::unexpected(deny.error());
      if (auto ok = add_permission(manifest, id, {*allow, *deny}); !ok)
        return std::unexpected(ok.error());
    }
  }

  // Stored as written: a member may name a manifest that has not been read yet, so the references
  // can only be checked once the catalogue is whole.
  auto members = string_list(*doc, "default", where);
  if (!members) return std::unexpected(members.error());
  manifest.default_members = *members;
  return manifest;
}

Result<Catalogue> read_catalogue(const std::vector<fs::path>& dirs) {
  Catalogue catalogue;
  for (const auto& dir : dirs) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".json") files.push_back(it->path());
    }
    // A listing error also ends the loop above, so this test tells it from a normal end.
    if (ec) return fail("cannot list " + dir.string() + ": " + ec.message());
    // Directory iteration has no specified order; sorting keeps the result and the first reported
    // error the same between machines.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      auto text = tools::read_text_file(file);
      if (!text) return std::unexpected(text.error());
      auto manifest = parse_manifest(*text, file);
      if (!manifest) return std::unexpected(manifest.error());
      const std::string name = manifest->name;
      // The catalogue spans all directories, so names must be unique across them, not just within
      // one.
      if (catalogue.contains(name))
        return fail(file.string() + ": manifest \"" + name +
                        "\" is also defined in " +
                        catalogue.at(name).file.string());
      catalogue.emplace(name, std::move(*manifest));
    }
  }
  return catalogue;
}

}  // namespace acl
