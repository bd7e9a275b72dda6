// The framework's application scheme, and the core handing it and page messages on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "app_scheme.h"
#include "desktop/app.h"
#include "desktop/fatal.h"
#include "desktop/origin.h"
#include "page_bridge_fixture.h"

namespace {

// A view of the caller's storage, not a copy. The assets below pass string literals, which live as
// long as the program, so the static table can keep the spans.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text(std::span<const std::uint8_t> body) { return {body.begin(), body.end()}; }

// Built once, on the first call. Paths are stored decoded: "/my page.js" has a real space and is
// requested as /my%20page.js. The entry for /blob has an empty type, which the cases below expect
// to be served as application/octet-stream.
const desktop::EmbeddedAssets& assets() {
  static const desktop::EmbeddedAssets table({{"/index.html", bytes("<p>home</p>"), "text/html"},
                                              {"/my page.js", bytes("1;"), "text/javascript"},
                                              {"/blob", bytes("?"), ""}},
                                             {});
  return table;
}

TEST(AppScheme, ServesTheEmbeddedAssetsOnLocalhostOnly) {
  struct Case {
    std::string uri;
    int status;
    std::string mime;
    std::string body;
    // Set when the address is refused outright; a missing asset is an ordinary answer with status
    // 404 and leaves this empty.
    std::optional<std::string> failure;
  };
  // The root path yields index.html, and the query and fragment play no part in the lookup. A
  // broken escape such as %zz on the right host is a 404, whereas another host, or text that does
  // not parse as an address, gives a failure that quotes the address as it came.
  const Case cases[] = {
      {"kelvo://localhost/index.html", 200, "text/html", "<p>home</p>", std::nullopt},
      {"kelvo://localhost/", 200, "text/html", "<p>home</p>", std::nullopt},
      {"kelvo://localhost/index.html?x=1#top", 200, "text/html", "<p>home</p>", std::nullopt},
      {"kelvo://localhost/my%20page.js", 200, "text/javascript", "1;", std::nullopt},
      {"kelvo://localhost/blob", 200, "application/octet-stream", "?", std::nullopt},
      {"kelvo://localhost/missing.css", 404, "text/plain", "not found\n", std::nullopt},
      {"kelvo://localhost/bad%zz", 404, "text/plain", "not found\n", std::nullopt},
      {"kelvo://example.com/index.html", 0, "", "",
       "kelvo://example.com/index.html is not served: the application's pages are at kelvo://localhost/"},
      {"kelvo://LOCALHOST/index.html", 0, "", "",
       "kelvo://LOCALHOST/index.html is not served: the application's pages are at kelvo://localhost/"},
      {"kelvo:x<img src=x onerror=alert(1)>", 0, "", "",
       "kelvo:x<img src=x onerror=alert(1)> is not served: the application's pages are at kelvo://localhost/"},
      {"kelvo://a b/", 0, "", "", "not an address: kelvo://a b/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    const auto answer = desktop::serve_app_scheme(&assets(), c.uri);
    EXPECT_EQ(answer.failure, c.failure);
    // Refused rows hold 0 and empty strings for the other fields, which are not compared.
    if (c.failure) continue;
    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.mime_type, c.mime);
    EXPECT_EQ(text(answer.body), c.body);
  }
}

// The page check and the scheme read an address one way: the scheme serves exactly the addresses
// that the check calls local pages, by the URL Standard's reading of a scheme that is not special.
TEST(AppScheme, ServesExactlyTheAddressesThatTheAccessCheckCallsLocal) {
  const std::pair<const char*, bool> cases[] = {
      {"kelvo://localhost/index.html", true},
      {"kelvo://localhost", true},
      {"KELVO://localhost/index.html", true},
      {"kelvo://localhost:/index.html", true},   // an empty port is no port
      {"kelvo://@localhost/index.html", true},   // nor is empty user information
      {" kelvo://localhost/index.html\x01", true},  // the Standard strips both ends
      {"kelvo://loc\talhost/index.html", true},  // and drops tabs
      {"kelvo://LOCALHOST/index.html", false},
      {"kelvo://LocalHost/index.html", false},
      {"kelvo://localhost:99/index.html", false},
      {"kelvo://localhost:0/index.html", false},
      {"kelvo:/localhost/index.html", false},
      {"kelvo:///localhost/index.html", false},
      {"kelvo:localhost/index.html", false},
      {"kelvo://u@localhost/index.html", false},
      {"kelvo://:p@localhost/index.html", false},
      {"kelvo://u:p@localhost/index.html", false},
      {"kelvo://localhost./index.html", false},
      {"kelvo://%6Cocalhost/index.html", false},
      {"kelvo://localhost\\index.html", false},
      {"kelvo://[::1]/index.html", false},
      {"kelvo:x<img src=x onerror=alert(1)>", false},
      {"http://localhost/index.html", false},
  };
  for (const auto& [uri, local] : cases) {
    SCOPED_TRACE(uri);
    // With empty rules, so the result rests on the address alone.
    const bool counted_local = desktop::classify_origin(uri, {}) == desktop::Origin{desktop::LocalOrigin{}};
    EXPECT_EQ(counted_local, local);
    // Served means only that there is no failure; a 404 would count as well. Both sides are held
    // to the same flag, so a change to one reading alone breaks the test.
    EXPECT_EQ(!desktop::serve_app_scheme(&assets(), uri).failure, local);
  }
}

// The context owns its table through a unique_ptr, so it gets a copy and the static one stays
// usable for other tests.
desktop::AppContext context_with_assets() {
  desktop::AppContext context = bridge_test::shell_context();
  context.assets = std::make_unique<desktop::EmbeddedAssets>(assets());
  return context;
}

// The application is built but not run: build has to install the scheme handler on the backend,
// and the fake keeps it in the record, where the test calls it as a web view would.
TEST(AppScheme, TheBuiltApplicationServesItsOwnAssetTable) {
  auto record = std::make_shared<testing_support::FakeBackend::Record>();
  desktop::Builder builder([&]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
    return std::make_unique<testing_support::FakeBackend>(record, std::nullopt, std::vector<testing_support::FakeBackend::Step>{});
  });
  auto app = builder.build(context_with_assets());
  ASSERT_TRUE(app) << app.error().text;
  // Stops here if no handler was installed, as the next line would call an empty one.
  ASSERT_TRUE(record->app_scheme);
  const auto answer = record->app_scheme("kelvo://localhost/index.html");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(text(answer.body), "<p>home</p>");
}

