// The context generator builds the shipped configuration and stops the build, naming the setting,
// at every setting that this framework does not build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "test_temp_folder.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using tool_test::quoted;
using tool_test::ToolRun;

// The shipped configuration, with its icons and front-end directory found from anywhere.
json shipped_config() {
  const fs::path shell = fs::path(KELVO_SOURCE_DIR) / "shell";
  std::ifstream in(shell / "app.json");
  json config = json::parse(in);
  // `icon` is a reference, so the assignment changes the configuration itself. Without the folder
  // in front, these paths would be relative, while `generate` writes the configuration into a
  // temporary folder.
  for (auto& icon : config["bundle"]["icon"]) icon = (shell / icon.get<std::string>()).string();
  config["build"]["frontendDist"] =
      (shell / config["build"]["frontendDist"].get<std::string>()).string();
  return config;
}

// Writes the configuration into `dir` and has the tool put `context.cpp` beside it, so the folder
// must exist and the caller can look there for the result. The paths are quoted because they pass
// through a command line.
ToolRun generate(const json& config, const fs::path& dir) {
  tool_test::write_file(dir / "app.json", config.dump());
  return tool_test::run_tool(quoted(KELVO_GENERATE_CONTEXT) + " --config " +
                             quoted(dir / "app.json") + " --out " + quoted(dir / "context.cpp"));
}

TEST(GenerateContext, BuildsTheShippedSettingsAndTheirAbsence) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
  };
  // Each change is made to a fresh copy of the shipped configuration and takes something away,
  // except the first, which changes nothing. Erasing a key that is absent from an object does
  // nothing, so a case still holds if the shipped file drops that key.
  const Case cases[] = {
      {"as shipped", [](json&) {}},
      {"no security section", [](json& c) { c["app"].erase("security"); }},
      {"asset protocol off, no scope",
       [](json& c) { c["app"]["security"]["assetProtocol"].erase("scope"); }},
      {"no policies, no capability list",
       [](json& c) {
         for (const char* key : {"csp", "devCsp", "freezePrototype", "capabilities"})
           c["app"]["security"].erase(key);
       }},
      {"no development address", [](json& c) { c["build"].erase("devUrl"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json config = shipped_config();
    c.change(config);
    const auto dir = testing_support::make_temp_folder("tool-test-");
    const ToolRun run = generate(config, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    // An exit status of 0 is not enough: the tool must also print nothing, so a warning about a
    // setting fails the case.
    EXPECT_EQ(run.output, "");
    EXPECT_TRUE(fs::exists(dir.path() / "context.cpp"));
  }
}

TEST(GenerateContext, RefusesWhatTheFrameworkDoesNotBuild) {
  struct Case {
    const char* pointer;
    json value;
    std::string message;
  };
  const Case cases[] = {
      {"/app/security/csp", "default-src 'self'",
       "a content security policy (`app.security.csp`) is not supported"},
      {"/app/security/csp",
       {{"default-src", "'self'"}},
       "a content security policy (`app.security.csp`) is not supported"},
      {"/app/security/devCsp", "default-src *",
       "a content security policy for development (`app.security.devCsp`) is not supported"},
      {"/app/security/freezePrototype", true,
       "prototype freezing (`app.security.freezePrototype`) is not supported"},
      {"/app/security/assetProtocol",
       {{"enable", true}, {"scope", {"$APPDATA/**"}}},
       "the asset protocol (`app.security.assetProtocol.enable`) is not supported"},
      {"/app/security/assetProtocol/enable", true,
       "the asset protocol (`app.security.assetProtocol.enable`) is not supported"},
      {"/app/security/assetProtocol/scope",
       {"$HOME/**"},
       "a scope for the asset protocol (`app.security.assetProtocol.scope`) is not supported"},
      {"/app/security/assetProtocol/scope",
       {{"allow", {"$HOME/**"}}},
       "a scope for the asset protocol (`app.security.assetProtocol.scope`) is not supported"},
      {"/app/security/capabilities",
       {"main-window-core", "remote-everything"},
       "capabilities named in the configuration (`app.security.capabilities`) are not supported"},
      {"/app/security/capabilities",
       {{{"identifier", "inline"}, {"permissions", {"core:default"}}}},
       "capabilities named in the configuration (`app.security.capabilities`) are not supported"},
      {"/build/devUrl", "http://localhost:1420",
       "a development address (`build.devUrl`) is not supported"},
      {"/app/windows",
       {{{"label", "main"}}},
       "windows declared in the configuration are not supported"},
      {"/app/trayIcon", {{"iconPath", "icons/32x32.png"}}, "a tray icon is not supported"},
      {"/app/security/headers",
       {{"X-Frame-Options", "DENY"}},
       "extra response headers are not supported"},
      {"/app/security/pattern",
       {{"use", "isolation"}, {"options", {{"dir", "../isolation"}}}},
       "only the plain security pattern is supported"},
      {"/app/security/dangerousDisableAssetCspModification",
       {"script-src"},
       "lists of directives for `dangerousDisableAssetCspModification` are not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pointer) + " = " + c.value.dump());
    json config = shipped_config();
    // Replaces the whole value at the pointer, so a new `assetProtocol` object keeps none of its
    // former members, and creates the member where it is missing.
    config[json::json_pointer(c.pointer)] = c.value;
    // A new folder for each case, so the check below for a missing `context.cpp` cannot meet one
    // from an earlier run.
    const auto dir = testing_support::make_temp_folder("tool-test-");
    const ToolRun run = generate(config, dir.path());
    EXPECT_EQ(run.status, 1);
    // The output is compared whole, so a refusal must report this one setting and nothing more.
    EXPECT_EQ(run.output, "generate_context: " + c.message + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "context.cpp"));
  }
}

}  // namespace
