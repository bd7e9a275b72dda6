#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "desktop/backend.h"

namespace testing_support {

// A backend without a display: it records what the core asked of it and runs a script of
// backend events (and posted tasks) in order, on the thread that called run().
class FakeBackend final : public desktop::Backend {
 public:
  struct Record {
    std::vector<desktop::WindowSpec> windows;
    std::vector<desktop::WindowId> centred;
    std::vector<desktop::MessageDialogSpec> dialogs;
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
    return true;
  }
  desktop::Result<std::optional<desktop::Monitor>> primary_monitor() override { return monitor_; }
  desktop::Result<desktop::WindowId> create_window(const desktop::WindowSpec& spec) override {
    record_->windows.push_back(spec);
    return static_cast<desktop::WindowId>(record_->windows.size());
  }
  desktop::Result<void> center_window(desktop::WindowId id) override {
    record_->centred.push_back(id);
    return {};
  }
  void show_message_dialog(const desktop::MessageDialogSpec& spec, std::function<void(bool)> answered) override {
    record_->dialogs.push_back(spec);
    answered(answer_ ? answer_(spec) : false);
  }

 private:
  std::shared_ptr<Record> record_;
  std::optional<desktop::Monitor> monitor_;
  std::function<bool(const desktop::MessageDialogSpec&)> answer_;
  std::mutex mutex_;
  std::deque<Step> queue_;
  bool quit_ = false;
  bool ended_ = false;
};

}  // namespace testing_support
