// setup_shell and handle_run_event on the fake backend, with the launcher on its fake platform and
// real child processes in the server's place.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fake_launcher_platform.h"
#include "lifecycle.h"
#include "shell_test_app.h"
#include "state.h"
#include "stderr_capture.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FakeLauncherPlatform;
using testing_support::ShellTestApp;
using Stream = FakeLauncherPlatform::Stream;

// Without the updater plug-in the update check ends at once with this line.
const std::string UPDATE_CHECK_LINE =
    "updater unavailable: the update settings are not registered: the updater plug-in is missing";

std::string token_line(std::string_view token) { return "listening on ?token=" + std::string(token) + "\n"; }

// Waits for the child's end, or with WNOHANG only looks, and leaves it to be reaped; false when
// there is no such child any more.
bool wait_without_reaping(pid_t pid, siginfo_t& info, int flags = 0) {
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | flags) == 0;
}

enum class ChildState { running, ended, reaped };

ChildState state_of(pid_t pid) {
  siginfo_t info{};
  if (!wait_without_reaping(pid, info, WNOHANG)) return ChildState::reaped;
  return info.si_pid == 0 ? ChildState::running : ChildState::ended;
}

// A child that only SIGKILL ends: it ignores every signal that asks a process to quit.
desktop::ChildProcess stubborn_child() {
  desktop::UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  auto child = desktop::ChildProcess::spawn(
      {.program = "/bin/sh", .args = {"-c", "trap '' HUP INT QUIT TERM USR1 USR2; exec sleep 30"},
       .env = {}, .stdout_fd = null.get(), .stderr_fd = null.get()});
  if (!child) throw std::runtime_error(child.error().text);
  // Until the shell has set its traps, a polite signal would still end it.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    std::ifstream status("/proc/" + std::to_string(child->pid()) + "/status");
    std::string line;
    unsigned long long ignored = 0;
    while (std::getline(status, line))
      if (line.starts_with("SigIgn:")) ignored = std::stoull(line.substr(7), nullptr, 16);
    if (ignored & (1ULL << (SIGTERM - 1))) return std::move(*child);
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("the child set no traps");
    std::this_thread::sleep_for(1ms);
  }
}

// An app with the shell's state registered and `child` recorded as its server.
pid_t record_server(ShellTestApp& app, desktop::ChildProcess child) {
  app.handle().manage<shell::ServerProcess>();
  app.handle().manage<shell::LaunchToken>();
  const pid_t pid = child.pid();
  *app.handle().try_state<shell::ServerProcess>()->child.lock() = std::move(child);
  return pid;
}

bool server_recorded(ShellTestApp& app) {
  return app.handle().try_state<shell::ServerProcess>()->child.lock()->has_value();
}

TEST(SetupShell, StartsTheServerOpensTheWindowOnItsAddressThenStartsTheUpdateCheck) {
  struct Row {
    std::string name;
    FakeLauncherPlatform::Server server;
    std::string launcher_lines;
    std::string url;
  };
  const std::vector<Row> rows = {
      {"ready with a token", {.output = {{0ms, Stream::out, token_line("abc")}}}, "",
       "http://127.0.0.1:3080/?token=abc"},
      {"the start fails", {.start_error = "No such file or directory"},
       "failed to start the qav web server: No such file or directory\n", "http://127.0.0.1:3080/"},
      {"never ready: the address takes the token from the log all the same",
       {.failed_attempts = std::nullopt, .output = {{0ms, Stream::out, token_line("from-log")}}},
       "qav web server did not become ready within 45s; see the app log\n",
       "http://127.0.0.1:3080/?token=from-log"},
      {"no token: the window loads unauthenticated", {.output = {{0ms, Stream::out, "no token here\n"}}},
       "qav web server never printed its token URL; the window will load unauthenticated\n",
       "http://127.0.0.1:3080/"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    ShellTestApp app(desktop::Monitor{0, 0, 1300, 820, 1.0});
    FakeLauncherPlatform platform(row.server);
    testing_support::StderrCapture stderr_capture;

    auto result = shell::setup_shell(app.handle(), platform);

    ASSERT_TRUE(result) << result.error().text;
    ASSERT_TRUE(stderr_capture.wait_for_line(UPDATE_CHECK_LINE)) << stderr_capture.text();
    EXPECT_EQ(stderr_capture.text(), row.launcher_lines + UPDATE_CHECK_LINE + "\n");
    EXPECT_TRUE(platform.trace().starts_with("start\n"));
    ASSERT_EQ(app.record().windows.size(), 1u);
    const auto& window = app.record().windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.title, "Kelvo Trellium");
    EXPECT_EQ(window.url, row.url);
    EXPECT_EQ(window.inner_size, (desktop::LogicalSize{1252, 772}));
    EXPECT_EQ(app.record().centred, std::vector<desktop::WindowId>{1});
    ASSERT_NE(app.handle().try_state<shell::LaunchToken>(), nullptr);
    EXPECT_EQ(server_recorded(app), !row.server.start_error);
  }
}

