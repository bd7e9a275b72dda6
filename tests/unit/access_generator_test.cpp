// The build-time generator refuses catalogues and capabilities that name what does not exist.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_temp_folder.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using tool_test::quoted;
using tool_test::ToolRun;
using tool_test::write_file;

// Runs the real generator on the project's own catalogues plus one more directory, which lets a
// test add a manifest without touching the source tree. The paths are quoted because they are
// joined into a single command line.
ToolRun generate(const fs::path& capability, const fs::path& extra_catalogue, const fs::path& out) {
  const fs::path source = KELVO_SOURCE_DIR;
  return tool_test::run_tool(quoted(KELVO_GENERATE_ACL) + " --capability " + quoted(capability) +
                             " --catalogue " + quoted(source / "desktop/permissions") +
                             " --catalogue " + quoted(source / "plugins/dialog/permissions") +
                             " --catalogue " + quoted(source / "plugins/updater/permissions") +
                             " --catalogue " + quoted(extra_catalogue) +
                             " --platform linux --symbol kTables --output " + quoted(out));
}

// The permission is pasted into the JSON without escaping, so it must not contain quotes or
// backslashes.
std::string capability_granting(const std::string& permission) {
  return R"({"identifier": "test", "windows": ["main"], "permissions": [")" + permission + R"("]})";
}

// Each row plants one bad reference. The first three put it in the capability and leave the extra
// catalogue empty; the last three use a good capability and put it in an extra manifest.
TEST(GenerateAcl, UnknownReferencesFailTheBuild) {
  struct Case {
    const char* name;
    std::string capability;
    std::string extra_manifest;  // written into an extra catalogue directory when not empty
    std::string message;
  };
  const Case cases[] = {
      {"permission", capability_granting("core:window:allow-fly"), "",
       "unknown permission \"core:window:allow-fly\""},
      {"manifest", capability_granting("fs:default"), "",
       "unknown permission \"fs:default\" (no manifest \"fs\")"},
      {"bare identifier", capability_granting("allow-title"), "",
       "unknown permission \"allow-title\" (the application declares no permissions of its own)"},
      {"default member", capability_granting("core:default"),
       R"({"name": "extra", "commands": ["go"], "default": ["allow-stop"]})",
       "extra.json: default set of \"extra\": unknown permission \"allow-stop\""},
      {"set in a loop", capability_granting("core:default"),
       R"({"name": "loop", "commands": [], "default": ["loop:default"]})",
       "permission set \"loop:default\" includes itself"},
      {"permission of an unknown command", capability_granting("core:default"),
       R"({"name": "extra", "commands": ["go"], "permissions": {"allow-run": {"allow": ["run"]}}})",
       "permission \"allow-run\" names the unknown command \"run\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case means that an output file found below can only come from this
    // run.
    const auto dir = testing_support::make_temp_folder("tool-test-");
    const fs::path capability = dir.path() / "capability.json";
    write_file(capability, c.capability);
    // The directory is created even without a manifest, because generate always passes it to the
    // tool.
    fs::create_directories(dir.path() / "extra");
    if (!c.extra_manifest.empty())
      write_file(dir.path() / "extra" / "extra.json", c.extra_manifest);
    const fs::path out = dir.path() / "tables.cpp";

    const ToolRun run = generate(capability, dir.path() / "extra", out);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.starts_with("generate_acl: ")) << run.output;
    // The message is searched for rather than compared whole, since the output also carries the
    // tool's prefix and may name paths in the temporary folder.
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // A failed run must leave no output behind, or a later build step could compile tables from a
    // refused capability.
    EXPECT_FALSE(fs::exists(out));
  }
}

// The counterpart of the failures above: the same command line with a good capability succeeds.
// That shows that the refusals come from the planted reference, and that an empty catalogue
// directory is accepted.
TEST(GenerateAcl, WritesTablesForAGoodCapability) {
  const auto dir = testing_support::make_temp_folder("tool-test-");
  const fs::path capability = dir.path() / "capability.json";
  write_file(capability, capability_granting("core:default"));
  fs::create_directories(dir.path() / "extra");
  const fs::path out = dir.path() / "tables.cpp";
  const ToolRun run = generate(capability, dir.path() / "extra", out);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(out));
}

}  // namespace
