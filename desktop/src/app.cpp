#include "desktop/app.h"

#include <unistd.h>

#include <thread>

#include "app_core.h"
#include "app_scheme.h"
#include "desktop/fatal.h"
#include "desktop/gtk_backend.h"
#include "desktop/paths.h"
#include "desktop/relaunch.h"

namespace desktop {

// ---- PathResolver

Result<std::filesystem::path> PathResolver::resource_dir() const {
  auto exe = current_executable();
  if (!exe) return std::unexpected(exe.error());
  return desktop::resource_dir(current_platform(), *exe);
}

Result<std::filesystem::path> PathResolver::app_data_dir() const {
  return desktop::app_data_dir(current_platform(), PathEnvironment::current(), identifier_);
}

Result<std::filesystem::path> PathResolver::app_log_dir() const {
  return desktop::app_log_dir(current_platform(), PathEnvironment::current(), identifier_);
}

// ---- AppCore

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

// ---- AppHandle

bool AppHandle::insert_state(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.emplace(type, std::move(value)).second;
}

void* AppHandle::find_state(std::type_index type) const {
  std::lock_guard lock(core_->state_mutex);
  auto it = core_->state.find(type);
  return it == core_->state.end() ? nullptr : it->second.get();
}

const AppContext& AppHandle::context() const { return core_->context; }
const PathResolver& AppHandle::path() const { return core_->paths; }

Result<std::optional<Monitor>> AppHandle::primary_monitor() const {
  return core_->backend()->primary_monitor();
}

Result<WindowId> AppHandle::create_window(const WindowOptions& options) const {
  WindowSpec desc{options.label, options.url, options.title, options.inner_size, {}};
  if (core_->context.config.app.with_global_api && core_->context.global_api_scripts)
    desc.init_scripts = *core_->context.global_api_scripts;
  auto id = core_->backend()->create_window(desc);
  if (!id) return id;
  core_->window_labels.emplace(*id, options.label);
  return id;
}

Result<void> AppHandle::center_window(WindowId id) const { return core_->backend()->center_window(id); }

std::optional<std::string> AppHandle::window_label(WindowId id) const {
  auto it = core_->window_labels.find(id);
  if (it == core_->window_labels.end()) return std::nullopt;
  return it->second;
}

bool AppHandle::run_on_main_thread(std::function<void()> task) const {
  return core_->post(std::move(task));
}

void AppHandle::show_message_dialog(const MessageDialogSpec& desc,
                                    std::function<void(bool)> answered) const {
  std::shared_ptr<AppCore> core = core_;
  auto on_main = [core, desc, answered]() mutable {
    core->backend()->show_message_dialog(desc, std::move(answered));
  };
  if (!core_->post(on_main)) answered(false);
}

void AppHandle::request_exit(int code) const {
  std::weak_ptr<AppCore> weak = core_;
  core_->post([weak, code] {
    if (auto core = weak.lock()) core->exit_now(code);
  });
}

void AppHandle::restart() const { core_->restart(); }

// ---- App and Builder

void App::run(RunEventHandler handler) { core_->run(std::move(handler)); }

Builder::Builder() : backend_factory_(make_gtk_backend) {}

Builder& Builder::plugin(std::unique_ptr<Plugin> plugin) {
  plugins_.push_back(std::move(plugin));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::backend(BackendFactory factory) {
  backend_factory_ = std::move(factory);
  return *this;
}

Result<App> Builder::build(AppContext context) {
  auto core = std::make_shared<AppCore>(std::move(context), std::move(plugins_), std::move(setup_));
  core->set_self(core);
  AppHandle app = core->handle();
  const nlohmann::json& plugin_config = core->context.config.plugins;
  for (auto& plugin : core->plugins) {
    const std::string name(plugin->name());
    const nlohmann::json member = plugin_config.is_object() && plugin_config.contains(name)
                                      ? plugin_config.at(name)
                                      : nlohmann::json();
    if (auto result = plugin->initialize(app, member); !result)
      return fail(result.error().kind,
                  "failed to initialize plug-in `" + name + "`: " + result.error().text);
  }
  auto backend = backend_factory_();
  if (!backend) return std::unexpected(backend.error());
  core->attach_backend(std::move(*backend));
  return App(core);
}

}  // namespace desktop
