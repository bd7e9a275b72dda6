// Run events, managed state and the exit paths of the desktop core, on the fake backend.
// The core ends the process itself, so each scenario runs in a death-test child and reports what
// happened on standard error.
#include <gtest/gtest.h>

#include <string>

#include "desktop/app.h"
#include "desktop/fatal.h"
#include "fake_backend.h"

namespace {

using testing_support::FakeBackend;

// Only the identity is filled in: no assets, access tables or plug-ins, which the life cycle does
// not need.
desktop::AppContext empty_context() {
  desktop::AppContext context;
  context.config.identifier = "org.example.test";
  context.config.product_name = "Test";
  context.package_info.name = "Test";
  return context;
}

struct Counter {
  int value = 0;
};

// Builds an app on the fake backend with `script`, a setup hook and a handler that logs each event.
[[noreturn]] void run_scenario(std::vector<FakeBackend::Step> script,
                               std::function<desktop::Result<void>(desktop::AppHandle&)> setup) {
  // Shared with the fake backend, which takes it as its first argument.
  auto record = std::make_shared<FakeBackend::Record>();
  // The factory moves the script out, so it can supply a working backend only once. Capturing by
  // reference is enough because this function never returns.
  desktop::Builder builder([&]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
    return std::make_unique<FakeBackend>(record, std::nullopt, std::move(script));
  });
  builder.setup(std::move(setup));
  auto app = builder.build(empty_context());
  if (!app) desktop::fatal("build", app.error().text);
  // run ends the process itself, which is what makes [[noreturn]] true. Only three kinds of event
  // are written; others pass silently. An exit request without a code is shown as "none", which
  // keeps it apart from code 0.
  app->run([](desktop::AppHandle&, const desktop::RunEvent& event) {
    if (std::holds_alternative<desktop::ReadyEvent>(event)) desktop::write_error_line("event: ready");
    if (auto* exit = std::get_if<desktop::ExitRequestedEvent>(&event))
      desktop::write_error_line("event: exit-requested " + (exit->code ? std::to_string(*exit->code) : "none"));
    if (std::holds_alternative<desktop::ExitEvent>(event)) desktop::write_error_line("event: exit");
  });
}

// The fake gives this window the id 1, which the scripted steps rely on when they report it
// destroyed.
desktop::Result<void> open_one_window(desktop::AppHandle& app) {
  auto id = app.create_window({"main", "http://127.0.0.1:3080/", "T", {800, 600}});
  if (!id) return std::unexpected(id.error());
  return {};
}

// The script destroys window 1, the only one, which raises an exit request with no code. Nothing
// in the handler holds it back, so the exit event follows and the status is 0.
TEST(RunEventsDeathTest, LastWindowDestroyedRequestsExitWithoutCodeThenExitsZero) {
  EXPECT_EXIT(run_scenario({[](desktop::BackendEvents& e) { e.on_window_destroyed(1); }}, open_one_window),
              testing::ExitedWithCode(0),
              "event: ready\nevent: exit-requested none\nevent: exit\n$");
}

// 15 is SIGTERM. The process still ends with status 0 and not the 143 that a shell shows for a
// program killed by that signal, because the signal is turned into an ordinary exit request.
TEST(RunEventsDeathTest, QuitSignalIsAnExitRequestWithoutCode) {
  EXPECT_EXIT(run_scenario({[](desktop::BackendEvents& e) { e.on_quit_signal(15); }}, open_one_window),
              testing::ExitedWithCode(0), "event: exit-requested none\nevent: exit\n$");
}

// The request is made in the setup hook, before the loop has started, yet ready is still reported
// first: the code 7 waits for the loop and then becomes the exit status. No window is needed for
// it.
TEST(RunEventsDeathTest, ExitWithCodeGoesThroughTheLoopAndEndsWithThatCode) {
  EXPECT_EXIT(run_scenario({}, [](desktop::AppHandle& app) -> desktop::Result<void> {
                app.request_exit(7);
                return {};
              }),
              testing::ExitedWithCode(7), "event: ready\nevent: exit-requested 7\nevent: exit\n$");
}

// The leading anchor proves that no event was written before the message, neither ready nor an
// exit request.
TEST(RunEventsDeathTest, SetupErrorIsFatalWithoutExitRequest) {
  EXPECT_EXIT(run_scenario({}, [](desktop::AppHandle&) -> desktop::Result<void> {
                return desktop::fail("no window for you");
              }),
              testing::ExitedWithCode(101),
              "^Failed to setup app: error encountered during setup hook: no window for you\n$");
}

// Anchored at the start, so nothing comes before the hook's line and ready follows it directly.
TEST(RunEventsDeathTest, SetupHookRunsOnceBeforeReady) {
  EXPECT_EXIT(run_scenario({[](desktop::BackendEvents& e) { e.on_window_destroyed(1); }},
                           [](desktop::AppHandle& app) -> desktop::Result<void> {
                             desktop::write_error_line("setup");
                             return open_one_window(app);
                           }),
              testing::ExitedWithCode(0), "^setup\nevent: ready\n");
}

// The application is built but never run, so the test can return normally. The first manage stores
// 3 and returns true; the second finds the type taken, returns false and leaves the 3 in place. A
// copied handle reaches the same state.
TEST(ManagedState, OneValuePerTypeLookedUpByTypeAbsentAllowed) {
  auto record = std::make_shared<FakeBackend::Record>();
  desktop::Builder builder([&]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
    return std::make_unique<FakeBackend>(record, std::nullopt, std::vector<FakeBackend::Step>{});
  });
  auto app = builder.build(empty_context());
  ASSERT_TRUE(app);
  desktop::AppHandle handle = app->handle();
  EXPECT_EQ(handle.try_state<Counter>(), nullptr);
  EXPECT_TRUE(handle.manage<Counter>(Counter{3}));
  EXPECT_FALSE(handle.manage<Counter>(Counter{9}));
  desktop::AppHandle copy = handle;
  ASSERT_NE(copy.try_state<Counter>(), nullptr);
  EXPECT_EQ(copy.try_state<Counter>()->value, 3);
}

TEST(Builder, PluginInitialisationFailureFailsTheBuildNamingThePlugin) {
  struct Failing final : desktop::Plugin {
    std::string_view name() const override { return "updater"; }
    desktop::Result<void> initialize(desktop::AppHandle&, const nlohmann::json& config) override {
      // The two messages differ so that the expected text shows the plug-in was given its own
      // configuration member and not a null.
      if (config.is_null()) return desktop::fail("no member");
      return desktop::fail("member " + config.dump());
    }
  };
  desktop::AppContext context = empty_context();
  // The braces make a JSON object keyed by plug-in name: {"updater":{"k":1}}. The plug-in receives
  // the inner object.
  context.config.plugins = {{"updater", {{"k", 1}}}};
  bool backend_made = false;
  // Should not be called: plug-ins are initialised before the backend is made, so their failure
  // leaves no backend behind.
  desktop::Builder builder([&]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
    backend_made = true;
    return desktop::fail("unused");
  });
  builder.plugin(std::make_unique<Failing>());
  auto app = builder.build(std::move(context));
  ASSERT_FALSE(app);
  EXPECT_EQ(app.error().text, "failed to initialize plug-in `updater`: member {\"k\":1}");
  EXPECT_FALSE(backend_made);
}

}  // namespace
