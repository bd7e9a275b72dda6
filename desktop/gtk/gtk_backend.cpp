/*
 * Runs the application's windows on one GTK main loop and turns what GTK, WebKit and the quit
 * signals report into calls on BackendEvents. That pointer is set only while run() is active, and
 * each callback checks it before it calls the core. Windows are kept in a map by id; an entry
 * leaves it when GTK destroys the window or when the backend ends. The task gate closes on quit()
 * or after the loop and does not open again, so a backend serves a single loop.
 */
#include "desktop/gtk_backend.h"

#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app_scheme_gtk.h"
#include "gobject_ptr.h"
#include "main_thread_dispatch.h"
#include "message_dialog_gtk.h"
#include "monitor_gtk.h"
#include "page_bridge_gtk.h"
#include "quit_signals.h"
#include "window_gtk.h"
#include "window_query_gtk.h"

namespace desktop {

namespace {

class GtkBackend final : public Backend {
 public:
  GtkBackend() = default;
  // The destroy links, the ready source and alive_ hold this object's address, so it must not be
  // copied.
  GtkBackend(const GtkBackend&) = delete;
  GtkBackend& operator=(const GtkBackend&) = delete;

  ~GtkBackend() override {
    // Closed first, so that tasks still queued in GLib are dropped instead of running against a
    // backend that is being destroyed.
    dispatch_.close();
    // The handler is shared by the whole process, so a backend that set none leaves it alone.
    if (serves_app_scheme_) gtk::clear_app_scheme_handler();
    // The windows go with the backend, without telling a core that may be gone already.
    for (auto& [id, entry] : windows_) {
      // Otherwise destroying the window would call on_destroy(), which erases from the map that is
      // just being torn down. Disconnecting also frees the DestroyLink.
      g_signal_handler_disconnect(entry.native.window.get(), entry.destroy_handler);
    }
  }

  void run(BackendEvents& events) override {
    // quit() may come before the loop exists; gtk_main() would then start with nobody left to end
    // it.
    if (quit_requested_) return;
    events_ = &events;
    gtk::QuitSignals quit_signals([this](int signal_number) {
      if (events_ != nullptr) events_->on_quit_signal(signal_number);
    });
    // Ahead of every task posted before the loop started.
    ready_source_ = gtk::SourceId(g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
          auto* self = static_cast<GtkBackend*>(data);
          // Returning G_SOURCE_REMOVE ends the source, so its id is given up first; reset() would
          // otherwise try to remove a source that is gone.
          self->ready_source_.release();
          if (self->events_ != nullptr) self->events_->on_ready();
          return G_SOURCE_REMOVE;
        },
        this, nullptr));
    gtk_main();
    // If the loop ended before the ready callback ran, the source is still attached and holds
    // `this`; this removes it. After release() it does nothing.
    ready_source_.reset();
    dispatch_.close();
    events_ = nullptr;
  }

