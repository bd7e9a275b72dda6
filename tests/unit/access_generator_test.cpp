// The build-time generator refuses catalogues and capabilities that name what does not exist.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string templ = (fs::temp_directory_path() / "access-generator-XXXXXX").string();
    if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

std::string quoted(const fs::path& path) { return "'" + path.string() + "'"; }

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun generate(const fs::path& capability, const fs::path& extra_catalogue, const fs::path& out) {
  const fs::path source = KELVO_SOURCE_DIR;
  std::string command =
      std::string("'") + KELVO_GENERATE_ACL + "'" + " --capability " + quoted(capability) +
      " --catalogue " + quoted(source / "desktop/permissions") + " --catalogue " +
      quoted(source / "plugins/dialog/permissions") + " --catalogue " +
      quoted(source / "plugins/updater/permissions") + " --catalogue " + quoted(extra_catalogue) +
      " --platform linux --symbol kTables --output " + quoted(out) + " 2>&1";
  ToolRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string capability_granting(const std::string& permission) {
  return R"({"identifier": "test", "windows": ["main"], "permissions": [")" + permission + R"("]})";
}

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
    const TempDir dir;
    const fs::path capability = dir.path() / "capability.json";
    write(capability, c.capability);
    fs::create_directories(dir.path() / "extra");
    if (!c.extra_manifest.empty()) write(dir.path() / "extra" / "extra.json", c.extra_manifest);
    const fs::path out = dir.path() / "tables.cpp";

    const ToolRun run = generate(capability, dir.path() / "extra", out);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.starts_with("generate_acl: ")) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST(GenerateAcl, WritesTablesForAGoodCapability) {
  const TempDir dir;
  const fs::path capability = dir.path() / "capability.json";
  write(capability, capability_granting("core:default"));
  fs::create_directories(dir.path() / "extra");
  const fs::path out = dir.path() / "tables.cpp";
  const ToolRun run = generate(capability, dir.path() / "extra", out);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(fs::exists(out));
}

}  // namespace
