#include "updater/updater_plugin.h"

#include "desktop/app.h"
#include "updater/http_client.h"
#include "updater/settings.h"

namespace updater {

std::string plugin_user_agent() {
  return std::string(plugin_package_name) + "/" + std::string(plugin_version);
}

desktop::Result<void> UpdaterPlugin::initialize(desktop::AppHandle& app, const nlohmann::json& config) {
  auto settings = read_updater_settings(config);
  if (!settings)
    return desktop::fail("invalid `plugins.updater` settings: " + settings.error().text);
  if (!app.manage<UpdaterSettings>(std::move(*settings)))
    return desktop::fail("the update settings are already registered");
  // Initialisation runs on the main thread, before the update thread can make its first session.
  register_http_types();
  return {};
}

}  // namespace updater
