#pragma once

#include <array>
#include <functional>

#include "gobject_ptr.h"

namespace desktop::gtk {

// While it lives, SIGTERM, SIGINT and SIGHUP no longer end the process: each arrives on the main
// loop as a call of `on_signal` with its number, so the core can shut down in order.
class QuitSignals {
 public:
  explicit QuitSignals(std::function<void(int)> on_signal);
  QuitSignals(const QuitSignals&) = delete;
  QuitSignals& operator=(const QuitSignals&) = delete;
  ~QuitSignals() = default;

 private:
  struct Slot {
    QuitSignals* owner = nullptr;
    int signal_number = 0;
    SourceId source;
  };
  std::function<void(int)> on_signal_;
  std::array<Slot, 3> slots_;
};

}  // namespace desktop::gtk
