// The install step on real folders: packages made by tar (and hostile ones written with
// libarchive), the running bundle moved aside and replaced, a parent folder that refuses the
// move, and the privileged command run by a real shell.
#include "updater/install.h"
#include "updater/privileged_runner.h"
#include "updater/run_program.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <plist/plist.h>

#include "desktop/c_handle.h"
#include "locked_folder.h"
#include "private_tmpfs.h"
#include "test_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Whole seconds, because the digest compares only the seconds of a file's time. Entries of a
// hand-made archive carry it, and `pin_times` gives it to a real bundle, so a file that lost its
// packed time during an install shows the current time instead and differs.
constexpr std::time_t kPackedTime = 981173106;  // 2001-02-03, long before any test runs

Bytes read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream is a temporary, so it is flushed and closed before the mode is set. The mode replaces
// whatever the umask left, which makes it exact on each machine, and it comes last so that a mode
// without write permission would not stop the writing.
void write_file(const fs::path& path, const std::string& text, fs::perms mode) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

// Sets the time of a link itself, not of what it points to; otherwise pinning `resources/current`
// would leave the link's own time at the moment of its creation. The assertion needs a void
// function, and its failure returns from here only: the caller carries on.
void set_time(const fs::path& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Everything below `root` that an update may change: paths, types, modes, times, link targets
// and contents. `root`'s own time is left out: a successful install touches it.
std::string tree_digest(const fs::path& root) {
  // Sorted by path, so two equal trees give the same text whatever order the file system lists
  // their entries in.
  std::map<std::string, std::string> lines;
  struct stat info {};
  // A vanished root gives a fixed word instead of an exception, so a lost bundle shows up as an
  // ordinary difference between two digests.
  if (lstat(root.c_str(), &info) != 0) return "missing";
  lines["."] = "mode " + std::to_string(info.st_mode);
  // The iterator does not follow links to folders by default: `resources/current` is recorded as a
  // link, its target is not listed twice, and a loop of links cannot trap the walk.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    lstat(it->path().c_str(), &info);
    std::ostringstream line;
    line << "mode " << std::oct << info.st_mode << std::dec << " time " << info.st_mtim.tv_sec
         << " size " << info.st_size;
    // Links are asked about first because `is_regular_file` follows them: a link to a file would
    // otherwise be recorded with the file's contents and without its target.
    if (it->is_symlink()) {
      line << " -> " << fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      const Bytes bytes = read_bytes(it->path());
      line << " [" << std::string(bytes.begin(), bytes.end()) << "]";
    }
    // Keys are relative to the root, so a bundle installed under `apps` can be compared with the
    // one it was packed from under `build`.
    lines[fs::relative(it->path(), root).string()] = line.str();
  }
  std::string digest;
  for (const auto& [path, line] : lines) digest += path + ": " + line + "\n";
  return digest;
}

// One member of a hand-made archive. Types: 'd' folder, 'f' file, 'l' symbolic link,
// 'h' hard link, 'c' character device, 'p' FIFO.
struct Member {
  std::string path;
  char type = 'f';
  std::string text;  // contents, or the link target
  mode_t mode = 0644;
};

