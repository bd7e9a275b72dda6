/*
 * Checks where per-user data, logs and bundled resources belong on each platform. Platform and
 * environment are arguments, so the rows for both systems run on either one and the process's own
 * variables play no part. Missing folders are reported as errors, not as empty paths.
 */
#include <gtest/gtest.h>

#include "desktop/paths.h"

namespace {

using desktop::Platform;
using desktop::PathEnvironment;

// The env values are home, data home and state home, in that order. data and log are null
// together.
struct Case {
  const char* name;
  Platform platform;
  PathEnvironment env;
  const char* data;  // nullptr: an error
  const char* log;
};

TEST(Paths, PerUserFolders) {
  // A relative or empty XDG value counts as unset: "rel" and "" both fall back to the home folder.
  // On macOS the XDG values are ignored, so they cannot stand in for a missing home.
  const Case cases[] = {
      {"linux, XDG set", Platform::linux, {"/home/u", "/x/data", "/x/state"}, "/x/data/a.b.c", "/x/state/a.b.c/logs"},
      {"linux, XDG unset", Platform::linux, {"/home/u", {}, {}}, "/home/u/.local/share/a.b.c",
       "/home/u/.local/state/a.b.c/logs"},
      {"linux, XDG relative is ignored", Platform::linux, {"/home/u", "rel", ""}, "/home/u/.local/share/a.b.c",
       "/home/u/.local/state/a.b.c/logs"},
      {"linux, no home and no XDG", Platform::linux, {{}, {}, {}}, nullptr, nullptr},
      {"macos", Platform::macos, {"/Users/u", "/x/data", "/x/state"}, "/Users/u/Library/Application Support/a.b.c",
       "/Users/u/Library/Logs/a.b.c"},
      {"macos, no home", Platform::macos, {{}, "/x", "/y"}, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto data = desktop::app_data_dir(c.platform, c.env, "a.b.c");
    auto log = desktop::app_log_dir(c.platform, c.env, "a.b.c");
    if (c.data == nullptr) {
      EXPECT_FALSE(data);
      EXPECT_FALSE(log);
    } else {
      ASSERT_TRUE(data);
      ASSERT_TRUE(log);
      EXPECT_EQ(data->string(), c.data);
      EXPECT_EQ(log->string(), c.log);
    }
  }
}

TEST(Paths, ResourceDirectory) {
  EXPECT_EQ(desktop::resource_dir(Platform::linux, "/opt/kt/kelvo-trellium")->string(), "/opt/kt/resources");
  EXPECT_EQ(desktop::resource_dir(Platform::macos, "/Applications/K.app/Contents/MacOS/k")->string(),
            "/Applications/K.app/Contents/Resources");
  // The bundle layout is recognised by its folders, even when the platform is Linux.
  EXPECT_EQ(desktop::resource_dir(Platform::linux, "/b/Contents/MacOS/k")->string(), "/b/Contents/Resources");
  // A bare name has no parent folder to start from.
  EXPECT_FALSE(desktop::resource_dir(Platform::linux, "k"));
}

}  // namespace
