#include "main_thread_dispatch.h"

#include <glib.h>

#include <mutex>
#include <utility>

namespace desktop::gtk {

struct MainThreadDispatch::Gate {
  std::mutex mutex;
  bool open = true;

  bool is_open() {
    std::lock_guard lock(mutex);
    return open;
  }
};

struct MainThreadDispatch::QueuedTask {
  std::shared_ptr<Gate> gate;
  std::function<void()> task;
};

MainThreadDispatch::MainThreadDispatch() : gate_(std::make_shared<Gate>()) {}

MainThreadDispatch::~MainThreadDispatch() { close(); }

bool MainThreadDispatch::post(std::function<void()> task) {
  auto queued = std::make_unique<QueuedTask>(QueuedTask{gate_, std::move(task)});
  std::lock_guard lock(gate_->mutex);
  if (!gate_->open) return false;
  // GLib owns the task from here; its destroy notify frees it whether it ran or not.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto* queued_task = static_cast<QueuedTask*>(data);
        // Read the gate without holding its lock while the task runs: tasks may post.
        if (queued_task->gate->is_open()) queued_task->task();
        return G_SOURCE_REMOVE;
      },
      queued.release(), [](gpointer data) { delete static_cast<QueuedTask*>(data); });
  return true;
}

void MainThreadDispatch::close() {
  std::lock_guard lock(gate_->mutex);
  gate_->open = false;
}

}  // namespace desktop::gtk
