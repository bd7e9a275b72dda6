// The handlers behind the granted commands, called as a local page in the window "main" calls them.
#include <filesystem>

#include "page_bridge_fixture.h"

namespace {

using namespace bridge_test;
using nlohmann::json;

struct Row {
  std::string cmd;
  json args;
  json reply;
};

// Sends the rows in order through one bridge, so what an earlier row changes is seen by the later
// ones. The access check applies here as well: a command that is not granted would give the ACL
// refusal instead of the expected reply.
void expect_rows(Bridge& b, const desktop::Caller& caller, const std::vector<Row>& rows) {
  for (const auto& row : rows) {
    SCOPED_TRACE(row.cmd + " " + row.args.dump());
    EXPECT_EQ(b.call(caller, kLocalPage, row.cmd, row.args), row.reply);
  }
}

TEST(PageBridgeCommands, App) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  // The name "back button" is refused for its space, while "back-button" is accepted below.
  // Removing a listener that was never registered is an error, not a silent success.
  expect_rows(b, main, {
      {"plugin:app|name", json::object(), ok("Bridge Test")},
      {"plugin:app|version", json::object(), ok("1.2.3-rc.4")},
      {"plugin:app|identifier", json::object(), ok("org.example.bridge")},
      {"plugin:app|bundle_type", json::object(), ok("app")},
      {"plugin:app|supports_multiple_windows", json::object(), ok(true)},
      {"plugin:app|toolkit_version", json::object(), ok("0.1.0")},
      {"plugin:app|register_listener", {{"event", "back button"}}, refused("invalid event name: back button")},
      {"plugin:app|remove_listener", {{"event", "back-button"}, {"id", 99}}, refused("no listener 99 for back-button")},
  });
  // The bridge picks the id, so it is taken from the reply instead of being written into a table.
  const json id = b.call(main, kLocalPage, "plugin:app|register_listener", {{"event", "back-button"}})["payload"];
  ASSERT_TRUE(id.is_number_unsigned());
  // A page's emit of the same name does not reach an application listener.
  b.call(main, kLocalPage, "plugin:event|emit", {{"event", "back-button"}});
  EXPECT_TRUE(b.record->sent_to_pages.empty());
  // Success here shows that the listener was still registered after the page's emit.
  expect_rows(b, main, {{"plugin:app|remove_listener", {{"event", "back-button"}, {"id", id}}, ok(nullptr)}});
}

TEST(PageBridgeCommands, Path) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  // Relative paths are resolved against the working directory, which depends on where the tests
  // are started, so the expected text is made at run time.
  const auto cwd = std::filesystem::current_path().string();
  // Asks the fixture's own paths object, so the expected directory follows the environment the
  // bridge runs in.
  const auto data = b.paths.app_data_dir();
  ASSERT_TRUE(data);
  // An absolute part discards what stands before it, so "a" and "/b" join to "/b", and "b/../c"
  // shrinks to "c". The leading dot of ".bashrc" starts no extension, and "archive.tar.gz" gives
  // only its last one. A bare name such as "notes" has no parent rather than the parent ".",
  // whereas normalizing an empty path does give ".". A trailing slash is ignored, so "/srv/www/"
  // has the name "www".
  expect_rows(b, main, {
      {"plugin:path|basename", {{"path", "/srv/www/index.html"}}, ok("index.html")},
      {"plugin:path|basename", {{"path", "/srv/www/index.html"}, {"ext", ".html"}}, ok("index")},
      {"plugin:path|basename", {{"path", "/srv/www/"}}, ok("www")},
      {"plugin:path|basename", {{"path", "/"}}, refused("path has no file name: /")},
      {"plugin:path|dirname", {{"path", "/srv/www/index.html"}}, ok("/srv/www")},
      {"plugin:path|dirname", {{"path", "/srv"}}, ok("/")},
      {"plugin:path|dirname", {{"path", "/"}}, refused("path has no parent directory: /")},
      {"plugin:path|dirname", {{"path", "notes"}}, refused("path has no parent directory: notes")},
      {"plugin:path|extname", {{"path", "archive.tar.gz"}}, ok("gz")},
      {"plugin:path|extname", {{"path", ".bashrc"}}, refused("path has no extension: .bashrc")},
      {"plugin:path|is_absolute", {{"path", "/etc"}}, ok(true)},
      {"plugin:path|is_absolute", {{"path", "etc"}}, ok(false)},
      {"plugin:path|join", {{"paths", {"a", "b/../c", "d.txt"}}}, ok("a/c/d.txt")},
      {"plugin:path|join", {{"paths", {"a", "/b"}}}, ok("/b")},
      {"plugin:path|join", {{"paths", {"a", 3}}}, refused("argument `paths` must be a list of strings")},
      {"plugin:path|normalize", {{"path", "/a/./b/../c/"}}, ok("/a/c")},
      {"plugin:path|normalize", {{"path", ""}}, ok(".")},
      {"plugin:path|resolve", {{"paths", {"x", "..", "y"}}}, ok(cwd + "/y")},
      {"plugin:path|resolve", {{"paths", {"/etc", "hosts"}}}, ok("/etc/hosts")},
      {"plugin:path|resolve_directory", {{"directory", "appData"}}, ok(data->string())},
      {"plugin:path|resolve_directory", {{"directory", "appData"}, {"path", "db/notes.sqlite"}},
       ok((*data / "db/notes.sqlite").string())},
      {"plugin:path|resolve_directory", {{"directory", "desktop"}},
       refused("unknown directory: desktop (one of resource, appData, appLog, home, temp)")},
      {"plugin:path|basename", json::object(), refused("argument `path` must be a string")},
  });
}

