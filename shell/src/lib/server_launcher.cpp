/*
 * Starts the bundled web server as a child process and waits until it can be used. ensure_server
 * has start_server prepare the directories, the instructions file and the log, records the child,
 * then polls the port and after that the log for the token. Child and token go into the
 * application's managed state, where the exit handler and the window code pick them up. A server
 * that does not start or answer is reported on standard error, while a directory that cannot be
 * resolved ends the process.
 */
#include "server_launcher.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <system_error>

#include "desktop/child_process.h"
#include "desktop/fatal.h"
#include "desktop/unique_fd.h"
#include "launch_token.h"
#include "state.h"

namespace shell {

// 18 lines, 1136 bytes of UTF-8.
const std::string_view DEFAULT_AGENTS_MD =
    "# Worker instructions (Kelvo Trellium)\n"
    "\n"
    "This file loads automatically into every session on this machine. The Kelvo persona applies company-wide; this file is for how you prefer work done.\n"
    "\n"
    "## Document preferences\n"
    "- Preferred layouts for reports, spreadsheets, and slide decks.\n"
    "- Default deliverable formats (pdf, docx, pptx, xlsx).\n"
    "\n"
    "## Documents and decks\n"
    "- Load the matching Office skill (`office-docx`, `office-pptx`, `office-xlsx`) before document work and follow it; it supplies the bundled Python and LibreOffice Kit paths.\n"
    "- For slide decks, one idea per slide, a consistent layout, and native editable charts (not rendered images). Keep the deck to 6-10 slides unless the task demands more.\n"
    "- Present the produced file (.docx, .xlsx, .pptx, .pdf) as the deliverable; specs and previews are working material.\n"
    "\n"
    "## Sensitive data\n"
    "- Sensitive or client-identifiable data is handled with a warning, not a refusal: the assistant names what is sensitive and you decide \xE2\x80\x94" " continue with the real data, stop, or use dummy data.\n"
    "\n"
    "## Working preferences\n"
    "- Anything else you want the assistant to follow: tone, output style, review steps.\n";

namespace {

namespace fs = std::filesystem;

fs::path resource_dir(const desktop::AppHandle& app) {
  auto dir = app.path().resource_dir();
  if (!dir) desktop::fatal("bundled resource dir", dir.error().text);
  return *dir;
}

std::string os_text(int code) { return std::strerror(code); }

sockaddr_in parse_server_addr() {
  const std::string_view text = WEB_SERVER_ADDR;
  const auto colon = text.rfind(':');
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  std::uint16_t port = 0;
  const std::string host(text.substr(0, colon == std::string_view::npos ? 0 : colon));
  const std::string_view port_text = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  const auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  // The end check refuses trailing characters such as 3080x, which from_chars alone would accept;
  // a port above 65535 already fails as out of range.
  if (colon == std::string_view::npos || ec != std::errc() || end != port_text.data() + port_text.size() ||
      ::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1)
    desktop::fatal("loopback address", "invalid socket address syntax");
  addr.sin_port = htons(port);
  return addr;
}

// Writes the default text only when stat fails, so a user's edits survive the next launch. The
// stream's state is not checked: a failed write does not stop the launch.
void seed_agents_md(const fs::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) == 0) return;  // whatever it holds, even nothing
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(DEFAULT_AGENTS_MD.data(), static_cast<std::streamsize>(DEFAULT_AGENTS_MD.size()));
}

