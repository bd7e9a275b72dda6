// The check of page calls against the shell's generated tables, and the rules of the check on
// small hand-made tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/access_authority.h"

// The extern matters: a const at namespace scope would otherwise be private to this file and could
// not refer to the generated definition.
extern const desktop::AccessTables kShellAccessTables;

namespace {

using desktop::AccessAuthority;
using desktop::LocalOrigin;
using desktop::Origin;
using desktop::RemoteOrigin;

// The two callers used throughout: a page of the application itself, and the page of the local web
// server, which counts as remote despite its loopback address.
const Origin kLocal = LocalOrigin{};
const Origin kServerPage = RemoteOrigin{"http://127.0.0.1:3080/?token=x"};

// The full text a refused caller sees. Comparing all of it shows that an unknown command and a
// known but ungranted one are answered alike.
std::string refusal(const std::string& command) {
  return "Command " + command + " not allowed by ACL";
}

// Builds the authority from the shell's real tables and collects the granted keys, so that the
// tests can try each grant without a second hand-written list.
class AccessCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = AccessAuthority::create(kShellAccessTables);
    // A fatal failure here keeps the test body from running on a default-constructed authority.
    ASSERT_TRUE(created) << created.error().text;
    authority_ = std::move(*created);
    for (const auto& [key, grants] : authority_.resolved().allowed) granted_.push_back(key);
    // The exact count keeps the loops over granted_ from passing because the list is empty or
    // short. It changes whenever the capability grants more or fewer commands.
    ASSERT_EQ(granted_.size(), 92u);
  }

  // Checks both views of one call: authorize must give the refusal text and resolve_access must
  // find no grant. The window label also serves as the webview label. The ASSERT leaves only this
  // helper, so a caller's loop goes on to its next case.
  void expect_refused(const std::string& command, const std::string& window, const Origin& origin) {
    const auto verdict = authority_.authorize(command, window, window, origin);
    ASSERT_FALSE(verdict);
    EXPECT_EQ(verdict.error().text, refusal(command));
    EXPECT_TRUE(authority_.resolve_access(command, window, window, origin).empty());
  }

  AccessAuthority authority_;
  std::vector<std::string> granted_;
};

// Each row is a whole call. The refused rows change one thing at a time from a permitted call,
// such as the origin, the letter case of the label or the form of the key, or name a command that
// the tables do not grant.
TEST_F(AccessCheckTest, Calls) {
  struct Case {
    const char* command;
    const char* window;
    Origin origin;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:window|title", "main", kLocal, true},
      {"plugin:app|version", "main", kLocal, true},
      {"plugin:app|version", "main", kServerPage, false},
      {"plugin:app|exit", "main", kLocal, false},
      {"plugin:window|title", "Main", kLocal, false},
      {"plugin:window|title", "main2", kLocal, false},
      {"plugin:window|title", "", kLocal, false},
      {"plugin:dialog|message", "main", kLocal, false},
      {"plugin:updater|check", "main", kLocal, false},
      {"greet", "main", kLocal, false},
      {"greet", "main", kServerPage, false},
      {"plugin:window", "main", kLocal, false},
      {"window|title", "main", kLocal, false},
      // The channel-data command carries no native operation: it passes whoever calls it.
      {"plugin:__internal|fetch_channel_data", "main", kServerPage, true},
      {"plugin:__internal|fetch_channel_data", "other", kLocal, true},
  };
  for (const auto& c : cases) {
    // The trace names command, window and origin, because several rows share the same command and
    // differ only in the other two.
    SCOPED_TRACE(std::string(c.command) + " in \"" + c.window + "\"" +
                 (std::holds_alternative<LocalOrigin>(c.origin) ? " (local)" : " (remote)"));
    const auto verdict = authority_.authorize(c.command, c.window, c.window, c.origin);
    EXPECT_EQ(verdict.has_value(), c.allowed);
    if (!c.allowed) {
      // The error may be read only when there is no value, so this stops the test before the next
      // line if the call was allowed by mistake.
      ASSERT_FALSE(verdict);
      EXPECT_EQ(verdict.error().text, refusal(c.command));
    }
  }
}

// The same keys pass for a local page in the next test, so the origin alone causes these refusals.
TEST_F(AccessCheckTest, ServerPageIsRefusedEveryGrantedCommand) {
  for (const auto& key : granted_) {
    SCOPED_TRACE(key);
    expect_refused(key, "main", kServerPage);
  }
}

// One match per key also shows that no command is granted twice through overlapping permissions.
TEST_F(AccessCheckTest, LocalPageInMainReachesEveryGrantedCommandOnce) {
  for (const auto& key : granted_) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(authority_.authorize(key, "main", "main", kLocal));
    EXPECT_EQ(authority_.resolve_access(key, "main", "main", kLocal).size(), 1u);
  }
}

// The catalogue knows these commands, but the capability does not grant them. Crossing them with
// windows and origins shows that no combination opens them.
TEST_F(AccessCheckTest, PluginCommandsAreRefusedToEveryPage) {
  const char* commands[] = {"plugin:dialog|message",
                            "plugin:dialog|open",
                            "plugin:dialog|save",
                            "plugin:updater|check",
                            "plugin:updater|download",
                            "plugin:updater|install",
                            "plugin:updater|download_and_install"};
  const Origin origins[] = {kLocal, kServerPage, RemoteOrigin{"https://example.com/"}};
  for (const char* command : commands) {
    for (const char* window : {"main", "Main", "main2"}) {
      for (const auto& origin : origins) {
        SCOPED_TRACE(std::string(command) + " in " + window);
        expect_refused(command, window, origin);
      }
    }
  }
}

