// The updater's pure rules (bundle path, URL variables, version rule, status text, proxy
// variables), how it is built, and the plug-in's part in the application build.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>

#include "desktop/app.h"
#include "fake_backend.h"
#include "updater/http_status.h"
#include "updater/proxy_environment.h"
#include "updater/updater.h"
#include "updater/updater_plugin.h"

namespace {

namespace fs = std::filesystem;
using updater::PlatformDescription;

// Runs the updater's functions over tables of inputs and expected results, then puts the plug-in
// into an application built on a fake backend. The table tests name the current row with
// SCOPED_TRACE, so a failure can be traced to its row. Versions come from a helper that records a
// failure on bad text and then returns a default version, so a typo in a table fails the test
// without stopping it. The plug-in tests pass JSON through the application's configuration and
// look at the build error or at the settings kept in application state.
desktop::semver::Version version(const char* text) {
  auto parsed = desktop::semver::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : desktop::semver::Version{};
}

TEST(UpdaterRules, BundlePathFromTheExecutable) {
  struct Row {
    const char* executable;
    const char* bundle;  // nullptr: refused
  };
  // The expected values depend on the executable's folder. For a folder that contains
  // Contents/MacOS the bundle is two levels up: /a/Contents/MacOS/sub goes to /a/Contents, not to
  // /a. Other folders are the bundle themselves, even the root. The two refused rows are relative:
  // one has no folder at all, and two levels up from Contents/MacOS nothing is left.
  const Row rows[] = {
      {"/opt/kelvo/kelvo-trellium", "/opt/kelvo"},
      {"/Applications/Kelvo Trellium.app/Contents/MacOS/kelvo-trellium", "/Applications/Kelvo Trellium.app"},
      {"/a/Contents/MacOS/sub/tool", "/a/Contents"},  // the folder's path contains the pair
      {"/kelvo-trellium", "/"},
      {"kelvo-trellium", nullptr},
      {"Contents/MacOS/kelvo-trellium", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.executable);
    auto bundle = updater::bundle_path_for(row.executable);
    if (row.bundle == nullptr) {
      ASSERT_FALSE(bundle);
      EXPECT_EQ(bundle.error().text, "Failed to determine updater package extract path.");
    } else {
      ASSERT_TRUE(bundle) << bundle.error().text;
      EXPECT_EQ(*bundle, fs::path(row.bundle));
    }
  }
}

TEST(UpdaterRules, UrlVariablesReplacedEncodedFormsFirst) {
  const PlatformDescription platform{"linux", "x86_64", "app"};
  struct Row {
    const char* endpoint;
    const char* current;
    const char* url;
  };
  // The plus sign of build metadata must come out as %2B, so 1.0.0+build.5 becomes
  // 1.0.0%2Bbuild.5, while dots and hyphens stay. A variable may occur twice, in the path and in
  // the query, and both are filled. An unknown name keeps its braces and is no error.
  const Row rows[] = {
      {"https://r.example/latest.json", "0.1.0-rc.10", "https://r.example/latest.json"},
      {"https://r.example/{{target}}/{{arch}}/{{bundle_type}}/{{current_version}}?v={{current_version}}",
       "0.1.0-rc.10", "https://r.example/linux/x86_64/app/0.1.0-rc.10?v=0.1.0-rc.10"},
      {"https://r.example/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D/%7B%7Bbundle_type%7D%7D",
       "1.0.0+build.5", "https://r.example/linux-x86_64/1.0.0%2Bbuild.5/app"},
      {"https://r.example/{{current_version}}", "1.0.0-a+b.c", "https://r.example/1.0.0-a%2Bb.c"},
      {"https://r.example/{{unknown}}", "1.0.0", "https://r.example/{{unknown}}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.endpoint);
    EXPECT_EQ(updater::replace_url_variables(row.endpoint, version(row.current), platform), row.url);
  }
}

TEST(UpdaterRules, NewerMeansStrictlyGreaterUnlessDowngradesAllowed) {
  struct Row {
    const char* announced;
    bool update;
    bool update_with_downgrades;
  };
  // rc.9 is older than rc.10 because the numbers are compared as numbers; as text, 9 would sort
  // after 1. A release is above its own release candidates, so 0.1.0 is an update. Build metadata
  // counts here although SemVer precedence ignores it: 0.1.0-rc.10+2 is newer than 0.1.0-rc.10.
  // Allowing downgrades lets older versions through, but the same version is still no update.
  const Row rows[] = {
      {"0.1.0-rc.10", false, false}, {"0.1.0-rc.9", false, true}, {"0.0.9", false, true},
      {"0.1.0", true, true},         {"0.1.0-rc.11", true, true}, {"0.1.0-rc.10+2", true, true},
      {"0.2.0", true, true},
  };
  const auto current = version("0.1.0-rc.10");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.announced);
    EXPECT_EQ(updater::counts_as_update(version(row.announced), current, false), row.update);
    EXPECT_EQ(updater::counts_as_update(version(row.announced), current, true),
              row.update_with_downgrades);
  }
}