// Packs the members in the order given, which matters to packages where one entry passes through a
// link that an earlier one creates. Names and targets are stored as they stand, so a package can
// hold paths that no real folder would yield. Without gzip the result is a bare tar.
Bytes make_archive(const std::vector<Member>& members, bool gzip = true) {
  Bytes out;
  const desktop::CHandle<archive_write_free> a(archive_write_new());
  if (gzip) archive_write_add_filter_gzip(a.get());
  archive_write_set_format_pax_restricted(a.get());
  // libarchive hands over its output in blocks. The callback appends each to `out` and returns the
  // full length, which tells libarchive that nothing is left to write again. It captures nothing,
  // as a C function pointer requires, so `out` travels as the client data.
  archive_write_open(
      a.get(), &out, nullptr,
      [](archive*, void* sink, const void* buffer, std::size_t length) -> la_ssize_t {
        auto* bytes = static_cast<Bytes*>(sink);
        const auto* first = static_cast<const std::uint8_t*>(buffer);
        bytes->insert(bytes->end(), first, first + length);
        return static_cast<la_ssize_t>(length);
      },
      nullptr);
  for (const auto& m : members) {
    const desktop::CHandle<archive_entry_free> owned(archive_entry_new());
    archive_entry* entry = owned.get();
    archive_entry_set_pathname(entry, m.path.c_str());
    archive_entry_set_perm(entry, m.mode);
    archive_entry_set_mtime(entry, kPackedTime, 0);
    switch (m.type) {
      case 'd': archive_entry_set_filetype(entry, AE_IFDIR); break;
      case 'l':
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, m.text.c_str());
        break;
      case 'h':
        // A hard link is an ordinary file entry with a target and no contents of its own. `text`
        // is the target here, so no size is set and no data follows the header.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, m.text.c_str());
        break;
      case 'c':
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
      case 'p': archive_entry_set_filetype(entry, AE_IFIFO); break;
      default:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The size goes into the header, so it has to be known before the header is written; data
        // beyond it would not be stored.
        archive_entry_set_size(entry, static_cast<la_int64_t>(m.text.size()));
    }
    archive_write_header(a.get(), entry);
    if (m.type == 'f') archive_write_data(a.get(), m.text.data(), m.text.size());
  }
  // Closing writes the end of the archive and the rest of the gzip stream through the callback, so
  // it must happen before `out` is returned.
  archive_write_close(a.get());
  return out;
}

// A runner that stands in for the system's elevation: it lends the refused folder its write
// permission back and runs the command with a real shell, or refuses like a cancelled prompt.
class ShellRunner final : public updater::PrivilegedRunner {
 public:
  ShellRunner(bool approve, fs::path locked) : approve_(approve), locked_(std::move(locked)) {}
  desktop::Result<void> run_as_administrator(const std::string& shell_command) override {
    // Recorded before the refusal, so a test can count the prompts of a cancelled run as well.
    commands.push_back(shell_command);
    if (!approve_) return desktop::fail("User canceled.");
    // Runs after approval but before the command, which lets a test spoil the staged update at the
    // last moment.
    if (before_command) before_command();
    // The write permission is lent for the length of the command only. It is taken back before the
    // status is looked at, so a failed command leaves the folder locked too.
    fs::permissions(locked_, fs::perms::owner_write, fs::perm_options::add);
    auto status = updater::run_program({"/bin/sh", "-c", shell_command});
    fs::permissions(locked_, fs::perms::owner_write, fs::perm_options::remove);
    // A shell that could not be started and a command that ended with a non-zero status are
    // reported alike.
    if (!status || *status != 0) return desktop::fail("command failed");
    return {};
  }
  std::vector<std::string> commands;
  std::function<void()> before_command;

 private:
  bool approve_;
  fs::path locked_;
};

using test_support::WithoutRootOverride;

