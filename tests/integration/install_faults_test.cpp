// Failures injected into the install step, one step at a time, on real folders with a package
// made by tar. Whatever fails, the bundle path ends up holding one whole bundle, the old or the
// new, never a mix and never nothing, and no temporary folder is left behind.
#include "updater/install.h"
#include "updater/privileged_runner.h"
#include "updater/run_program.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "locked_folder.h"
#include "private_tmpfs.h"
#include "test_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using updater::InstallStep;

void write_file(const fs::path& path, const std::string& text, fs::perms mode) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  fs::permissions(path, mode);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Paths, types, modes, link targets and contents below `root`: what makes a bundle whole.
std::string tree_digest(const fs::path& root) {
  struct stat info {};
  if (lstat(root.c_str(), &info) != 0) return "nothing";
  std::map<std::string, std::string> lines;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    lstat(it->path().c_str(), &info);
    std::ostringstream line;
    line << std::oct << info.st_mode;
    if (it->is_symlink()) {
      line << " -> " << fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      // Large files by size and hash, so that a report of a wrong bundle stays readable.
      const std::string text = read_text(it->path());
      if (text.size() <= 64) {
        line << " [" << text << "]";
      } else {
        line << " [" << std::dec << text.size() << " bytes, hash " << std::hex
             << std::hash<std::string>{}(text) << "]";
      }
    }
    lines[fs::relative(it->path(), root).string()] = line.str();
  }
  std::string digest;
  for (const auto& [path, line] : lines) digest += path + ": " + line + "\n";
  return digest;
}

void make_bundle(const fs::path& dir, const std::string& marker) {
  write_file(dir / "kelvo-trellium", "#!/bin/sh\necho " + marker + "\n", fs::perms(0755));
  write_file(dir / "resources" / "bin" / "node", "node " + marker, fs::perms(0700));
  write_file(dir / "resources" / "runtime" / (marker + ".js"), marker, fs::perms(0644));
  fs::create_directory_symlink("bin", dir / "resources" / "current");
}

// The nth time (from 1) that the install reaches `step`, the step fails with `error`.
struct Fault {
  InstallStep step;
  int occurrence;
  int error;
};

// Stands in for the system's elevation: runs the command with a real shell, which finds the
// test's `mv` and `rm` first on its PATH.
class ShellRunner final : public updater::PrivilegedRunner {
 public:
  explicit ShellRunner(fs::path tools) : tools_(std::move(tools)) {}
  desktop::Result<void> run_as_administrator(const std::string& command) override {
    ++runs;
    const auto status = updater::run_program(
        {"/bin/sh", "-c", "PATH=" + updater::shell_quote(tools_.string()) + ":\"$PATH\"; " + command});
    if (!status || *status != 0) return desktop::fail("the command failed");
    return {};
  }
  int runs = 0;

 private:
  fs::path tools_;
};

class InstallFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = testing_support::make_temp_folder("install-faults-");
    if (const char* old = std::getenv("TMPDIR")) saved_tmpdir_ = old;
    const fs::path fresh = root_.path() / "release" / "KelvoTrellium";
    make_bundle(fresh, "new");
    new_digest_ = tree_digest(fresh);
    const fs::path out = root_.path() / "package.tar.gz";
    ASSERT_EQ(updater::run_program({"tar", "-czf", out.string(), "-C", fresh.parent_path().string(),
                                    "KelvoTrellium"})
                  .value_or(-1),
              0);
    const std::string bytes = read_text(out);
    package_.assign(bytes.begin(), bytes.end());
  }
  void TearDown() override {
    if (saved_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
  }

  // A fresh old bundle and temporary directory for one row.
  void start_row(const std::string& name) {
    row_ = root_.path() / "rows" / name;
    temp_ = row_ / "tmp";
    fs::create_directories(temp_);
    setenv("TMPDIR", temp_.c_str(), 1);
    bundle_ = row_ / "apps" / "KelvoTrellium";
    make_bundle(bundle_, "old");
    old_digest_ = tree_digest(bundle_);
  }

  // `mv` and `rm` that fail, or kill the shell that runs them, at the given calls (from 1).
  fs::path tools(const std::string& fail_mv, const std::string& kill_mv, const std::string& fail_rm,
                 const std::string& kill_rm) {
    const fs::path dir = row_ / "tools";
    const auto tool = [&](const std::string& name, const std::string& fail, const std::string& kill) {
      const std::string count = updater::shell_quote((dir / (name + ".calls")).string());
      write_file(dir / name,
                 "#!/bin/sh\n"
                 "n=$(( $(cat " + count + " 2>/dev/null || echo 0) + 1 )); echo $n > " + count + "\n"
                 "case ' " + fail + " ' in *\" $n \"*) exit 1;; esac\n"
                 "case ' " + kill + " ' in *\" $n \"*) kill -KILL $PPID; exit 1;; esac\n"
                 "exec /bin/" + name + " \"$@\"\n",
                 fs::perms(0755));
    };
    tool("mv", fail_mv, kill_mv);
    tool("rm", fail_rm, kill_rm);
    return dir;
  }

  // What the bundle path holds: "old", "new", or the digest of whatever else is there.
  [[nodiscard]] std::string bundle_state() const {
    const std::string now = tree_digest(bundle_);
    if (now == old_digest_) return "old";
    if (now == new_digest_) return "new";
    return now;
  }

  // Neither staging folder is left, in the temporary directory or beside the bundle.
  [[nodiscard]] bool staging_is_gone() const {
    if (!fs::is_empty(temp_)) return false;
    for (const auto& entry : fs::directory_iterator(bundle_.parent_path())) {
      if (entry.path() != bundle_) return false;
    }
    return true;
  }

  static updater::InstallOptions options_with(const std::vector<Fault>& faults,
                                              updater::PrivilegedRunner* runner,
                                              std::map<InstallStep, int>& reached) {
    updater::InstallOptions options;
    options.privileged = runner;
    options.expected_executable = "kelvo-trellium";
    options.inject_fault = [faults, &reached](InstallStep step) {
      const int occurrence = ++reached[step];
      for (const Fault& f : faults) {
        if (f.step == step && f.occurrence == occurrence) return f.error;
      }
      return 0;
    };
    return options;
  }

  static std::string outcome(const desktop::Result<void>& result) {
    return result ? std::string("ok") : result.error().text;
  }

  desktop::TempFolder root_;
  fs::path row_;
  fs::path temp_;
  fs::path bundle_;
  Bytes package_;
  std::string old_digest_;
  std::string new_digest_;
  std::optional<std::string> saved_tmpdir_;
};

