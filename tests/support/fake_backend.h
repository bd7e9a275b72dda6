#pragma once

#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/backend.h"

namespace testing_support {

// A backend without a display, handed to the builder where programs hand it the GTK one: it
// records what the core asked of it and runs a script of backend events (and posted tasks) in
// order, on the thread that called run().
class FakeBackend final : public desktop::Backend {
 public:
  struct Record {
    std::vector<desktop::WindowSpec> windows;
    std::vector<desktop::WindowId> centred;
    std::vector<desktop::MessageDialogSpec> dialogs;
    std::vector<std::pair<desktop::WindowId, std::string>> sent_to_pages;
    std::map<desktop::WindowId, bool> maximized;
    std::vector<desktop::WindowId> devtools_toggled;
    desktop::AppSchemeHandler app_scheme;
  };
  using Step = std::function<void(desktop::BackendEvents&)>;

  FakeBackend(std::shared_ptr<Record> record, std::optional<desktop::Monitor> monitor,
              std::vector<Step> script, std::function<bool(const desktop::MessageDialogSpec&)> answer = {})
      : record_(std::move(record)), monitor_(monitor), answer_(std::move(answer)) {
    for (auto& step : script) queue_.push_back(std::move(step));
  }

  void run(desktop::BackendEvents& events) override {
    events.on_ready();
    for (;;) {
      Step step;
      {
        std::unique_lock lock(mutex_);
        if (quit_) break;
        if (queue_.empty()) break;
        step = std::move(queue_.front());
        queue_.pop_front();
      }
      step(events);
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  void quit() override {
    std::lock_guard lock(mutex_);
    quit_ = true;
  }
  bool post(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    if (ended_) return false;
    queue_.push_back([task = std::move(task)](desktop::BackendEvents&) { task(); });
    posted_.notify_all();
    return true;
  }
  // Blocks until a task waits in the queue: a step that calls it keeps the loop, which ends on an
  // empty queue, alive for a task that another thread is about to post.
  void await_post() {
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [this] { return !queue_.empty(); });
  }
  desktop::Result<std::optional<desktop::Monitor>> primary_monitor() override { return monitor_; }
  // The one monitor, if any, is all work area.
  desktop::Result<std::vector<desktop::MonitorInfo>> monitors() override {
    if (!monitor_) return std::vector<desktop::MonitorInfo>{};
    const desktop::PhysicalPosition at{monitor_->x, monitor_->y};
    const desktop::PhysicalSize size{monitor_->work_width, monitor_->work_height};
    return std::vector<desktop::MonitorInfo>{{"fake monitor", at, size, at, size, monitor_->scale_factor, true}};
  }
  desktop::Result<std::optional<desktop::MonitorInfo>> window_monitor(desktop::WindowId) override {
    auto all = monitors();
    if (all->empty()) return std::optional<desktop::MonitorInfo>{};
    return std::optional<desktop::MonitorInfo>(all->front());
  }
  desktop::Result<desktop::PhysicalPosition> cursor_position() override { return desktop::PhysicalPosition{}; }
  // From now on windows fail to open with `reason`, as they do on a display that went away.
  void refuse_windows(std::string reason) { window_refusal_ = std::move(reason); }
  desktop::Result<desktop::WindowId> create_window(const desktop::WindowSpec& desc) override {
    if (window_refusal_) return desktop::fail(*window_refusal_);
    record_->windows.push_back(desc);
    return static_cast<desktop::WindowId>(record_->windows.size());
  }
  desktop::Result<void> center_window(desktop::WindowId id) override {
    record_->centred.push_back(id);
    return {};
  }
  // A window sits at the origin, without decorations, at its asked-for size.
  desktop::Result<desktop::WindowState> window_state(desktop::WindowId id) override {
    const auto* desc = window(id);
    if (desc == nullptr) return desktop::fail("no window " + std::to_string(id));
    desktop::WindowState state;
    state.title = desc->title;
    state.inner_size = size_of(*desc);
    state.outer_size = state.inner_size;
    state.maximized = record_->maximized[id];
    return state;
  }
  desktop::Result<desktop::WebViewBounds> webview_bounds(desktop::WindowId id) override {
    const auto* desc = window(id);
    if (desc == nullptr) return desktop::fail("no window " + std::to_string(id));
    return desktop::WebViewBounds{{}, size_of(*desc)};
  }
  desktop::Result<void> toggle_maximize(desktop::WindowId id) override {
    record_->maximized[id] = !record_->maximized[id];
    return {};
  }
  desktop::Result<void> toggle_devtools(desktop::WindowId id) override {
    record_->devtools_toggled.push_back(id);
    return {};
  }
  void send_to_page(desktop::WindowId id, std::string message) override {
    record_->sent_to_pages.emplace_back(id, std::move(message));
  }
  void set_app_scheme_handler(desktop::AppSchemeHandler handler) override { record_->app_scheme = std::move(handler); }
  void show_message_dialog(const desktop::MessageDialogSpec& desc, std::function<void(bool)> answered) override {
    record_->dialogs.push_back(desc);
    answered(answer_ ? answer_(desc) : false);
  }

 private:
  const desktop::WindowSpec* window(desktop::WindowId id) const {
    return id >= 1 && id <= record_->windows.size() ? &record_->windows[id - 1] : nullptr;
  }
  static desktop::PhysicalSize size_of(const desktop::WindowSpec& desc) {
    return {static_cast<std::uint32_t>(std::lround(desc.inner_size.width)),
            static_cast<std::uint32_t>(std::lround(desc.inner_size.height))};
  }

  std::shared_ptr<Record> record_;
  std::optional<desktop::Monitor> monitor_;
  std::function<bool(const desktop::MessageDialogSpec&)> answer_;
  std::optional<std::string> window_refusal_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<Step> queue_;
  bool quit_ = false;
  bool ended_ = false;
};

}  // namespace testing_support