TEST(UpdaterRules, StatusTextWithStandardReasonPhrase) {
  struct Row {
    long status;
    const char* text;
  };
  // 599 has no standard phrase, so the text is the bare number without a trailing space.
  const Row rows[] = {{404, "404 Not Found"}, {500, "500 Internal Server Error"}, {403, "403 Forbidden"},
                      {418, "418 I'm a teapot"}, {302, "302 Found"}, {599, "599"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status);
    EXPECT_EQ(updater::status_text(row.status), row.text);
  }
}

TEST(UpdaterRules, ProxyVariablesLowerCaseFirstAndEmptyMeansUnset) {
  using Variables = std::map<std::string, std::string>;
  using Text = std::optional<std::string>;
  struct Row {
    const char* name;
    Variables variables;
    Text http, https, all;
    std::vector<std::string> direct_hosts;
    bool names_a_proxy;
    bool every_host_direct;
  };
  const Row rows[] = {
      {"none", {}, {}, {}, {}, {}, false, false},
      {"both cases", {{"http_proxy", "http://a:1"}, {"HTTP_PROXY", "http://b:2"}}, "http://a:1", {}, {}, {}, true, false},
      {"an empty lower case", {{"https_proxy", ""}, {"HTTPS_PROXY", "http://b:2"}}, {}, "http://b:2", {}, {}, true, false},
      {"no scheme written", {{"ALL_PROXY", "proxy.example:3128"}}, {}, {}, "http://proxy.example:3128", {}, true, false},
      {"socks5h", {{"all_proxy", "SOCKS5H://s:1080"}}, {}, {}, "socks5://s:1080", {}, true, false},
      {"no_proxy alone", {{"no_proxy", " a.example ,, .b.example,10.0.0.0/8 "}, {"NO_PROXY", "c.example"}},
       {}, {}, {}, {"a.example", ".b.example", "10.0.0.0/8"}, false, false},
      {"every host", {{"NO_PROXY", "x.example,*"}, {"http_proxy", "http://a:1"}}, "http://a:1", {}, {},
       {"x.example", "*"}, true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The lookup reads the row's map instead of the process environment, so the machine's own
    // proxy settings cannot change the result. A variable set to an empty string is returned as
    // empty and not as nullopt, which leaves it to the reader to treat it as unset.
    const auto proxies = updater::read_proxy_environment([&](const char* name) -> std::optional<std::string> {
      const auto found = row.variables.find(name);
      if (found == row.variables.end()) return std::nullopt;
      return found->second;
    });
    EXPECT_EQ(proxies.http, row.http);
    EXPECT_EQ(proxies.https, row.https);
    EXPECT_EQ(proxies.all, row.all);
    EXPECT_EQ(proxies.direct_hosts, row.direct_hosts);
    EXPECT_EQ(proxies.names_a_proxy(), row.names_a_proxy);
    EXPECT_EQ(proxies.every_host_direct(), row.every_host_direct);
  }
}

TEST(UpdaterRules, BuildingRefusesNoEndpointsAndAnUnderivableBundle) {
  updater::UpdaterSettings settings;
  settings.pubkey = "K";
  const PlatformDescription platform{"linux", "x86_64", "app"};
  auto none = updater::Updater::create(settings, version("0.1.0"), platform, "/opt/k/kelvo");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text, "no update endpoints are configured");

  // With an endpoint in place the bare name kelvo is the only reason left to refuse: it has no
  // folder to derive a bundle from.
  settings.endpoints = {"https://r.example/latest.json"};
  auto orphan = updater::Updater::create(settings, version("0.1.0"), platform, "kelvo");
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().text, "Failed to determine updater package extract path.");

  auto built = updater::Updater::create(settings, version("0.1.0"), platform,
                                        "/Applications/K.app/Contents/MacOS/kelvo");
  ASSERT_TRUE(built) << built.error().text;
  EXPECT_EQ(built->bundle_path(), fs::path("/Applications/K.app"));
}

