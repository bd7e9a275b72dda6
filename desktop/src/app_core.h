#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "desktop/app.h"
#include "event_bus.h"
#include "page_bridge.h"

namespace desktop {

// The shared core behind every AppHandle: the context, the managed state, the backend, the
// windows, and the run-event dispatch.
class AppCore final : public BackendEvents {
 public:
  AppCore(AppContext context, std::vector<std::unique_ptr<Plugin>> plugins, SetupHook setup);

  // Also hands the backend the application scheme, before any window exists.
  void attach_backend(std::unique_ptr<Backend> backend);
  void set_self(std::weak_ptr<AppCore> self) { self_ = std::move(self); }

  [[noreturn]] void run(RunEventHandler handler);

  // BackendEvents
  void on_ready() override;
  void on_window_destroyed(WindowId id) override;
  void on_quit_signal(int signal_number) override;
  void on_page_message(WindowId window, const PageMessage& message, PageReply reply) override;
  void on_page_committed(WindowId window) override;

  // Main thread: the exit path. Delivers the exit request, then the exit event, and ends the
  // process (relaunching first when a restart was asked for).
  [[noreturn]] void exit_now(std::optional<int> code);

  bool post(std::function<void()> task);
  [[noreturn]] void restart();

  AppHandle handle();

  const AppContext context;
  const PathResolver paths;
  std::vector<std::unique_ptr<Plugin>> plugins;

  std::mutex state_mutex;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state;

  Backend* backend() { return backend_.get(); }

  // Main thread only.
  std::map<WindowId, std::string> window_labels;
  EventBus events;

 private:
  void dispatch(const RunEvent& event);
  // Starts the program anew with this process's arguments and ends this process with status 0.
  [[noreturn]] void relaunch_and_end();

  PageBridge bridge_;
  std::weak_ptr<AppCore> self_;
  SetupHook setup_;
  RunEventHandler handler_;
  std::unique_ptr<Backend> backend_;
  // Where this process's program was when it started: an update moves the running bundle aside and
  // deletes it, after which /proc/self/exe names the deleted copy, not the new version.
  const std::filesystem::path launch_executable_;
  std::atomic<bool> loop_running_{false};
  std::atomic<bool> restart_requested_{false};
  std::atomic<bool> relaunched_{false};
  bool exiting_ = false;
};

}  // namespace desktop
