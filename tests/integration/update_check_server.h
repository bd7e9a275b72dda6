#pragma once

// The peers of the update tests: a throw-away certificate authority made by openssl, the Node.js
// HTTPS server of tests/support serving a route table that the test writes, and a recording
// forward proxy.

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace update_test {

namespace fs = std::filesystem;

inline const fs::path support_dir = KELVO_TEST_SUPPORT_DIR;

// Runs a program to its end, its standard output dropped; its exit status (-1 when it could not
// run or was killed).
inline int run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

inline std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void write_file(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A loopback port on which nothing listens: bound once by the kernel's choice, then released.
inline int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

// The JSON lines appended to a log since the last call, oldest first; the log is emptied.
inline std::vector<nlohmann::json> take_json_lines(const fs::path& log) {
  std::vector<nlohmann::json> lines;
  std::istringstream text(read_file(log));
  for (std::string line; std::getline(text, line);)
    if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
  write_file(log, "");
  return lines;
}

// A Node.js program of tests/support that says "listening PORT" on its standard output once it
// accepts connections. It ends when its standard input closes: at the end of the test, or when
// the test process dies.
class NodePeer {
 public:
  NodePeer(const std::string& script, const std::vector<std::string>& arguments) {
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    std::vector<std::string> argv = {"node", (support_dir / script).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const int spawned = posix_spawnp(&pid_, "node", &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    stdin_fd_ = to_child[1];
    if (spawned != 0) {
      close(from_child[0]);
      throw std::runtime_error("node could not be started");
    }
    // Reading the first line waits until it listens.
    std::string line;
    char c = 0;
    while (read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
    close(from_child[0]);
    if (!line.starts_with("listening ")) throw std::runtime_error(script + " did not start: " + line);
    port_ = std::stoi(line.substr(10));
  }
  NodePeer(const NodePeer&) = delete;
  NodePeer& operator=(const NodePeer&) = delete;
  ~NodePeer() {
    close(stdin_fd_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  [[nodiscard]] int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// One server process (tests/support/https_server.js) with its own route table and request log.
class HttpsServer {
 public:
  HttpsServer(const fs::path& dir, const fs::path& cert, const fs::path& key)
      : HttpsServer(dir, {"--cert", cert.string(), "--key", key.string()}, "https") {}
  // The same server over plain HTTP.
  explicit HttpsServer(const fs::path& dir) : HttpsServer(dir, std::vector<std::string>{}, "http") {}

  [[nodiscard]] std::string base() const { return scheme_ + "://127.0.0.1:" + std::to_string(port()); }
  [[nodiscard]] int port() const { return peer_->port(); }

  // Read anew by the server for every request.
  void set_routes(const nlohmann::json& routes) const {
    const fs::path next = routes_.string() + ".next";
    write_file(next, routes.dump());
    fs::rename(next, routes_);
  }

  // The requests received since the last call, oldest first.
  [[nodiscard]] std::vector<nlohmann::json> take_requests() const { return take_json_lines(log_); }

 private:
  HttpsServer(const fs::path& dir, std::vector<std::string> tls, std::string scheme)
      : routes_(dir / "routes.json"), log_(dir / "requests.log"), scheme_(std::move(scheme)) {
    fs::create_directories(dir);
    write_file(routes_, "{}");
    tls.insert(tls.end(), {"--root", dir.string(), "--routes", routes_.string(), "--log", log_.string()});
    peer_ = std::make_unique<NodePeer>("https_server.js", tls);
  }

  fs::path routes_;
  fs::path log_;
  std::string scheme_;
  std::unique_ptr<NodePeer> peer_;
};

// A forward proxy (tests/support/recording_proxy.js) that notes every request it carries:
// {"method", "url"}, the url being absolute for a plain request and "host:port" for a CONNECT
// tunnel. With credentials ("user:password") it carries only requests that bring them.
class RecordingProxy {
 public:
  explicit RecordingProxy(const fs::path& dir, const std::string& credentials = "") : log_(dir / "proxied.log") {
    fs::create_directories(dir);
    write_file(log_, "");
    std::vector<std::string> arguments = {"--log", log_.string()};
    if (!credentials.empty()) arguments.insert(arguments.end(), {"--credentials", credentials});
    peer_ = std::make_unique<NodePeer>("recording_proxy.js", arguments);
  }

  [[nodiscard]] std::string address() const { return "http://127.0.0.1:" + std::to_string(port()); }
  [[nodiscard]] int port() const { return peer_->port(); }
  [[nodiscard]] std::vector<nlohmann::json> take_requests() const { return take_json_lines(log_); }

 private:
  fs::path log_;
  std::unique_ptr<NodePeer> peer_;
};

// The test authority and its certificates (tests/support/make_test_ca.sh).
inline void make_test_ca(const fs::path& dir) {
  if (run({"sh", (support_dir / "make_test_ca.sh").string(), dir.string()}) != 0)
    throw std::runtime_error("make_test_ca.sh failed");
}

}  // namespace update_test
