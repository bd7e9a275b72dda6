// The window group: what a page may ask about its window and the monitors.
#include <cstdint>

#include "command.h"
#include "window_json.h"

namespace desktop {

namespace {

using StateField = nlohmann::json (*)(const WindowState&);

// The queries answered from the window's state, by command name.
struct StateQuery {
  // Without the group prefix, which add_window_commands puts in front.
  std::string_view command;
  StateField field;
};

// A new row is enough to add a query, as add_window_commands registers the whole table. The
// lambdas must capture nothing to convert to StateField, and their return type must be exactly
// JSON, hence the spelled-out type wherever a plain member is returned. In the last row any theme
// other than dark reads as "light".
constexpr StateQuery kStateQueries[] = {
    {"title", [](const WindowState& s) -> nlohmann::json { return s.title; }},
    {"inner_position", [](const WindowState& s) { return to_json(s.inner_position); }},
    {"outer_position", [](const WindowState& s) { return to_json(s.outer_position); }},
    {"inner_size", [](const WindowState& s) { return to_json(s.inner_size); }},
    {"outer_size", [](const WindowState& s) { return to_json(s.outer_size); }},
    {"scale_factor", [](const WindowState& s) -> nlohmann::json { return s.scale_factor; }},
    {"is_always_on_top", [](const WindowState& s) -> nlohmann::json { return s.always_on_top; }},
    {"is_closable", [](const WindowState& s) -> nlohmann::json { return s.closable; }},
    {"is_decorated", [](const WindowState& s) -> nlohmann::json { return s.decorated; }},
    {"is_enabled", [](const WindowState& s) -> nlohmann::json { return s.enabled; }},
    {"is_focused", [](const WindowState& s) -> nlohmann::json { return s.focused; }},
    {"is_fullscreen", [](const WindowState& s) -> nlohmann::json { return s.fullscreen; }},
    {"is_maximizable", [](const WindowState& s) -> nlohmann::json { return s.maximizable; }},
    {"is_maximized", [](const WindowState& s) -> nlohmann::json { return s.maximized; }},
    {"is_minimizable", [](const WindowState& s) -> nlohmann::json { return s.minimizable; }},
    {"is_minimized", [](const WindowState& s) -> nlohmann::json { return s.minimized; }},
    {"is_resizable", [](const WindowState& s) -> nlohmann::json { return s.resizable; }},
    {"is_visible", [](const WindowState& s) -> nlohmann::json { return s.visible; }},
    {"theme", [](const WindowState& s) -> nlohmann::json { return s.theme == Theme::dark ? "dark" : "light"; }},
};

// Turns an absent monitor into JSON null, so a page can tell "none" from an error.
nlohmann::json optional_monitor(const std::optional<MonitorInfo>& monitor) {
  return monitor ? to_json(*monitor) : nlohmann::json();
}

Result<nlohmann::json> primary_monitor(CommandEnv& env, const Caller&, const nlohmann::json&) {
  auto monitors = env.backend.monitors();
  if (!monitors) return std::unexpected(monitors.error());
  for (const auto& monitor : *monitors)
    if (monitor.primary) return to_json(monitor);
  // No monitor being marked primary is an answer, not a failure. If several are marked, the first
  // in the backend's order is returned.
  return nullptr;
}

Result<nlohmann::json> current_monitor(CommandEnv& env, const Caller& caller, const nlohmann::json& args) {
  auto window = target_window(env, caller, args);
  if (!window) return std::unexpected(window.error());
  auto monitor = env.backend.window_monitor(*window);
  // There are two layers here: the outer result says whether the backend could answer, the inner
  // optional whether the window has a monitor at all.
  if (!monitor) return std::unexpected(monitor.error());
  return optional_monitor(*monitor);
}

Result<nlohmann::json> available_monitors(CommandEnv& env, const Caller&, const nlohmann::json&) {
  auto monitors = env.backend.monitors();
  if (!monitors) return std::unexpected(monitors.error());
  // Starts as an array so that having no monitors gives an empty list instead of null.
  nlohmann::json out = nlohmann::json::array();
  for (const auto& monitor : *monitors) out.push_back(to_json(monitor));
  return out;
}

// The left and top edges belong to the monitor, the right and bottom ones do not, so a point on a
// shared border falls in one monitor only. With widths of 1920 and monitors at 0 and 1920, x =
// 1919.5 is in the first and x = 1920 in the second. Negative positions work the same way: a
// monitor at -1920 covers x from -1920 up to, but not including, 0.
bool contains(const MonitorInfo& monitor, double x, double y) {
  const double left = monitor.position.x;
  const double top = monitor.position.y;
  return x >= left && y >= top && x < left + monitor.size.width && y < top + monitor.size.height;
}

// The point is in physical pixels on the virtual screen.
Result<nlohmann::json> monitor_from_point(CommandEnv& env, const Caller&, const nlohmann::json& args) {
  const auto x = args.find("x");
  const auto y = args.find("y");
  // Fractions and negative numbers are accepted. Both presence tests come first, because an end
  // iterator must not be dereferenced.
  if (x == args.end() || y == args.end() || !x->is_number() || !y->is_number())
    return fail("arguments `x` and `y` must be numbers");
  auto monitors = env.backend.monitors();
  if (!monitors) return std::unexpected(monitors.error());
  // Where monitors overlap, the first one in the backend's order wins. A point outside them all
  // gives null.
  for (const auto& monitor : *monitors)
    if (contains(monitor, x->get<double>(), y->get<double>())) return to_json(monitor);
  return nullptr;
}

Result<nlohmann::json> cursor_position(CommandEnv& env, const Caller&, const nlohmann::json&) {
  auto position = env.backend.cursor_position();
  if (!position) return std::unexpected(position.error());
  return to_json(*position);
}

// Gives the labels alone; the ids that key the window map stay on this side.
Result<nlohmann::json> get_all_windows(CommandEnv& env, const Caller&, const nlohmann::json&) {
  nlohmann::json labels = nlohmann::json::array();
  for (const auto& [id, label] : env.windows) labels.push_back(label);
  return labels;
}

// The title bar's double click: only a window the user may resize changes its size.
Result<nlohmann::json> internal_toggle_maximize(CommandEnv& env, const Caller& caller, const nlohmann::json& args) {
  auto window = target_window(env, caller, args);
  if (!window) return std::unexpected(window.error());
  auto state = env.backend.window_state(*window);
  if (!state) return std::unexpected(state.error());
  // A window of fixed size is left as it is and the call still succeeds, so a double click there
  // is no error for the page. The state is read just before the toggle for this test.
  if (!state->resizable) return nullptr;
  if (auto toggled = env.backend.toggle_maximize(*window); !toggled) return std::unexpected(toggled.error());
  return nullptr;
}

// Activities and scenes are the mobile systems' windows; a desktop window has neither.
CommandHandler not_on_this_platform(std::string command) {
  // The name is captured by value because the handler is called long after this function has
  // returned.
  return [command](CommandEnv&, const Caller&, const nlohmann::json&) -> Result<nlohmann::json> {
    return fail(command + " is not available on this platform");
  };
}

}  // namespace

void add_window_commands(CommandMap& commands) {
  for (const auto& query : kStateQueries) {
    // Each handler keeps its own copy of the row's function pointer, so one lambda body serves the
    // whole table.
    const StateField field = query.field;
    commands.emplace("plugin:window|" + std::string(query.command),
                     [field](CommandEnv& env, const Caller& caller, const nlohmann::json& args) -> Result<nlohmann::json> {
                       auto window = target_window(env, caller, args);
                       if (!window) return std::unexpected(window.error());
                       // The whole state is fetched anew on each call and a single field taken
                       // from it. Two queries, say for position and then size, can therefore
                       // describe different moments if the window changes in between.
                       auto state = env.backend.window_state(*window);
                       if (!state) return std::unexpected(state.error());
                       return field(*state);
                     });
  }
  commands.emplace("plugin:window|primary_monitor", primary_monitor);
  commands.emplace("plugin:window|current_monitor", current_monitor);
  commands.emplace("plugin:window|available_monitors", available_monitors);
  commands.emplace("plugin:window|monitor_from_point", monitor_from_point);
  commands.emplace("plugin:window|cursor_position", cursor_position);
  commands.emplace("plugin:window|get_all_windows", get_all_windows);
  commands.emplace("plugin:window|internal_toggle_maximize", internal_toggle_maximize);
  // The full name is passed again because the handler is not told which command it was registered
  // under, and its error message quotes it.
  commands.emplace("plugin:window|activity_name", not_on_this_platform("plugin:window|activity_name"));
  commands.emplace("plugin:window|scene_identifier", not_on_this_platform("plugin:window|scene_identifier"));
}

}  // namespace desktop
