#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "desktop/error.h"
#include "desktop/platform_types.h"

namespace desktop {

// What the backend tells the core; always called on the main thread.
class BackendEvents {
 public:
  virtual ~BackendEvents() = default;
  virtual void on_ready() = 0;
  virtual void on_window_destroyed(WindowId id) = 0;
  // SIGTERM, SIGINT or SIGHUP reached the loop.
  virtual void on_quit_signal(int signal_number) = 0;
};

// The windowing system below the core: one implementation on GTK + WebKitGTK, one fake for tests.
// Every member but post() is called on the main thread.
class Backend {
 public:
  virtual ~Backend() = default;

  // Runs the event loop on the calling thread until quit(); reports on_ready once, first.
  virtual void run(BackendEvents& events) = 0;
  virtual void quit() = 0;

  // Hands `task` to the main thread; callable from any thread. False when the loop has ended.
  virtual bool post(std::function<void()> task) = 0;

  // The primary monitor (the first one when none is marked primary), or none.
  [[nodiscard]] virtual Result<std::optional<Monitor>> primary_monitor() = 0;

  [[nodiscard]] virtual Result<WindowId> create_window(const WindowSpec& spec) = 0;
  [[nodiscard]] virtual Result<void> center_window(WindowId id) = 0;

  // Shows a dialog without a parent window and returns at once; `answered` gets true exactly when
  // the user pressed the affirmative button. Escape, closing or the dismissing button give false.
  virtual void show_message_dialog(const MessageDialogSpec& spec,
                                   std::function<void(bool)> answered) = 0;
};

}  // namespace desktop
