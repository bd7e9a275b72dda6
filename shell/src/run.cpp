/*
 * Wires the shell together: the plug-ins and the setup hook are registered on the builder first,
 * then the application is built from the compiled-in context and run. A failed build ends the
 * process.
 */
#include "run.h"

#include "app_context.h"
#include "desktop/fatal.h"
#include "desktop/gtk_backend.h"
#include "dialog/dialog_plugin.h"
#include "launcher_platform_posix.h"
#include "lifecycle.h"
#include "updater/updater_plugin.h"

namespace shell {

void run() {
  desktop::Builder builder(desktop::make_gtk_backend);
  builder.plugin(std::make_unique<updater::UpdaterPlugin>());
  builder.plugin(std::make_unique<dialog::DialogPlugin>());
  builder.setup([](desktop::AppHandle& app) {
    // Lives only as long as the setup call, so setup_shell must not keep a reference to it.
    PosixLauncherPlatform platform;
    return setup_shell(app, platform);
  });

  desktop::AppContext context = build_app_context_on_thread(embedded_assets());
  auto app = builder.build(std::move(context));
  if (!app) desktop::fatal("error while running the Kelvo Trellium shell", app.error().text);
  app->run(handle_run_event);
}

}  // namespace shell
