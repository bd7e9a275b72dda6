// Which program a restart starts: the one the bundle's Info.plist names, read with libplist in
// both of its encodings, else the running one.
#include "desktop/bundle_layout.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <plist/plist.h>

#include "desktop/c_handle.h"
#include "test_temp_folder.h"

namespace {

namespace fs = std::filesystem;

enum class Encoding { xml, binary };

// Starts from an empty dictionary, lets fill add the entries and returns the encoded text as a
// copy.
std::string plist_bytes(const std::function<void(plist_t)>& fill, Encoding encoding) {
  // Frees the dictionary together with the nodes that fill has put into it.
  const desktop::CHandle<plist_free> root(plist_new_dict());
  fill(root.get());
  char* data = nullptr;
  std::uint32_t length = 0;
  if (encoding == Encoding::xml) {
    plist_to_xml(root.get(), &data, &length);
    // libplist allocates the buffer, and each encoder has its own function to free it. The string
    // is built before owned goes out of scope.
    const desktop::CHandle<plist_to_xml_free> owned(data);
    return std::string(data, length);
  }
  plist_to_bin(root.get(), &data, &length);
  const desktop::CHandle<plist_to_bin_free> owned(data);
  // The length is passed because the binary form can contain zero bytes.
  return std::string(data, length);
}

std::function<void(plist_t)> executable_named(std::string name) {
  // Captures the name by copy, since the function runs after executable_named has returned.
  return [name](plist_t root) {
    plist_dict_set_item(root, "CFBundleIdentifier", plist_new_string("com.example.app"));
    plist_dict_set_item(root, "CFBundleExecutable", plist_new_string(name.c_str()));
  };
}

class RelaunchTarget : public ::testing::Test {
 protected:
  void SetUp() override { root_ = testing_support::make_temp_folder("relaunch-target-"); }

  // Each call writes to the same bundle, and opening the stream empties the file, so a row
  // replaces the plist of the row before. No program is created in the MacOS folder, so the
  // expected paths do not depend on one being there.
  fs::path bundle_with_plist(const std::string& bytes) {
    const fs::path bundle = root_.path() / "Kelvo Trellium.app";
    fs::create_directories(bundle / "Contents" / "MacOS");
    std::ofstream(bundle / "Contents" / "Info.plist", std::ios::binary) << bytes;
    return bundle;
  }

  desktop::TempFolder root_;
};

TEST_F(RelaunchTarget, FollowsTheBundleInfoPlist) {
  const fs::path running = "Contents/MacOS/kelvo-trellium";
  struct Row {
    std::string name;
    std::string plist;
    fs::path expected;  // inside the bundle
  };
  // The name is taken relative to Contents/MacOS. "../../evil" would lead to evil at the top of
  // the bundle, so it is passed over for the running program, as are an empty name, a number and a
  // file that does not parse.
  const std::vector<Row> rows = {
      {"XML", plist_bytes(executable_named("kelvo-trellium-next"), Encoding::xml),
       "Contents/MacOS/kelvo-trellium-next"},
      {"binary", plist_bytes(executable_named("kelvo-trellium-next"), Encoding::binary),
       "Contents/MacOS/kelvo-trellium-next"},
      {"no entry", plist_bytes([](plist_t) {}, Encoding::xml), running},
      {"entry not a string",
       plist_bytes([](plist_t root) { plist_dict_set_item(root, "CFBundleExecutable", plist_new_uint(7)); },
                   Encoding::binary),
       running},
      {"empty name", plist_bytes(executable_named(""), Encoding::xml), running},
      {"name that leaves the MacOS folder", plist_bytes(executable_named("../../evil"), Encoding::xml),
       running},
      {"not a plist", "this is not a property list", running},
      {"empty file", "", running},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path bundle = bundle_with_plist(row.plist);
    EXPECT_EQ(desktop::relaunch_executable(bundle / running), bundle / row.expected);
  }
}

TEST_F(RelaunchTarget, KeepsTheRunningProgramOutsideAMacOSBundle) {
  // The plist names "other", so a row inside this bundle that was wrongly taken for a bundle
  // program would come back with that name.
  const fs::path bundle = bundle_with_plist(plist_bytes(executable_named("other"), Encoding::xml));
  // The second path lacks the MacOS folder and the third lacks Contents. The last has the right
  // shape, but its bundle does not exist and so has no plist to read.
  const std::vector<fs::path> rows = {
      "/opt/kelvo-trellium/kelvo-trellium",
      bundle / "Contents" / "kelvo-trellium",
      bundle / "MacOS" / "kelvo-trellium",
      root_.path() / "Missing.app" / "Contents" / "MacOS" / "kelvo-trellium",
  };
  for (const auto& executable : rows) {
    SCOPED_TRACE(executable.string());
    EXPECT_EQ(desktop::relaunch_executable(executable), executable);
  }
}

}  // namespace
