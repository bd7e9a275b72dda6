#include "app_context.h"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <optional>

#include "context_tables.h"
#include "desktop/fatal.h"
#include "desktop/access_tables.h"
#include "desktop/global_api.h"
#include "dialog/api_script.h"
#include "updater/api_script.h"

namespace shell {

// The allowed-command table resolved from the capability at build time.
extern const desktop::AccessTables kShellAccessTables;

namespace {

constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;
constexpr const char* CONTEXT_THREAD_NAME = "app-context-gen";  // at most 15 characters
constexpr std::string_view PACKAGE_DESCRIPTION =
    "Kelvo Trellium desktop shell: bundles the qav web server and opens it in a native window";
constexpr std::string_view PACKAGE_NAME = "kelvo-trellium";

std::optional<std::string> copy(const OptionalText& text) {
  if (!text.present) return std::nullopt;
  return std::string(text.value);
}

std::vector<std::string> copy(std::span<const std::string_view> texts) {
  return {texts.begin(), texts.end()};
}

desktop::AppSection app_section(const ContextTables& t) {
  desktop::AppSection app;
  app.security.csp = copy(t.csp);
  app.security.dev_csp = copy(t.dev_csp);
  app.security.freeze_prototype = t.freeze_prototype;
  app.security.dangerous_disable_asset_csp_modification = t.dangerous_disable_asset_csp_modification;
  app.security.asset_protocol.enable = t.asset_protocol_enable;
  app.security.asset_protocol.scope = copy(t.asset_protocol_scope);
  app.security.pattern = desktop::SecurityPattern::plain;
  app.security.capabilities = copy(t.capabilities);
  app.macos_private_api = t.macos_private_api;
  app.with_global_api = t.with_global_api;
  app.enable_gtk_app_id = t.enable_gtk_app_id;
  return app;
}

desktop::BuildSection build_section(const ContextTables& t) {
  desktop::BuildSection build;
  build.frontend_dir = copy(t.frontend_dir);
  build.dev_url = copy(t.dev_url);
  build.embed_frontend = t.embed_frontend;
  build.remove_unused_commands = t.remove_unused_commands;
  return build;
}

desktop::BundleSection bundle_section(const ContextTables& t) {
  desktop::BundleSection bundle;
  bundle.icon = copy(t.icons);
  bundle.active = t.bundle_active;
  bundle.create_updater_artifacts = t.create_updater_artifacts;
  bundle.use_local_tools_dir = t.use_local_tools_dir;
  return bundle;
}

struct ThreadOutcome {
  desktop::EmbeddedAssets assets;
  std::optional<desktop::AppContext> context;
};

void* context_thread_main(void* arg) {
  pthread_setname_np(pthread_self(), CONTEXT_THREAD_NAME);
  auto* outcome = static_cast<ThreadOutcome*>(arg);
  auto context = make_app_context(std::move(outcome->assets));
  if (!context) {
    desktop::write_error_line(std::string("thread '") + CONTEXT_THREAD_NAME +
                              "' failed while building the application context: " + context.error().text);
    return nullptr;
  }
  outcome->context.emplace(std::move(*context));
  return nullptr;
}

}  // namespace

desktop::EmbeddedAssets embedded_assets() {
  return desktop::EmbeddedAssets({kContextTables.assets.begin(), kContextTables.assets.end()}, {});
}

desktop::Result<desktop::AppContext> make_app_context(desktop::EmbeddedAssets assets) {
  const ContextTables& t = kContextTables;
  desktop::Config config;
  config.product_name = std::string(t.product_name);
  config.version = std::string(t.version);
  config.identifier = std::string(t.identifier);
  config.app = app_section(t);
  config.build = build_section(t);
  config.bundle = bundle_section(t);
  config.plugins = nlohmann::json::parse(t.plugins_json, nullptr, /*allow_exceptions=*/false);
  if (config.plugins.is_discarded()) return desktop::fail("plug-in configuration is not JSON");

  auto heap_assets = std::make_unique<desktop::EmbeddedAssets>(std::move(assets));

  desktop::PackageInfo package;
  package.name = std::string(t.product_name);
  {
    const std::string version_text(t.version);
    auto version = desktop::semver::parse(version_text);
    if (!version) return desktop::fail("invalid product version: " + version.error().text);
    package.version = std::move(*version);
  }
  package.authors = "";
  package.description = PACKAGE_DESCRIPTION;
  package.package_name = PACKAGE_NAME;

  auto access = desktop::AccessAuthority::create(kShellAccessTables);
  if (!access) return desktop::fail("invalid access tables: " + access.error().text);

  desktop::AppContext context{
      std::move(config),
      std::move(package),
      std::nullopt,
      desktop::Image{t.window_icon_rgba, t.window_icon_width, t.window_icon_height},
      std::move(*access),
      std::move(heap_assets),
      std::vector<std::string_view>{desktop::core_api_script(), dialog::api_script(), updater::api_script()},
  };
  return context;
}

desktop::AppContext build_app_context_on_thread(desktop::EmbeddedAssets assets) {
  ThreadOutcome outcome{std::move(assets), std::nullopt};
  pthread_attr_t attr;
  int rc = pthread_attr_init(&attr);
  if (rc != 0) desktop::fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  pthread_t thread{};
  rc = pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK);
  if (rc == 0) rc = pthread_create(&thread, &attr, context_thread_main, &outcome);
  pthread_attr_destroy(&attr);
  if (rc != 0) desktop::fatal("unable to create thread with 8MiB stack", std::strerror(rc));
  pthread_join(thread, nullptr);
  if (!outcome.context) {
    desktop::write_error_line("the generated application context failed during creation");
    desktop::end_process(101);
  }
  return std::move(*outcome.context);
}

}  // namespace shell
