#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "desktop/error.h"
#include "desktop/run_event.h"

namespace desktop {

class AppHandle;

// A plug-in is initialised while the application is built, with its member of the plug-in
// configuration (null when there is none); a failure there fails the build.
class Plugin {
 public:
  virtual ~Plugin() = default;
  [[nodiscard]] virtual std::string_view name() const = 0;
  [[nodiscard]] virtual Result<void> initialize(AppHandle& app, const nlohmann::json& config) = 0;
  virtual void on_run_event(AppHandle& /*app*/, const RunEvent& /*event*/) {}
};

}  // namespace desktop