// Gives each test a folder of its own, with an old bundle in `apps` and an empty `tmp` that TMPDIR
// points to. Staging therefore happens where the test can look for leftovers, and TearDown puts
// the process-wide variable back for the next test.
class UpdateInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::make_temp_folder("update-install-");
    temp_ = root_.path() / "tmp";
    fs::create_directories(temp_);
    // Stays empty when TMPDIR was not set, which TearDown must tell from a variable set to an
    // empty text: the first is unset again, the second restored. The copy is taken before
    // `setenv`, which may invalidate the pointer.
    if (const char* old = std::getenv("TMPDIR")) saved_tmpdir_ = old;
    setenv("TMPDIR", temp_.c_str(), 1);
    apps_ = root_.path() / "apps";
    bundle_ = apps_ / "KelvoTrellium";
    make_bundle(bundle_, "old");
  }
  void TearDown() override {
    if (saved_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // A runnable Linux-style bundle: the program, its resources, a link inside.
  static void make_bundle(const fs::path& dir, const std::string& marker) {
    // The marker changes contents only. The modes differ from one another (0755, 0700, 0640, and
    // 0750 for the folder), so an install that flattens them to a common default changes the
    // digest.
    write_file(dir / "kelvo-trellium", "#!/bin/sh\necho " + marker + "\n", fs::perms(0755));
    write_file(dir / "resources" / "bin" / "node", "node " + marker, fs::perms(0700));
    write_file(dir / "resources" / "data.txt", "data " + marker, fs::perms(0640));
    // The target is relative to the link's own folder, so `resources/current` leads to
    // `resources/bin` wherever the bundle is moved. Creating the link throws if it already exists,
    // so `dir` must not hold an earlier bundle.
    fs::create_directory_symlink("bin", dir / "resources" / "current");
    fs::permissions(dir / "resources", fs::perms(0750));
  }

  // Call this after the last change to the tree and before packing: adding an entry renews the
  // time of the folder that holds it. The top folder is not among the iterator's entries and is
  // set separately.
  static void pin_times(const fs::path& dir) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) set_time(entry.path(), kPackedTime);
    set_time(dir, kPackedTime);
  }

  // `tar -czf` of `folder`, with the folder itself as the archive's top.
  Bytes tar_package(const fs::path& folder) {
    // With `-C` set to the parent, the entries read `KelvoTrellium/...` and not the full path,
    // which gives the package the single top folder that the installer expects.
    const fs::path out = root_.path() / "package.tar.gz";
    const auto status = updater::run_program({"tar", "-czf", out.string(), "-C",
                                              folder.parent_path().string(),
                                              folder.filename().string()});
    // An `EXPECT`, since a fatal assertion cannot be used in a function that returns a value.
    EXPECT_TRUE(status && *status == 0);
    return read_bytes(out);
  }

  // Neither staging folder is left, in the temporary directory or beside the bundle.
  [[nodiscard]] bool staging_is_gone() const {
    // The prefix is compared by case, so the bundles `KelvoTrellium` and `Kelvo Trellium` do not
    // count as leftovers. The second place follows `bundle_`, which a derived fixture may point to
    // another folder.
    if (!fs::is_empty(temp_)) return false;
    for (const auto& entry : fs::directory_iterator(bundle_.parent_path())) {
      if (entry.path().filename().string().starts_with("kelvo-trellium-")) return false;
    }
    return true;
  }

  // Turns a result into text, so that a failed comparison prints the installer's error and not
  // just that there was one.
  static std::string outcome(const desktop::Result<void>& result) {
    return result ? std::string("ok") : result.error().text;
  }

  // The runner is borrowed and must outlive the install. Null means that no elevation is
  // available. The executable is given relative to the bundle's folder.
  updater::InstallOptions linux_options(updater::PrivilegedRunner* runner = nullptr) {
    updater::InstallOptions options;
    options.privileged = runner;
    options.expected_executable = "kelvo-trellium";
    return options;
  }

  desktop::TempFolder root_;
  fs::path temp_;
  fs::path apps_;
  fs::path bundle_;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(UpdateInstall, ReplacesTheBundleKeepingModesAndTimes) {
  const fs::path fresh = root_.path() / "build" / "KelvoTrellium";
  make_bundle(fresh, "new");
  // Times far in the past make the comparison meaningful: files unpacked with the current time
  // would not match. The top folder's time is outside the digest, and the check below needs it to
  // be old as well.
  pin_times(fresh);
  const Bytes package = tar_package(fresh);

  ASSERT_EQ(outcome(updater::install_update(package, bundle_, linux_options())), "ok");
  EXPECT_EQ(tree_digest(bundle_), tree_digest(fresh));
  EXPECT_GT(fs::last_write_time(bundle_), fs::last_write_time(fresh)) << "touch ran on the bundle";
  EXPECT_TRUE(staging_is_gone());
}

std::string plist_naming(const std::string& executable) {
  const desktop::CHandle<plist_free> root(plist_new_dict());
  // The dictionary takes over the string node, so freeing the root frees both.
  plist_dict_set_item(root.get(), "CFBundleExecutable", plist_new_string(executable.c_str()));
  char* xml = nullptr;
  std::uint32_t length = 0;
  plist_to_xml(root.get(), &xml, &length);
  // libplist allocates the text, so it needs libplist's own release function. The handle owns it
  // before the copy is made and frees it even if the copy throws.
  const desktop::CHandle<plist_to_xml_free> owned(xml);
  return std::string(xml, length);
}