TEST(UpdaterRules, UserAgentIsThePluginsOwnProductToken) {
  EXPECT_EQ(updater::plugin_user_agent(), "kelvo-updater/0.1.0");
}

// The plug-in inside a real application build (without a display).
desktop::Result<desktop::App> build_app(nlohmann::json plugins) {
  desktop::AppContext context;
  context.config.identifier = "org.example.updatertest";
  context.config.product_name = "Test";
  context.config.plugins = std::move(plugins);
  context.package_info.name = "Test";
  context.package_info.version = version("0.1.0-rc.10");
  desktop::Builder builder([]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
    return std::make_unique<testing_support::FakeBackend>(
        std::make_shared<testing_support::FakeBackend::Record>(), std::nullopt,
        std::vector<testing_support::FakeBackend::Step>{});
  });
  builder.plugin(std::make_unique<updater::UpdaterPlugin>());
  return builder.build(std::move(context));
}

TEST(UpdaterPlugin, BuildFailsWithTheMemberAndTheReason) {
  struct Row {
    nlohmann::json plugins;
    const char* message;
  };
  // The plug-in's name and the settings member stand in front of the reader's own message. The
  // last row has no updater member at all, so its text speaks of null and not of a missing field.
  const Row rows[] = {
      {{{"updater", {{"endpoints", {"http://r.example/latest.json"}}, {"pubkey", "K"}}}},
       "failed to initialize plug-in `updater`: invalid `plugins.updater` settings: The configured "
       "updater endpoint must use a secure protocol like `https`."},
      {{{"updater", {{"endpoints", {"https://r.example/latest.json"}}}}},
       "failed to initialize plug-in `updater`: invalid `plugins.updater` settings: missing field "
       "`pubkey`"},
      {nlohmann::json::object(),
       "failed to initialize plug-in `updater`: invalid `plugins.updater` settings: invalid type: "
       "null, expected an object"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plugins.dump());
    auto app = build_app(row.plugins);
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().text, row.message);
  }
}

TEST(UpdaterPlugin, KeepsTheSettingsForTheUpdaterOfTheRunningApplication) {
  auto app = build_app({{"updater",
                         {{"endpoints", {"https://r.example/latest.json"}},
                          {"pubkey", "KEY"},
                          {"windows", {{"install-mode", "passive"}}}}}});
  ASSERT_TRUE(app) << app.error().text;
  const desktop::AppHandle handle = app->handle();
  const auto* settings = handle.try_state<updater::UpdaterSettings>();
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://r.example/latest.json"});
  EXPECT_EQ(settings->windows.install_mode, "passive");

  // No path is passed in, so the bundle comes from the running test program. The comparison with
  // its parent folder holds as long as the tests do not run from a folder that contains
  // Contents/MacOS.
  auto built = updater::updater_for(handle);
  ASSERT_TRUE(built) << built.error().text;
  auto executable = desktop::current_executable();
  ASSERT_TRUE(executable);
  EXPECT_EQ(built->bundle_path(), executable->parent_path());
}

}  // namespace
