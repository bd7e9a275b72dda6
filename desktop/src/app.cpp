/*
 * Passes the run-event handler to the shared core, which never returns.
 */
#include "desktop/app.h"

#include "app_core.h"

namespace desktop {

void App::run(RunEventHandler handler) { core_->run(std::move(handler)); }

}  // namespace desktop
