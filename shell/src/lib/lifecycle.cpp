/*
 * Ties the server to the application's life: setup launches it and waits before opening the
 * window, and the exit request stops it.
 */
#include "lifecycle.h"

#include "main_window.h"
#include "server_launcher.h"
#include "state.h"
#include "update_task.h"

namespace shell {

desktop::Result<void> setup_shell(desktop::AppHandle& app, LauncherPlatform& platform) {
  // Both states go in first: ensure_server records the child and the token only where try_state
  // finds them.
  app.manage<ServerProcess>();
  app.manage<LaunchToken>();
  (void)ensure_server(app, platform);
  if (auto window = open_main_window(app); !window) return window;
  spawn_update_check(app);
  return {};
}

void handle_run_event(desktop::AppHandle& app, const desktop::RunEvent& event) {
  if (!std::holds_alternative<desktop::ExitRequestedEvent>(event)) return;
  auto* server = app.try_state<ServerProcess>();
  if (server == nullptr) return;
  auto child = server->child.lock();
  if (!child->has_value()) return;
  desktop::ChildProcess process = std::move(**child);
  // A moved-from optional still holds a value; without the reset a second exit request would act
  // on the emptied process.
  child->reset();
  (void)process.kill();
  (void)process.wait();
}

}  // namespace shell
