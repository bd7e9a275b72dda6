/*
 * Assembles the framework's command table and gives the handlers shared helpers for reading JSON
 * arguments and finding the window a call is about. Problems with arguments come back as errors
 * for the handler to pass on.
 */
#include "command.h"

#include <array>

namespace desktop {

CommandMap framework_commands() {
  CommandMap commands;
  add_app_commands(commands);
  add_event_commands(commands);
  add_path_commands(commands);
  add_window_commands(commands);
  add_webview_commands(commands);
  add_resources_commands(commands);
  add_internal_commands(commands);
  return commands;
}

bool is_unavailable_group(std::string_view command) {
  // The closing bar makes the group name match whole: "plugin:menubar|x" does not count as
  // "plugin:menu|".
  constexpr std::array<std::string_view, 3> groups{"plugin:image|", "plugin:menu|", "plugin:tray|"};
  for (const auto group : groups)
    if (command.starts_with(group)) return true;
  return false;
}

Error unavailable(std::string_view command) {
  return Error{std::string(command) + " is not available in this shell"};
}

Result<std::string> string_arg(const nlohmann::json& args, std::string_view name) {
  // On a value that is not an object, find returns the end, so such arguments are reported like a
  // missing one.
  const auto found = args.find(name);
  if (found == args.end() || !found->is_string())
    return fail("argument `" + std::string(name) + "` must be a string");
  return found->get<std::string>();
}

Result<std::optional<std::string>> optional_string_arg(const nlohmann::json& args, std::string_view name) {
  const auto found = args.find(name);
  // Missing and null both mean "not given", whereas an empty string counts as given.
  if (found == args.end() || found->is_null()) return std::optional<std::string>{};
  if (!found->is_string()) return fail("argument `" + std::string(name) + "` must be a string");
  return std::optional<std::string>(found->get<std::string>());
}

Result<WindowId> target_window(const CommandEnv& env, const Caller& caller, const nlohmann::json& args) {
  auto label = optional_string_arg(args, "label");
  if (!label) return std::unexpected(label.error());
  if (!*label) return caller.window;
  // The map is keyed by id, so a label is found by scanning, and the lowest id carrying it wins.
  // An unknown label is an error and does not fall back to the caller's window.
  for (const auto& [id, window_label] : env.windows)
    if (window_label == **label) return id;
  return fail("window not found: " + **label);
}

}  // namespace desktop