TEST(PageBridgeCommands, WindowQueries) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  // A second window tells apart a query that names a label from one that falls back to the calling
  // window.
  b.open("main2", "Second window");
  // The one monitor starts at 0,0 and its work area is its full size. Its right edge is exclusive:
  // x = 1919 lies on it, x = 1920 lies on no monitor and gives null, not an error.
  const json monitor{{"name", "fake monitor"},
                     {"position", {{"x", 0}, {"y", 0}}},
                     {"size", {{"width", 1920}, {"height", 1080}}},
                     {"workArea", {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}}}},
                     {"scaleFactor", 1.0}};
  // The last three rows depend on their order: not maximized, toggle, maximized. Commands that are
  // granted but have no meaning on this platform answer with their own error, so they differ from
  // a refusal by the access check. json::array is spelled out for the list of monitors because
  // braces around a single value may be read as a copy of that value instead of a list.
  expect_rows(b, main, {
      {"plugin:window|title", {{"label", "main2"}}, ok("Second window")},
      {"plugin:window|title", {{"label", "nowhere"}}, refused("window not found: nowhere")},
      {"plugin:window|inner_size", json::object(), ok({{"width", 800}, {"height", 600}})},
      {"plugin:window|outer_size", json::object(), ok({{"width", 800}, {"height", 600}})},
      {"plugin:window|inner_position", json::object(), ok({{"x", 0}, {"y", 0}})},
      {"plugin:window|scale_factor", json::object(), ok(1.0)},
      {"plugin:window|is_resizable", json::object(), ok(true)},
      {"plugin:window|is_fullscreen", json::object(), ok(false)},
      {"plugin:window|theme", json::object(), ok("light")},
      {"plugin:window|get_all_windows", json::object(), ok({"main", "main2"})},
      {"plugin:window|primary_monitor", json::object(), ok(monitor)},
      {"plugin:window|current_monitor", json::object(), ok(monitor)},
      {"plugin:window|available_monitors", json::object(), ok(json::array({monitor}))},
      {"plugin:window|monitor_from_point", {{"x", 1919}, {"y", 5}}, ok(monitor)},
      {"plugin:window|monitor_from_point", {{"x", 1920}, {"y", 5}}, ok(nullptr)},
      {"plugin:window|monitor_from_point", {{"x", "left"}}, refused("arguments `x` and `y` must be numbers")},
      {"plugin:window|cursor_position", json::object(), ok({{"x", 0}, {"y", 0}})},
      {"plugin:window|activity_name", json::object(), refused("plugin:window|activity_name is not available on this platform")},
      {"plugin:window|scene_identifier", json::object(),
       refused("plugin:window|scene_identifier is not available on this platform")},
      {"plugin:window|is_maximized", json::object(), ok(false)},
      {"plugin:window|internal_toggle_maximize", json::object(), ok(nullptr)},
      {"plugin:window|is_maximized", json::object(), ok(true)},
  });
}

TEST(PageBridgeCommands, WebviewAndResources) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  // Position and size are those of the webview within its window, so it starts at 0,0 and fills
  // the 800 x 600 of the window. A missing rid and an unknown one give different errors.
  expect_rows(b, main, {
      {"plugin:webview|get_all_webviews", json::object(), ok(json::array({{{"label", "main"}, {"windowLabel", "main"}}}))},
      {"plugin:webview|webview_position", json::object(), ok({{"x", 0}, {"y", 0}})},
      {"plugin:webview|webview_size", json::object(), ok({{"width", 800}, {"height", 600}})},
      {"plugin:webview|internal_toggle_devtools", json::object(), ok(nullptr)},
      {"plugin:resources|close", {{"rid", 4}}, refused("no resource with id 4")},
      {"plugin:resources|close", json::object(), refused("argument `rid` must be a whole number")},
  });
  // The toggle row gives no label, so the call has to act on the caller's window, and exactly
  // once.
  EXPECT_EQ(b.record->devtools_toggled, std::vector<desktop::WindowId>{main.window});
}