TEST_F(UpdateInstall, MacOSBundleNeedsTheProgramItsInfoPlistNames) {
  const fs::path running = apps_ / "Kelvo Trellium.app";
  write_file(running / "Contents" / "Info.plist", plist_naming("kelvo-trellium"), fs::perms(0644));
  write_file(running / "Contents" / "MacOS" / "kelvo-trellium", "old", fs::perms(0755));

  // The new release renames its program; the relaunch finds it through the new Info.plist.
  const fs::path fresh = root_.path() / "build" / "Kelvo Trellium.app";
  write_file(fresh / "Contents" / "Info.plist", plist_naming("kelvo-trellium-2"), fs::perms(0644));
  write_file(fresh / "Contents" / "MacOS" / "kelvo-trellium-2", "new", fs::perms(0755));
  const Bytes good = tar_package(fresh);

  // Packed from inside the bundle: Contents stands at the top and is dropped.
  const fs::path shallow_out = root_.path() / "shallow.tar.gz";
  // A tar that cannot be started counts as -1 and so fails the same check as a non-zero status.
  ASSERT_EQ(updater::run_program({"tar", "-czf", shallow_out.string(), "-C", fresh.string(),
                                  "Contents"})
                .value_or(-1),
            0);
  const Bytes shallow = read_bytes(shallow_out);

  updater::InstallOptions options;
  // This is the old program's path, which the good package does not contain. That package is
  // accepted all the same, through the name in its own Info.plist.
  options.expected_executable = "Contents/MacOS/kelvo-trellium";
  const std::string before = tree_digest(running);
  // Once the top component is dropped, `Contents/MacOS/kelvo-trellium-2` becomes
  // `MacOS/kelvo-trellium-2`. The program is no longer where a bundle keeps it, and the error
  // names the path from the options.
  EXPECT_EQ(outcome(updater::install_update(shallow, running, options)),
            "The update package does not hold the app's executable "
            "\"Contents/MacOS/kelvo-trellium\"; the package must carry the bundle's folder at its "
            "top.");
  EXPECT_EQ(tree_digest(running), before);
  EXPECT_TRUE(staging_is_gone());

  ASSERT_EQ(outcome(updater::install_update(good, running, options)), "ok");
  EXPECT_EQ(tree_digest(running), tree_digest(fresh));
  EXPECT_TRUE(staging_is_gone());
}

