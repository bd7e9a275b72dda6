// The webview group: each window holds one web view, labelled as its window.
#include "command.h"
#include "window_json.h"

namespace desktop {

namespace {

Result<nlohmann::json> get_all_webviews(CommandEnv& env, const Caller&, const nlohmann::json&) {
  // Starting from an array makes the answer an empty list, not null, when no window is open.
  nlohmann::json views = nlohmann::json::array();
  for (const auto& [id, label] : env.windows) views.push_back({{"label", label}, {"windowLabel", label}});
  return views;
}

// Builds a handler that differs only in which part of the bounds it returns. The part's type picks
// the to_json overload, so position and size share this one body. The selector is copied into the
// handler, which outlives this call.
template <class Field>
CommandHandler bounds_query(Field field) {
  return [field](CommandEnv& env, const Caller& caller, const nlohmann::json& args) -> Result<nlohmann::json> {
    // The window is settled before the backend is asked, so a bad target fails with its own error.
    auto window = target_window(env, caller, args);
    if (!window) return std::unexpected(window.error());
    auto bounds = env.backend.webview_bounds(*window);
    if (!bounds) return std::unexpected(bounds.error());
    return to_json(field(*bounds));
  };
}

Result<nlohmann::json> internal_toggle_devtools(CommandEnv& env, const Caller& caller, const nlohmann::json& args) {
  auto window = target_window(env, caller, args);
  if (!window) return std::unexpected(window.error());
  // Only failure is passed on; the page gets null on success and is not told whether the tools are
  // now open.
  if (auto toggled = env.backend.toggle_devtools(*window); !toggled) return std::unexpected(toggled.error());
  return nullptr;
}

}  // namespace

void add_webview_commands(CommandMap& commands) {
  commands.emplace("plugin:webview|get_all_webviews", get_all_webviews);
  commands.emplace("plugin:webview|webview_position", bounds_query([](const WebViewBounds& b) { return b.position; }));
  commands.emplace("plugin:webview|webview_size", bounds_query([](const WebViewBounds& b) { return b.size; }));
  commands.emplace("plugin:webview|internal_toggle_devtools", internal_toggle_devtools);
}

}  // namespace desktop
