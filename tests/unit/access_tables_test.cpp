// The catalogue and the allowed-command table as the build generated them from the real
// manifests and the shell's capability.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "desktop/access_authority.h"

// The tests read these tables through AccessAuthority, so they cover the generated data and its
// loading together.
extern const desktop::AccessTables kShellAccessTables;

namespace {

using desktop::AccessAuthority;

// The granted commands by group, in key order.
const std::vector<std::pair<std::string, std::vector<std::string>>> kGranted = {
    {"app",
     {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
      "supports_multiple_windows", "toolkit_version", "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu",
     {"append",
      "create_default",
      "get",
      "insert",
      "is_checked",
      "is_enabled",
      "items",
      "new",
      "popup",
      "prepend",
      "remove",
      "remove_at",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_window_menu",
      "set_as_windows_menu_for_nsapp",
      "set_checked",
      "set_enabled",
      "set_icon",
      "set_text",
      "text"}},
    {"path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
      "resolve_directory"}},
    {"resources", {"close"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview",
     {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"activity_name",      "available_monitors", "current_monitor", "cursor_position",
      "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
      "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
      "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
      "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
      "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
      "scale_factor",       "scene_identifier",   "theme",           "title"}},
};

// Command names use underscores and permission identifiers use dashes: "set_icon" becomes
// "set-icon".
std::string dashed(std::string text) {
  std::replace(text.begin(), text.end(), '_', '-');
  return text;
}

// Keeps the order of the commands, which matters because the result is compared with a default set
// element by element.
std::vector<std::string> allow_ids(const std::vector<std::string>& commands) {
  std::vector<std::string> ids;
  for (const auto& command : commands) ids.push_back("allow-" + dashed(command));
  return ids;
}

// Returns a reference into kGranted, which lives as long as the program. An unknown group throws,
// so a mistyped name fails the test instead of being compared as an empty list.
const std::vector<std::string>& granted(const std::string& group) {
  for (const auto& [name, commands] : kGranted)
    if (name == group) return commands;
  throw std::logic_error("no group " + group);
}

// The commands a manifest knows, in order: those its allow-permissions name.
std::vector<std::string> commands_of(const desktop::PermissionManifest& manifest) {
  // The set sorts the names and drops repeats. In the dialog manifest allow-message, allow-ask and
  // allow-confirm all name `message`, so it counts once. Deny permissions add nothing, because
  // their allow list is empty.
  std::set<std::string> commands;
  for (const auto& [id, permission] : manifest.permissions)
    for (const auto& command : permission.allow) commands.insert(command);
  return {commands.begin(), commands.end()};
}

// Gives each test an authority freshly built from the generated tables; if that fails, the test
// body does not run.
class AccessTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = AccessAuthority::create(kShellAccessTables);
    ASSERT_TRUE(created) << created.error().text;
    authority_ = std::move(*created);
  }
  AccessAuthority authority_;
};

// The comparison covers order as well as content, so kGranted must stay sorted by group and then
// by command. A new grant has to be added there in its place, and the totals checked here and in
// the other access tests move with it.
TEST_F(AccessTablesTest, AllowedTableHoldsTheGrantedKeysInKeyOrder) {
  std::vector<std::string> expected;
  for (const auto& [group, commands] : kGranted)
    for (const auto& command : commands) expected.push_back("plugin:" + group + "|" + command);
  // Checks the hand-written list itself first: 8 + 4 + 5 + 22 + 8 + 1 + 12 + 4 + 28 commands.
  ASSERT_EQ(expected.size(), 92u);

  std::vector<std::string> keys;
  for (const auto& [key, grants] : authority_.resolved().allowed) keys.push_back(key);
  EXPECT_EQ(keys, expected);
}

// Together these checks say that a granted command can be called only by a local page in the
// window labelled "main".
TEST_F(AccessTablesTest, EveryGrantIsLocalToTheMainWindow) {
  for (const auto& [key, grants] : authority_.resolved().allowed) {
    SCOPED_TRACE(key);
    // The ASSERT protects the front() call below, which is undefined on an empty list.
    ASSERT_EQ(grants.size(), 1u);
    const auto& grant = grants.front();
    EXPECT_TRUE(std::holds_alternative<desktop::LocalContext>(grant.context));
    ASSERT_EQ(grant.window_patterns.size(), 1u);
    EXPECT_EQ(grant.window_patterns.front().text(), "main");
    // Without webview patterns the window label decides alone.
    EXPECT_TRUE(grant.webview_patterns.empty());
    EXPECT_FALSE(grant.scope.has_value());
  }
}

// With no denials and no scopes, the allowed table is the whole of the shell's access rules.
TEST_F(AccessTablesTest, NothingDeniedNoScopesNoApplicationManifest) {
  const auto& resolved = authority_.resolved();
  EXPECT_TRUE(resolved.denied.empty());
  EXPECT_TRUE(resolved.command_scopes.empty());
  EXPECT_TRUE(resolved.global_scopes.empty());
  EXPECT_FALSE(resolved.has_app_manifest);
}

