/*
 * Sends page messages straight into a PageBridge and returns each reply as parsed JSON. Bridge
 * owns what a command works on: the context from shell_context, the fake backend, the window map
 * and the handlers wrapped by counted. A test calls open for a window, hands the caller it gets to
 * call or send, and compares the reply with ok or refused. handler_runs then tells whether the
 * message got as far as a handler.
 */
#pragma once

// A page bridge over the shell's real access tables and real handlers, on the fake backend: the
// calls a page would make, without a display.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "command.h"
#include "desktop/access_tables.h"
#include "desktop/app_context.h"
#include "event_bus.h"
#include "fake_backend.h"
#include "page_bridge.h"

// The shell's own tables, generated for this program from the catalogue and its capability.
extern const desktop::AccessTables kShellAccessTables;

namespace bridge_test {

inline constexpr std::string_view kLocalPage = "kelvo://localhost/index.html";
inline constexpr std::string_view kRemotePage = "http://127.0.0.1:3080/?token=abc";

inline desktop::AppContext shell_context() {
  desktop::AppContext context;
  context.config.identifier = "org.example.bridge";
  context.config.product_name = "Bridge Test";
  context.package_info.name = "Bridge Test";
  context.package_info.version = desktop::semver::parse("1.2.3-rc.4").value();
  auto authority = desktop::AccessAuthority::create(kShellAccessTables);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value; the
  // error text is only read on failure.
  EXPECT_TRUE(authority) << authority.error().text;
  if (authority) context.access_authority = std::move(*authority);
  return context;
}

// The framework's handlers, each counting its runs.
inline desktop::CommandMap counted(std::shared_ptr<int> runs) {
  desktop::CommandMap commands = desktop::framework_commands();
  for (auto& [name, handler] : commands) {
    // The init-capture copies the handler before the assignment replaces it, so the wrapper calls
    // the original and not itself.
    handler = [runs, inner = handler](desktop::CommandEnv& env, const desktop::Caller& caller,
                                      const nlohmann::json& args) {
      // Counted before the call, so a handler that returns an error counts too.
      ++*runs;
      return inner(env, caller, args);
    };
  }
  return commands;
}

// Members are initialised in the order declared: context comes before paths and bridge, record
// before backend, handler_runs before bridge.
struct Bridge {
  desktop::AppContext context = shell_context();
  desktop::PathResolver paths{context.config.identifier};
  std::shared_ptr<testing_support::FakeBackend::Record> record =
      std::make_shared<testing_support::FakeBackend::Record>();
  testing_support::FakeBackend backend{record, desktop::Monitor{0, 0, 1920, 1080, 1.0}, {}};
  std::map<desktop::WindowId, std::string> windows;
  desktop::EventBus events;
  std::shared_ptr<int> handler_runs = std::make_shared<int>(0);
  desktop::PageBridge bridge{context.access_authority, desktop::OriginRules{}, counted(handler_runs)};

  desktop::Caller open(const std::string& label, const std::string& title) {
    const auto id = backend.create_window({label, std::string(kLocalPage), title, {800, 600}, {}});
    EXPECT_TRUE(id);
    windows[*id] = label;
    return {*id, label};
  }

  // The reply, read back as JSON.
  nlohmann::json send(const desktop::Caller& caller, std::optional<std::string> page, const std::string& body) {
    desktop::CommandEnv env{context, paths, backend, windows, events};
    // parse throws on a reply that is not JSON, which fails the test.
    return nlohmann::json::parse(bridge.handle(env, caller, desktop::PageMessage{body, std::move(page)}));
  }

  // The default id 7 is also that of ok and refused, so a plain call matches them without naming
  // an id.
  nlohmann::json call(const desktop::Caller& caller, std::string_view page, std::string_view cmd,
                      nlohmann::json args = nlohmann::json::object(), std::uint64_t id = 7) {
    const nlohmann::json body{{"id", id}, {"cmd", cmd}, {"args", std::move(args)}};
    return send(caller, std::string(page), body.dump());
  }
};

inline nlohmann::json ok(nlohmann::json payload, std::uint64_t id = 7) {
  return {{"id", id}, {"ok", true}, {"payload", std::move(payload)}};
}

// Without an id the reply carries a JSON null there, not a missing member.
inline nlohmann::json refused(std::string text, std::optional<std::uint64_t> id = 7) {
  return {{"id", id ? nlohmann::json(*id) : nlohmann::json()}, {"ok", false}, {"payload", std::move(text)}};
}

}  // namespace bridge_test
