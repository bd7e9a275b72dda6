// The app group: who the application is.
#include "command.h"

namespace desktop {

namespace {

// The version of this desktop layer, which pages ask for beside the application's own.
constexpr std::string_view kFrameworkVersion = "0.1.0";

// Applications run from a bundle folder that an update replaces whole.
constexpr std::string_view kBundleType = "app";

// Application events (the only one the framework knows is a mobile back button) have listeners of
// their own; nothing on this platform emits one.
Result<nlohmann::json> register_listener(CommandEnv& env, const Caller& caller, const nlohmann::json& args) {
  auto event = string_arg(args, "event");
  if (!event) return std::unexpected(event.error());
  if (!is_valid_event_name(*event)) return fail("invalid event name: " + *event);
  return env.events.listen(caller.window, EventChannel::app, std::move(*event));
}

Result<nlohmann::json> remove_listener(CommandEnv& env, const Caller& caller, const nlohmann::json& args) {
  auto event = string_arg(args, "event");
  if (!event) return std::unexpected(event.error());
  const auto id = args.find("id");
  if (id == args.end() || !id->is_number_unsigned()) return fail("argument `id` must be a whole number");
  if (!env.events.unlisten(caller.window, EventChannel::app, *event, id->get<std::uint64_t>()))
    return fail("no listener " + std::to_string(id->get<std::uint64_t>()) + " for " + *event);
  return nullptr;
}

}  // namespace

void add_app_commands(CommandMap& commands) {
  commands.emplace("plugin:app|name", [](CommandEnv& env, const Caller&, const nlohmann::json&) -> Result<nlohmann::json> {
    return env.context.package_info.name;
  });
  commands.emplace("plugin:app|version", [](CommandEnv& env, const Caller&, const nlohmann::json&) -> Result<nlohmann::json> {
    return semver::to_string(env.context.package_info.version);
  });
  commands.emplace("plugin:app|identifier", [](CommandEnv& env, const Caller&, const nlohmann::json&) -> Result<nlohmann::json> {
    return env.context.config.identifier;
  });
  commands.emplace("plugin:app|bundle_type", [](CommandEnv&, const Caller&, const nlohmann::json&) -> Result<nlohmann::json> {
    return kBundleType;
  });
  commands.emplace("plugin:app|supports_multiple_windows",
                   [](CommandEnv&, const Caller&, const nlohmann::json&) -> Result<nlohmann::json> { return true; });
  commands.emplace("plugin:app|toolkit_version", [](CommandEnv&, const Caller&, const nlohmann::json&) -> Result<nlohmann::json> {
    return kFrameworkVersion;
  });
  commands.emplace("plugin:app|register_listener", register_listener);
  commands.emplace("plugin:app|remove_listener", remove_listener);
}

}  // namespace desktop
