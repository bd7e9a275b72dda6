// A temporary folder: made fresh and private, gone with everything in it when its owner ends, also
// when folders inside refuse their removal, and never by following a link out.
#include "desktop/temp_folder.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "locked_folder.h"
#include "test_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using desktop::TempFolder;

// An output stream creates the file but not its folders, so the missing parents are made first.
void write_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The unnamed stream closes at the end of this statement, so the text is in the file before a
  // caller goes on to change permissions.
  std::ofstream(path, std::ios::binary) << text;
}

class TempFolderTest : public ::testing::Test {
 protected:
  // googletest builds a new fixture object for each test, so each starts with an empty parent.
  // Folders that a test leaves behind on purpose go when `parent_` is destroyed.
  void SetUp() override { parent_ = testing_support::make_temp_folder("temp-folder-test-"); }

  // Turns a failed creation into an exception, which googletest reports as a failure of the test;
  // a helper that returns a value cannot use the ASSERT macros.
  TempFolder make(std::string_view prefix) {
    auto folder = TempFolder::create(parent_.path(), prefix);
    if (!folder) throw std::runtime_error(folder.error().text);
    return std::move(*folder);
  }

  TempFolder parent_;
};

TEST_F(TempFolderTest, IsAFreshPrivateFolderNamedAfterItsPrefix) {
  const TempFolder first = make("kelvo-trellium-update-");
  const TempFolder second = make("kelvo-trellium-update-");
  EXPECT_NE(first.path(), second.path());
  for (const TempFolder* folder : {&first, &second}) {
    EXPECT_EQ(folder->path().parent_path(), parent_.path());
    const std::string name = folder->path().filename().string();
    EXPECT_TRUE(name.starts_with("kelvo-trellium-update-")) << name;
    // The six extra characters take the place of the X's in the pattern checked below: 22 for the
    // prefix and 6 more give 28.
    EXPECT_EQ(name.size(), std::string("kelvo-trellium-update-").size() + 6) << name;
    struct stat info {};
    // lstat looks at the path itself, so a link to a folder would not pass for a folder here.
    ASSERT_EQ(::lstat(folder->path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask keeps the set-id and sticky bits beside the permission bits, so 0700 also demands
    // that those are clear.
    EXPECT_EQ(info.st_mode & 07777, 0700U);
  }
  EXPECT_EQ(TempFolder::name_pattern(parent_.path(), "p-"), (parent_.path() / "p-").string() + "XXXXXX");
}

TEST_F(TempFolderTest, FailsWithTheNameTriedAndTheSystemsReason) {
  const auto folder = TempFolder::create(parent_.path() / "missing", "p-");
  ASSERT_FALSE(folder);
  const std::string& text = folder.error().text;
  EXPECT_TRUE(text.starts_with((parent_.path() / "missing" / "p-").string())) << text;
  EXPECT_TRUE(text.ends_with(": No such file or directory")) << text;
}

TEST_F(TempFolderTest, GoesWithItsOwnerUnlessKeptOrMoved) {
  // The paths are copied out here because the owners are gone by the time the last checks run.
  fs::path removed;
  fs::path kept;
  fs::path moved;
  fs::path assigned_over;
  {
    const TempFolder folder = make("removed-");
    removed = folder.path();
    write_file(removed / "a" / "b" / "file", "x");
    // The target is relative to the folder that holds the link, so it leads to `removed / "a"`:
    // removal meets a link to a folder as well as real nesting.
    fs::create_directory_symlink("a", removed / "link");

    TempFolder keep = make("kept-");
    kept = keep.path();
    keep.keep();

    TempFolder from = make("moved-");
    moved = from.path();
    TempFolder to(std::move(from));
    // Reading the moved-from object is deliberate: an empty path shows that it no longer names a
    // folder its destructor could remove.
    EXPECT_TRUE(from.path().empty());
    EXPECT_EQ(to.path(), moved);

    TempFolder over = make("assigned-over-");
    assigned_over = over.path();
    // Assignment removes the folder that `over` held and takes the other one, which then lives
    // until `over` leaves the scope.
    over = std::move(to);
    EXPECT_FALSE(fs::exists(assigned_over));
    EXPECT_TRUE(fs::exists(moved));
  }
  EXPECT_FALSE(fs::exists(removed));
  EXPECT_TRUE(fs::is_directory(kept));
  EXPECT_FALSE(fs::exists(moved));
}

// Removing from a read-only folder takes write permission on it, which a user who is not root
// lacks; the owner opens its own folders up, but never a folder that a link inside leads to.
TEST_F(TempFolderTest, RemovesReadOnlyFoldersButLeavesWhatLinksLeadTo) {
  const fs::path outside = parent_.path() / "outside";
  write_file(outside / "kept", "outside");
  // Write permission goes only after the file is in place, since creating it would be refused
  // afterwards.
  fs::permissions(outside, fs::perms(0555));
  // Where such a write succeeds, the test could not tell opening a folder up from plain removal.
  // The mode is put back first because GTEST_SKIP returns from the test.
  if (!test_support::refuses_writes(outside)) {
    fs::permissions(outside, fs::perms(0755));
    GTEST_SKIP() << "this system lets the test write to a read-only folder";
  }
  TempFolder folder = make("read-only-");
  const fs::path removed = folder.path();
  write_file(removed / "bundle" / "resources" / "bin" / "node", "node");
  write_file(removed / "bundle" / "locked" / "file", "x");
  fs::create_directory_symlink(outside, removed / "bundle" / "to-outside");
  // The modes block removal in different ways: 0555 and 0500 let the owner list a folder but not
  // delete from it, while no permissions at all also prevent listing and entering it.
  fs::permissions(removed / "bundle" / "resources" / "bin", fs::perms(0555));
  fs::permissions(removed / "bundle" / "resources", fs::perms(0500));
  fs::permissions(removed / "bundle" / "locked", fs::perms::none);
  fs::permissions(removed / "bundle", fs::perms(0555));
  {
    const test_support::WithoutRootOverride lowered;
    // Assigning an empty TempFolder triggers the removal at this point, inside the block where
    // `lowered` is alive, so the checks can follow it.
    folder = TempFolder();
  }
  EXPECT_FALSE(fs::exists(removed));
  // An unchanged mode shows that opening folders up did not reach through the link; the file's
  // survival alone would not show that.
  EXPECT_EQ(fs::status(outside).permissions(), fs::perms(0555));
  EXPECT_TRUE(fs::exists(outside / "kept"));
  fs::permissions(outside, fs::perms(0755));
}

}  // namespace