TEST_F(InstallFaults, AFailureAtEachStepLeavesOneWholeBundle) {
  struct Row {
    std::string name;
    std::vector<Fault> faults;
    std::string error;  // the end of the error's text; "ok" for success
    std::string bundle;
  };
  const std::vector<Row> rows = {
      {"none", {}, "ok", "new"},
      {"first temporary folder", {{InstallStep::temp_folder, 1, ENOSPC}},
       "No space left on device", "old"},
      {"second temporary folder", {{InstallStep::temp_folder, 2, EMFILE}},
       "Too many open files", "old"},
      {"unpack", {{InstallStep::unpack, 1, EIO}}, "Input/output error", "old"},
      {"move aside, another volume", {{InstallStep::move_aside, 1, EXDEV}},
       "Invalid cross-device link", "old"},
      {"move into place", {{InstallStep::move_into_place, 1, ENOSPC}},
       "No space left on device", "old"},
      {"move aside refused, privileged run refused",
       {{InstallStep::move_aside, 1, EACCES}, {InstallStep::privileged_run, 1, ECANCELED}},
       "Failed to move the new app into place", "old"},
      {"move aside refused, privileged run succeeds", {{InstallStep::move_aside, 1, EPERM}}, "ok",
       "new"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    start_row(std::to_string(&row - rows.data()));
    ShellRunner runner(tools("", "", "", ""));
    std::map<InstallStep, int> reached;
    const auto result = updater::install_update(package_, bundle_, options_with(row.faults, &runner, reached));
    EXPECT_TRUE(outcome(result).ends_with(row.error)) << outcome(result);
    EXPECT_EQ(bundle_state(), row.bundle);
    EXPECT_TRUE(staging_is_gone());
    for (const Fault& f : row.faults) EXPECT_GE(reached[f.step], f.occurrence) << "fault not reached";
  }
}

// Real faults, without the hook: a package cut short in the middle of a file; a temporary
// directory that cannot hold folders while the bundle's own folder may not be written, so that
// the update would be staged there.
TEST_F(InstallFaults, RealFaultsBeforeTheMoveLeaveTheOldBundle) {
  std::map<InstallStep, int> reached;
  start_row("package-cut-short");
  const Bytes cut(package_.begin(), package_.begin() + static_cast<long>(package_.size() / 2));
  EXPECT_NE(outcome(updater::install_update(cut, bundle_, options_with({}, nullptr, reached))), "ok");
  EXPECT_EQ(bundle_state(), "old");
  EXPECT_TRUE(staging_is_gone());

  start_row("tmpdir-is-a-file");
  write_file(temp_ / "file", "", fs::perms(0644));
  setenv("TMPDIR", (temp_ / "file").c_str(), 1);
  const fs::path locked = bundle_.parent_path();
  fs::permissions(locked, fs::perms(0555));
  if (!test_support::refuses_writes(locked)) {
    fs::permissions(locked, fs::perms(0755));
    GTEST_SKIP() << "this system lets the test write to a read-only folder";
  }
  desktop::Result<void> result;
  {
    const test_support::WithoutRootOverride lowered;
    result = updater::install_update(package_, bundle_, options_with({}, nullptr, reached));
  }
  fs::permissions(locked, fs::perms(0755));
  EXPECT_EQ(outcome(result), "temporary directory: Not a directory");
  EXPECT_EQ(bundle_state(), "old");
}

// The bundle's filesystem fills up in the middle of the package. libarchive reports the failed
// write only as a warning; the program comes first in the package and is whole, so only the
// unpacker can tell that the bundle is not.
TEST_F(InstallFaults, AFullFilesystemLeavesTheOldBundle) {
  const auto tmpfs = test_support::on_private_tmpfs("256k");
  if (!tmpfs) return;
  start_row("full");
  bundle_ = *tmpfs / "apps" / "KelvoTrellium";
  make_bundle(bundle_, "old");
  old_digest_ = tree_digest(bundle_);
  const fs::path fresh = row_ / "release" / "KelvoTrellium";
  make_bundle(fresh, "new");
  write_file(fresh / "resources" / "runtime" / "large.bin", std::string(1024 * 1024, 'x'),
             fs::perms(0644));
  const fs::path out = row_ / "large.tar.gz";
  ASSERT_EQ(updater::run_program({"tar", "--sort=name", "-czf", out.string(), "-C",
                                  fresh.parent_path().string(), "KelvoTrellium"})
                .value_or(-1),
            0);
  const std::string bytes = read_text(out);
  const Bytes package(bytes.begin(), bytes.end());

  std::map<InstallStep, int> reached;
  EXPECT_EQ(outcome(updater::install_update(package, bundle_, options_with({}, nullptr, reached))),
            "Write failed: No space left on device");
  EXPECT_EQ(bundle_state(), "old");
  EXPECT_TRUE(staging_is_gone());
}

// The privileged command (move aside, move into place, delete the old bundle) broken off at each
// of its commands by a real shell; the install is sent down that road by a refused move.
TEST_F(InstallFaults, PrivilegedCommandBrokenOffLeavesOneWholeBundle) {
  struct Row {
    std::string name;
    std::string fail_mv, kill_mv, fail_rm, kill_rm;  // calls (from 1) that fail or kill the shell
    std::string error;
    std::string bundle;
    bool old_kept = false;  // the old bundle stays in its staging folder
  };
  const std::vector<Row> rows = {
      {"moving aside fails", "1", "", "", "", "Failed to move the new app into place", "old"},
      {"moving into place fails; the command puts the old one back", "2", "", "", "",
       "Failed to move the new app into place", "old"},
      {"moving into place and putting back fail; the install puts it back", "2 3", "", "", "",
       "Failed to move the new app into place", "old"},
      {"the shell is killed after moving aside", "", "2", "", "",
       "Failed to move the new app into place", "old"},
      // The install cannot tell whether what stands at the bundle path is whole, so it keeps the
      // old bundle rather than delete the only copy that is known to be.
      {"the shell is killed after moving into place", "", "", "", "1",
       "Failed to move the new app into place", "new", true},
      {"deleting the old bundle fails", "", "", "1", "", "ok", "new"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    start_row(std::to_string(&row - rows.data()));
    ShellRunner runner(tools(row.fail_mv, row.kill_mv, row.fail_rm, row.kill_rm));
    std::map<InstallStep, int> reached;
    const auto result = updater::install_update(
        package_, bundle_, options_with({{InstallStep::move_aside, 1, EACCES}}, &runner, reached));
    EXPECT_EQ(runner.runs, 1);
    EXPECT_EQ(outcome(result), row.error);
    EXPECT_EQ(bundle_state(), row.bundle);
    EXPECT_EQ(!staging_is_gone(), row.old_kept);
  }
}

}  // namespace
