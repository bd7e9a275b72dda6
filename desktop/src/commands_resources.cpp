// The resources group.
#include "command.h"

namespace desktop {

// Pages hold native objects (menus, trays, images) by resource id. This shell builds none of them,
// so no id is ever open.
void add_resources_commands(CommandMap& commands) {
  commands.emplace("plugin:resources|close", [](CommandEnv&, const Caller&, const nlohmann::json& args) -> Result<nlohmann::json> {
    const auto rid = args.find("rid");
    if (rid == args.end() || !rid->is_number_unsigned()) return fail("argument `rid` must be a whole number");
    return fail("no resource with id " + std::to_string(rid->get<std::uint64_t>()));
  });
}

}  // namespace desktop
