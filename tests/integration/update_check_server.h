#pragma once

// The peers of the update tests: a throw-away certificate authority made by openssl, and the
// Node.js HTTPS server of tests/support serving a route table that the test writes.

#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// One server process with its own route table and request log. It ends when its standard input
// closes: at the end of the test, or when the test process dies.
class HttpsServer {
 public:
  HttpsServer(const fs::path& dir, const fs::path& cert, const fs::path& key)
      : routes_(dir / "routes.json"), log_(dir / "requests.log") {
    fs::create_directories(dir);
    write_file(routes_, "{}");
    int to_child[2];
    int from_child[2];
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);
    const std::vector<std::string> argv = {"node", (support_dir / "https_server.js").string(),
                                           "--cert", cert.string(), "--key", key.string(),
                                           "--root", dir.string(), "--routes", routes_.string(),
                                           "--log", log_.string()};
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
    // The first line says on which port it listens; reading it waits until it does.
    std::string line;
    char c = 0;
    while (read(from_child[0], &c, 1) == 1 && c != '\n') line += c;
    close(from_child[0]);
    if (!line.starts_with("listening ")) throw std::runtime_error("server did not start: " + line);
    port_ = std::stoi(line.substr(10));
  }
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;
  ~HttpsServer() {
    close(stdin_fd_);
    int status = 0;
    waitpid(pid_, &status, 0);
  }

  [[nodiscard]] std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  [[nodiscard]] int port() const { return port_; }

  // Read anew by the server for every request.
  void set_routes(const nlohmann::json& routes) const {
    const fs::path next = routes_.string() + ".next";
    write_file(next, routes.dump());
    fs::rename(next, routes_);
  }

  // The requests received since the last call, oldest first.
  [[nodiscard]] std::vector<nlohmann::json> take_requests() const {
    std::vector<nlohmann::json> requests;
    std::istringstream lines(read_file(log_));
    for (std::string line; std::getline(lines, line);)
      if (!line.empty()) requests.push_back(nlohmann::json::parse(line));
    write_file(log_, "");
    return requests;
  }

 private:
  fs::path routes_;
  fs::path log_;
  pid_t pid_ = -1;
  int stdin_fd_ = -1;
  int port_ = 0;
};

// The test authority and its certificates (tests/support/make_test_ca.sh).
inline void make_test_ca(const fs::path& dir) {
  if (run({"sh", (support_dir / "make_test_ca.sh").string(), dir.string()}) != 0)
    throw std::runtime_error("make_test_ca.sh failed");
}

}  // namespace update_test
