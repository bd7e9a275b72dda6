#pragma once

#include <functional>
#include <memory>

namespace desktop::gtk {

// Hands tasks from any thread to the main thread's GLib main context.
class MainThreadDispatch {
 public:
  MainThreadDispatch();
  ~MainThreadDispatch();
  MainThreadDispatch(const MainThreadDispatch&) = delete;
  MainThreadDispatch& operator=(const MainThreadDispatch&) = delete;

  // Any thread. False, with `task` dropped on the calling thread, once close() has run.
  bool post(std::function<void()> task);
  // From then on nothing more runs: later posts are refused and tasks still queued are dropped
  // when they come up, so none outlives the loop it was meant for.
  void close();

 private:
  struct Gate;
  struct QueuedTask;
  std::shared_ptr<Gate> gate_;
};

}  // namespace desktop::gtk
