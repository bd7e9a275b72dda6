// ensure_server on a fake clock and a scripted server, with the real folders, AGENTS.md and log in a
// temporary home: every outcome, its standard-error lines, its attempts and pauses, and what it
// leaves recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/paths.h"
#include "fake_launcher_platform.h"
#include "launch_token.h"
#include "server_launcher.h"
#include "shell_test_app.h"
#include "state.h"
#include "stderr_capture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::FakeLauncherPlatform;
using Stream = FakeLauncherPlatform::Stream;

// Put into LaunchToken before a run, so that a token left alone can be told from one that was
// cleared.
constexpr std::string_view EARLIER_TOKEN = "earlier-token";
// Contains a token of its own, so reading a log that was not emptied would show up as "stale".
constexpr std::string_view OLD_LOG = "old run ?token=stale\n";
const std::string NOT_READY = "qav web server did not become ready within 45s; see the app log\n";
// Goes with a true result: the server is up, only its token is missing.
const std::string NO_TOKEN = "qav web server never printed its token URL; the window will load unauthenticated\n";

// The lines of the fake's trace.
const std::string STARTED = "start\n";
// An accepted attempt is not followed by a pause, unlike the failed ones below.
const std::string ACCEPTED = "connect 127.0.0.1:3080 within 500ms: accepted\n";
std::string repeated(int times, const std::string& lines) {
  std::string all;
  for (int i = 0; i < times; ++i) all += lines;
  return all;
}
// A refusal comes back at once, so each round costs only the pause: 3 refusals take 750 ms.
std::string refused(int times) { return repeated(times, "connect 127.0.0.1:3080 within 500ms: refused\npause 250ms\n"); }
// Here an attempt uses up its 500 ms before the pause, so each round costs 750 ms.
std::string timed_out(int times) {
  return repeated(times, "connect 127.0.0.1:3080 within 500ms: timed out\npause 250ms\n");
}
// The wait for the token makes no connection, so its rounds appear as pauses alone.
std::string pauses(int times) { return repeated(times, "pause 250ms\n"); }

std::string token_line(std::string_view token) {
  return "qav web listening: http://127.0.0.1:3080/?token=" + std::string(token) + "\n";
}

// Makes the missing parent folders and replaces what the file held.
void write_file(const fs::path& file, std::string_view bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// What a path holds, in words a row can name.
std::string state_of(const fs::path& path) {
  // Tested first because exists follows links and would report a dangling one as absent.
  if (fs::is_symlink(path) && !fs::exists(path)) return "a dangling link";
  if (fs::is_directory(path)) return "a directory";
  if (!fs::exists(path)) return "absent";
  // An empty file gives an empty string, which stays distinct from "absent".
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string default_agents_md() {
  return state_of(fs::path(KELVO_TEST_FIXTURES) / "default_agents.md");
}

// Manages both state types up front, because looking up a type that was never managed gives a null
// pointer.
class EnsureServer : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.handle().manage<shell::ServerProcess>();
    app_.handle().manage<shell::LaunchToken>();
    *app_.handle().try_state<shell::LaunchToken>()->token.lock() = std::string(EARLIER_TOKEN);
  }

  [[nodiscard]] std::optional<pid_t> recorded_pid() {
    // The lock is held until the pid has been read. No recorded child gives an empty result, not a
    // pid of 0.
    auto child = app_.handle().try_state<shell::ServerProcess>()->child.lock();
    if (!child->has_value()) return std::nullopt;
    return (*child)->pid();
  }
  [[nodiscard]] std::optional<std::string> token() {
    return *app_.handle().try_state<shell::LaunchToken>()->token.lock();
  }
  [[nodiscard]] fs::path log_file() const { return app_.log_dir() / shell::SERVER_LOG_NAME; }

  testing_support::ShellTestApp app_;
};

