// The bundle-layout rules side by side: where the two tests for the macOS layout agree, and the
// paths on which the update's text test and the folder-name test part ways.
#include "desktop/bundle_layout.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Row {
  const char* executable;
  bool macos_bundle;
  const char* bundle;     // nullptr: none
  const char* resources;  // nullptr: none
};

std::string text(const std::optional<std::filesystem::path>& path) {
  return path ? path->string() : "(none)";
}

TEST(BundleLayout, EveryRuleOnOnePath) {
  const Row rows[] = {
      {"/opt/kt/kelvo-trellium", false, "/opt/kt", "/opt/kt/resources"},
      {"/Applications/K.app/Contents/MacOS/k", true, "/Applications/K.app", "/Applications/K.app/Contents/Resources"},
      {"/kelvo-trellium", false, "/", "/resources"},
      {"kelvo-trellium", false, nullptr, nullptr},
      {"/b/Contents/k", false, "/b/Contents", "/b/Contents/resources"},
      {"/b/MacOS/k", false, "/b/MacOS", "/b/MacOS/resources"},
      // Where the tests differ: the update's looks for the text anywhere in the folder's path.
      {"/a/Contents/MacOS/sub/tool", false, "/a/Contents", "/a/Contents/MacOS/sub/resources"},
      {"/a/MyContents/MacOS.old/tool", false, "/a", "/a/MyContents/MacOS.old/resources"},
      {"Contents/MacOS/k", true, nullptr, "Contents/Resources"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.executable);
    EXPECT_EQ(desktop::in_macos_bundle(row.executable), row.macos_bundle);
    EXPECT_EQ(text(desktop::bundle_dir(row.executable)), row.bundle ? row.bundle : "(none)");
    EXPECT_EQ(text(desktop::bundle_resource_dir(row.executable)), row.resources ? row.resources : "(none)");
  }
}

}  // namespace
