#include "quit_signals.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

namespace desktop::gtk {

QuitSignals::QuitSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
  constexpr std::array<int, 3> signals{SIGTERM, SIGINT, SIGHUP};
  for (std::size_t i = 0; i < signals.size(); ++i) {
    Slot& slot = slots_[i];
    slot.owner = this;
    slot.signal_number = signals[i];
    // GLib turns the signal into a main-loop event; removing the source restores the default action.
    slot.source = SourceId(g_unix_signal_add(
        slot.signal_number,
        [](gpointer data) -> gboolean {
          auto* fired = static_cast<Slot*>(data);
          fired->owner->on_signal_(fired->signal_number);
          return G_SOURCE_CONTINUE;
        },
        &slot));
  }
}

}  // namespace desktop::gtk