TEST_F(UpdateInstall, HostilePackagesLeaveTheBundleAsItWas) {
  const fs::path outside = root_.path() / "outside";
  fs::create_directories(outside);
  write_file(outside / "secret", "secret", fs::perms(0600));
  // A complete, acceptable bundle. Whatever is added to it is therefore the one reason for the
  // refusal, and not a missing program.
  const std::vector<Member> base = {{"B", 'd', "", 0755}, {"B/kelvo-trellium", 'f', "new", 0755}};
  const auto with = [&](std::vector<Member> extra) {
    std::vector<Member> members = base;
    members.insert(members.end(), extra.begin(), extra.end());
    return make_archive(members);
  };

  struct Row {
    std::string name;
    Bytes package;
    std::string expected;  // empty: libarchive's own text, whatever it is
  };
  // Entry errors quote the stored path, while symbolic link errors quote it without the top folder
  // `B`. A hard link out of the folder is reported by its target. In the loop case `d/up` leads to
  // `loop` and back; `entry` only leads into it and is not named. In the joint escape, `d/l` is
  // `..`, which is the bundle itself, so the second `..` in `d/l/..` leaves it. Read as plain
  // text, that path would end harmlessly in `d`, so links have to be resolved one by one.
  const std::vector<Row> rows = {
      {"parent-folder component", with({{"B/../escaped", 'f', "x"}}),
       "The update package holds an entry that leads out of its folder: \"B/../escaped\""},
      {"deeper parent-folder component", with({{"B/resources/../../escaped", 'f', "x"}}),
       "The update package holds an entry that leads out of its folder: "
       "\"B/resources/../../escaped\""},
      {"absolute path", with({{(outside / "absolute").string(), 'f', "x"}}),
       "The update package holds an entry with an absolute path: \"" +
           (outside / "absolute").string() + "\""},
      {"absolute symbolic link", with({{"B/out", 'l', outside.string()}}),
       "The update package holds a symbolic link that leads out of the bundle: \"out\" -> \"" +
           outside.string() + "\""},
      {"relative symbolic link", with({{"B/resources/out", 'l', "../../.."}}),
       "The update package holds a symbolic link that leads out of the bundle: "
       "\"resources/out\" -> \"../../..\""},
      {"link to itself", with({{"B/self", 'l', "self"}}),
       "The update package holds a loop of symbolic links: \"self\" -> \"self\""},
      {"two links that lead to each other", with({{"B/a", 'l', "b"}, {"B/b", 'l', "a"}}),
       "The update package holds a loop of symbolic links: \"a\" -> \"b\", \"b\" -> \"a\""},
      {"a loop through a folder, entered from a link outside it",
       with({{"B/entry", 'l', "loop/x"}, {"B/d", 'd', "", 0755}, {"B/d/up", 'l', "../loop"},
             {"B/loop", 'l', "d/up"}}),
       "The update package holds a loop of symbolic links: \"d/up\" -> \"../loop\", \"loop\" -> "
       "\"d/up\""},
      {"links that escape only together",
       with({{"B/e", 'l', "d/l/.."}, {"B/d", 'd', "", 0755}, {"B/d/l", 'l', ".."}}),
       "The update package holds a symbolic link that leads out of the bundle: \"e\" -> "
       "\"d/l/..\""},
      {"file written through a link", with({{"B/sub", 'l', outside.string()}, {"B/sub/pwned", 'f', "x"}}),
       ""},
      {"hard link out", with({{"B/hard", 'h', "B/../../outside/secret"}}),
       "The update package holds an entry that leads out of its folder: "
       "\"B/../../outside/secret\""},
      {"hard link through a link", with({{"B/s", 'l', outside.string()}, {"B/hard", 'h', "B/s/secret"}}),
       "The update package holds a hard link that leads out of the bundle: \"B/hard\" -> "
       "\"B/s/secret\""},
      {"character device", with({{"B/null", 'c', ""}}),
       "The update package holds an entry that is not a file, folder or link: \"B/null\""},
      {"FIFO", with({{"B/pipe", 'p', ""}}),
       "The update package holds an entry that is not a file, folder or link: \"B/pipe\""},
      {"file at the top", with({{"README", 'f', "x"}}),
       "The update package holds an entry outside the bundle's folder: \"README\""},
      {"program missing", make_archive({{"B", 'd', "", 0755}, {"B/other", 'f', "x", 0755}}),
       "The update package does not hold the app's executable \"kelvo-trellium\"; the package "
       "must carry the bundle's folder at its top."},
      {"program not executable", make_archive({{"B/kelvo-trellium", 'f', "x", 0644}}),
       "The update package does not hold the app's executable \"kelvo-trellium\"; the package "
       "must carry the bundle's folder at its top."},
      {"plain tar", make_archive(base, false), "invalid gzip header"},
      {"not an archive", Bytes(4096, 0x5a), ""},
      {"empty", Bytes{}, ""},
  };
  // Taken once for all rows, since a refused package must leave nothing changed for the next one.
  const std::string before = tree_digest(bundle_);
  const std::string outside_before = tree_digest(outside);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto result = updater::install_update(row.package, bundle_, linux_options());
    ASSERT_FALSE(result.has_value());
    if (row.expected.empty()) {
      EXPECT_FALSE(result.error().text.empty());
    } else {
      EXPECT_EQ(result.error().text, row.expected);
    }
    EXPECT_EQ(tree_digest(bundle_), before);
    EXPECT_EQ(tree_digest(outside), outside_before);
    // The digest of `outside` would show these two as well; naming them tells which kind of write
    // got through. The two `escaped` checks look in the places above a staging folder that the
    // digests do not cover.
    EXPECT_FALSE(fs::exists(outside / "absolute"));
    EXPECT_FALSE(fs::exists(outside / "pwned"));
    EXPECT_FALSE(fs::exists(temp_ / "escaped"));
    EXPECT_FALSE(fs::exists(root_.path() / "escaped"));
    EXPECT_TRUE(staging_is_gone());
  }
}