// The labels are near misses of "main": other letter case, one character more, one fewer, and a
// leading space. They would pass if labels were compared by prefix, trimmed or folded.
TEST_F(AccessCheckTest, OtherWindowsCanCallNothing) {
  for (const auto& key : granted_) {
    for (const char* window : {"Main", "main2", "mai", " main", "MAIN"}) {
      SCOPED_TRACE(key + " in \"" + window + "\"");
      expect_refused(key, window, kLocal);
    }
  }
}

// Uses tables small enough to show how window label, webview label, origin and denial combine,
// which the shell's tables cannot show because they hold no webview patterns, remote grants or
// denials.
TEST(AccessRules, ContextLabelsAndDenials) {
  using desktop::ExecutionKind;
  using desktop::ResolvedCommandData;
  // The arrays are static because constexpr spans into them need objects with a fixed address.
  static constexpr std::string_view windows[] = {"main"};
  static constexpr std::string_view webviews[] = {"panel-*"};
  static constexpr ResolvedCommandData local_main[] = {
      {ExecutionKind::local, {}, windows, {}, false, 0}};
  // Both conditions must hold at once: app.example.com in "panel-1" passes, while the same address
  // in "other" and a local page in "panel-1" are refused.
  static constexpr ResolvedCommandData remote_or_webview[] = {
      {ExecutionKind::remote, "https://*.example.com/*", {}, webviews, false, 0}};
  // Without window patterns the webview label decides alone: "panel-7" passes in window "any", and
  // "side" fails even in window "main".
  static constexpr ResolvedCommandData local_any_webview[] = {
      {ExecutionKind::local, {}, {}, webviews, false, 0}};
  static constexpr desktop::CommandData allowed[] = {
      {"plugin:a|both", local_main},
      {"plugin:a|denied", local_main},
      {"plugin:a|remote", remote_or_webview},
      {"plugin:a|webview", local_any_webview},
  };
  // The same grant stands in the allowed and the denied table, so a call from "main" matches both
  // and shows which one prevails.
  static constexpr desktop::CommandData denied[] = {{"plugin:a|denied", local_main}};
  const desktop::AccessTables tables{{}, allowed, denied, {}, {}, false};
  auto authority = AccessAuthority::create(tables);
  ASSERT_TRUE(authority) << authority.error().text;

  struct Case {
    const char* command;
    const char* window;
    const char* webview;
    Origin origin;
    bool allowed;
  };
  const Case cases[] = {
      {"plugin:a|both", "main", "x", kLocal, true},
      {"plugin:a|denied", "main", "x", kLocal, false},  // a matching denial wins
      {"plugin:a|denied", "other", "x", kLocal, false},
      {"plugin:a|remote", "w", "panel-1", RemoteOrigin{"https://app.example.com/page"}, true},
      {"plugin:a|remote", "w", "panel-1", RemoteOrigin{"https://example.org/page"}, false},
      {"plugin:a|remote", "w", "panel-1", kLocal, false},
      {"plugin:a|remote", "w", "other", RemoteOrigin{"https://app.example.com/page"}, false},
      {"plugin:a|webview", "any", "panel-7", kLocal, true},
      {"plugin:a|webview", "main", "side", kLocal, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.window + "/" + c.webview);
    EXPECT_EQ(authority->authorize(c.command, c.window, c.webview, c.origin).has_value(),
              c.allowed);
  }
}

// A default-constructed authority has no grants. The call chosen here is one that the shell's
// tables do permit, so the refusal comes from the missing tables.
TEST(AccessRules, EmptyAuthorityRefusesAll) {
  const AccessAuthority authority;
  const auto verdict = authority.authorize("plugin:window|title", "main", "main", kLocal);
  ASSERT_FALSE(verdict);
  EXPECT_EQ(verdict.error().text, refusal("plugin:window|title"));
}

// Patterns are compiled when the authority is created, so a bad one fails there and not at the
// first call. The error must say which kind of pattern failed and for which command.
TEST(AccessRules, PatternThatDoesNotCompileEndsCreation) {
  struct Case {
    std::string_view window;
    std::string_view webview;
    std::string_view remote;
    const char* names;
  };
  const Case cases[] = {
      {"[main", "", "", "window-label pattern of plugin:window|title"},
      {"main", "tab[", "", "webview-label pattern of plugin:window|title"},
      {"main", "", "https://[x", "remote address pattern of plugin:window|title"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names);
    // The tables only point into these local arrays, which live until the end of the loop body,
    // past the last use of created.
    const std::string_view windows[] = {c.window};
    const std::string_view webviews[] = {c.webview};
    // Only one pattern per row is malformed. An empty remote address makes the grant local, and an
    // empty webview text gives no patterns at all rather than one empty pattern.
    const desktop::ResolvedCommandData grant[] = {
        {c.remote.empty() ? desktop::ExecutionKind::local : desktop::ExecutionKind::remote,
         c.remote, windows, c.webview.empty() ? std::span<const std::string_view>{} : webviews,
         false, 0}};
    const desktop::CommandData allowed[] = {{"plugin:window|title", grant}};
    const auto created = AccessAuthority::create({{}, allowed, {}, {}, {}, false});
    ASSERT_FALSE(created);
    EXPECT_NE(created.error().text.find(c.names), std::string::npos) << created.error().text;
    EXPECT_NE(created.error().text.find("unclosed character class"), std::string::npos)
        << created.error().text;
  }
}

}  // namespace
