/*
 * Turns a page's message into a reply text: parse, classify the origin, authorize, run the
 * handler. The first step that fails ends the call with an "ok": false reply, so no handler runs
 * for a call that was not authorized.
 */
#include "page_bridge.h"

namespace desktop {

std::expected<PageCall, MalformedCall> parse_page_call(std::string_view body) {
  // With exceptions off, bad JSON comes back as a discarded value, which must be tested before
  // anything else.
  const auto message = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return std::unexpected(MalformedCall{std::nullopt, "the page message is not JSON"});
  if (!message.is_object())
    return std::unexpected(MalformedCall{std::nullopt, "the page message is not a JSON object"});

  const auto id = message.find("id");
  if (id == message.end()) return std::unexpected(MalformedCall{std::nullopt, "the page message has no id"});
  // Negative numbers and fractions are refused here, so the conversion below cannot wrap or cut
  // the value.
  if (!id->is_number_unsigned())
    return std::unexpected(MalformedCall{std::nullopt, "the id of the page message is not a whole number"});
  PageCall call;
  // From here on the errors carry the id, so the page can tell which of its calls failed.
  call.id = id->get<std::uint64_t>();

  const auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string())
    return std::unexpected(MalformedCall{call.id, "the cmd of the page message is not a string"});
  call.cmd = cmd->get<std::string>();

  // Missing and null arguments both leave the default empty object, so a handler is given an
  // object in every case.
  if (const auto args = message.find("args"); args != message.end() && !args->is_null()) {
    if (!args->is_object())
      return std::unexpected(MalformedCall{call.id, "the arguments of " + call.cmd + " are not a JSON object"});
    call.args = *args;
  }
  return call;
}

std::string page_reply(std::optional<std::uint64_t> id, bool ok, const nlohmann::json& payload) {
  // A missing id is written as null, for messages whose id could not be read.
  nlohmann::json reply{{"id", id ? nlohmann::json(*id) : nlohmann::json()}, {"ok", ok}, {"payload", payload}};
  // Text that does not hold UTF-8 is replaced rather than thrown over.
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string PageBridge::handle(CommandEnv& env, const Caller& caller, const PageMessage& message) const {
  auto call = parse_page_call(message.body);
  if (!call) return page_reply(call.error().id, false, call.error().text);
  // Without the sending document's address there is nothing to check the call against.
  if (!message.frame_url)
    return page_reply(call->id, false, "the origin of the call of " + call->cmd + " could not be established");
  // The origin comes from the frame's address, not from anything the message body says.
  const Origin origin = classify_origin(*message.frame_url, rules_);
  // The web view carries its window's label.
  if (auto allowed = authority_.authorize(call->cmd, caller.label, caller.label, origin); !allowed)
    return page_reply(call->id, false, allowed.error().text);
  auto result = run(env, caller, *call);
  if (!result) return page_reply(call->id, false, result.error().text);
  return page_reply(call->id, true, *result);
}

Result<nlohmann::json> PageBridge::run(CommandEnv& env, const Caller& caller, const PageCall& call) const {
  const auto handler = commands_.find(call.cmd);
  if (handler == commands_.end()) {
    // Unknown commands are told apart: those of an unavailable group get their own error, the
    // others "not found".
    if (is_unavailable_group(call.cmd)) return std::unexpected(unavailable(call.cmd));
    return fail("command " + call.cmd + " not found");
  }
  try {
    // Only JSON exceptions are turned into an error; others pass through to the caller of
    // handle().
    return handler->second(env, caller, call.args);
  } catch (const nlohmann::json::exception& error) {
    // A handler read an argument of the wrong type that no check caught.
    return fail("invalid arguments of " + call.cmd + ": " + error.what());
  }
}

}  // namespace desktop
