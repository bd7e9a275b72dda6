// The dialog plug-in on the fake backend: a message asked from a background thread is drawn on the
// loop's thread and its answer reaches the asking thread. The core ends the process when its loop
// ends, so each scenario runs in a death-test child and reports on standard error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "desktop/app.h"
#include "desktop/fatal.h"
#include "dialog/dialog_plugin.h"
#include "fake_backend.h"

namespace {

using testing_support::FakeBackend;

enum class Asked { while_the_loop_runs, after_the_loop_ended };

// The product and the package have different names so that a dialog's title shows which of them it
// took.
desktop::AppContext dialog_context() {
  desktop::AppContext context;
  context.config.identifier = "org.example.dialog-test";
  context.config.product_name = "Product Name";
  context.package_info.name = "Package Name";
  return context;
}

std::string kind_name(desktop::MessageKind kind) {
  switch (kind) {
    case desktop::MessageKind::info: return "info";
    case desktop::MessageKind::warning: return "warning";
    case desktop::MessageKind::error: return "error";
  }
  return "?";
}

// A background thread asks with `kind` and two custom buttons, the user answers `user_answer`;
// once the loop has ended the child writes what was drawn, on which thread, and what the asking
// thread got back.
[[noreturn]] void ask_from_background(Asked asked, desktop::MessageKind kind, bool user_answer) {
  auto record = std::make_shared<FakeBackend::Record>();
  // Still null when the script step is written; the step holds a reference to it and runs later,
  // once the factory has made the backend and set it.
  FakeBackend* backend = nullptr;
  std::optional<std::thread::id> drawn_on;
  std::vector<FakeBackend::Step> script;
  if (asked == Asked::while_the_loop_runs)
    script.push_back([&backend](desktop::BackendEvents&) { backend->await_post(); });
  desktop::Builder builder([&]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
    // The script is moved out, so the factory is good for one call. The references it captures
    // stay valid because this function does not return.
    auto made = std::make_unique<FakeBackend>(record, std::nullopt, std::move(script),
                                              [&](const desktop::MessageDialogSpec&) {
                                                drawn_on = std::this_thread::get_id();
                                                return user_answer;
                                              });
    backend = made.get();
    return made;
  });
  builder.plugin(std::make_unique<dialog::DialogPlugin>());
  auto app = builder.build(dialog_context());
  // Ends the child with status 101, so a failed build cannot pass for the expected status 0.
  if (!app) desktop::fatal("build", app.error().text);

  std::thread asking;
  std::optional<bool> answer;
  auto ask = [&](const desktop::AppHandle& handle) {
    // The handle is copied because the thread can outlive the callback whose reference it came
    // from. The blocking call needs a thread of its own: on the loop's thread it would hold up the
    // loop that has to draw the dialog.
    asking = std::thread([&answer, handle, kind] {
      answer = handle.try_state<dialog::Dialogs>()
                   ->message(handle, "Version two is out")
                   .kind(kind)
                   .buttons("Restart and update", "Not now")
                   .blocking_show();
    });
  };
  const std::thread::id loop_thread = std::this_thread::get_id();
  app->run([&](desktop::AppHandle& handle, const desktop::RunEvent& event) {
    if (asked == Asked::while_the_loop_runs && std::holds_alternative<desktop::ReadyEvent>(event)) ask(handle);
    if (!std::holds_alternative<desktop::ExitEvent>(event)) return;
    // Here the question comes from inside the exit event, so the call has to return without a
    // dialog being drawn, or the join below would wait for good.
    if (asked == Asked::after_the_loop_ended) ask(handle);
    // Joining clears the id, so it is read first.
    const std::thread::id asking_thread = asking.get_id();
    // The other thread writes `answer`; joining it makes that write complete and visible before
    // the report reads it.
    asking.join();
    for (const auto& desc : record->dialogs)
      desktop::write_error_line("dialog: title=" + desc.title + ", text=" + desc.text + ", kind=" +
                                kind_name(desc.kind) + ", buttons=" + desc.ok_label + " / " +
                                desc.cancel_label.value_or("(none)"));
    if (drawn_on)
      desktop::write_error_line(*drawn_on == loop_thread     ? "drawn on: the loop thread"
                                : *drawn_on == asking_thread ? "drawn on: the asking thread"
                                                             : "drawn on: another thread");
    desktop::write_error_line(!answer ? "answer: none" : *answer ? "answer: true" : "answer: false");
  });
}

TEST(DialogDeathTest, DrawnOnTheLoopThreadAsSetAndTheAnswerReachesTheAskingThread) {
  struct Row {
    const char* name;
    desktop::MessageKind kind;
    bool user_answer;
    const char* report;
  };
  // The patterns run from `^` to `$`, so the report must hold these three lines and nothing else.
  // The test sets no title, and the one expected is the package name, not the product name.
  const Row rows[] = {
      {"consent", desktop::MessageKind::warning, true,
       "^dialog: title=Package Name, text=Version two is out, kind=warning, "
       "buttons=Restart and update / Not now\ndrawn on: the loop thread\nanswer: true\n$"},
      {"refusal", desktop::MessageKind::error, false,
       "^dialog: title=Package Name, text=Version two is out, kind=error, "
       "buttons=Restart and update / Not now\ndrawn on: the loop thread\nanswer: false\n$"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EXIT(ask_from_background(Asked::while_the_loop_runs, row.kind, row.user_answer),
                testing::ExitedWithCode(0), row.report);
  }
}

// The fake user would answer yes here, so an answer of false shows that the reply did not come
// from the user, and the absence of a `dialog:` line that no dialog was recorded.
TEST(DialogDeathTest, AskedAfterTheLoopEndedIsNeitherDrawnNorConsent) {
  EXPECT_EXIT(ask_from_background(Asked::after_the_loop_ended, desktop::MessageKind::info, true),
              testing::ExitedWithCode(0), "^answer: false\n$");
}

}  // namespace