  void quit() override {
    quit_requested_ = true;
    dispatch_.close();
    // gtk_main_quit() is valid only inside a running loop. Before that, quit_requested_ alone
    // makes run() return at once.
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  bool post(std::function<void()> task) override { return dispatch_.post(std::move(task)); }

  Result<std::optional<Monitor>> primary_monitor() override {
    return gtk::query_primary_monitor(gdk_display_get_default());
  }

  Result<std::vector<MonitorInfo>> monitors() override { return gtk::query_monitors(gdk_display_get_default()); }

  Result<std::optional<MonitorInfo>> window_monitor(WindowId id) override {
    auto* entry = find(id);
    if (entry == nullptr) return no_window(id);
    return gtk::query_window_monitor(GTK_WINDOW(entry->native.window.get()));
  }

  Result<PhysicalPosition> cursor_position() override { return gtk::query_cursor_position(gdk_display_get_default()); }

  Result<WindowId> create_window(const WindowSpec& desc) override {
    // The bridge needs the id before the window exists. next_id_ moves on only after success, so a
    // failed build uses up no id.
    const WindowId id = next_id_;
    auto native = gtk::build_window(desc, bridge_link(id));
    if (!native) return std::unexpected(native.error());
    ++next_id_;
    GtkWidget* window = native->window.get();
    // The closure owns the DestroyLink and deletes it when the handler is disconnected or the
    // window goes away.
    const gulong handler = g_signal_connect_data(
        window, "destroy", G_CALLBACK(&GtkBackend::on_destroy), new DestroyLink{this, id},
        [](gpointer data, GClosure*) { delete static_cast<DestroyLink*>(data); }, GConnectFlags{});
    windows_.emplace(id, WindowEntry{std::move(*native), handler});
    return id;
  }

  Result<void> center_window(WindowId id) override {
    auto* entry = find(id);
    if (entry == nullptr) return no_window(id);
    return gtk::center_on_work_area(GTK_WINDOW(entry->native.window.get()));
  }

  Result<WindowState> window_state(WindowId id) override {
    auto* entry = find(id);
    if (entry == nullptr) return no_window(id);
    return gtk::query_window_state(GTK_WINDOW(entry->native.window.get()));
  }

  Result<WebViewBounds> webview_bounds(WindowId id) override {
    auto* entry = find(id);
    if (entry == nullptr) return no_window(id);
    return gtk::query_webview_bounds(entry->native.web_view);
  }

  Result<void> toggle_maximize(WindowId id) override {
    auto* entry = find(id);
    if (entry == nullptr) return no_window(id);
    gtk::toggle_maximized(GTK_WINDOW(entry->native.window.get()));
    return {};
  }

  Result<void> toggle_devtools(WindowId id) override {
    auto* entry = find(id);
    if (entry == nullptr) return no_window(id);
    gtk::toggle_inspector(entry->native.web_view);
    return {};
  }

  void send_to_page(WindowId id, std::string message) override {
    // A message for a window that is already gone is dropped silently, whereas the calls that
    // return a Result report no_window().
    if (auto* entry = find(id)) gtk::send_to_page(entry->native.web_view, message);
  }

  void set_app_scheme_handler(AppSchemeHandler handler) override {
    gtk::set_app_scheme_handler(std::move(handler));
    // Tells the destructor that the process-wide handler is this backend's to clear.
    serves_app_scheme_ = true;
  }

  void show_message_dialog(const MessageDialogSpec& desc, std::function<void(bool)> answered) override {
    gtk::show_message_dialog_gtk(desc, std::move(answered));
  }

 private:
  struct WindowEntry {
    gtk::NativeWindow native;
    gulong destroy_handler = 0;
  };
  struct DestroyLink {
    GtkBackend* backend;
    WindowId id;
  };

  // The pointer is good only until the entry is erased, which on_destroy() does.
  WindowEntry* find(WindowId id) {
    const auto found = windows_.find(id);
    return found == windows_.end() ? nullptr : &found->second;
  }

  static std::unexpected<Error> no_window(WindowId id) {
    return fail("no window with id " + std::to_string(id));
  }

  // A view can outlive the backend that made it (WebKit keeps references of its own), so its
  // bridge reaches the backend only while the backend is alive.
  gtk::PageBridgeLink bridge_link(WindowId id) {
    // The shared object is just a pointer to the backend: locking it shows whether the backend
    // still exists but does not keep it alive.
    std::weak_ptr<GtkBackend*> weak = alive_;
    return gtk::PageBridgeLink{
        [weak, id](const PageMessage& message, PageReply reply) {
          const auto backend = weak.lock();
          if (backend && (*backend)->events_ != nullptr) (*backend)->events_->on_page_message(id, message, std::move(reply));
        },
        [weak, id] {
          const auto backend = weak.lock();
          if (backend && (*backend)->events_ != nullptr) (*backend)->events_->on_page_committed(id);
        },
    };
  }

  // Closing a window by the window manager ends here too: GTK destroys a window on delete-event.
  static void on_destroy(GtkWidget*, gpointer data) {
    const auto* link = static_cast<DestroyLink*>(data);
    GtkBackend* self = link->backend;
    const WindowId id = link->id;
    const auto found = self->windows_.find(id);
    if (found == self->windows_.end()) return;
    // Letting go without destroying keeps the entry's owner from destroying the window a second
    // time.
    static_cast<void>(found->second.native.window.release());  // GTK is destroying it already
    // Erased before the core is told, so that calls it makes from on_window_destroyed() already
    // find no window with this id.
    self->windows_.erase(found);
    if (self->events_ != nullptr) self->events_->on_window_destroyed(id);
  }

  BackendEvents* events_ = nullptr;
  bool quit_requested_ = false;
  bool serves_app_scheme_ = false;
  std::shared_ptr<GtkBackend*> alive_ = std::make_shared<GtkBackend*>(this);
  gtk::MainThreadDispatch dispatch_;
  gtk::SourceId ready_source_;
  std::map<WindowId, WindowEntry> windows_;
  WindowId next_id_ = 1;
};

}  // namespace

Result<std::unique_ptr<Backend>> make_gtk_backend() {
  // Unlike gtk_init(), this returns FALSE instead of ending the process when no display opens, so
  // the caller gets an error to report.
  if (gtk_init_check(nullptr, nullptr) == FALSE) {
    const char* name = g_getenv("DISPLAY");
    // An empty DISPLAY is reported like a missing one.
    return fail(std::string("cannot open display: ") +
                    (name != nullptr && *name != '\0' ? name : "DISPLAY is not set"));
  }
  return std::make_unique<GtkBackend>();
}

}  // namespace desktop
