/*
 * Keeps one flat list of who listens to what, in the order of joining, and answers queries by
 * scanning it. Both channels share that list and one id counter, which only counts up, so an id
 * freed by unlisten is not handed out again.
 */
#include "event_bus.h"

#include <algorithm>

namespace desktop {

std::uint64_t EventBus::listen(WindowId window, EventChannel channel, std::string event) {
  const std::uint64_t id = next_id_++;
  listeners_.push_back(EventListener{id, window, channel, std::move(event)});
  return id;
}

bool EventBus::unlisten(WindowId window, EventChannel channel, std::string_view event, std::uint64_t id) {
  const auto found = std::ranges::find_if(listeners_, [&](const EventListener& l) {
    // The id alone would find the entry; the other three must match too, so a window cannot remove
    // another window's listener by its id.
    return l.id == id && l.window == window && l.channel == channel && l.event == event;
  });
  if (found == listeners_.end()) return false;
  listeners_.erase(found);
  return true;
}

std::vector<EventListener> EventBus::listeners(EventChannel channel, std::string_view event) const {
  // These are copies, so the list may change while the caller walks the result.
  std::vector<EventListener> out;
  for (const auto& l : listeners_)
    if (l.channel == channel && l.event == event) out.push_back(l);
  return out;
}

void EventBus::forget_window(WindowId window) {
  std::erase_if(listeners_, [&](const EventListener& l) { return l.window == window; });
}

bool is_valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

}  // namespace desktop