// The core ends the process when the loop does, so the reply comes back on standard error.
TEST(PageBridgeCoreDeathTest, TheCoreAnswersAPageMessageThroughTheBridge) {
  // Runs entirely in the child process of EXPECT_EXIT. The setup hook opens the window, the
  // scripted step then delivers the page message, and the reply callback writes to standard error,
  // where the parent can match it.
  const auto scenario = [] {
    auto record = std::make_shared<testing_support::FakeBackend::Record>();
    // Window 1 is the one the setup hook creates, so the hook has to run before this step. The
    // message has no args member, which the bridge accepts.
    const std::vector<testing_support::FakeBackend::Step> script{[](desktop::BackendEvents& events) {
      events.on_page_message(1, {R"({"id": 2, "cmd": "plugin:window|title"})", "kelvo://localhost/index.html"},
                             [](std::string reply) { desktop::write_error_line("reply " + reply); });
    }};
    desktop::Builder builder([&]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
      return std::make_unique<testing_support::FakeBackend>(record, std::nullopt, script);
    });
    builder.setup([](desktop::AppHandle& app) -> desktop::Result<void> {
      auto id = app.create_window({"main", "kelvo://localhost/index.html", "Core title", {640, 480}});
      if (!id) return std::unexpected(id.error());
      return {};
    });
    auto app = builder.build(context_with_assets());
    // Ends the child with the build error on standard error, so the pattern fails and the output
    // shows the cause.
    if (!app) desktop::fatal("build", app.error().text);
    app->run([](desktop::AppHandle&, const desktop::RunEvent&) {});
  };
  // The anchors make the reply the whole output: one line, with nothing before or after it.
  EXPECT_EXIT(scenario(), testing::ExitedWithCode(0), R"(^reply \{"id":2,"ok":true,"payload":"Core title"\}
$)");
}

}  // namespace
