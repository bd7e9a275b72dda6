#include "lifecycle.h"

#include "app_context.h"
#include "desktop/fatal.h"
#include "dialog/dialog_plugin.h"
#include "launcher_platform_posix.h"
#include "main_window.h"
#include "server_launcher.h"
#include "state.h"
#include "update_task.h"
#include "updater/updater_plugin.h"

namespace shell {

void run() {
  desktop::Builder builder;
  builder.plugin(std::make_unique<updater::UpdaterPlugin>());
  builder.plugin(std::make_unique<dialog::DialogPlugin>());
  builder.setup([](desktop::AppHandle& app) {
    PosixLauncherPlatform platform;
    return setup_shell(app, platform);
  });

  desktop::AppContext context = build_app_context_on_thread(embedded_assets());
  auto app = builder.build(std::move(context));
  if (!app) desktop::fatal("error while running the Kelvo Trellium shell", app.error().text);
  app->run(handle_run_event);
}

desktop::Result<void> setup_shell(desktop::AppHandle& app, LauncherPlatform& platform) {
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
  child->reset();
  (void)process.kill();
  (void)process.wait();
}

}  // namespace shell
