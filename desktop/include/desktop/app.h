#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "desktop/app_context.h"
#include "desktop/app_handle.h"
#include "desktop/backend.h"
#include "desktop/error.h"
#include "desktop/plugin.h"
#include "desktop/run_event.h"

namespace desktop {

using SetupHook = std::function<Result<void>(AppHandle& app)>;
using RunEventHandler = std::function<void(AppHandle& app, const RunEvent& event)>;
using BackendFactory = std::function<Result<std::unique_ptr<Backend>>()>;

class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  [[nodiscard]] AppHandle handle() const { return AppHandle(core_); }
  // Runs the event loop on the calling thread; the process ends inside it.
  [[noreturn]] void run(RunEventHandler handler);

 private:
  std::shared_ptr<AppCore> core_;
};

class Builder {
 public:
  // The core knows no windowing system: programs hand in make_gtk_backend, tests a fake.
  explicit Builder(BackendFactory backend);
  Builder& plugin(std::unique_ptr<Plugin> plugin);
  Builder& setup(SetupHook hook);
  // Initialises each plug-in in order with its member of the plug-in configuration, then makes
  // the backend.
  [[nodiscard]] Result<App> build(AppContext context);

 private:
  std::vector<std::unique_ptr<Plugin>> plugins_;
  SetupHook setup_;
  BackendFactory backend_factory_;
};

}  // namespace desktop
