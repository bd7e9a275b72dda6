// The update check and download against a real HTTPS server on loopback, trusted through a test
// certificate authority made by openssl; the whole install road with packages made by `tar` and
// signed by `minisign`.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_temp_folder.h"
#include "update_check_server.h"
#include "updater/updater.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using update_test::HttpsServer;

// Encodes bytes as base64 in the standard alphabet with padding, for the manifest's signature, the
// public keys and the binary response bodies. Groups of three bytes become four characters of six
// bits each, and a rest of one or two bytes is filled up with '='. For example, "Ma" gives the 24
// bits 0x4D6100, whose indexes 19, 22 and 4 yield "TWE=".
std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // The bound is written as a sum because bytes.size() is unsigned: size() - 2 would wrap around
  // for input shorter than two bytes. Empty input skips both the loop and the tail and gives an
  // empty string.
  for (; i + 2 < bytes.size(); i += 3) {
    // The step through unsigned char matters where plain char is signed: a byte such as 0xFF would
    // otherwise widen to a negative number and set the bits that belong to its neighbours.
    const unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16 |
                       static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                       static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 2]));
    for (int shift : {18, 12, 6, 0}) out += alphabet[(n >> shift) & 63];
  }
  // One or two bytes are left here. The missing ones count as zero bits, so a lone "M" (0x4D)
  // gives indexes 19 and 16 and then two pads: "TQ==".
  if (i < bytes.size()) {
    unsigned n = static_cast<unsigned>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<unsigned>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += alphabet[(n >> 18) & 63];
    out += alphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Text that does not parse marks the test as failed, but a default Version is still returned:
// GoogleTest's ASSERT macros return without a value and so cannot be used in a function that has a
// result.
desktop::semver::Version version(const char* text) {
  auto parsed = desktop::semver::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : desktop::semver::Version{};
}

// The authority, the folder and the trusted server are made once for the suite and shared by its
// tests. Routes and the request log therefore outlive a test: one that uses the shared server sets
// its own routes first, and one that looks at the requests empties the log before it acts.
class UpdateCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<desktop::TempFolder>(
        testing_support::make_temp_folder("kelvo-update-test-"));
    const fs::path ca = dir_->path() / "ca";
    // This must come before the server is started, which is handed the certificate and key files
    // that the script writes into this folder.
    update_test::make_test_ca(ca);
    // The system trust store stays as it is: the client trusts the bundle that this standard
    // variable names instead.
    unsetenv("CURL_CA_BUNDLE");
    // The test of server certificates changes this variable for its rows and puts this same value
    // back, since the tests that run after it rely on it.
    setenv("SSL_CERT_FILE", (ca / "ca.pem").c_str(), 1);
    // Keeps a proxy configured in the developer's environment out of the way of the loopback
    // requests, which would otherwise not reach the test server directly.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    trusted_ = std::make_unique<HttpsServer>(dir_->path() / "trusted", ca / "server.pem",
                                             ca / "server-key.pem");
  }
  // The server goes first: destroying it closes the standard input of the Node.js process and
  // waits for its end, so nothing is still using the routes and the log when the folder is given
  // up.
  static void TearDownTestSuite() {
    trusted_.reset();
    dir_.reset();
  }

  // Builds an updater for a fixed platform, from which the manifest keys "linux-x86_64-app" and
  // "linux-x86_64" follow. A refusal by create() is thrown and so fails the test; errors that the
  // tests expect must therefore come from check(), download() or the install, as with the
  // unparsable endpoint URL.
  static updater::Updater make_updater(std::vector<std::string> endpoints,
                                       const char* current = "0.1.0-rc.10",
                                       const std::function<void(updater::UpdaterSettings&)>& tweak = {},
                                       const fs::path& executable = "/opt/kelvo/kelvo-trellium") {
    updater::UpdaterSettings settings;
    settings.endpoints = std::move(endpoints);
    settings.pubkey = "PUBKEY";
    // Runs after the defaults are set, so a tweak can replace them, and before create() is given
    // the settings. An empty function counts as false and is skipped.
    if (tweak) tweak(settings);
    auto built = updater::Updater::create(settings, version(current),
                                          updater::PlatformDescription{"linux", "x86_64", "app"},
                                          executable);
    if (!built) throw std::runtime_error(built.error().text);
    // The value sits inside the result object, so returning *built alone would ask for a copy; the
    // explicit move hands it over.
    return std::move(*built);
  }

  // Takes the logged requests and keeps their URLs in order of arrival, query string included.
  // Taking them empties the log, so a second call gives only what came in between.
  static std::vector<std::string> paths_asked(const HttpsServer& server) {
    std::vector<std::string> paths;
    for (const json& request : server.take_requests()) paths.push_back(request["url"]);
    return paths;
  }

  static inline std::unique_ptr<desktop::TempFolder> dir_;
  static inline std::unique_ptr<HttpsServer> trusted_;
};

