// Resolution of the capability against a small catalogue: what each reference grants, what an
// unknown one says, and which pages, windows and web views the grant reaches.
#include "acl/capability_resolver.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Keys = std::set<std::string>;

// Manifests as (file name, text).
acl::Catalogue catalogue_of(const std::vector<std::pair<std::string, std::string>>& manifests) {
  acl::Catalogue catalogue;
  for (const auto& [file, text] : manifests) {
    // The file name is passed for the messages, such as `extra.json: default set of ...`; the key
    // in the catalogue is the name written inside the manifest.
    auto manifest = acl::parse_manifest(text, file);
    // A function that returns a value cannot use the ASSERT macros, so a manifest that does not
    // parse is recorded as a failure and left out, and the loop goes on with the next one.
    if (!manifest)
      ADD_FAILURE() << manifest.error().text;
    else
      catalogue.emplace(manifest->name, std::move(*manifest));
  }
  return catalogue;
}

// Built once, on first use, and shared as a constant; a test that needs more manifests copies it
// and changes the copy.
const acl::Catalogue& small_catalogue() {
  static const acl::Catalogue catalogue = catalogue_of({
      {"core.json", R"({"name": "core", "default": ["core:window:default", "dialog:default"]})"},
      {"window.json",
       R"({"name": "core:window", "commands": ["title", "set_size"], "default": ["allow-title"]})"},
      {"dialog.json", R"({"name": "dialog", "commands": ["message", "ask"],
                          "permissions": {"allow-questions": {"allow": ["ask", "message"]}},
                          "default": ["allow-message"]})"},
  });
  return catalogue;
}

// On a parse error the failure is recorded and an empty capability returned, so the caller runs on
// and its own checks may fail as well.
acl::Capability capability(const std::string& text) {
  auto parsed = acl::parse_capability(text, "cap.json");
  if (!parsed) ADD_FAILURE() << parsed.error().text;
  return parsed.value_or(acl::Capability{});
}

// The argument is pasted into the JSON list as it stands: each reference brings its own double
// quotes, several are separated by commas, and an empty string gives an empty list.
std::string granting(const std::string& permissions) {
  return R"({"identifier": "test", "windows": ["main"], "permissions": [)" + permissions + "]}";
}

TEST(CapabilityResolver, EachReferenceGrantsItsCommands) {
  struct Case {
    const char* name;
    std::string permissions;
    Keys allowed;
    Keys denied;
  };
  // The expected keys follow from the reference: `core:window:deny-set-size` loses the leading
  // `core:`, `deny-` picks the denied set, and `set-size` matches the command `set_size`, which
  // gives `plugin:window|set_size`. `core:default` opens into `core:window:default` and
  // `dialog:default`, and those into `allow-title` and `allow-message`. A command both allowed and
  // denied stays in both sets; the resolver does not subtract one from the other.
  const Case cases[] = {
      {"allow pair", R"("core:window:allow-title")", {"plugin:window|title"}, {}},
      {"deny pair, underscore written as dash",
       R"("core:window:deny-set-size")",
       {},
       {"plugin:window|set_size"}},
      {"permission of its own",
       R"("dialog:allow-questions")",
       {"plugin:dialog|ask", "plugin:dialog|message"},
       {}},
      {"default set, bare member meaning its manifest",
       R"("dialog:default")",
       {"plugin:dialog|message"},
       {}},
      {"default sets inside a default set",
       R"("core:default")",
       {"plugin:window|title", "plugin:dialog|message"},
       {}},
      {"allow and deny of one command both kept",
       R"("core:window:default", "core:window:deny-title")",
       {"plugin:window|title"},
       {"plugin:window|title"}},
      {"nothing", "", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto access = acl::resolve_capability(capability(granting(c.permissions)), small_catalogue(),
                                          "linux", "cap.json");
    ASSERT_TRUE(access) << access.error().text;
    EXPECT_EQ(access->allowed, c.allowed);
    EXPECT_EQ(access->denied, c.denied);
  }
}

TEST(CapabilityResolver, UnknownReferencesFailWithTheirMessage) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> extra_manifests;
    std::string permissions;
    std::string message;
  };
  // A bad reference in the capability is reported under `cap.json`, one inside a default set under
  // the file of the manifest that owns the set. One bad reference fails the resolution even when a
  // good one comes before it, so there is no partial grant.
  const Case cases[] = {
      {"bare identifier",
       {},
       R"("allow-title")",
       "cap.json: unknown permission \"allow-title\" (the application declares no permissions of "
       "its own)"},
      {"unknown manifest",
       {},
       R"("fs:default")",
       "cap.json: unknown permission \"fs:default\" (no manifest \"fs\")"},
      {"unknown permission",
       {},
       R"("core:window:allow-fly")",
       "cap.json: unknown permission \"core:window:allow-fly\""},
      {"unknown after a good one",
       {},
       R"("dialog:default", "dialog:allow-fly")",
       "cap.json: unknown permission \"dialog:allow-fly\""},
      {"unknown default member",
       {{"extra.json", R"({"name": "extra", "commands": ["go"], "default": ["allow-stop"]})"}},
       R"("extra:default")",
       "extra.json: default set of \"extra\": unknown permission \"allow-stop\""},
      {"default set naming an unknown manifest",
       {{"extra.json", R"({"name": "extra", "default": ["fs:allow-read"]})"}},
       R"("extra:default")",
       "extra.json: default set of \"extra\": unknown permission \"fs:allow-read\" (no manifest "
       "\"fs\")"},
      {"set including itself",
       {{"loop.json",
         R"({"name": "loop", "default": ["allow-x", "loop:default"], "commands": ["x"]})"}},
       R"("loop:default")",
       "loop.json: default set of \"loop\": permission set \"loop:default\" includes itself"},
      {"command of the group-less core manifest",
       {{"core.json", R"({"name": "core", "commands": ["x"]})"}},
       R"("core:allow-x")",
       "manifest \"core\" has no command group"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    acl::Catalogue catalogue = small_catalogue();
    // Replaces a manifest of the same name, which the last case relies on: its `core` must take
    // the place of the small catalogue's `core`, where `emplace` would keep the old one. The copy
    // made for each case keeps such a change out of the next.
    for (auto& [name, manifest] : catalogue_of(c.extra_manifests))
      catalogue.insert_or_assign(name, manifest);
    auto access = acl::resolve_capability(capability(granting(c.permissions)), catalogue, "linux",
                                          "cap.json");
    ASSERT_FALSE(access);
    EXPECT_EQ(access.error().text, c.message);
  }
}

