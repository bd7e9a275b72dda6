#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.h"
#include "desktop/platform_types.h"

namespace desktop {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// A monitor with its whole area and its work area, in physical pixels.
struct MonitorInfo {
  std::optional<std::string> name;
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalPosition work_position;
  PhysicalSize work_size;
  double scale_factor = 1.0;
  bool primary = false;
};

enum class Theme { light, dark };

// What a page may ask about the window that hosts it. Positions are on the virtual screen; the
// outer frame includes the window manager's decorations where there are any.
struct WindowState {
  std::string title;
  PhysicalPosition inner_position;
  PhysicalPosition outer_position;
  PhysicalSize inner_size;
  PhysicalSize outer_size;
  double scale_factor = 1.0;
  bool always_on_top = false;
  bool closable = true;
  bool decorated = true;
  bool enabled = true;
  bool focused = false;
  bool fullscreen = false;
  bool maximizable = true;
  bool maximized = false;
  bool minimizable = true;
  bool minimized = false;
  bool resizable = true;
  bool visible = true;
  Theme theme = Theme::light;
};

// The web view's place inside its window's client area.
struct WebViewBounds {
  PhysicalPosition position;
  PhysicalSize size;
};

// One message of a page's bridge. `frame_url` is the address of the top-level document that sent
// it as the backend established it, never a value the page chose; none when the backend could not
// tell.
struct PageMessage {
  std::string body;
  std::optional<std::string> frame_url;
};

// Answers one page message with the reply text; the page gets it once, later calls are dropped.
using PageReply = std::function<void(std::string reply)>;

// What the framework's application scheme answers for one request.
struct AppSchemeResponse {
  int status = 200;
  std::string mime_type;
  std::span<const std::uint8_t> body;  // static data of the program
  // When set, the request fails with this text instead of getting a response.
  std::optional<std::string> failure;
};

// Called on the main thread with the whole address of each request on the application scheme.
using AppSchemeHandler = std::function<AppSchemeResponse(std::string_view uri)>;

// What the backend tells the core; always called on the main thread.
class BackendEvents {
 public:
  virtual ~BackendEvents() = default;
  virtual void on_ready() = 0;
  virtual void on_window_destroyed(WindowId id) = 0;
  // SIGTERM, SIGINT or SIGHUP reached the loop.
  virtual void on_quit_signal(int signal_number) = 0;
  // A page in the window's web view called the bridge. Listeners that run no bridge leave the
  // message unanswered.
  virtual void on_page_message(WindowId /*window*/, const PageMessage& /*message*/, PageReply /*reply*/) {}
  // The window's web view committed a new document, so the old page's listeners are gone.
  virtual void on_page_committed(WindowId /*window*/) {}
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
  // Every monitor, the primary one marked.
  [[nodiscard]] virtual Result<std::vector<MonitorInfo>> monitors() = 0;
  // The monitor that holds most of the window, or none.
  [[nodiscard]] virtual Result<std::optional<MonitorInfo>> window_monitor(WindowId id) = 0;
  // The pointer on the virtual screen.
  [[nodiscard]] virtual Result<PhysicalPosition> cursor_position() = 0;

  [[nodiscard]] virtual Result<WindowId> create_window(const WindowSpec& desc) = 0;
  [[nodiscard]] virtual Result<void> center_window(WindowId id) = 0;
  [[nodiscard]] virtual Result<WindowState> window_state(WindowId id) = 0;
  [[nodiscard]] virtual Result<WebViewBounds> webview_bounds(WindowId id) = 0;
  // Maximises a window that is not maximised, restores one that is.
  [[nodiscard]] virtual Result<void> toggle_maximize(WindowId id) = 0;
  // Opens the web view's inspector, or closes it when it is open.
  [[nodiscard]] virtual Result<void> toggle_devtools(WindowId id) = 0;

  // Hands `message` to the bridge of the page in the window's web view, which passes it to the
  // page's event listeners.
  virtual void send_to_page(WindowId id, std::string message) = 0;

  // From now on the application scheme's requests go to `handler`. Set before any window loads.
  virtual void set_app_scheme_handler(AppSchemeHandler handler) = 0;

  // Shows a dialog without a parent window and returns at once; `answered` gets true exactly when
  // the user pressed the affirmative button. Escape, closing or the dismissing button give false.
  virtual void show_message_dialog(const MessageDialogSpec& desc,
                                   std::function<void(bool)> answered) = 0;
};

}  // namespace desktop