TEST_F(UpdateInstall, AFailedReplacementPutsTheOldBundleBack) {
  const fs::path fresh = root_.path() / "build" / "KelvoTrellium";
  make_bundle(fresh, "new");
  const Bytes package = tar_package(fresh);
  const std::string before = tree_digest(bundle_);

  auto options = linux_options();
  // Proves that the hook ran and that the bundle was gone by then. Without it, an install that
  // failed before moving anything would pass the remaining checks too.
  bool moved_aside = false;
  options.after_move_aside = [&](const fs::path& update) {
    moved_aside = !fs::exists(bundle_);
    fs::remove_all(update);  // the move into place now fails as a vanished folder would
  };
  // The text is the system's for a rename whose source is missing, so the caller sees the cause of
  // the failed move and not the restoring that followed.
  EXPECT_EQ(outcome(updater::install_update(package, bundle_, options)),
            "No such file or directory");
  EXPECT_TRUE(moved_aside);
  EXPECT_EQ(tree_digest(bundle_), before);
  EXPECT_TRUE(staging_is_gone());
}

// TMPDIR on another filesystem than the bundle (a tmpfs of the test's own), or not a folder at
// all: the update is staged beside the bundle, so the old bundle is renamed aside and the unpacked
// folder itself becomes the bundle, never copied across.
TEST_F(UpdateInstall, TheTemporaryDirectoryDoesNotMatter) {
  const auto tmpfs = test_support::on_private_tmpfs("1m");
  if (!tmpfs) return;
  struct stat disk {}, other {};
  ASSERT_EQ(stat(apps_.c_str(), &disk), 0);
  ASSERT_EQ(stat(tmpfs->c_str(), &other), 0);
  // A rename cannot cross filesystems. If both folders were on one device, staging in TMPDIR would
  // work too and the test would prove nothing.
  ASSERT_NE(disk.st_dev, other.st_dev) << "the tmpfs is a filesystem of its own";
  const fs::path not_a_folder = root_.path() / "not-a-folder";
  write_file(not_a_folder, "", fs::perms(0644));
  const fs::path fresh = root_.path() / "build" / "KelvoTrellium";
  make_bundle(fresh, "new");
  pin_times(fresh);
  const Bytes package = tar_package(fresh);

  struct Row {
    std::string name;
    fs::path tmpdir;
  };
  const std::vector<Row> rows = {{"on another filesystem", *tmpfs}, {"not a folder", not_a_folder}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The first row leaves the new bundle in place, so each row starts from a fresh old one. It is
    // removed first because its link cannot be created twice.
    fs::remove_all(bundle_);
    make_bundle(bundle_, "old");
    setenv("TMPDIR", row.tmpdir.c_str(), 1);
    // Zeroed, so that if the hook does not run or finds no folder set aside, the inode comparisons
    // below fail instead of reading leftover values.
    struct stat old_bundle {}, aside {}, staged {}, installed {};
    ASSERT_EQ(stat(bundle_.c_str(), &old_bundle), 0);
    auto options = linux_options();
    // Between the two moves both bundles exist under their staging names, which is the one moment
    // to note their inodes. The update's parent must be `apps_`, the bundle's own folder, whatever
    // TMPDIR says.
    options.after_move_aside = [&](const fs::path& update) {
      EXPECT_EQ(update.parent_path(), apps_);
      EXPECT_EQ(stat(update.c_str(), &staged), 0);
      for (const auto& entry : fs::directory_iterator(apps_)) {
        if (entry.path().filename().string().starts_with("kelvo-trellium-current-")) {
          EXPECT_EQ(stat((entry.path() / "current_app").c_str(), &aside), 0);
        }
      }
    };
    ASSERT_EQ(outcome(updater::install_update(package, bundle_, options)), "ok");
    ASSERT_EQ(stat(bundle_.c_str(), &installed), 0);
    // A rename keeps the inode and a copy gets a new one, so equal numbers show that nothing was
    // copied.
    EXPECT_EQ(aside.st_ino, old_bundle.st_ino) << "the old bundle was renamed aside";
    EXPECT_EQ(installed.st_ino, staged.st_ino) << "the unpacked folder was renamed into place";
    EXPECT_EQ(installed.st_dev, disk.st_dev);
    EXPECT_EQ(tree_digest(bundle_), tree_digest(fresh));
    EXPECT_TRUE(staging_is_gone());
    // The usual staging check looks at `temp_`, which TMPDIR does not name here, so the tmpfs is
    // checked by itself.
    EXPECT_TRUE(fs::is_empty(*tmpfs));
  }
}

