/*
 * Collects plug-ins and a setup hook, then assembles the application around one shared core. The
 * build moves both out of the builder, and it initialises the plug-ins before it makes the
 * backend, so a plug-in's initialize cannot create windows or post tasks yet.
 */
#include "desktop/app.h"

#include <string>

#include "app_core.h"

namespace desktop {

Builder::Builder(BackendFactory backend) : backend_factory_(std::move(backend)) {}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Result<App> Builder::build(AppContext context) {
  auto core = std::make_shared<AppCore>(std::move(context), std::move(plugins_), std::move(setup_));
  // The core hands out handles by locking this weak reference, so it must be set before the first
  // call to handle.
  core->set_self(core);
  AppHandle app = core->handle();
  const nlohmann::json& plugin_config = core->context.config.plugins;
  for (auto& plugin : core->plugins) {
    const std::string name(plugin->name());
    // A plug-in without an entry in the configuration is initialised with JSON null.
    const nlohmann::json member = plugin_config.is_object() && plugin_config.contains(name)
                                      ? plugin_config.at(name)
                                      : nlohmann::json();
    if (auto result = plugin->initialize(app, member); !result)
      return fail("failed to initialize plug-in `" + name + "`: " + result.error().text);
  }
  auto backend = backend_factory_();
  if (!backend) return std::unexpected(backend.error());
  core->attach_backend(std::move(*backend));
  return App(core);
}

}  // namespace desktop
