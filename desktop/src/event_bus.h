#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/platform_types.h"

namespace desktop {

// Which page listens to which event. Page events and the application's own events keep separate
// listener lists, so a page's emit never reaches a listener of an application event.
enum class EventChannel { page, app };

struct EventListener {
  std::uint64_t id = 0;
  WindowId window = 0;
  EventChannel channel = EventChannel::page;
  std::string event;
};

// Main thread only.
class EventBus {
 public:
  // The new listener's id, unique for the life of the bus.
  std::uint64_t listen(WindowId window, EventChannel channel, std::string event);
  // False when the window has no such listener.
  bool unlisten(WindowId window, EventChannel channel, std::string_view event, std::uint64_t id);
  // The listeners of `event` on `channel`, in the order they were added.
  [[nodiscard]] std::vector<EventListener> listeners(EventChannel channel, std::string_view event) const;
  // A window's page is gone (navigated away or closed): its listeners go with it.
  void forget_window(WindowId window);

 private:
  std::vector<EventListener> listeners_;
  std::uint64_t next_id_ = 1;
};

// Event names are non-empty and made of ASCII letters, digits, "-", "/", ":" and "_".
[[nodiscard]] bool is_valid_event_name(std::string_view name);

}  // namespace desktop
