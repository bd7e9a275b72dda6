#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "command.h"
#include "desktop/access_authority.h"
#include "desktop/backend.h"
#include "desktop/origin.h"

namespace desktop {

// One call as a page's bridge sends it: {"id": <whole number>, "cmd": <text>, "args": <object>}.
struct PageCall {
  std::uint64_t id = 0;
  std::string cmd;
  nlohmann::json args = nlohmann::json::object();
};

// Reads a message's text; the error says what is wrong with it, and carries the id when the
// message had a usable one.
struct MalformedCall {
  std::optional<std::uint64_t> id;
  std::string text;
};
[[nodiscard]] std::expected<PageCall, MalformedCall> parse_page_call(std::string_view body);

// The text that answers a call: {"id": <id or null>, "ok": <bool>, "payload": <value>}.
[[nodiscard]] std::string page_reply(std::optional<std::uint64_t> id, bool ok, const nlohmann::json& payload);

// Decides every call that a page makes: reads it, establishes where it comes from, puts it to the
// access authority and only then runs its handler. A refusal goes to the page alone.
class PageBridge {
 public:
  PageBridge(const AccessAuthority& authority, OriginRules rules, CommandMap commands)
      : authority_(authority), rules_(std::move(rules)), commands_(std::move(commands)) {}

  // Main thread. The reply text for `message` from the caller's web view.
  [[nodiscard]] std::string handle(CommandEnv& env, const Caller& caller, const PageMessage& message) const;

 private:
  [[nodiscard]] Result<nlohmann::json> run(CommandEnv& env, const Caller& caller, const PageCall& call) const;

  const AccessAuthority& authority_;
  OriginRules rules_;
  CommandMap commands_;
};

}  // namespace desktop
