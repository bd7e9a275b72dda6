/*
 * Turns the static tables of permissions, command grants and scopes into an owned, compiled form
 * once, and then answers from it whether a command may run for a given window, web view and
 * origin. The create step yields either a complete authority or the first error it meets, so a bad
 * pattern or scope value surfaces at start-up and not at the first call. Each query looks at the
 * denied table before the allowed one, and authorize reduces the list of matching grants to a yes
 * or a refusal.
 */
#include "desktop/access_authority.h"

#include <algorithm>
#include <string>
#include <type_traits>
#include <variant>

namespace desktop {

namespace {

std::vector<std::string> copy_texts(std::span<const std::string_view> texts) {
  return {texts.begin(), texts.end()};
}

PermissionManifest build_manifest(const ManifestData& data) {
  PermissionManifest manifest;
  manifest.default_set = PermissionSet{"default", "", copy_texts(data.default_members)};
  for (const auto& permission : data.permissions) {
    manifest.permissions.emplace(
        std::string(permission.identifier),
        Permission{std::string(permission.identifier), copy_texts(permission.allow),
                   copy_texts(permission.deny)});
  }
  return manifest;
}

// Stops at the first pattern that does not compile, and the error names the kind of pattern and
// the command key it belongs to. An empty list compiles to an empty vector, which any_matches
// later treats as matching no label.
Result<std::vector<GlobPattern>> compile_all(std::span<const std::string_view> patterns,
                                             std::string_view what, std::string_view key) {
  std::vector<GlobPattern> compiled;
  compiled.reserve(patterns.size());
  for (const auto pattern : patterns) {
    auto glob = GlobPattern::compile(pattern);
    if (!glob)
      return fail(std::string(what) + " of " + std::string(key) + ": " + glob.error().text);
    compiled.push_back(std::move(*glob));
  }
  return compiled;
}

// The context keeps its default value unless the grant is marked remote, and remote_pattern is
// read only in that case. The three pattern fields are compiled one after another, and the first
// failure abandons the whole command.
Result<ResolvedCommand> build_command(const ResolvedCommandData& data, std::string_view key) {
  ResolvedCommand command;
  if (data.context == ExecutionKind::remote) {
    auto url = GlobPattern::compile(data.remote_pattern);
    if (!url)
      return fail("remote address pattern of " + std::string(key) + ": " + url.error().text);
    command.context = RemoteContext{std::move(*url)};
  }
  auto windows = compile_all(data.window_patterns, "window-label pattern", key);
  if (!windows) return std::unexpected(windows.error());
  command.window_patterns = std::move(*windows);
  auto webviews = compile_all(data.webview_patterns, "webview-label pattern", key);
  if (!webviews) return std::unexpected(webviews.error());
  command.webview_patterns = std::move(*webviews);
  // The scope is copied only under the flag, so a grant without one stays distinguishable from a
  // grant whose scope happens to have a default-looking value.
  if (data.has_scope) command.scope = data.scope;
  return command;
}

Result<CommandTable> build_table(std::span<const CommandData> entries) {
  CommandTable table;
  for (const auto& entry : entries) {
    std::vector<ResolvedCommand> grants;
    grants.reserve(entry.grants.size());
    for (const auto& grant : entry.grants) {
      auto command = build_command(grant, entry.key);
      if (!command) return std::unexpected(command.error());
      grants.push_back(std::move(*command));
    }
    table.emplace(std::string(entry.key), std::move(grants));
  }
  return table;
}

Result<std::vector<nlohmann::json>> parse_values(std::span<const std::string_view> texts,
                                                 std::string_view owner) {
  std::vector<nlohmann::json> values;
  for (const auto text : texts) {
    // With exceptions turned off, malformed text comes back as a discarded value, which has to be
    // tested before use. The text "null" is valid JSON, is not discarded, and so is kept as a
    // scope value.
    auto value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded())
      return fail("scope " + std::string(owner) +
                      " holds a value that is not JSON: " + std::string(text));
    values.push_back(std::move(value));
  }
  return values;
}

Result<Scope> build_scope(const ScopeData& data, std::string_view owner) {
  auto allow = parse_values(data.allow, owner);
  if (!allow) return std::unexpected(allow.error());
  auto deny = parse_values(data.deny, owner);
  if (!deny) return std::unexpected(deny.error());
  return Scope{std::move(*allow), std::move(*deny)};
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(patterns, [&](const GlobPattern& p) { return p.matches(label); });
}

// A grant needs a matching origin and at least one matching label, and either label is enough.
// With the window pattern "main" and no web-view patterns, it admits a web view labelled "side" as
// long as that view sits in the window "main".
bool admits(const ResolvedCommand& command, std::string_view window_label,
            std::string_view webview_label, const Origin& origin) {
  // The visit covers each pairing of context and origin, and the branch for a pairing is chosen at
  // compile time, so context.url and from.url are touched only where both sides are remote.
  const bool context_matches = std::visit(
      [](const auto& context, const auto& from) {
        using C = std::decay_t<decltype(context)>;
        using O = std::decay_t<decltype(from)>;
        if constexpr (std::is_same_v<C, LocalContext> && std::is_same_v<O, LocalOrigin>) {
          return true;
        } else if constexpr (std::is_same_v<C, RemoteContext> && std::is_same_v<O, RemoteOrigin>) {
          return context.url.matches(from.url);
        } else {
          // Mixed pairs are refused: a local grant does not cover a remote page, and a remote
          // grant does not cover the application's own pages, whatever its address pattern says.
          return false;
        }
      },
      command.context, origin);
  return context_matches && (any_matches(command.webview_patterns, webview_label) ||
                             any_matches(command.window_patterns, window_label));
}

}  // namespace

