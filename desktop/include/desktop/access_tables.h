#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace desktop {

// Constant tables that the build-time generator writes from the permission catalogue and the
// application's capability. Everything here is literal data with static storage, so a generated
// table is constant-initialised and costs nothing before main(); AccessAuthority::create turns it
// into the run-time record.

struct PermissionData {
  std::string_view identifier;
  std::span<const std::string_view> allow;  // command names of its manifest
  std::span<const std::string_view> deny;
};

struct ManifestData {
  std::string_view name;  // "core:window", "dialog"
  // Members of the default set, in their order: "allow-title" inside the manifest,
  // "core:app:default" for another manifest's permission or set.
  std::span<const std::string_view> default_members;
  std::span<const PermissionData> permissions;  // in identifier order
};

enum class ExecutionKind : std::uint8_t { local, remote };

struct ResolvedCommandData {
  ExecutionKind context = ExecutionKind::local;
  std::string_view remote_pattern;  // a glob over the page address; only for remote
  std::span<const std::string_view> window_patterns;
  std::span<const std::string_view> webview_patterns;
  bool has_scope = false;
  std::uint64_t scope = 0;  // key into the command-scope table when has_scope
};

struct CommandData {
  std::string_view key;  // "plugin:window|title"
  std::span<const ResolvedCommandData> grants;
};

// Scope values are JSON texts.
struct ScopeData {
  std::span<const std::string_view> allow;
  std::span<const std::string_view> deny;
};

struct CommandScopeData {
  std::uint64_t key = 0;
  ScopeData scope;
};

struct GlobalScopeData {
  std::string_view name;
  ScopeData scope;
};

struct AccessTables {
  std::span<const ManifestData> manifests;  // in name order
  std::span<const CommandData> allowed;     // in key order
  std::span<const CommandData> denied;      // in key order
  std::span<const CommandScopeData> command_scopes;
  std::span<const GlobalScopeData> global_scopes;
  bool has_app_manifest = false;  // the application declares permissions of its own
};

}  // namespace desktop