TEST(SetupShell, AWindowThatCannotOpenEndsSetupWithItsErrorAndLeavesTheServerRunning) {
  ShellTestApp app;
  app.backend().refuse_windows("the display went away");
  FakeLauncherPlatform platform({.output = {{0ms, Stream::out, token_line("abc")}}});
  testing_support::StderrCapture stderr_capture;

  auto result = shell::setup_shell(app.handle(), platform);

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().text, "the display went away");
  EXPECT_EQ(platform.trace(), "start\nconnect 127.0.0.1:3080 within 500ms: accepted\n");
  EXPECT_TRUE(app.record().windows.empty());
  EXPECT_TRUE(app.record().centred.empty());
  EXPECT_TRUE(server_recorded(app)) << "nothing stops the server";
  EXPECT_EQ(stderr_capture.text(), "") << "no update check";
}

TEST(HandleRunEvent, EventsOtherThanTheExitRequestLeaveTheServerAlone) {
  for (const desktop::RunEvent& event : {desktop::RunEvent(desktop::ReadyEvent{}), desktop::RunEvent(desktop::ExitEvent{})}) {
    SCOPED_TRACE(event.index());
    ShellTestApp app;
    const pid_t pid = record_server(app, stubborn_child());

    shell::handle_run_event(app.handle(), event);

    EXPECT_TRUE(server_recorded(app));
    EXPECT_EQ(state_of(pid), ChildState::running);
  }
}

TEST(HandleRunEvent, TheExitRequestKillsAndReapsTheServerUnderTheLock) {
  for (const std::optional<int> code : {std::optional<int>(), std::optional<int>(0), std::optional<int>(desktop::RESTART_EXIT_CODE)}) {
    SCOPED_TRACE(code ? std::to_string(*code) : "no code");
    ShellTestApp app;
    const pid_t pid = record_server(app, stubborn_child());
    auto* server = app.handle().try_state<shell::ServerProcess>();
    // Whoever takes the lock once the child has ended finds it reaped, since the kill and the wait
    // are done under the lock. A lock let go before the kill shows here only when this thread
    // overtakes the handler's wait, so a pass proves less than a failure.
    std::future<std::pair<bool, ChildState>> after_end = std::async(std::launch::async, [&] {
      siginfo_t info{};
      (void)wait_without_reaping(pid, info);
      auto child = server->child.lock();
      return std::pair(child->has_value(), state_of(pid));
    });

    auto handled = std::async(std::launch::async, [&] { shell::handle_run_event(app.handle(), desktop::ExitRequestedEvent{code}); });
    if (handled.wait_for(10s) == std::future_status::timeout) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "a child that ignores the quit signals outlived the exit request";
    }
    handled.get();

    EXPECT_EQ(after_end.get(), std::pair(false, ChildState::reaped));
    EXPECT_FALSE(server_recorded(app));
  }
}

TEST(HandleRunEvent, AServerThatEndedByItselfIsReapedAtTheExitRequest) {
  ShellTestApp app;
  auto child = desktop::ChildProcess::spawn({.program = "/bin/true", .args = {}, .env = {}});
  ASSERT_TRUE(child);
  siginfo_t info{};
  ASSERT_TRUE(wait_without_reaping(child->pid(), info));
  const pid_t pid = record_server(app, std::move(*child));
  ASSERT_EQ(state_of(pid), ChildState::ended);

  shell::handle_run_event(app.handle(), desktop::ExitRequestedEvent{});

  EXPECT_EQ(state_of(pid), ChildState::reaped);
  EXPECT_FALSE(server_recorded(app));
}

TEST(HandleRunEvent, AnExitRequestWithoutARecordedServerDoesNothing) {
  ShellTestApp app;
  shell::handle_run_event(app.handle(), desktop::ExitRequestedEvent{});  // no state registered at all
  const pid_t pid = record_server(app, stubborn_child());
  shell::handle_run_event(app.handle(), desktop::ExitRequestedEvent{});
  ASSERT_EQ(state_of(pid), ChildState::reaped);

  shell::handle_run_event(app.handle(), desktop::ExitRequestedEvent{});  // a second one finds it empty

  EXPECT_FALSE(server_recorded(app));
}

}  // namespace
