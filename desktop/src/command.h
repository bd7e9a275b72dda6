#pragma once

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/app.h"
#include "desktop/app_context.h"
#include "desktop/backend.h"
#include "desktop/error.h"
#include "event_bus.h"

namespace desktop {

// What a command handler may use; everything here lives on the main thread.
struct CommandEnv {
  const AppContext& context;
  const PathResolver& paths;
  Backend& backend;
  const std::map<WindowId, std::string>& windows;  // id -> label
  EventBus& events;
};

// The web view that made the call; its window carries the same label.
struct Caller {
  WindowId window = 0;
  std::string label;
};

using CommandHandler =
    std::function<Result<nlohmann::json>(CommandEnv& env, const Caller& caller, const nlohmann::json& args)>;
using CommandMap = std::map<std::string, CommandHandler, std::less<>>;

// The handlers of the command groups, each under its full command name.
void add_app_commands(CommandMap& commands);
void add_event_commands(CommandMap& commands);
void add_path_commands(CommandMap& commands);
void add_window_commands(CommandMap& commands);
void add_webview_commands(CommandMap& commands);
void add_resources_commands(CommandMap& commands);
void add_internal_commands(CommandMap& commands);

// Every handler of the framework.
[[nodiscard]] CommandMap framework_commands();

// Groups whose objects this shell never builds: their commands answer that they are not available.
[[nodiscard]] bool is_unavailable_group(std::string_view command);
[[nodiscard]] Error unavailable(std::string_view command);

// Reading arguments: each names the argument in its error.
[[nodiscard]] Result<std::string> string_arg(const nlohmann::json& args, std::string_view name);
[[nodiscard]] Result<std::optional<std::string>> optional_string_arg(const nlohmann::json& args,
                                                                     std::string_view name);

// The window a window or web-view command is about: the one named by the optional "label"
// argument, else the caller's own.
[[nodiscard]] Result<WindowId> target_window(const CommandEnv& env, const Caller& caller,
                                             const nlohmann::json& args);

}  // namespace desktop