// The bundle sits in a folder that the user may not change, so only the privileged move can
// replace it; the folder's name is built to break any quoting that is not literal.
class PrivilegedInstall : public UpdateInstall {
 protected:
  void SetUp() override {
    UpdateInstall::SetUp();
    // Holds both kinds of quotes, two command substitutions, a backslash, separators and a line
    // break. If a shell expanded any part of it, a file named `pwned` would appear in its working
    // directory or the command would miss the folder.
    locked_ = root_.path() / "it's \"locked\" $(touch pwned) `touch pwned` \\ ; &\nnext line";
    bundle_ = locked_ / "Kelvo Trellium";
    make_bundle(bundle_, "old");
    // Locked only after the bundle is inside, since nothing can be created there afterwards.
    // Reading and entering stay allowed, so digests still work.
    fs::permissions(locked_, fs::perms(0555));
    const fs::path fresh = root_.path() / "build" / "KelvoTrellium";
    make_bundle(fresh, "new");
    pin_times(fresh);
    fresh_digest_ = tree_digest(fresh);
    package_ = tar_package(fresh);
    before_ = tree_digest(bundle_);

    // Skipping in SetUp keeps the test body from running, while TearDown still restores TMPDIR.
    // Where writes succeed anyway, the ordinary move would work and the runner would not be
    // needed.
    if (!test_support::refuses_writes(locked_)) {
      GTEST_SKIP() << "this system lets the test write to a read-only folder";
    }
  }

  fs::path locked_;
  std::string fresh_digest_;
  std::string before_;
  Bytes package_;
};

TEST_F(PrivilegedInstall, ApprovedCommandReplacesTheBundle) {
  ShellRunner runner(true, locked_);
  // Declared outside the block, so that `lowered` covers the install alone and the checks run
  // after it has ended.
  desktop::Result<void> result;
  {
    const WithoutRootOverride lowered;
    result = updater::install_update(package_, bundle_, linux_options(&runner));
  }
  ASSERT_EQ(outcome(result), "ok");
  EXPECT_EQ(runner.commands.size(), 1U);
  EXPECT_EQ(tree_digest(bundle_), fresh_digest_);
  // The relative name covers the test's working directory, where the shell runs; the other covers
  // the locked folder.
  EXPECT_FALSE(fs::exists("pwned"));
  EXPECT_FALSE(fs::exists(locked_ / "pwned"));
  EXPECT_TRUE(staging_is_gone());
}

TEST_F(PrivilegedInstall, RefusalLeavesTheBundleInPlace) {
  ShellRunner refusing(false, locked_);
  ShellRunner failing_midway(true, locked_);
  // The command's own second move fails: it must put the old bundle back.
  failing_midway.before_command = [this] {
    for (const auto& entry : fs::directory_iterator(temp_)) {
      if (entry.path().filename().string().starts_with("kelvo-trellium-update-")) {
        fs::remove_all(entry.path());
      }
    }
  };
  struct Row {
    std::string name;
    ShellRunner* runner;
  };
  const std::vector<Row> rows = {
      {"no runner", nullptr}, {"cancelled", &refusing}, {"failed midway", &failing_midway}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    desktop::Result<void> result;
    {
      const WithoutRootOverride lowered;
      result = updater::install_update(package_, bundle_, linux_options(row.runner));
    }
    // The runner's own text, such as "User canceled.", does not come through: all three rows end
    // with the same message.
    EXPECT_EQ(outcome(result), "Failed to move the new app into place");
    if (row.runner != nullptr) {
      // Exactly one command for each row: a refused or failed one is not tried again.
      EXPECT_EQ(row.runner->commands.size(), 1U);
    }
    EXPECT_EQ(tree_digest(bundle_), before_);
    EXPECT_TRUE(staging_is_gone());
  }
}

