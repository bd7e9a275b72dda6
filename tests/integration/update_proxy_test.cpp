// The update plug-in's HTTP client goes through the proxies that the standard environment
// variables name, and otherwise through the desktop's: a manual GNOME proxy, read through
// GSettings' keyfile backend. Each request runs in a probe process with an environment of its
// own, against real servers on loopback and a recording proxy that carries the request on.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_temp_folder.h"
#include "update_check_server.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using update_test::HttpsServer;
using update_test::RecordingProxy;

using Environment = std::map<std::string, std::string>;

// Every variable that could choose a proxy or a trust store for the probe; the rows set their own.
const std::set<std::string> chosen_by_the_rows = {
    "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
    "no_proxy", "NO_PROXY", "GSETTINGS_BACKEND", "XDG_CURRENT_DESKTOP", "XDG_CONFIG_HOME",
    "GIO_USE_PROXY_RESOLVER", "CURL_CA_BUNDLE", "SSL_CERT_FILE"};

// What the probe printed; with report_tls, also whether the TLS library is mapped after the request.
std::string run_probe(const std::string& url, const Environment& variables, bool report_tls = false) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!chosen_by_the_rows.contains(text.substr(0, text.find('=')))) entries.push_back(text);
  }
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string probe = KELVO_PROXY_PROBE;
  std::string report = "--tls-library";
  char* argv[] = {probe.data(), const_cast<char*>(url.c_str()), report_tls ? report.data() : nullptr, nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string printed;
  char buffer[4096];
  for (ssize_t got; spawned == 0 && (got = read(out[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(got));
  close(out[0]);
  if (spawned != 0) throw std::runtime_error("the probe could not be started");
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("the probe failed: " + printed);
  if (printed.ends_with('\n')) printed.pop_back();
  return printed;
}

// A desktop whose proxy settings are GNOME's manual ones, as its keyfile settings hold them: the
// environment under which GIO's default proxy resolver reads them.
Environment gnome_desktop(const fs::path& config_home, int proxy_port, const char* user = nullptr,
                          const char* password = nullptr) {
  const fs::path settings = config_home / "glib-2.0" / "settings";
  fs::create_directories(settings);
  const std::string port = std::to_string(proxy_port);
  std::string authentication;
  if (user != nullptr)
    authentication = std::string("use-authentication=true\nauthentication-user='") + user +
                     "'\nauthentication-password='" + password + "'\n";
  update_test::write_file(settings / "keyfile",
                          "[system/proxy]\nmode='manual'\nignore-hosts=@as []\n\n"
                          "[system/proxy/http]\nhost='127.0.0.1'\nport=" + port + "\n" + authentication + "\n"
                          "[system/proxy/https]\nhost='127.0.0.1'\nport=" + port + "\n");
  return {{"GSETTINGS_BACKEND", "keyfile"},
          {"XDG_CURRENT_DESKTOP", "GNOME"},
          {"XDG_CONFIG_HOME", config_home.string()}};
}

Environment joined(Environment a, const Environment& b) {
  a.insert(b.begin(), b.end());
  return a;
}

class UpdateProxy : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<desktop::TempFolder>(testing_support::make_temp_folder("kelvo-proxy-test-"));
    update_test::make_test_ca(dir_->path() / "ca");
    plain_ = std::make_unique<HttpsServer>(dir_->path() / "plain");
    secure_ = std::make_unique<HttpsServer>(dir_->path() / "secure", dir_->path() / "ca" / "server.pem",
                                            dir_->path() / "ca" / "server-key.pem");
    proxy_ = std::make_unique<RecordingProxy>(dir_->path() / "proxy");
    guarded_ = std::make_unique<RecordingProxy>(dir_->path() / "guarded", "kelvo:s@cret");
    for (const HttpsServer* server : {plain_.get(), secure_.get()})
      server->set_routes({{"/latest.json", {{"body", "hello"}}}});
  }
  static void TearDownTestSuite() {
    proxy_.reset();
    guarded_.reset();
    plain_.reset();
    secure_.reset();
    dir_.reset();
  }

  static inline std::unique_ptr<desktop::TempFolder> dir_;
  static inline std::unique_ptr<HttpsServer> plain_;
  static inline std::unique_ptr<HttpsServer> secure_;
  static inline std::unique_ptr<RecordingProxy> proxy_;
  static inline std::unique_ptr<RecordingProxy> guarded_;  // asks for credentials
};

TEST_F(UpdateProxy, VariablesFirstThenTheDesktopsSettings) {
  const std::string proxy = proxy_->address();
  const std::string bare = "127.0.0.1:" + std::to_string(proxy_->port());
  const int closed = update_test::closed_port();
  const std::string dead = "http://127.0.0.1:" + std::to_string(closed);
  const Environment desktop = gnome_desktop(dir_->path() / "desktop", proxy_->port());
  const Environment dead_desktop = gnome_desktop(dir_->path() / "dead-desktop", closed);
  const std::string guarded_port = std::to_string(guarded_->port());
  const std::string with_credentials = "http://kelvo:s%40cret@127.0.0.1:" + guarded_port;
  const std::string without_credentials = "http://127.0.0.1:" + guarded_port;
  const Environment guarded_desktop = gnome_desktop(dir_->path() / "guarded-desktop", guarded_->port(), "kelvo", "s@cret");

  // Through the proxy, through the one that asks for credentials, directly, or not at all.
  enum class Way { proxied, guarded, direct, refused };
  struct Row {
    const char* name;
    Environment variables;
    bool https;
    Way way;
    bool nothing_listens = false;  // the request goes to a closed port instead of the server
  };
  const Row rows[] = {
      {"http_proxy", {{"http_proxy", proxy}}, false, Way::proxied},
      {"HTTP_PROXY", {{"HTTP_PROXY", proxy}}, false, Way::proxied},
      {"https_proxy", {{"https_proxy", proxy}}, true, Way::proxied},
      {"HTTPS_PROXY", {{"HTTPS_PROXY", proxy}}, true, Way::proxied},
      {"all_proxy for http", {{"all_proxy", proxy}}, false, Way::proxied},
      {"ALL_PROXY for https", {{"ALL_PROXY", proxy}}, true, Way::proxied},
      {"http_proxy before HTTP_PROXY", {{"http_proxy", proxy}, {"HTTP_PROXY", dead}}, false, Way::proxied},
      {"https_proxy before HTTPS_PROXY", {{"https_proxy", proxy}, {"HTTPS_PROXY", dead}}, true, Way::proxied},
      {"all_proxy before ALL_PROXY", {{"all_proxy", proxy}, {"ALL_PROXY", dead}}, false, Way::proxied},
      {"the scheme's own before all_proxy", {{"HTTP_PROXY", proxy}, {"all_proxy", dead}}, false, Way::proxied},
      {"a proxy written without a scheme", {{"http_proxy", bare}}, false, Way::proxied},
      {"no proxy named for https", {{"http_proxy", dead}}, true, Way::direct},
      {"no_proxy", {{"http_proxy", proxy}, {"no_proxy", "127.0.0.1"}}, false, Way::direct},
      {"NO_PROXY with spaces", {{"HTTPS_PROXY", proxy}, {"NO_PROXY", "localhost, 127.0.0.1"}}, true, Way::direct},
      {"no_proxy before NO_PROXY",
       {{"http_proxy", proxy}, {"no_proxy", "elsewhere.example"}, {"NO_PROXY", "127.0.0.1"}}, false, Way::proxied},
      {"no_proxy for every host", {{"all_proxy", dead}, {"no_proxy", "*"}}, true, Way::direct},
      {"a proxy that does not answer", {{"http_proxy", dead}}, false, Way::refused},
      {"no variables, no desktop", {}, false, Way::direct},
      {"the desktop's manual proxy for http", desktop, false, Way::proxied},
      {"the desktop's manual proxy for https", desktop, true, Way::proxied},
      {"the variables before the desktop", joined(dead_desktop, {{"https_proxy", proxy}}), true, Way::proxied},
      {"credentials in http_proxy", {{"http_proxy", with_credentials}}, false, Way::guarded},
      {"credentials in HTTPS_PROXY", {{"HTTPS_PROXY", with_credentials}}, true, Way::guarded},
      {"a tunnel refused for want of credentials", {{"https_proxy", without_credentials}}, true, Way::refused},
      {"a tunnel to a closed port", {{"https_proxy", proxy}}, true, Way::refused, true},
      {"the desktop's proxy credentials", guarded_desktop, false, Way::guarded},
  };
  const std::string ca = (dir_->path() / "ca" / "ca.pem").string();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const HttpsServer& server = row.https ? *secure_ : *plain_;
    const std::string url =
        row.nothing_listens ? "https://127.0.0.1:" + std::to_string(closed) + "/latest.json" : server.base() + "/latest.json";
    (void)proxy_->take_requests();
    (void)guarded_->take_requests();
    (void)server.take_requests();

    const std::string printed = run_probe(url, joined(row.variables, {{"SSL_CERT_FILE", ca}}));

    const json carried = proxy_->take_requests();
    const json carried_with_credentials = guarded_->take_requests();
    const auto served = server.take_requests();
    if (row.way == Way::refused) {
      EXPECT_EQ(printed, "error sending request for url (" + url + ")");
      EXPECT_TRUE(served.empty());
      continue;
    }
    EXPECT_EQ(printed, "200 hello");
    EXPECT_EQ(served.size(), 1u);  // every row is checked, so no ASSERT here
    if (!served.empty()) {
      EXPECT_EQ(served[0]["url"], "/latest.json");
    }
    const json request = row.https ? json{{"method", "CONNECT"}, {"url", "127.0.0.1:" + std::to_string(server.port())}}
                                   : json{{"method", "GET"}, {"url", url}};
    EXPECT_EQ(carried, row.way == Way::proxied ? json::array({request}) : json::array());
    EXPECT_EQ(carried_with_credentials, row.way == Way::guarded ? json::array({request}) : json::array());
  }
}

// The TLS library and the trust store are loaded by the first handshake, not by a connection
// that never comes: a process whose requests fail before one (offline) does not keep them.
TEST_F(UpdateProxy, TheTlsLibraryLoadsAtTheFirstHandshake) {
  struct Row {
    const char* name;
    std::string url;
    Environment variables;
    std::string printed;
  };
  const std::string ca = (dir_->path() / "ca" / "ca.pem").string();
  const std::string unresolvable = "https://nonexistent.invalid/latest.json";
  const Row rows[] = {
      {"a host name that does not resolve", unresolvable, {},
       "error sending request for url (" + unresolvable + ")\ntls library not mapped"},
      {"a host name that does not resolve, with a named bundle", unresolvable, {{"SSL_CERT_FILE", ca}},
       "error sending request for url (" + unresolvable + ")\ntls library not mapped"},
      {"an https answer", secure_->base() + "/latest.json", {{"SSL_CERT_FILE", ca}},
       "200 hello\ntls library mapped"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(run_probe(row.url, row.variables, true), row.printed);
  }
}

}  // namespace