// A manifest entry whose URL and signature both carry the name, so that a test can tell which
// entry was picked: "app" gives the URL base/app and the signature "SIG-app". The braces become a
// JSON object because each inner pair begins with a string.
json entry(const std::string& base, const std::string& name) {
  return {{"url", base + "/" + name}, {"signature", "SIG-" + name}};
}

// Runs one check per row against that row's routes and compares the result, the exact error text
// and the exact list of paths asked. That list also shows whether the check went on to the next
// endpoint, and that it fetched no package.
TEST_F(UpdateCheck, AnswersOfTheEndpointsAndWhatTheCheckMakesOfThem) {
  const std::string base = trusted_->base();
  // The port is merely unused at the time of the call; nothing holds it while the test runs.
  const std::string closed = "https://127.0.0.1:" + std::to_string(update_test::closed_port());
  const std::string latest = base + "/latest.json";
  const json good = {{"version", "0.2.0"}, {"platforms", {{"linux-x86_64", entry(base, "good")}}}};
  // Lists the keys in the order of preference, the one with the installer kind first. The text is
  // compared whole, quotes and backticks included.
  const std::string fallback =
      "None of the fallback platforms `[\"linux-x86_64-app\", \"linux-x86_64\"]` were found in the "
      "response `platforms` object";
  // Parses as JSON but lacks a version, which sets it apart from the HTML page: this answer lets
  // the check try the next endpoint, while a body that is not JSON ends it.
  const json not_manifest = {{"hello", "world"}};

  struct Row {
    const char* name;
    std::vector<std::string> endpoints;
    // The whole route table for the row. An empty object stands for a server that knows no path
    // and answers 404.
    json routes;
    // The running version that the manifest's version must exceed. Numeric prerelease parts
    // compare as numbers, so rc.9 is below rc.10 although it sorts after it as text.
    const char* current;
    std::optional<std::string> found_version;  // with found_package; none and no error: no update
    std::string found_package;
    std::string error;
    std::vector<std::string> asked;
  };
  // A 404, a JSON body that is no manifest and a failed connection pass the check on to the next
  // endpoint. A 204, a body that is not JSON, a body cut off and an unparsable URL end it there,
  // even with a good endpoint behind. If a 404 follows a bad manifest, the manifest's error is the
  // one reported. A missing platform entry is an error even when the offered version is lower than
  // the running one.
  const Row rows[] = {
      {"v prefix, plain platform key only", {latest},
       {{"/latest.json", {{"json", {{"version", "v0.2.0"}, {"platforms", {{"linux-x86_64", entry(base, "plain")}}}}}}}},
       "0.1.0-rc.10", "0.2.0", "plain", "", {"/latest.json"}},
      {"installer-kind key preferred", {latest},
       {{"/latest.json",
         {{"json", {{"version", "0.2.0"},
                    {"platforms", {{"linux-x86_64", entry(base, "plain")}, {"linux-x86_64-app", entry(base, "app")}}}}}}}},
       "0.1.0-rc.10", "0.2.0", "app", "", {"/latest.json"}},
      {"one package for every platform", {latest},
       {{"/latest.json", {{"json", {{"version", "0.1.0"}, {"url", base + "/one"}, {"signature", "SIG-one"}}}}}},
       "0.1.0-rc.10", "0.1.0", "one", "", {"/latest.json"}},
      {"platforms and a top-level pair but no entry", {latest},
       {{"/latest.json",
         {{"json", {{"version", "0.2.0"}, {"url", base + "/one"}, {"signature", "S"},
                    {"platforms", {{"darwin-x86_64", entry(base, "mac")}}}}}}}},
       "0.1.0-rc.10", std::nullopt, "", fallback, {"/latest.json"}},
      {"no platforms and no signature", {latest},
       {{"/latest.json", {{"json", {{"version", "0.2.0"}, {"url", base + "/one"}}}}}},
       "0.1.0-rc.10", std::nullopt, "", "the `signature` field was not set on the updater response", {"/latest.json"}},
      {"version and name", {latest},
       {{"/latest.json", {{"json", {{"version", "0.2.0"}, {"name", "0.2.0"}, {"url", base + "/one"}, {"signature", "S"}}}}}},
       "0.1.0-rc.10", std::nullopt, "", "duplicate field `version`", {"/latest.json"}},
      {"version written twice", {latest},
       {{"/latest.json", {{"body", R"({"version":"0.2.0","version":"0.3.0","url":")" + base + R"(/one","signature":"S"})"}}}},
       "0.1.0-rc.10", std::nullopt, "", "duplicate field `version`", {"/latest.json"}},
      {"pub_date without a time", {latest},
       {{"/latest.json", {{"json", {{"version", "0.2.0"}, {"pub_date", "2024-05-01"}, {"url", base + "/one"}, {"signature", "S"}}}}}},
       "0.1.0-rc.10", std::nullopt, "",
       "invalid value for `pub_date`: expected 'T' and a time after the date at the end of the input", {"/latest.json"}},
      {"equal version", {latest},
       {{"/latest.json", {{"json", {{"version", "0.1.0-rc.10"}, {"url", base + "/one"}, {"signature", "S"}}}}}},
       "0.1.0-rc.10", std::nullopt, "", "", {"/latest.json"}},
      {"lower version", {latest},
       {{"/latest.json", {{"json", {{"version", "0.1.0-rc.9"}, {"url", base + "/one"}, {"signature", "S"}}}}}},
       "0.1.0-rc.10", std::nullopt, "", "", {"/latest.json"}},
      {"build metadata breaks the tie", {latest},
       {{"/latest.json", {{"json", {{"version", "0.1.0-rc.10+2"}, {"url", base + "/one"}, {"signature", "SIG-one"}}}}}},
       "0.1.0-rc.10", "0.1.0-rc.10+2", "one", "", {"/latest.json"}},
      {"not newer and no entry for this platform", {latest},
       {{"/latest.json", {{"json", {{"version", "0.0.1"}, {"platforms", json::object()}}}}}},
       "0.1.0-rc.10", std::nullopt, "", fallback, {"/latest.json"}},
      {"204 ends the check", {latest, base + "/second.json"},
       {{"/latest.json", {{"status", 204}}}, {"/second.json", {{"json", good}}}},
       "0.1.0-rc.10", std::nullopt, "", "", {"/latest.json"}},
      {"404 alone", {latest}, json::object(), "0.1.0-rc.10", std::nullopt, "",
       "Could not fetch a valid release JSON from the remote", {"/latest.json"}},
      {"404 then a good endpoint", {latest, base + "/second.json"},
       {{"/second.json", {{"json", good}}}},
       "0.1.0-rc.10", "0.2.0", "good", "", {"/latest.json", "/second.json"}},
      {"HTML page fails at once", {latest, base + "/second.json"},
       {{"/latest.json", {{"body", "<html><body>Hello</body></html>"}, {"headers", {{"Content-Type", "text/html"}}}}},
        {"/second.json", {{"json", good}}}},
       "0.1.0-rc.10", std::nullopt, "", "error decoding response body for url (" + latest + ")", {"/latest.json"}},
      {"JSON that is no manifest, then a good endpoint", {latest, base + "/second.json"},
       {{"/latest.json", {{"json", not_manifest}}}, {"/second.json", {{"json", good}}}},
       "0.1.0-rc.10", "0.2.0", "good", "", {"/latest.json", "/second.json"}},
      {"JSON that is no manifest, then 404", {latest, base + "/second.json"},
       {{"/latest.json", {{"json", not_manifest}}}},
       "0.1.0-rc.10", std::nullopt, "", "missing field `version`", {"/latest.json", "/second.json"}},
      {"body cut off", {latest, base + "/second.json"},
       {{"/latest.json", {{"json", good}, {"truncate", true}}}, {"/second.json", {{"json", good}}}},
       "0.1.0-rc.10", std::nullopt, "", "request or response body error for url (" + latest + ")", {"/latest.json"}},
      {"redirect followed", {base + "/moved"},
       {{"/moved", {{"status", 302}, {"headers", {{"Location", "/latest.json"}}}}}, {"/latest.json", {{"json", good}}}},
       "0.1.0-rc.10", "0.2.0", "good", "", {"/moved", "/latest.json"}},
      {"redirect loop", {base + "/loop"},
       {{"/loop", {{"status", 302}, {"headers", {{"Location", "/loop"}}}}}},
       "0.1.0-rc.10", std::nullopt, "", "error following redirect for url (" + base + "/loop)",
       std::vector<std::string>(11, "/loop")},  // the first request and ten redirects
      {"redirect from HTTPS to plain HTTP refused", {base + "/plain"},
       {{"/plain", {{"status", 301}, {"headers", {{"Location", "http://127.0.0.1:9/latest.json"}}}}}},
       "0.1.0-rc.10", std::nullopt, "", "error following redirect for url (" + base + "/plain)", {"/plain"}},
      {"redirect to another protocol", {base + "/ftp"},
       {{"/ftp", {{"status", 301}, {"headers", {{"Location", "ftp://127.0.0.1/latest.json"}}}}}},
       "0.1.0-rc.10", std::nullopt, "", "error following redirect for url (" + base + "/ftp)", {"/ftp"}},
      {"nothing listening", {closed + "/latest.json"}, json::object(), "0.1.0-rc.10", std::nullopt, "",
       "error sending request for url (" + closed + "/latest.json)", {}},
      {"nothing listening, then a good endpoint", {closed + "/latest.json", latest},
       {{"/latest.json", {{"json", good}}}},
       "0.1.0-rc.10", "0.2.0", "good", "", {"/latest.json"}},
      {"URL variables", {base + "/{{target}}/{{arch}}/{{current_version}}/latest.json?kind={{bundle_type}}"},
       {{"/linux/x86_64/0.1.0-rc.10/latest.json?kind=app", {{"json", good}}}},
       "0.1.0-rc.10", "0.2.0", "good", "", {"/linux/x86_64/0.1.0-rc.10/latest.json?kind=app"}},
      {"unparsable URL", {"https://127.0.0.1:99999/latest.json", latest}, json::object(), "0.1.0-rc.10",
       std::nullopt, "", "Port number was not a decimal number between 0 and 65535", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The routes are replaced and the log is emptied before the check, so that the paths compared
    // at the end of the row are this row's own.
    trusted_->set_routes(row.routes);
    (void)trusted_->take_requests();
    auto updater = make_updater(row.endpoints, row.current);
    auto checked = updater.check();
    if (!row.error.empty()) {
      // The message looks into the result step by step because a check that wrongly succeeded may
      // hold an update or none.
      ASSERT_FALSE(checked) << "found " << (checked && *checked ? (*checked)->version : "nothing");
      EXPECT_EQ(checked.error().text, row.error);
    } else {
      ASSERT_TRUE(checked) << checked.error().text;
      // Must be an assertion that ends the test: the lines below dereference the update, which is
      // there only if both sides agree.
      ASSERT_EQ(checked->has_value(), row.found_version.has_value());
      if (row.found_version) {
        EXPECT_EQ((*checked)->version, *row.found_version);
        EXPECT_EQ((*checked)->url, base + "/" + row.found_package);
        EXPECT_EQ((*checked)->signature, "SIG-" + row.found_package);
        // The key comes from the updater's settings; the manifests served here contain none.
        EXPECT_EQ((*checked)->pubkey, "PUBKEY");
      }
    }
    // Compared for failing rows too, where an extra request would mean that the check carried on
    // after an error that should have ended it.
    EXPECT_EQ(paths_asked(*trusted_), row.asked);
  }
}

// Varies the server's certificate, the two switches that relax verification and the variables that
// name the trusted bundle, and looks at whether the check gets through.
TEST_F(UpdateCheck, ServerCertificatesAreVerifiedUnlessSwitchedOff) {
  // The package URL is never fetched, as this test stops after the check. The version just has to
  // be above the 0.1.0 that the updater is made with.
  const json good = {{"version", "0.2.0"}, {"url", "https://127.0.0.1/x"}, {"signature", "S"}};
  const fs::path ca = dir_->path() / "ca";
  const std::string test_ca = (ca / "ca.pem").string();
  const std::string rogue_ca = (ca / "rogue-ca.pem").string();
  struct Row {
    const char* name;
    const char* certificate;  // of the server, by the test authority's file names
    // The two switches are independent: accepting invalid certificates does not cover a
    // certificate for another host name, which needs the second switch.
    bool accept_invalid_certs;
    bool accept_invalid_hostnames;
    std::string curl_ca_bundle;  // empty: unset
    std::string ssl_cert_file;
    bool accepted;
  };
  // When both variables are set, CURL_CA_BUNDLE wins. A bundle that cannot be read makes the
  // connection fail even when invalid certificates are accepted, so that switch does not hide a
  // wrong path.
  const Row rows[] = {
      {"signed by the trusted authority", "server", false, false, "", test_ca, true},
      {"signed by an authority nobody trusts", "rogue-server", false, false, "", test_ca, false},
      {"issued for another host name", "wrong-host", false, false, "", test_ca, false},
      {"untrusted authority, invalid certificates accepted", "rogue-server", true, false, "", test_ca, true},
      {"other host name, invalid host names accepted", "wrong-host", false, true, "", test_ca, true},
      {"other host name, only invalid certificates accepted", "wrong-host", true, false, "", test_ca, false},
      {"the named bundle instead of the system's", "rogue-server", false, false, "", rogue_ca, true},
      {"the named bundle only", "server", false, false, "", rogue_ca, false},
      {"CURL_CA_BUNDLE before SSL_CERT_FILE", "server", false, false, test_ca, rogue_ca, true},
      {"a bundle named by a relative path", "server", false, false, "",
       fs::relative(test_ca).string(), true},
      {"a bundle that cannot be read trusts nothing", "server", false, false, "",
       (ca / "missing.pem").string(), false},
      {"a bundle that cannot be read, invalid certificates accepted", "server", true, false, "",
       (ca / "missing.pem").string(), false},
  };
  // Numbers the folders certificates-1, certificates-2 and so on, which gives each server its own
  // routes and log.
  int fresh = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A server of its own for each row: GIO's TLS layer resumes a session that it has verified
    // once, for the rest of the process, without verifying it again.
    const HttpsServer server(dir_->path() / ("certificates-" + std::to_string(++fresh)),
                             ca / (std::string(row.certificate) + ".pem"),
                             ca / (std::string(row.certificate) + "-key.pem"));
    server.set_routes({{"/latest.json", {{"json", good}}}});
    const std::string endpoint = server.base() + "/latest.json";
    // An empty value in the row means that the variable is absent, which is not the same as a
    // variable set to an empty string.
    if (row.curl_ca_bundle.empty())
      unsetenv("CURL_CA_BUNDLE");
    else
      setenv("CURL_CA_BUNDLE", row.curl_ca_bundle.c_str(), 1);
    setenv("SSL_CERT_FILE", row.ssl_cert_file.c_str(), 1);
    // The variables have to be set by now, because the updater settles on its bundle while it is
    // being created. Capturing the row by reference is fine, as the tweak is called before
    // make_updater returns.
    auto updater = make_updater({endpoint}, "0.1.0", [&](updater::UpdaterSettings& settings) {
      settings.dangerous_accept_invalid_certs = row.accept_invalid_certs;
      settings.dangerous_accept_invalid_hostnames = row.accept_invalid_hostnames;
    });
    // The environment is restored before the check, not after it. The row that names the rogue
    // bundle can then pass only if the choice was made at creation, and an assertion that ends the
    // test leaves the usual values behind for the next one.
    unsetenv("CURL_CA_BUNDLE");
    setenv("SSL_CERT_FILE", test_ca.c_str(), 1);
    auto checked = updater.check();
    if (row.accepted) {
      ASSERT_TRUE(checked) << checked.error().text;
      ASSERT_TRUE(checked->has_value());
      EXPECT_EQ((*checked)->version, "0.2.0");
    } else {
      ASSERT_FALSE(checked);
      // The text is the same as for a port where nothing listens: a refused certificate is not
      // told apart from other failures to connect.
      EXPECT_EQ(checked.error().text, "error sending request for url (" + endpoint + ")");
    }
  }
}

