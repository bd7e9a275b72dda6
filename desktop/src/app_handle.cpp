/*
 * Forwards the calls of an application handle to the shared core: state goes through the core's
 * mutex, window work to its backend, and queued work to its event loop. The window functions touch
 * the label map without a lock, so they belong on the main thread.
 */
#include "desktop/app_handle.h"

#include <mutex>

#include "app_core.h"

namespace desktop {

bool AppHandle::insert_state(std::type_index type, std::shared_ptr<void> value) const {
  std::lock_guard lock(core_->state_mutex);
  // A value already stored for the type stays in place; the new one is dropped and the result is
  // false.
  return core_->state.emplace(type, std::move(value)).second;
}

void* AppHandle::find_state(std::type_index type) const {
  // The lock covers the lookup alone. The returned pointer is still owned by the map, and
  // concurrent use of the object it points to is not guarded here.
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
  // The label is recorded only once the backend has returned an id, so a failed creation leaves no
  // entry that would keep the window map from becoming empty.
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
  // The closure holds its own copy of the callback, so the original can still be called here. When
  // the loop cannot take the task, the caller gets the answer false at once.
  if (!core_->post(on_main)) answered(false);
}

void AppHandle::request_exit(int code) const {
  // A weak pointer keeps a queued exit from prolonging the core's life.
  std::weak_ptr<AppCore> weak = core_;
  core_->post([weak, code] {
    if (auto core = weak.lock()) core->exit_now(code);
  });
}

void AppHandle::restart() const { core_->restart(); }

}  // namespace desktop