// The rows share one application, so each iteration has to restore the log, the recorded child and
// the token before the next begins.
TEST_F(EnsureServer, WaitsForThePortThenForTheToken) {
  struct Row {
    std::string name;
    FakeLauncherPlatform::Server server;
    bool result;
    std::string stderr_text;
    std::string trace;
    std::chrono::milliseconds elapsed;
    std::string_view token;  // in LaunchToken afterwards
  };
  // The counts follow from the limits. Refused attempts fill 45 s in 180 rounds of 250 ms, silent
  // ones in 60 rounds of 750 ms. A token that comes after 1000 ms is found after 4 pauses. With no
  // token, 4 refusals take 1 s and 80 pauses take 20 s, which makes 21000 ms.
  const std::vector<Row> rows = {
      {"ready at once", {.output = {{0ms, Stream::out, token_line("first")}}},
       true, "", STARTED + ACCEPTED, 0ms, "first"},
      {"ready after refusals; a token printed before the port opened is read without a pause",
       {.failed_attempts = 3, .output = {{0ms, Stream::out, token_line("early")}}},
       true, "", STARTED + refused(3) + ACCEPTED, 750ms, "early"},
      {"ready after attempts that wait out their time-out",
       {.failed_attempts = 2, .silent = true, .output = {{0ms, Stream::out, token_line("slow")}}},
       true, "", STARTED + timed_out(2) + ACCEPTED, 1500ms, "slow"},
      {"never ready, refused: 45 s and no token wait, though the log holds one",
       {.failed_attempts = std::nullopt, .output = {{0ms, Stream::out, token_line("unread")}}},
       false, NOT_READY, STARTED + refused(180), 45000ms, EARLIER_TOKEN},
      {"never ready, silent: every attempt waits out its time-out",
       {.failed_attempts = std::nullopt, .silent = true},
       false, NOT_READY, STARTED + timed_out(60), 45000ms, EARLIER_TOKEN},
      {"the token comes a second after the start, on the other stream",
       {.output = {{0ms, Stream::out, "starting\n"}, {1000ms, Stream::err, token_line("late")}}},
       true, "", STARTED + ACCEPTED + pauses(4), 1000ms, "late"},
      {"no token within 20 s of the port opening: the earlier token stays",
       {.failed_attempts = 4, .output = {{0ms, Stream::out, "starting without a token\n"}}},
       true, NO_TOKEN, STARTED + refused(4) + ACCEPTED + pauses(80), 21000ms, EARLIER_TOKEN},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts with an old log, which shows that starting the server empties it.
    write_file(log_file(), OLD_LOG);
    FakeLauncherPlatform platform(row.server);
    testing_support::StderrCapture stderr_capture;

    EXPECT_EQ(shell::ensure_server(app_.handle(), platform), row.result);

    EXPECT_EQ(stderr_capture.text(), row.stderr_text);
    EXPECT_EQ(platform.trace(), row.trace);
    EXPECT_EQ(platform.elapsed(), row.elapsed);
    EXPECT_EQ(token(), std::string(row.token));
    // Without this check two empty pids would compare equal and the next line would pass with no
    // server started.
    ASSERT_TRUE(platform.pid());
    EXPECT_EQ(recorded_pid(), platform.pid()) << "the child stays recorded, ready or not";
    // The log was emptied at the start; both streams wrote into it at one shared position.
    std::string written;
    // Joined in order whichever stream a piece went to, as both share the one log.
    for (const auto& output : row.server.output) written += output.text;
    EXPECT_EQ(state_of(log_file()), written);

    // Clears the recorded child as an exit would. If it stayed, the next ensure_server would
    // return at once and that row's trace would be empty.
    shell::handle_run_event(app_.handle(), desktop::ExitRequestedEvent{});
    *app_.handle().try_state<shell::LaunchToken>()->token.lock() = std::string(EARLIER_TOKEN);
  }
}

