#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>

#include "desktop/app_context.h"
#include "desktop/backend.h"
#include "desktop/error.h"
#include "desktop/path_resolver.h"
#include "desktop/platform_types.h"

namespace desktop {

class AppCore;

// What the shell passes to build a window: the web view loads `url`, an outside address.
struct WindowOptions {
  std::string label;
  std::string url;
  std::string title;
  LogicalSize inner_size;
};

// A cheap, thread-safe copy of the running application.
class AppHandle {
 public:
  explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

  // Managed state: one value per type, registered once, looked up by type from any thread.
  // False (and `T` left unmade) when a value of that type is already registered.
  template <class T, class... Args>
  bool manage(Args&&... args) const {
    auto value = std::make_shared<T>(std::forward<Args>(args)...);
    return insert_state(std::type_index(typeid(T)), std::move(value));
  }
  // The registered value, or nullptr. Values live as long as the application.
  template <class T>
  [[nodiscard]] T* try_state() const {
    return static_cast<T*>(find_state(std::type_index(typeid(T))));
  }

  [[nodiscard]] const AppContext& context() const;
  [[nodiscard]] const PathResolver& path() const;

  // Main thread only.
  [[nodiscard]] Result<std::optional<Monitor>> primary_monitor() const;
  [[nodiscard]] Result<WindowId> create_window(const WindowOptions& options) const;
  [[nodiscard]] Result<void> center_window(WindowId id) const;
  [[nodiscard]] std::optional<std::string> window_label(WindowId id) const;

  // Any thread. False when the event loop has ended.
  bool run_on_main_thread(std::function<void()> task) const;
  // Any thread: a dialog drawn on the main thread; `answered` runs on the main thread.
  void show_message_dialog(const MessageDialogSpec& desc, std::function<void(bool)> answered) const;

  // Any thread: an exit request with `code` through the event loop.
  void request_exit(int code) const;
  // Any thread: marks the application for relaunch and asks to exit with RESTART_EXIT_CODE; the
  // process then ends from the main thread, after the run-event handler. Does not return.
  [[noreturn]] void restart() const;

 private:
  bool insert_state(std::type_index type, std::shared_ptr<void> value) const;
  [[nodiscard]] void* find_state(std::type_index type) const;
  std::shared_ptr<AppCore> core_;
};

}  // namespace desktop