// Makes one check and one download and inspects the two logged requests. The Accept header differs
// between them, while the user agent is the same and ends in 0.1.0 although the updater is made
// for 0.1.0-rc.10.
TEST_F(UpdateCheck, RequestsCarryAcceptAndThePluginsUserAgent) {
  const std::string base = trusted_->base();
  trusted_->set_routes({{"/latest.json", {{"json", {{"version", "0.2.0"}, {"url", base + "/pkg"}, {"signature", "S"}}}}},
                        {"/pkg", {{"body", "package bytes"}}}});
  (void)trusted_->take_requests();
  auto updater = make_updater({base + "/latest.json"});
  auto found = updater.check();
  ASSERT_TRUE(found && found->has_value());
  // Both callbacks may be empty. The download succeeds with the signature "S" because it hands
  // back the bytes without verifying them; that belongs to download_and_install.
  auto package = updater.download(**found, {}, {});
  ASSERT_TRUE(package) << package.error().text;

  const auto requests = trusted_->take_requests();
  // Ends the test on any other count, since the lines below index both entries.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0]["method"], "GET");
  EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
  EXPECT_EQ(requests[0]["headers"]["user-agent"], "kelvo-updater/0.1.0");
  EXPECT_EQ(requests[1]["method"], "GET");
  EXPECT_EQ(requests[1]["url"], "/pkg");
  EXPECT_EQ(requests[1]["headers"]["accept"], "application/octet-stream");
  EXPECT_EQ(requests[1]["headers"]["user-agent"], "kelvo-updater/0.1.0");
}