TEST_F(EnsureServer, StartsNodeOnTheServerScriptWithItsHomeTelemetryOffAndThePrimaryRuntime) {
  FakeLauncherPlatform platform({.output = {{0ms, Stream::out, token_line("t")}}});
  ASSERT_TRUE(shell::ensure_server(app_.handle(), platform));
  // The fake keeps the description it was asked to start; it is absent if no start was tried.
  ASSERT_TRUE(platform.desc());
  // Resources are looked for beside the running program, here the test itself. The fake starts
  // nothing real, so these files need not exist.
  const std::string resources = (desktop::current_executable()->parent_path() / "resources").string();
  const auto& desc = *platform.desc();
  EXPECT_EQ(desc.program, resources + "/bin/node");
  EXPECT_EQ(desc.args, (std::vector<std::string>{resources + "/runtime/node_modules/@tarnwick-ai/qav/lib/bin.js", "web",
                                                 "--patch",
                                                 resources + "/runtime/node_modules/@tarnwick-ai/qav-brand-app/lathen.patch.yml",
                                                 "--no-open"}));
  // Compares the whole map, so an extra variable fails the test as much as a missing one.
  EXPECT_EQ(desc.env, (std::map<std::string, std::string>{{"QAV_HOME", app_.data_dir().string()},
                                                          {"QAV_TELEMETRY_DISABLED", "1"},
                                                          {"QAV_PRIMARY_RUNTIME", resources + "/runtime/primary/primary-runtime"}}));
}

