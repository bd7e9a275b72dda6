// The event group: a page's listeners, and events from a page to the listeners of every page or of
// the pages in one window.
#include <optional>

#include "command.h"

namespace desktop {

namespace {

// Shared by the four handlers below, so a missing or malformed name is turned away before the
// listener table or any page sees it. The checked name is handed back unchanged.
Result<std::string> event_name(const nlohmann::json& args) {
  auto event = string_arg(args, "event");
  if (!event) return std::unexpected(event.error());
  if (!is_valid_event_name(*event)) return fail("invalid event name: " + *event);
  return event;
}

// Each listener gets its own message, so the page finds its handler by the id alone.
void deliver(CommandEnv& env, const std::string& event, const nlohmann::json& payload,
             const std::optional<std::string>& window_label) {
  for (const auto& listener : env.events.listeners(EventChannel::page, event)) {
    const auto window = env.windows.find(listener.window);
    // A listener can name a window that is no longer in the window map. It is skipped here, which
    // also keeps the label comparison below from reading past the map's end.
    if (window == env.windows.end()) continue;
    // Without a label every window passes; with one, only listeners in the window bearing exactly
    // that label do.
    if (window_label && window->second != *window_label) continue;
    const nlohmann::json message{{"event", event}, {"id", listener.id}, {"payload", payload}};
    // Text that is not valid UTF-8 is written with replacement characters, where the default
    // handler would throw out of the dump.
    env.backend.send_to_page(listener.window,
                             message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
}

// An absent payload becomes JSON null, so the message a page receives has a `payload` key in
// either case.
nlohmann::json payload_of(const nlohmann::json& args) {
  const auto found = args.find("payload");
  return found == args.end() ? nlohmann::json() : *found;
}

// The listener is filed under the calling window and the page channel, the channel that deliver
// reads, so app listeners of the same name stay apart.
Result<nlohmann::json> listen(CommandEnv& env, const Caller& caller, const nlohmann::json& args) {
  auto event = event_name(args);
  if (!event) return std::unexpected(event.error());
  return env.events.listen(caller.window, EventChannel::page, std::move(*event));
}

Result<nlohmann::json> unlisten(CommandEnv& env, const Caller& caller, const nlohmann::json& args) {
  auto event = event_name(args);
  if (!event) return std::unexpected(event.error());
  const auto id = args.find("eventId");
  // Checked before the conversion below, since get would quietly turn -1 or 1.5 into some other
  // unsigned number and the wrong listener could be looked up.
  if (id == args.end() || !id->is_number_unsigned())
    return fail("argument `eventId` must be a whole number");
  if (!env.events.unlisten(caller.window, EventChannel::page, *event, id->get<std::uint64_t>()))
    return fail("no listener " + std::to_string(id->get<std::uint64_t>()) + " for " + *event);
  return nullptr;
}

// The caller is not left out: a page that listens for the event it emits receives it too. Having
// no listeners at all is still a success.
Result<nlohmann::json> emit(CommandEnv& env, const Caller&, const nlohmann::json& args) {
  auto event = event_name(args);
  if (!event) return std::unexpected(event.error());
  deliver(env, *event, payload_of(args), std::nullopt);
  return nullptr;
}

// The target is a window label, as text or as {"label": ...}.
Result<nlohmann::json> emit_to(CommandEnv& env, const Caller&, const nlohmann::json& args) {
  auto event = event_name(args);
  if (!event) return std::unexpected(event.error());
  const auto target = args.find("target");
  std::optional<std::string> label;
  if (target != args.end() && target->is_string()) label = target->get<std::string>();
  if (target != args.end() && target->is_object()) {
    const auto inner = target->find("label");
    if (inner != target->end() && inner->is_string()) label = inner->get<std::string>();
  }
  // A missing target, one of another type, and an object without a text `label` all leave the
  // label unset and end here. A label that matches no window is no error; deliver then sends
  // nothing.
  if (!label) return fail("argument `target` must be a window label");
  deliver(env, *event, payload_of(args), label);
  return nullptr;
}

}  // namespace

void add_event_commands(CommandMap& commands) {
  commands.emplace("plugin:event|listen", listen);
  commands.emplace("plugin:event|unlisten", unlisten);
  commands.emplace("plugin:event|emit", emit);
  commands.emplace("plugin:event|emit_to", emit_to);
}

}  // namespace desktop