// Calls download() directly with made-up updates, so neither a manifest nor a signature plays a
// part, and compares the bytes, the calls of both callbacks and the error text.
TEST_F(UpdateCheck, DownloadHoldsTheWholeBodyAndReportsStatusAndTransferFaults) {
  const std::string base = trusted_->base();
  const std::string closed = "https://127.0.0.1:" + std::to_string(update_test::closed_port());
  // Large enough that it need not arrive in one piece. Its length is divisible by three, so its
  // base64 form is 400000 characters without padding.
  std::string payload(300000, '\0');
  // The bytes run through 0 to 250 and repeat after 251 positions: index 35 gives 245 and index 36
  // gives 252 % 251 = 1. Lost or swapped pieces thus show up in the comparison, and values above
  // 127 are covered as well.
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 % 251);
  // Schemes compare without regard to case: an upper-case https URL is held to https as well.
  const std::string upper_base = "HTTPS" + base.substr(5);
  trusted_->set_routes({{"/pkg", {{"bodyBase64", base64(payload)}}},
                        {"/chunked", {{"bodyBase64", base64(payload)}, {"chunked", true}}},
                        {"/moved", {{"status", 302}, {"headers", {{"Location", "/pkg"}}}}},
                        {"/to-plain", {{"status", 301}, {"headers", {{"Location", "http://127.0.0.1:9/pkg"}}}}},
                        {"/to-upper-plain", {{"status", 301}, {"headers", {{"Location", "HTTP://127.0.0.1:9/pkg"}}}}},
                        {"/cut", {{"bodyBase64", base64(payload)}, {"truncate", true}}},
                        {"/broken", {{"status", 500}, {"body", "oops"}}}});
  struct Row {
    std::string url;
    std::string error;  // empty: the payload arrives
    std::optional<std::uint64_t> total;  // what the progress callback hears as the whole length
    // Has a default so that the other rows can leave it out.
    bool progress_throws = false;
  };
  // The whole length is known for a plain response and unknown for a chunked one; after a redirect
  // it is that of the final answer. Going from HTTPS to plain HTTP is refused whichever side
  // writes its scheme in capitals. An exception from the progress callback is reported with the
  // same text as a body cut off. The total of a failing row is not compared.
  const Row rows[] = {
      {base + "/pkg", "", payload.size()},
      {base + "/chunked", "", std::nullopt},
      {upper_base + "/moved", "", payload.size()},
      {upper_base + "/to-plain", "error following redirect for url (" + upper_base + "/to-plain)", {}},
      {base + "/to-upper-plain", "error following redirect for url (" + base + "/to-upper-plain)", {}},
      {base + "/missing", "`Download request failed with status: 404 Not Found`", {}},
      {base + "/broken", "`Download request failed with status: 500 Internal Server Error`", {}},
      {base + "/cut", "request or response body error for url (" + base + "/cut)", {}},
      {base + "/pkg", "request or response body error for url (" + base + "/pkg)", {}, true},
      {closed + "/pkg", "error sending request for url (" + closed + "/pkg)", {}},
  };
  // The endpoint is never asked here; the URL to fetch comes from the FoundUpdate of the row.
  auto updater = make_updater({base + "/latest.json"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.url);
    std::size_t received = 0;
    std::vector<std::optional<std::uint64_t>> totals;
    int finished = 0;
    auto body = updater.download(
        updater::FoundUpdate{"0.2.0", row.url, "S", "K", false},
        [&](std::size_t length, std::optional<std::uint64_t> total) {
          // The exception has to come back as an error result. If it escaped from download(), it
          // would end the test here.
          if (row.progress_throws) throw std::runtime_error("progress callback failed");
          received += length;
          totals.push_back(total);
        },
        [&] { ++finished; });
    if (row.error.empty()) {
      ASSERT_TRUE(body) << body.error().text;
      EXPECT_EQ(std::string(body->begin(), body->end()), payload);
      // The callback gets the length of the new piece, not a running total, so the lengths must
      // add up to the payload.
      EXPECT_EQ(received, payload.size());
      // Without this the loop below would pass even if the progress callback had never been
      // called.
      ASSERT_FALSE(totals.empty());
      for (const auto& total : totals) EXPECT_EQ(total, row.total);
      EXPECT_EQ(finished, 1);
    } else {
      ASSERT_FALSE(body);
      EXPECT_EQ(body.error().text, row.error);
      // The finish callback belongs to complete downloads; a transfer that broke off midway must
      // not trigger it.
      EXPECT_EQ(finished, 0);
    }
  }
}