// The rows reveal the order of the steps: data folder, AGENTS.md, log folder, log, start. A
// failure stops the later steps but leaves the earlier ones done. AGENTS.md is the exception,
// since failing to write it stops nothing. Each row has an application of its own because some of
// them block its folders for good.
TEST(EnsureServerStart, StepsAndTheirFailures) {
  enum class Home { fresh, empty_agents_and_old_log, agents_unwritable, data_dir_blocked, log_dir_blocked, log_is_a_folder };
  struct Row {
    std::string name;
    Home home;
    // The text with which the fake fails the start; empty lets it succeed.
    std::optional<std::string> start_error;
    bool result;
    std::string stderr_text;
    // Empty when a step before the start fails.
    std::string trace;
    std::string agents;  // what AGENTS.md holds afterwards
    std::string log;     // what the server log holds afterwards
  };
  const std::string seeded = default_agents_md();
  const std::string started_log = token_line("t");
  const std::string started = STARTED + ACCEPTED;
  const std::vector<Row> rows = {
      {"a fresh home: AGENTS.md seeded byte for byte, the log made", Home::fresh, {}, true, "", started,
       seeded, started_log},
      {"an existing AGENTS.md, even an empty one, is left alone; the old log is emptied",
       Home::empty_agents_and_old_log, {}, true, "", started, "", started_log},
      {"AGENTS.md cannot be written: silently skipped", Home::agents_unwritable, {}, true, "", started,
       "a dangling link", started_log},
      {"the data folder cannot be made: nothing seeded, the old log left", Home::data_dir_blocked, {}, false,
       "failed to start the qav web server: Not a directory\n", "", "absent", std::string(OLD_LOG)},
      {"the log folder cannot be made", Home::log_dir_blocked, {}, false,
       "failed to start the qav web server: Not a directory\n", "", seeded, "absent"},
      {"the log cannot be opened", Home::log_is_a_folder, {}, false,
       "failed to start the qav web server: Is a directory\n", "", seeded, "a directory"},
      {"the start fails: nothing recorded, nothing waited for, the log emptied", Home::empty_agents_and_old_log,
       "No such file or directory", false, "failed to start the qav web server: No such file or directory\n",
       STARTED, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing_support::ShellTestApp app;
    app.handle().manage<shell::ServerProcess>();
    app.handle().manage<shell::LaunchToken>();
    const fs::path agents = app.data_dir() / "AGENTS.md";
    const fs::path log = app.log_dir() / shell::SERVER_LOG_NAME;
    switch (row.home) {
      case Home::fresh:
        break;
      case Home::empty_agents_and_old_log:
        // What counts is that the file exists, not what it holds.
        write_file(agents, "");
        write_file(log, OLD_LOG);
        break;
      case Home::agents_unwritable:
        fs::create_directories(app.data_dir());
        // The link points into a folder that does not exist, so writing through it fails whatever
        // the user's permissions are, which a read-only file would not ensure for root.
        fs::create_directory_symlink(app.root() / "missing" / "folder", agents);
        break;
      case Home::data_dir_blocked:
        // A plain file in the parent's place makes creating the folder fail with "Not a
        // directory".
        write_file(app.data_dir().parent_path(), "a file where the data home should be");
        // The log has a folder of its own, so it can still be written here and shows whether the
        // launcher touched it.
        write_file(log, OLD_LOG);
        break;
      case Home::log_dir_blocked:
        // Blocks only the log side; the data folder can still be made and AGENTS.md is seeded.
        write_file(app.log_dir().parent_path(), "a file where the log folder's parent should be");
        break;
      case Home::log_is_a_folder:
        // A folder under the log's own name lets the log folder be made but not the file be
        // opened.
        fs::create_directories(log);
        break;
    }
    FakeLauncherPlatform platform({.start_error = row.start_error, .output = {{0ms, Stream::out, token_line("t")}}});
    testing_support::StderrCapture stderr_capture;

    EXPECT_EQ(shell::ensure_server(app.handle(), platform), row.result);

    EXPECT_EQ(stderr_capture.text(), row.stderr_text);
    EXPECT_EQ(platform.trace(), row.trace);
    // In every row the port opens at the first attempt or is never tried, so no time passes.
    EXPECT_EQ(platform.elapsed(), 0ms);
    EXPECT_EQ(state_of(agents), row.agents);
    EXPECT_EQ(state_of(log), row.log);
    const bool recorded = app.handle().try_state<shell::ServerProcess>()->child.lock()->has_value();
    EXPECT_EQ(recorded, row.result);
    // No earlier token is set in this test, so a failed start leaves the state empty.
    EXPECT_EQ(*app.handle().try_state<shell::LaunchToken>()->token.lock(),
              row.result ? std::optional<std::string>("t") : std::nullopt);
  }
}

TEST_F(EnsureServer, ARecordedServerIsTrustedWithoutAStartOrAProbe) {
  // A real process, because the state holds a real ChildProcess. /bin/true ends almost at once, so
  // what the launcher goes by is the record and not whether the program still runs.
  auto running = desktop::ChildProcess::spawn({.program = "/bin/true", .args = {}, .env = {}});
  ASSERT_TRUE(running);
  // Read before the move below hands the process to the managed state.
  const pid_t pid = running->pid();
  *app_.handle().try_state<shell::ServerProcess>()->child.lock() = std::move(*running);
  FakeLauncherPlatform platform({});
  testing_support::StderrCapture stderr_capture;

  EXPECT_TRUE(shell::ensure_server(app_.handle(), platform));

  EXPECT_EQ(platform.trace(), "");
  EXPECT_EQ(stderr_capture.text(), "");
  EXPECT_EQ(recorded_pid(), pid);
  EXPECT_EQ(token(), std::string(EARLIER_TOKEN));
  // The return comes before the folder steps too, not just before the start.
  EXPECT_FALSE(fs::exists(app_.data_dir())) << "nothing is created";
}

// With HOME unset a folder can come only from its XDG variable. The first row has neither; the
// second can resolve the data folder but not the log folder, and still nothing is made, so both
// are resolved before the first is created.
TEST(EnsureServerDeathTest, AFolderThatCannotBeResolvedIsFatalBeforeAnythingIsMade) {
  struct Row {
    std::string name;
    std::optional<std::string> data_home;
    std::string message;
  };
  const std::vector<Row> rows = {
      {"data folder", std::nullopt, "^app data dir: unknown path: the home directory is not set\n$"},
      {"log folder", "data", "^app log dir: unknown path: the home directory is not set\n$"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    testing_support::ShellTestApp app;
    app.set_env("HOME", std::nullopt);
    app.set_env("XDG_STATE_HOME", std::nullopt);
    // Joined to the root to make it absolute, since a relative XDG value would be ignored.
    app.set_env("XDG_DATA_HOME", row.data_home ? std::optional<fs::path>(app.root() / *row.data_home) : std::nullopt);
    FakeLauncherPlatform platform({});
    // The child process works on the same temporary folder, so whatever it had created would be
    // visible to the check that follows.
    EXPECT_EXIT((void)shell::ensure_server(app.handle(), platform), testing::ExitedWithCode(101), row.message);
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(app.root()), fs::directory_iterator()),
              std::vector<fs::path>{});
  }
}

}  // namespace
