// The framework's internal commands.
#include "command.h"
#include "desktop/access_authority.h"

namespace desktop {

// Channels stream a command's data to a page; no command here answers through one, so there is
// never data waiting.
void add_internal_commands(CommandMap& commands) {
  commands.emplace(std::string(kFetchChannelDataCommand),
                   [](CommandEnv&, const Caller&, const nlohmann::json&) -> Result<nlohmann::json> {
                     return fail("no channel has data to fetch");
                   });
}

}  // namespace desktop