// These commands are granted, so the calls pass the access check and it is the handler that turns
// them down. A page can tell this from a missing grant by the text.
TEST(PageBridgeCommands, MenuTrayAndImageAreNotAvailable) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  const auto& allowed = b.context.access_authority.resolved().allowed;
  int checked = 0;
  for (const auto& [key, grants] : allowed) {
    // The other granted commands are skipped, since this refusal is not meant for them.
    if (!desktop::is_unavailable_group(key)) continue;
    SCOPED_TRACE(key);
    EXPECT_EQ(b.call(main, kLocalPage, key), refused(key + " is not available in this shell"));
    ++checked;
  }
  // The total of 39 catches a loop that skipped commands, for example because is_unavailable_group
  // no longer knew one of the groups.
  EXPECT_EQ(checked, 22 + 12 + 5);
}

// The steps build on each other: two listeners are added, one is removed, then the whole page is
// forgotten, and after each step an emit shows who is still reached.
TEST(PageBridgeCommands, EventsReachTheListenersOfTheTargetedPages) {
  Bridge b;
  const auto main = b.open("main", "Main window");
  b.open("main2", "Second window");
  const json first = b.call(main, kLocalPage, "plugin:event|listen", {{"event", "saved"}})["payload"];
  // Listening twice for the same event from one page makes two listeners with ids of their own,
  // and each receives its own copy of an event.
  const json second = b.call(main, kLocalPage, "plugin:event|listen", {{"event", "saved"}})["payload"];
  ASSERT_TRUE(first.is_number_unsigned() && second.is_number_unsigned());
  ASSERT_NE(first, second);

  // Returns the messages sent since the last look and empties the record, so each check sees only
  // its own emit. It also checks that each message went to "main", the only page that listens.
  const auto delivered = [&] {
    std::vector<json> out;
    for (const auto& [window, text] : b.record->sent_to_pages) {
      EXPECT_EQ(window, main.window);
      out.push_back(json::parse(text));
    }
    b.record->sent_to_pages.clear();
    return out;
  };

  EXPECT_EQ(b.call(main, kLocalPage, "plugin:event|emit", {{"event", "saved"}, {"payload", {{"n", 1}}}}), ok(nullptr));
  // Messages are expected in the order in which the listeners were registered, each with the id of
  // its listener so that the page can pick the right callback.
  EXPECT_EQ(delivered(), (std::vector<json>{{{"event", "saved"}, {"id", first}, {"payload", {{"n", 1}}}},
                                            {{"event", "saved"}, {"id", second}, {"payload", {{"n", 1}}}}}));
  // Sending to a page without listeners succeeds and delivers nothing; the listeners in "main"
  // must not hear it, although they wait for the same event.
  EXPECT_EQ(b.call(main, kLocalPage, "plugin:event|emit_to", {{"target", "main2"}, {"event", "saved"}}), ok(nullptr));
  EXPECT_EQ(delivered(), std::vector<json>{});
  // The target may be a plain label or an object with a label.
  EXPECT_EQ(b.call(main, kLocalPage, "plugin:event|emit_to", {{"target", {{"label", "main"}}}, {"event", "saved"}}),
            ok(nullptr));
  EXPECT_EQ(delivered().size(), 2u);

  EXPECT_EQ(b.call(main, kLocalPage, "plugin:event|unlisten", {{"event", "saved"}, {"eventId", first}}), ok(nullptr));
  // The id is spent after the first removal, so a second one is refused.
  EXPECT_EQ(b.call(main, kLocalPage, "plugin:event|unlisten", {{"event", "saved"}, {"eventId", first}}),
            refused("no listener " + first.dump() + " for saved"));
  b.call(main, kLocalPage, "plugin:event|emit", {{"event", "saved"}});
  // Only the second listener is left, and a payload that was not given arrives as null rather than
  // being left out.
  EXPECT_EQ(delivered(), (std::vector<json>{{{"event", "saved"}, {"id", second}, {"payload", nullptr}}}));

  // A page that is gone takes its listeners with it.
  b.events.forget_window(main.window);
  b.call(main, kLocalPage, "plugin:event|emit", {{"event", "saved"}});
  // The second listener was never removed by unlisten, so the silence here comes from forgetting
  // the window.
  EXPECT_EQ(delivered(), std::vector<json>{});

  // An event name may be neither empty nor contain a space, for listening as for sending, and
  // emit_to has no default target.
  expect_rows(b, main, {
      {"plugin:event|listen", {{"event", ""}}, refused("invalid event name: ")},
      {"plugin:event|emit", {{"event", "a b"}}, refused("invalid event name: a b")},
      {"plugin:event|emit_to", {{"event", "saved"}}, refused("argument `target` must be a window label")},
  });
}

}  // namespace