// The system runner hands the command to the main thread and waits there for its end. `pkexec`
// itself needs a desktop session to ask for a password, so a stand-in on PATH runs the command
// as it is given.
class SystemRunner : public UpdateInstall {
 protected:
  void SetUp() override {
    UpdateInstall::SetUp();
    // `exec` replaces the script with the command, so the arguments arrive unchanged and the
    // command's exit status becomes that of `pkexec`.
    write_file(root_.path() / "bin" / "pkexec", "#!/bin/sh\nexec \"$@\"\n", fs::perms(0755));
    saved_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", ((root_.path() / "bin").string() + ":" + saved_path_).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    UpdateInstall::TearDown();
  }
  std::string saved_path_;
};

TEST_F(SystemRunner, RunsTheCommandOnTheMainThreadAndWaits) {
  // Plays the main thread. The callback starts it and returns at once, as an event loop that
  // queues a task does, so the waiting has to be done by the runner. It is declared out here
  // because it must be joined after the call.
  std::thread main_thread;
  std::thread::id ran_on;
  updater::SystemPrivilegedRunner runner(
      desktop::Platform::linux, [&](std::function<void()> task) {
        main_thread = std::thread([&ran_on, task = std::move(task)] {
          ran_on = std::this_thread::get_id();
          task();
        });
        return true;
      });
  const fs::path mark = root_.path() / "it's marked";
  const auto result =
      runner.run_as_administrator("printf ran > " + updater::shell_quote(mark.string()));
  // Read before the join, because a joined thread no longer has an id. `ran_on` is compared after
  // the join, when its write has certainly finished.
  const auto loop_id = main_thread.get_id();
  main_thread.join();
  ASSERT_EQ(outcome(result), "ok");
  EXPECT_EQ(ran_on, loop_id);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  // The bytes show that the command really ran, and the apostrophe in the file's name that
  // `shell_quote` carried the path through the shell intact.
  const Bytes written = read_bytes(mark);
  EXPECT_EQ(std::string(written.begin(), written.end()), "ran");
}

TEST_F(SystemRunner, ReportsEveryWayTheCommandDoesNotRun) {
  const updater::RunOnMainThread runs_at_once = [](std::function<void()> task) {
    task();
    return true;
  };
  const updater::RunOnMainThread loop_ended = [](std::function<void()>) { return false; };
  // Accepts the task and destroys it without running it, as a loop that shuts down with work still
  // queued would. The runner must notice this, or it would wait forever for an end that cannot
  // come.
  const updater::RunOnMainThread drops_task = [](std::function<void()> task) {
    task = nullptr;
    return true;
  };
  struct Row {
    std::string name;
    updater::RunOnMainThread post;
    std::string command;
    std::string path;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {"command fails", runs_at_once, "exit 3", "", "pkexec exited with status 3"},
      {"no pkexec", runs_at_once, "true", (root_.path() / "tmp").string(),
       "pkexec: No such file or directory"},
      {"event loop ended", loop_ended, "true", "", "the event loop is not running"},
      {"task dropped", drops_task, "true", "", "the event loop dropped the privileged command"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (!row.path.empty()) setenv("PATH", row.path.c_str(), 1);
    updater::SystemPrivilegedRunner runner(desktop::Platform::linux, row.post);
    EXPECT_EQ(outcome(runner.run_as_administrator(row.command)), row.expected);
    // Put back after each row, or the rows after the one without `pkexec` would run without it
    // too.
    setenv("PATH", ((root_.path() / "bin").string() + ":" + saved_path_).c_str(), 1);
  }
}

}  // namespace