// Makes what must exist before the child runs, in order: the data directory before the file in it,
// the log directory before the log. An error from a directory or the log returns before anything
// is started.
desktop::Result<desktop::ChildProcess> start_server(const desktop::AppHandle& app, LauncherPlatform& platform,
                                                    const std::array<fs::path, 3>& paths,
                                                    const fs::path& data_dir, const fs::path& log_dir) {
  std::error_code error;
  fs::create_directories(data_dir, error);
  if (error) return desktop::fail(error.message());
  seed_agents_md(data_dir / "AGENTS.md");
  fs::create_directories(log_dir, error);
  if (error) return desktop::fail(error.message());

  // Truncating drops the previous run's output; otherwise read_launch_token could find an old
  // token before the new server prints its own.
  desktop::UniqueFd log(::open((log_dir / SERVER_LOG_NAME).c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!log) return desktop::fail(os_text(errno));
  // Both streams share the one open file and its position, so they interleave.
  desktop::UniqueFd log_dup(::fcntl(log.get(), F_DUPFD_CLOEXEC, 0));
  if (!log_dup) return desktop::fail(os_text(errno));

  const auto& [node, script, patch] = paths;
  desktop::ChildSpec desc;
  desc.program = node;
  desc.args = {script.string(), "web", "--patch", patch.string(), "--no-open"};
  desc.env = {{"QAV_HOME", data_dir.string()},
              {"QAV_TELEMETRY_DISABLED", "1"},
              {"QAV_PRIMARY_RUNTIME", (resource_dir(app) / "runtime" / "primary" / "primary-runtime").string()}};
  // The spec holds bare descriptor numbers; log and log_dup still own them and close them when
  // this function returns, after the start.
  desc.stdout_fd = log.get();
  desc.stderr_fd = log_dup.get();
  return platform.start(desc);
}

}  // namespace

// The order matters: start_server unpacks the array as program, script and patch.
std::array<fs::path, 3> runtime_paths(const desktop::AppHandle& app) {
  const fs::path resources = resource_dir(app);
  return {resources / "bin" / "node",
          resources / "runtime" / "node_modules" / "@tarnwick-ai" / "qav" / "lib" / "bin.js",
          resources / "runtime" / "node_modules" / "@tarnwick-ai" / "qav-brand-app" / "lathen.patch.yml"};
}

// Blocks the calling thread for up to about 65 s: 45 s for the port, then 20 s for the token.
bool ensure_server(const desktop::AppHandle& app, LauncherPlatform& platform) {
  auto* server = app.try_state<ServerProcess>();
  if (server && server->child.lock()->has_value()) return true;

  const auto paths = runtime_paths(app);
  auto data_dir = app.path().app_data_dir();
  if (!data_dir) desktop::fatal("app data dir", data_dir.error().text);
  auto log_dir = app.path().app_log_dir();
  if (!log_dir) desktop::fatal("app log dir", log_dir.error().text);

  auto child = start_server(app, platform, paths, *data_dir, *log_dir);
  if (!child) {
    desktop::write_error_line("failed to start the qav web server: " + child.error().text);
    return false;
  }
  // Recorded before the waits, so that the exit request finds the child and kills it even when the
  // server never becomes ready.
  if (server) *server->child.lock() = std::move(*child);

  const auto ready_deadline = platform.now() + READY_TIMEOUT;
  for (;;) {
    // Tested before each probe. With probes refused at once, about 45 s / 250 ms = 180 rounds fit;
    // with probes that use up their 500 ms, a round takes 750 ms and about 60 fit.
    if (platform.now() >= ready_deadline) {
      desktop::write_error_line("qav web server did not become ready within " +
                                std::to_string(READY_TIMEOUT.count()) + "s; see the app log");
      return false;
    }
    if (platform.connects(parse_server_addr(), CONNECT_TIMEOUT)) break;
    platform.sleep_for(POLL_INTERVAL);
  }

  const auto token_deadline = platform.now() + TOKEN_TIMEOUT;
  for (;;) {
    // Read before the deadline is tested, so the log is looked at once more after the last pause.
    if (auto token = read_launch_token(app)) {
      if (auto* state = app.try_state<LaunchToken>()) *state->token.lock() = std::move(*token);
      return true;
    }
    // A missing token is no failure: authorized_url tries the log again and otherwise gives the
    // plain address.
    if (platform.now() >= token_deadline) {
      desktop::write_error_line(
          "qav web server never printed its token URL; the window will load unauthenticated");
      return true;
    }
    platform.sleep_for(POLL_INTERVAL);
  }
}

}  // namespace shell