// Compares each manifest with a row that gives its size and the make-up of its default set. Long
// default sets are derived from the commands instead of being typed out again.
TEST_F(AccessTablesTest, CatalogueManifestsWithTheirDefaultSets) {
  const auto& catalogue = authority_.catalogue();
  // What the default set holds: an explicit list, or derived from the manifest's commands.
  enum class Members { listed, all_allow, granted_allow };
  // Permissions and commands are counted apart because a command normally has two permissions, one
  // to allow it and one to deny it.
  struct Row {
    std::string name;
    std::size_t permissions;
    std::size_t commands;
    Members members;
    std::vector<std::string> listed;
  };
  // The rows follow the catalogue's key order, since their names are compared as a list below.
  // core:window shows the usual ratio: 79 commands give 158 permissions. The dialog has 3 commands
  // but 10 permissions, three pairs plus four extra ones for `message`. "core" has none and only
  // gathers the default sets of the others.
  const std::vector<Row> rows = {
      {"core",
       0,
       0,
       Members::listed,
       {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
        "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
        "core:tray:default"}},
      {"core:app", 32, 16, Members::granted_allow, {}},
      {"core:event", 8, 4, Members::all_allow, {}},
      {"core:image", 10, 5, Members::all_allow, {}},
      {"core:menu", 44, 22, Members::all_allow, {}},
      {"core:path", 16, 8, Members::all_allow, {}},
      {"core:resources", 2, 1, Members::listed, {"allow-close"}},
      {"core:tray", 24, 12, Members::all_allow, {}},
      {"core:webview", 36, 18, Members::granted_allow, {}},
      {"core:window", 158, 79, Members::granted_allow, {}},
      {"dialog", 10, 3, Members::listed, {"allow-message", "allow-save", "allow-open"}},
      {"updater",
       8,
       4,
       Members::listed,
       {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
  };

  std::vector<std::string> names;
  for (const auto& [name, manifest] : catalogue) names.push_back(name);
  std::vector<std::string> expected_names;
  for (const auto& row : rows) expected_names.push_back(row.name);
  // Comparing the full list of names catches a manifest that has no row here, which the loop over
  // the rows would miss.
  EXPECT_EQ(names, expected_names);

  std::size_t total = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto found = catalogue.find(row.name);
    // Stops before the iterator is dereferenced if the manifest is missing.
    ASSERT_NE(found, catalogue.end());
    const auto& manifest = found->second;
    total += manifest.permissions.size();
    EXPECT_EQ(manifest.permissions.size(), row.permissions);
    const auto commands = commands_of(manifest);
    EXPECT_EQ(commands.size(), row.commands);
    EXPECT_EQ(manifest.default_set.identifier, "default");
    EXPECT_EQ(manifest.default_set.description, "");
    std::vector<std::string> members = row.listed;
    // For these manifests the default set must allow all their commands, in the sorted order that
    // commands_of returns.
    if (row.members == Members::all_allow) members = allow_ids(commands);
    if (row.members == Members::granted_allow)
      members = allow_ids(granted(row.name.substr(std::string("core:").size())));
    EXPECT_EQ(manifest.default_set.permissions, members);
  }
  // The sum of the permissions column, counted from the catalogue and not from the rows.
  EXPECT_EQ(total, 348u);
}

// Checks the naming rule that the other tests rely on when they turn command names into permission
// identifiers.
TEST_F(AccessTablesTest, EachPermissionAllowsOrDeniesOneCommand) {
  // Beyond the allow/deny pair of each command, the dialog's ask and confirm govern `message`.
  const std::map<std::string, std::string> dialog_extras = {{"allow-ask", "message"},
                                                            {"deny-ask", "message"},
                                                            {"allow-confirm", "message"},
                                                            {"deny-confirm", "message"}};
  for (const auto& [name, manifest] : authority_.catalogue()) {
    for (const auto& [id, permission] : manifest.permissions) {
      SCOPED_TRACE(name + ":" + id);
      EXPECT_EQ(permission.identifier, id);
      const bool allows = id.starts_with("allow-");
      // Any other prefix would make the choice of list below meaningless, so the test stops there.
      ASSERT_TRUE(allows || id.starts_with("deny-"));
      const auto& named = allows ? permission.allow : permission.deny;
      // The opposite list must be empty, so that an allow permission cannot deny something as
      // well, or the reverse.
      EXPECT_TRUE((allows ? permission.deny : permission.allow).empty());
      ASSERT_EQ(named.size(), 1u);
      // These four identifiers differ from the command they govern, so the rule below cannot
      // derive them.
      if (name == "dialog" && dialog_extras.contains(id)) {
        EXPECT_EQ(named.front(), dialog_extras.at(id));
      } else {
        // Rebuilds the identifier from the command: `is_closable` in an allow list must belong to
        // "allow-is-closable".
        EXPECT_EQ(id, (allows ? "allow-" : "deny-") + dashed(named.front()));
      }
    }
  }
}

// Shows that the catalogue and the grants are separate: a command can have a permission that a
// capability could name and still be absent from the allowed table.
TEST_F(AccessTablesTest, ExitIsKnownButNotGranted) {
  const auto& app = authority_.catalogue().at("core:app");
  EXPECT_TRUE(app.permissions.contains("allow-exit"));
  EXPECT_FALSE(authority_.resolved().allowed.contains("plugin:app|exit"));
}

}  // namespace