// The whole road: check, download, signature over the whole package, install over the bundle.
TEST_F(UpdateCheck, DownloadAndInstallVerifiesBeforeItReplacesTheBundle) {
  const fs::path work = dir_->path() / "install";
  // The package is written here because the routes below name only /latest.json: the server finds
  // /update.tar.gz as a file in the folder it was started with.
  const fs::path root = dir_->path() / "trusted";  // the server's fixture folder
  fs::create_directories(work / "stage" / "Kelvo" / "resources");
  update_test::write_file(work / "stage" / "Kelvo" / "kelvo-trellium", "#!/bin/sh\necho new\n");
  // A freshly written file is not executable. Adding the bit before packing puts it into the
  // archive.
  fs::permissions(work / "stage" / "Kelvo" / "kelvo-trellium", fs::perms::owner_all, fs::perm_options::add);
  update_test::write_file(work / "stage" / "Kelvo" / "resources" / "marker", "0.2.0");
  // With -C the names in the archive start at "Kelvo", a single top folder. The install drops that
  // level: its files end up directly in the bundle folder, which has another name.
  ASSERT_EQ(update_test::run({"tar", "-czf", (root / "update.tar.gz").string(), "-C",
                              (work / "stage").string(), "Kelvo"}),
            0);
  // Makes two unrelated key pairs. -W leaves the secret key without a password, since a prompt
  // would stall the test.
  for (const char* key : {"release", "other"})
    ASSERT_EQ(update_test::run({"minisign", "-G", "-W", "-f", "-p", (work / key).string() + ".pub", "-s",
                                (work / key).string() + ".key"}),
              0);
  // Has to follow the packing, because the signature covers the archive's bytes. Only the release
  // key signs, so the row with the other key is bound to fail.
  ASSERT_EQ(update_test::run({"minisign", "-S", "-s", (work / "release.key").string(), "-m",
                              (root / "update.tar.gz").string(), "-x", (work / "update.minisig").string(),
                              "-t", "timestamp:1\tfile:update.tar.gz\tversion:0.2.0"}),
            0);
  // The whole signature file, comment lines included, is encoded into one string for the manifest.
  // The public key files are treated the same way in the settings below.
  const std::string signature = base64(update_test::read_file(work / "update.minisig"));
  const std::string base = trusted_->base();
  trusted_->set_routes({{"/latest.json",
                         {{"json", {{"version", "v0.2.0"},
                                    {"platforms", {{"linux-x86_64", {{"url", base + "/update.tar.gz"},
                                                                     {"signature", signature}}}}}}}}}});

  struct Row {
    const char* name;
    // Picks the public key given to the updater and also names the row's bundle folder, such as
    // "bundle-other", so the rows do not touch each other's files.
    const char* key;
    std::string error;  // empty: installed
  };
  const Row rows[] = {
      {"another key", "other", "The signature was created with a different key than the one provided"},
      {"the release key", "release", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path bundle = work / (std::string("bundle-") + row.key);
    fs::create_directories(bundle);
    // The old bundle consists of this file alone. A resources folder found later can therefore
    // only have come from the package.
    update_test::write_file(bundle / "kelvo-trellium", "#!/bin/sh\necho old\n");
    fs::permissions(bundle / "kelvo-trellium", fs::perms::owner_all, fs::perm_options::add);

    // The path of the executable tells the updater what to replace: the folder around it is the
    // bundle.
    auto updater = make_updater(
        {base + "/latest.json"}, "0.1.0-rc.10",
        [&](updater::UpdaterSettings& settings) {
          settings.pubkey = base64(update_test::read_file(work / (std::string(row.key) + ".pub")));
        },
        bundle / "kelvo-trellium");
    // Succeeds in both rows, even with the wrong key, because the check passes the signature on
    // without verifying it.
    auto found = updater.check();
    ASSERT_TRUE(found) << found.error().text;
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->version, "0.2.0");
    auto installed = updater.download_and_install(**found, {}, {});
    if (row.error.empty()) {
      ASSERT_TRUE(installed) << installed.error().text;
      EXPECT_EQ(update_test::read_file(bundle / "kelvo-trellium"), "#!/bin/sh\necho new\n");
      // Shows that the package's whole tree arrived, not just the executable.
      EXPECT_EQ(update_test::read_file(bundle / "resources" / "marker"), "0.2.0");
    } else {
      ASSERT_FALSE(installed);
      EXPECT_EQ(installed.error().text, row.error);
      // The refusal must come before anything is written: the old program is untouched and no part
      // of the package has been unpacked beside it.
      EXPECT_EQ(update_test::read_file(bundle / "kelvo-trellium"), "#!/bin/sh\necho old\n");
      EXPECT_FALSE(fs::exists(bundle / "resources"));
    }
  }
}

}  // namespace
