/*
 * Expands a capability's permission names into two sets of command keys, allowed and denied,
 * beside the grant that says where they apply. A name leads to a manifest in the catalogue, then
 * to a single permission or to the manifest's default set, whose members are expanded in turn.
 * Allow and deny entries are collected side by side, and a command may end up in both. The same
 * walk over each default set, with its result thrown away, checks the catalogue itself.
 */
#include "acl/capability_resolver.h"

#include <algorithm>

namespace acl {

using desktop::fail;
using desktop::Result;

namespace {

struct Reference {
  std::string manifest;
  std::string identifier;
};

// The last colon splits the text, since manifest names may hold colons themselves:
// core:window:allow-show gives core:window and allow-show. Without a colon the name belongs to the
// home manifest.
Reference split_reference(const std::string& text, const std::string& home) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos) return {home, text};
  return {text.substr(0, colon), text.substr(colon + 1)};
}

// core:window gives window, and a name without the prefix stays as it is. Plain core gives an
// empty group, and resolving a permission of it that lists commands is an error.
std::string group_of(const std::string& manifest) {
  constexpr std::string_view core = "core:";
  if (manifest == "core") return {};
  return manifest.starts_with(core) ? manifest.substr(core.size()) : manifest;
}

std::string command_key(const std::string& group, const std::string& command) {
  return "plugin:" + group + "|" + command;
}

class Resolver {
 public:
  explicit Resolver(const Catalogue& catalogue) : catalogue_(catalogue) {}

  // Adds the commands of the permission or set that `text` names to `access`.
  Result<void> resolve(const std::string& text, const std::string& home, const std::string& from,
                       ResolvedAccess& access) {
    const Reference ref = split_reference(text, home);
    const auto manifest = catalogue_.find(ref.manifest);
    if (manifest == catalogue_.end())
      return fail(from + ": unknown permission \"" + text +
                      "\" (no manifest \"" + ref.manifest + "\")");
    // The name default is taken as the set before single permissions are looked up. The stack
    // holds the sets now being expanded, so a set that comes up again on its own path is refused
    // instead of recursing forever, while two sets may still share a third.
    if (ref.identifier == "default") {
      const std::string set = ref.manifest + ":default";
      if (std::find(stack_.begin(), stack_.end(), set) != stack_.end())
        return fail(from + ": permission set \"" + set + "\" includes itself");
      stack_.push_back(set);
      const std::string where =
          manifest->second.file.string() + ": default set of \"" + ref.manifest + "\"";
      for (const auto& member : manifest->second.default_members) {
        if (auto ok = resolve(member, ref.manifest, where, access); !ok) return ok;
      }
      stack_.pop_back();
      return {};
    }
    const auto permission = manifest->second.permissions.find(ref.identifier);
    if (permission == manifest->second.permissions.end())
      return fail(from + ": unknown permission \"" + text + "\"");
    const std::string group = group_of(ref.manifest);
    if (group.empty() && (!permission->second.allow.empty() || !permission->second.deny.empty()))
      return fail("manifest \"" + ref.manifest + "\" has no command group");
    for (const auto& command : permission->second.allow)
      access.allowed.insert(command_key(group, command));
    for (const auto& command : permission->second.deny)
      access.denied.insert(command_key(group, command));
    return {};
  }

 private:
  const Catalogue& catalogue_;
  std::vector<std::string> stack_;
};

Grant grant_of(const Capability& capability) {
  Grant grant{{}, capability.windows, capability.webviews};
  if (capability.local) grant.contexts.push_back({desktop::ExecutionKind::local, {}});
  for (const auto& url : capability.remote_urls)
    grant.contexts.push_back({desktop::ExecutionKind::remote, url});
  return grant;
}

}  // namespace

Result<void> check_default_sets(const Catalogue& catalogue) {
  for (const auto& [name, manifest] : catalogue) {
    ResolvedAccess ignored;
    Resolver resolver(catalogue);
    if (auto ok = resolver.resolve(name + ":default", name, manifest.file.string(), ignored); !ok)
      return ok;
  }
  return {};
}

Result<ResolvedAccess> resolve_capability(const Capability& capability, const Catalogue& catalogue,
                                          std::string_view platform, const std::string& where) {
  ResolvedAccess access;
  // The grant is filled before the platform test, so a capability for another platform still
  // returns its windows and contexts, but no commands.
  access.grant = grant_of(capability);
  if (capability.platforms && std::find(capability.platforms->begin(), capability.platforms->end(),
                                        platform) == capability.platforms->end())
    return access;
  Resolver resolver(catalogue);
  for (const auto& permission : capability.permissions) {
    if (permission.find(':') == std::string::npos)
      return fail(where + ": unknown permission \"" + permission +
                      "\" (the application declares no permissions of its own)");
    if (auto ok = resolver.resolve(permission, {}, where, access); !ok)
      return std::unexpected(ok.error());
  }
  // With neither local nor remote contexts the commands apply nowhere and are dropped. This comes
  // after the loop so that unknown permissions are still reported.
  if (access.grant.contexts.empty()) {
    access.allowed.clear();
    access.denied.clear();
  }
  return access;
}

}  // namespace acl