Result<AccessAuthority> AccessAuthority::create(const AccessTables& tables) {
  PermissionCatalogue catalogue;
  for (const auto& manifest : tables.manifests)
    catalogue.emplace(std::string(manifest.name), build_manifest(manifest));

  // Everything is gathered in this local value and moved into the authority at the end, so an
  // early return leaves no half-filled authority behind.
  ResolvedAccess resolved;
  auto allowed = build_table(tables.allowed);
  if (!allowed) return std::unexpected(allowed.error());
  resolved.allowed = std::move(*allowed);
  auto denied = build_table(tables.denied);
  if (!denied) return std::unexpected(denied.error());
  resolved.denied = std::move(*denied);
  for (const auto& entry : tables.command_scopes) {
    // The scope's key is a number here, and it is turned into text only to name the scope in an
    // error message.
    auto scope = build_scope(entry.scope, std::to_string(entry.key));
    if (!scope) return std::unexpected(scope.error());
    resolved.command_scopes.emplace(entry.key, std::move(*scope));
  }
  for (const auto& entry : tables.global_scopes) {
    auto scope = build_scope(entry.scope, entry.name);
    if (!scope) return std::unexpected(scope.error());
    resolved.global_scopes.emplace(std::string(entry.name), std::move(*scope));
  }
  resolved.has_app_manifest = tables.has_app_manifest;
  return AccessAuthority(std::move(catalogue), std::move(resolved));
}

// The returned pointers refer to entries inside resolved_, so they must not be used after this
// authority is gone. An empty result means refusal, either because a denied entry matched or
// because no allowed entry did.
std::vector<const ResolvedCommand*> AccessAuthority::resolve_access(std::string_view command,
                                                                    std::string_view window_label,
                                                                    std::string_view webview_label,
                                                                    const Origin& origin) const {
  // A single denied entry that admits this caller ends the search, however many allowed entries
  // would match. A denied entry for other windows or origins does not block: one for "settings"
  // leaves a call from "main" to the allowed table.
  if (const auto denied = resolved_.denied.find(command); denied != resolved_.denied.end()) {
    for (const auto& entry : denied->second)
      if (admits(entry, window_label, webview_label, origin)) return {};
  }
  std::vector<const ResolvedCommand*> matches;
  if (const auto allowed = resolved_.allowed.find(command); allowed != resolved_.allowed.end()) {
    for (const auto& entry : allowed->second)
      if (admits(entry, window_label, webview_label, origin)) matches.push_back(&entry);
  }
  return matches;
}

Result<void> AccessAuthority::authorize(std::string_view command, std::string_view window_label,
                                        std::string_view webview_label,
                                        const Origin& origin) const {
  // This command is accepted before any lookup, so neither table has a say in it.
  if (command == kFetchChannelDataCommand) return {};
  if (!resolve_access(command, window_label, webview_label, origin).empty()) return {};
  // A refusal is the capability's decision, a matter of the application's configuration.
  return fail("Command " + std::string(command) + " not allowed by ACL");
}

}  // namespace desktop
