// Every process the shell starts goes through ChildProcess::spawn: what each option gives the
// child, what the wait reports, and the updater's run-and-wait messages, on real programs.
#include "desktop/child_process.h"
#include "updater/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/unique_fd.h"
#include "test_temp_folder.h"

namespace {

namespace fs = std::filesystem;
using desktop::ChildProcess;
using desktop::ChildSpec;

// Starts real programs such as sh, grep and sleep and compares what they print, or how they end,
// with fixed expectations. The fixture's output helper turns a run into one string, the output or
// an error text, so that a refused start is a table row like any other. Children inherit the
// environment and signal mask of the test itself, so the first test changes both before it spawns
// and undoes that at the end. The other two tests look at the raw wait status and at the exit
// status or message the updater's wrapper returns.
ChildSpec spec_of(fs::path program, std::vector<std::string> args) {
  ChildSpec desc;
  desc.program = std::move(program);
  desc.args = std::move(args);
  return desc;
}

class ChildProcessTest : public ::testing::Test {
 protected:
  void SetUp() override { root_ = testing_support::make_temp_folder("child-process-"); }

  // Runs `desc` to its end with both of its streams in one file; the file's bytes, or the
  // spawner's error text.
  std::string output_of(ChildSpec desc) {
    const fs::path file = root_.path() / "output";
    // Both streams share this one open file and so one write position, which is why out, err, out
    // land one after the other; two separate opens would each start at 0 and overwrite. O_TRUNC
    // clears what the previous row left under the same name.
    desktop::UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    desc.stdout_fd = fd.get();
    desc.stderr_fd = fd.get();
    auto child = ChildProcess::spawn(desc);
    if (!child) return "error: " + child.error().text;
    // The file is read once the child has ended and its output is complete; the exit status is not
    // compared here.
    const auto status = child->wait();
    if (!status) return "wait error: " + status.error().text;
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  desktop::TempFolder root_;
};

TEST_F(ChildProcessTest, EachOptionReachesTheChild) {
  setenv("KELVO_CHILD_REPLACED", "old", 1);
  setenv("KELVO_CHILD_KEPT", "kept", 1);
  // SIGUSR1 is signal 10: bit 9 of the mask the kernel shows.
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // Blocked before any spawn, since a child takes over the mask of the thread that starts it. 1 <<
  // 9 is 0x200, the value the inherited row expects.
  ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &usr1, nullptr), 0);

  // After `sh -c` and its script, the next argument becomes $0 and the one after it $1, hence
  // "-|with space"; a split argument would print just "with".
  auto path_lookup = spec_of("sh", {"-c", "printf '%s|%s' \"$0\" \"$1\"", "-", "with space"});
  path_lookup.search_path = true;
  auto added_env = spec_of("/bin/sh", {"-c", "env | grep '^KELVO_CHILD_' | sort"});
  added_env.env = {{"KELVO_CHILD_REPLACED", "new"}, {"KELVO_CHILD_ADDED", "added"}};
  // grep itself reads its mask: a shell would clear it on start.
  auto mask_kept = spec_of("grep", {"SigBlk", "/proc/self/status"});
  mask_kept.search_path = true;
  auto mask_cleared = mask_kept;
  mask_cleared.unblock_signals = true;

  struct Row {
    std::string name;
    ChildSpec desc;
    std::string output;
  };
  const std::vector<Row> rows = {
      {"program as a path, its text the first argument", spec_of("/bin/sh", {"-c", "printf '%s' \"$0\""}),
       "/bin/sh"},
      {"program looked up in the PATH, arguments as given", path_lookup, "-|with space"},
      {"bare name not looked up", spec_of("sh", {"-c", "true"}), "error: No such file or directory"},
      {"missing program", spec_of(root_.path() / "missing", {}), "error: No such file or directory"},
      {"environment added over the inherited one", added_env,
       "KELVO_CHILD_ADDED=added\nKELVO_CHILD_KEPT=kept\nKELVO_CHILD_REPLACED=new\n"},
      {"signal mask inherited", mask_kept, "SigBlk:\t0000000000000200\n"},
      {"signal mask cleared", mask_cleared, "SigBlk:\t0000000000000000\n"},
      {"both streams into one file, in order", spec_of("/bin/sh", {"-c", "echo out; echo err >&2; echo out"}),
       "out\nerr\nout\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // EXPECT, not ASSERT: a wrong row must not skip the clean-up after the loop.
    EXPECT_EQ(output_of(row.desc), row.output);
  }
  ASSERT_EQ(pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr), 0);
  unsetenv("KELVO_CHILD_REPLACED");
  unsetenv("KELVO_CHILD_KEPT");
}

TEST_F(ChildProcessTest, WaitReportsTheEndOnce) {
  auto exits = ChildProcess::spawn(spec_of("/bin/sh", {"-c", "exit 7"}));
  ASSERT_TRUE(exits) << exits.error().text;
  const auto exit_status = exits->wait();
  ASSERT_TRUE(exit_status) << exit_status.error().text;
  // The wait gives the raw status, in which Linux keeps exit code 7 as 7 << 8 = 1792, so the
  // macros have to unpack it.
  EXPECT_TRUE(WIFEXITED(*exit_status));
  EXPECT_EQ(WEXITSTATUS(*exit_status), 7);
  // Reaped: neither a second wait nor a kill can reach another process of that number.
  EXPECT_EQ(exits->wait().error().text, "no child process");
  EXPECT_EQ(exits->kill().error().text, "no child process");

  auto sleeper = ChildProcess::spawn(spec_of("/bin/sleep", {"30"}));
  ASSERT_TRUE(sleeper) << sleeper.error().text;
  // The signal ends the child but does not reap it; the wait below still has to collect the
  // status.
  ASSERT_TRUE(sleeper->kill());
  const auto killed = sleeper->wait();
  ASSERT_TRUE(killed) << killed.error().text;
  EXPECT_TRUE(WIFSIGNALED(*killed));
  EXPECT_EQ(WTERMSIG(*killed), SIGKILL);
}

TEST_F(ChildProcessTest, RunProgramGivesTheExitStatusOrSaysWhy) {
  struct Row {
    std::vector<std::string> argv;
    std::variant<int, std::string> outcome;
  };
  // $$ is the shell's own process number, so that row ends by SIGTERM, 15, and expects a message
  // instead of a number.
  const std::vector<Row> rows = {
      {{"true"}, 0},
      {{"sh", "-c", "exit 3"}, 3},
      {{"sh", "-c", "kill -TERM $$"}, "sh was ended by signal 15"},
      {{(root_.path() / "missing").string()}, (root_.path() / "missing").string() + ": No such file or directory"},
      {{}, "no program to run"},
  };
  for (const auto& row : rows) {
    // back() on an empty vector is undefined, so the row without arguments gets a name of its own.
    SCOPED_TRACE(row.argv.empty() ? "(nothing)" : row.argv.back());
    const auto status = updater::run_program(row.argv);
    if (std::holds_alternative<int>(row.outcome)) {
      ASSERT_TRUE(status) << status.error().text;
      EXPECT_EQ(*status, std::get<int>(row.outcome));
    } else {
      ASSERT_FALSE(status);
      EXPECT_EQ(status.error().text, std::get<std::string>(row.outcome));
    }
  }
}

}  // namespace