// No capability is resolved here: the check goes through the catalogue by itself and finds the
// broken set of a manifest that nothing refers to.
TEST(CapabilityResolver, EveryDefaultSetMustResolveEvenUnused) {
  EXPECT_TRUE(acl::check_default_sets(small_catalogue()));

  acl::Catalogue catalogue = small_catalogue();
  for (auto& [name, manifest] :
       catalogue_of({{"unused.json", R"({"name": "unused", "default": ["dialog:allow-fly"]})"}}))
    catalogue.emplace(name, manifest);
  const auto checked = acl::check_default_sets(catalogue);
  ASSERT_FALSE(checked);
  EXPECT_EQ(checked.error().text,
            "unused.json: default set of \"unused\": unknown permission \"dialog:allow-fly\"");
}

TEST(CapabilityResolver, TheGrantCarriesPagesWindowsAndWebviews) {
  using desktop::ExecutionKind;
  using Contexts = std::vector<std::pair<ExecutionKind, std::string>>;
  struct Case {
    const char* name;
    std::string pages;  // members of the capability beyond identifier and permissions
    Contexts contexts;
    std::vector<std::string> windows;
    std::vector<std::string> webviews;
  };
  // Contexts are compared in order: the local one, with an empty pattern, comes first unless
  // `local` is false, then one remote context for each URL as listed. Naming web views without
  // windows leaves the window list empty.
  const Case cases[] = {
      {"local by default", R"("windows": ["main"])", {{ExecutionKind::local, ""}}, {"main"}, {}},
      {"remote only",
       R"("windows": ["main", "about*"], "local": false, "remote": {"urls": ["https://*.example.com/*", "http://127.0.0.1:3080/*"]})",
       {{ExecutionKind::remote, "https://*.example.com/*"},
        {ExecutionKind::remote, "http://127.0.0.1:3080/*"}},
       {"main", "about*"},
       {}},
      {"local and remote, in that order",
       R"("webviews": ["panel"], "remote": {"urls": ["https://a.example/*"]})",
       {{ExecutionKind::local, ""}, {ExecutionKind::remote, "https://a.example/*"}},
       {},
       {"panel"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // `c.pages` goes between two commas, so it must hold at least one member.
    const std::string text =
        R"({"identifier": "test", )" + c.pages + R"(, "permissions": ["core:window:allow-title"]})";
    auto access = acl::resolve_capability(capability(text), small_catalogue(), "linux", "cap.json");
    ASSERT_TRUE(access) << access.error().text;
    Contexts contexts;
    for (const auto& context : access->grant.contexts)
      contexts.emplace_back(context.kind, context.remote_pattern);
    EXPECT_EQ(contexts, c.contexts);
    EXPECT_EQ(access->grant.windows, c.windows);
    EXPECT_EQ(access->grant.webviews, c.webviews);
    EXPECT_EQ(access->allowed, Keys{"plugin:window|title"});
  }
}

TEST(CapabilityResolver, ACapabilityThatAppliesNowhereAllowsNothing) {
  struct Case {
    const char* name;
    std::string pages;  // members of the capability beyond identifier and permissions
    bool applies;
    bool checks_references;  // whether an unknown reference in it is still an error
  };
  // The ways of not applying differ. With a platform list that lacks `linux`, an empty one
  // included, an unknown reference such as `fs:default` is no error; with neither a local nor a
  // remote page it still is, though a capability with good references then yields no commands.
  const Case cases[] = {
      {"this platform among others", R"("platforms": ["macOS", "linux"])", true, true},
      {"another platform", R"("platforms": ["macOS"])", false, false},
      {"no platform at all", R"("platforms": [])", false, false},
      {"no page", R"("local": false)", false, true},
  };
  const auto resolve = [](const std::string& pages, const std::string& permissions) {
    return acl::resolve_capability(capability(R"({"identifier": "t", )" + pages +
                                              R"(, "permissions": [)" + permissions + "]}"),
                                   small_catalogue(), "linux", "cap.json");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto access = resolve(c.pages, R"("core:window:allow-title", "core:window:deny-set-size")");
    ASSERT_TRUE(access) << access.error().text;
    EXPECT_EQ(access->allowed, c.applies ? Keys{"plugin:window|title"} : Keys{});
    EXPECT_EQ(access->denied, c.applies ? Keys{"plugin:window|set_size"} : Keys{});
    // A second run of the same capability, now with an unknown reference; `!` is true when it
    // ended in an error.
    EXPECT_EQ(!resolve(c.pages, R"("core:window:allow-title", "fs:default")"), c.checks_references);
  }
}

}  // namespace
