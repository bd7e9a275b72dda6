#include "app_core.h"

#include <thread>

#include "app_scheme.h"
#include "desktop/fatal.h"
#include "desktop/paths.h"
#include "desktop/relaunch.h"

namespace desktop {

AppCore::AppCore(AppContext ctx, std::vector<std::unique_ptr<Plugin>> plugin_list, SetupHook setup)
    : context(std::move(ctx)),
      paths(context.config.identifier),
      plugins(std::move(plugin_list)),
      // The framework serves front-ends only through its own scheme: no front-end address and no
      // custom scheme of the application's count as local.
      bridge_(context.access_authority, OriginRules{}, framework_commands()),
      setup_(std::move(setup)),
      launch_executable_(current_executable().value_or("/proc/self/exe")) {}

void AppCore::attach_backend(std::unique_ptr<Backend> backend) {
  backend_ = std::move(backend);
  const EmbeddedAssets* assets = context.assets.get();
  backend_->set_app_scheme_handler([assets](std::string_view uri) { return serve_app_scheme(assets, uri); });
}

AppHandle AppCore::handle() { return AppHandle(self_.lock()); }

void AppCore::run(RunEventHandler handler) {
  handler_ = std::move(handler);
  loop_running_ = true;
  backend_->run(*this);
  // The loop ended without an exit request having ended the process (the backend was told to quit
  // from elsewhere): the exit event alone, as when the system's Quit ends the application.
  loop_running_ = false;
  dispatch(ExitEvent{});
  end_process(0);
}

void AppCore::dispatch(const RunEvent& event) {
  AppHandle app = handle();
  for (auto& plugin : plugins) plugin->on_run_event(app, event);
  if (handler_) handler_(app, event);
}

void AppCore::on_ready() {
  if (setup_) {
    AppHandle app = handle();
    if (auto result = setup_(app); !result)
      fatal("Failed to setup app", "error encountered during setup hook: " + result.error().text);
  }
  dispatch(ReadyEvent{});
}

void AppCore::on_window_destroyed(WindowId id) {
  window_labels.erase(id);
  events.forget_window(id);
  if (window_labels.empty()) exit_now(std::nullopt);
}

void AppCore::on_quit_signal(int /*signal_number*/) { exit_now(std::nullopt); }

void AppCore::on_page_message(WindowId window, const PageMessage& message, PageReply reply) {
  const auto label = window_labels.find(window);
  // A view whose window the core never made (or has forgotten) has no label a grant could name.
  const Caller caller{window, label == window_labels.end() ? std::string() : label->second};
  CommandEnv env{context, paths, *backend_, window_labels, events};
  reply(bridge_.handle(env, caller, message));
}

void AppCore::on_page_committed(WindowId window) { events.forget_window(window); }

void AppCore::exit_now(std::optional<int> code) {
  if (exiting_) end_process(code.value_or(0));
  exiting_ = true;
  dispatch(ExitRequestedEvent{code});
  dispatch(ExitEvent{});
  loop_running_ = false;
  if (restart_requested_) relaunch_and_end();
  end_process(code.value_or(0));
}

void AppCore::relaunch_and_end() {
  // The main thread's exit and the update thread's fallback can meet when the window closes just
  // as an install ends: one new process, not two.
  if (!relaunched_.exchange(true)) relaunch(relaunch_executable(launch_executable_), current_arguments());
  end_process(0);
}

bool AppCore::post(std::function<void()> task) {
  if (!backend_ || !loop_running_) return false;
  return backend_->post(std::move(task));
}

void AppCore::restart() {
  restart_requested_ = true;
  std::weak_ptr<AppCore> weak = self_;
  const bool sent = post([weak] {
    if (auto core = weak.lock()) core->exit_now(RESTART_EXIT_CODE);
  });
  // The event loop is gone: relaunch from here, without the run-event handler.
  if (!sent) relaunch_and_end();
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace desktop
