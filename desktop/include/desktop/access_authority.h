#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/access_tables.h"
#include "desktop/error.h"
#include "desktop/glob_pattern.h"
#include "desktop/origin.h"

namespace desktop {

// The framework's own command that hands a page the data of a channel; it carries no native
// operation of its own, so it is never checked.
inline constexpr std::string_view kFetchChannelDataCommand = "plugin:__internal|fetch_channel_data";

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;  // command names
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // member identifiers, in order
};

struct PermissionManifest {
  PermissionSet default_set;
  std::map<std::string, Permission, std::less<>> permissions;
};

using PermissionCatalogue = std::map<std::string, PermissionManifest, std::less<>>;

struct LocalContext {};
struct RemoteContext {
  GlobPattern url;  // matched against the whole page address
};
using ExecutionContext = std::variant<LocalContext, RemoteContext>;

// One grant of one command.
struct ResolvedCommand {
  ExecutionContext context;
  std::vector<GlobPattern> window_patterns;
  std::vector<GlobPattern> webview_patterns;
  std::optional<std::uint64_t> scope;  // key into the command-scope table
};

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

using CommandTable = std::map<std::string, std::vector<ResolvedCommand>, std::less<>>;

struct ResolvedAccess {
  CommandTable allowed;
  CommandTable denied;
  std::map<std::uint64_t, Scope> command_scopes;
  std::map<std::string, Scope, std::less<>> global_scopes;
  bool has_app_manifest = false;
};

// Run-time holder of the permission catalogue and the resolved access record; decides each call
// that a page makes. Built once, never changed afterwards, so any thread may read it.
class AccessAuthority {
 public:
  // Grants nothing: every checked call is refused.
  AccessAuthority() = default;

  // Fails when a label or address pattern does not compile or a scope is not JSON.
  [[nodiscard]] static Result<AccessAuthority> create(const AccessTables& tables);

  [[nodiscard]] const PermissionCatalogue& catalogue() const { return catalogue_; }
  [[nodiscard]] const ResolvedAccess& resolved() const { return resolved_; }

  // The grants of `command` that admit a page of `origin` in the given window and web view;
  // empty when none does or when a matching entry denies the command.
  [[nodiscard]] std::vector<const ResolvedCommand*> resolve_access(std::string_view command,
                                                                   std::string_view window_label,
                                                                   std::string_view webview_label,
                                                                   const Origin& origin) const;

  // The dispatcher's decision on a page call: every name but the channel-data command goes
  // through resolve_access, application commands (no "plugin:" prefix) included. The error's
  // text is what the page is told.
  [[nodiscard]] Result<void> authorize(std::string_view command, std::string_view window_label,
                                       std::string_view webview_label, const Origin& origin) const;

 private:
  AccessAuthority(PermissionCatalogue catalogue, ResolvedAccess resolved)
      : catalogue_(std::move(catalogue)), resolved_(std::move(resolved)) {}

  PermissionCatalogue catalogue_;
  ResolvedAccess resolved_;
};

}  // namespace desktop
