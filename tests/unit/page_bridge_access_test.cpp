// The page bridge's decision on each call: the access check before any handler, the exact refusal
// text, the channel-data bypass, calls without an established origin and malformed messages.
#include "page_bridge_fixture.h"

namespace {

using namespace bridge_test;

// Uses the window "main", so the label is right and the remote origin is the only ground for
// refusal.
TEST(PageBridgeAccess, RemotePageIsRefusedEveryGrantedCommandAndNoHandlerRuns) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  const auto& allowed = b.context.access_authority.resolved().allowed;
  // Guards the loop below, which would pass without checking anything if the table were empty. A
  // change to the granted commands has to be followed here.
  ASSERT_EQ(allowed.size(), 92u);
  for (const auto& [key, grants] : allowed) {
    SCOPED_TRACE(key);
    EXPECT_EQ(b.call(main, kRemotePage, key), refused("Command " + key + " not allowed by ACL"));
  }
  // The counter runs over all the calls above, so a single handler reached by any of them would
  // show.
  EXPECT_EQ(*b.handler_runs, 0);
  EXPECT_TRUE(b.record->sent_to_pages.empty());
}

TEST(PageBridgeAccess, LocalPageInMainGetsTheTitle) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  EXPECT_EQ(b.call(main, kLocalPage, "plugin:window|title"), ok("Main window"));
  // Shows that the counter does move when a call is granted, which gives the zeros in the other
  // tests their meaning.
  EXPECT_EQ(*b.handler_runs, 1);
}

TEST(PageBridgeAccess, RefusedWithTheExactTextAndWithoutAHandler) {
  struct Case {
    std::string label;
    std::string page;
    std::string cmd;
  };
  // Labels have to match whole and in case, so neither "main2" nor "Main" shares the grants of
  // "main". The page with the kelvo scheme but another host is not taken for a local one.
  const Case cases[] = {
      {"main2", std::string(kLocalPage), "plugin:window|title"},
      {"Main", std::string(kLocalPage), "plugin:window|title"},
      {"main", std::string(kLocalPage), "plugin:app|exit"},
      {"main", std::string(kLocalPage), "plugin:dialog|message"},
      {"main", std::string(kRemotePage), "plugin:dialog|message"},
      {"main", std::string(kLocalPage), "plugin:updater|check"},
      {"main", "kelvo://example.com/index.html", "plugin:window|title"},
      {"main", std::string(kLocalPage), "greet"},  // an application command: none is granted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label + " " + c.page + " " + c.cmd);
    // A fresh bridge for each case keeps the handler count from carrying over.
    Bridge b;
    const auto caller = b.open(c.label, "A window");
    EXPECT_EQ(b.call(caller, c.page, c.cmd), refused("Command " + c.cmd + " not allowed by ACL"));
    EXPECT_EQ(*b.handler_runs, 0);
  }
}

TEST(PageBridgeAccess, ChannelDataBypassesTheCheckEvenFromARemotePage) {
  Bridge b;
  const auto other = b.open("main2", "Other");
  // The refusal is the handler's own text, not the one about the ACL, and the count of 1 confirms
  // that the call got through from a window and a page without grants.
  EXPECT_EQ(b.call(other, kRemotePage, desktop::kFetchChannelDataCommand), refused("no channel has data to fetch"));
  EXPECT_EQ(*b.handler_runs, 1);
}

TEST(PageBridgeAccess, CallWithoutAnEstablishedOriginIsRefused) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  // The channel-data command is included because it skips the access check but not the demand for
  // a known origin.
  for (const std::string& cmd : std::vector<std::string>{"plugin:window|title", std::string(desktop::kFetchChannelDataCommand)}) {
    SCOPED_TRACE(cmd);
    // The id 3 must come back in the reply, so the page can match the refusal to its call.
    const nlohmann::json body{{"id", 3}, {"cmd", cmd}, {"args", nlohmann::json::object()}};
    EXPECT_EQ(b.send(main, std::nullopt, body.dump()),
              refused("the origin of the call of " + cmd + " could not be established", 3));
  }
  EXPECT_EQ(*b.handler_runs, 0);
}

TEST(PageBridgeAccess, MalformedMessagesAreAnsweredWithAnError) {
  struct Case {
    std::string body;
    nlohmann::json reply;
  };
  // The message is judged in order: JSON, object, id, cmd, args, and then the handler's own
  // arguments. Until a usable id has been read the reply carries none; from {"id": 4} on, it
  // returns the id it was given. A negative number and a number in quotes do not count as ids.
  const Case cases[] = {
      {"", refused("the page message is not JSON", std::nullopt)},
      {"{\"id\": 1, \"cmd\": ", refused("the page message is not JSON", std::nullopt)},
      {"[1, 2]", refused("the page message is not a JSON object", std::nullopt)},
      {R"({"cmd": "plugin:window|title"})", refused("the page message has no id", std::nullopt)},
      {R"({"id": -1, "cmd": "plugin:window|title"})", refused("the id of the page message is not a whole number", std::nullopt)},
      {R"({"id": "1", "cmd": "plugin:window|title"})", refused("the id of the page message is not a whole number", std::nullopt)},
      {R"({"id": 4})", refused("the cmd of the page message is not a string", 4)},
      {R"({"id": 5, "cmd": ["plugin:window|title"]})", refused("the cmd of the page message is not a string", 5)},
      {R"({"id": 6, "cmd": "plugin:window|title", "args": [1]})",
       refused("the arguments of plugin:window|title are not a JSON object", 6)},
      {R"({"id": 8, "cmd": "plugin:window|title", "args": {"label": 12}})", refused("argument `label` must be a string", 8)},
  };
  // One bridge serves all the rows, so the handler count after the loop is their sum.
  Bridge b;
  const auto main = b.open("main", "Main window");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(b.send(main, std::string(kLocalPage), c.body), c.reply);
  }
  // Only the last row got as far as its handler, which refused the argument.
  EXPECT_EQ(*b.handler_runs, 1);
  // Arguments may be left out.
  EXPECT_EQ(b.send(main, std::string(kLocalPage), R"({"id": 9, "cmd": "plugin:window|title"})"), ok("Main window", 9));
}

}  // namespace
