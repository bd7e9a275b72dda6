#pragma once

#include <arpa/inet.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/unique_fd.h"
#include "launcher_platform.h"

namespace testing_support {

// The launcher's platform with a clock that moves only when the launcher pauses or an attempt
// waits out its time-out, and a scripted server: whether it starts, which connection attempt it
// first accepts, and what it writes, and when, into the stream handles it was started with (the
// real log file). Each call goes into a trace, one line each.
class FakeLauncherPlatform final : public shell::LauncherPlatform {
 public:
  enum class Stream { out, err };
  struct Output {
    std::chrono::milliseconds at;  // after the start, in the order of the list
    Stream stream;
    std::string text;
  };
  struct Server {
    std::optional<std::string> start_error = {};  // the start fails with this text
    std::optional<int> failed_attempts = 0;  // before the first accepted one; none: no attempt succeeds
    bool silent = false;                     // failed attempts time out instead of being refused at once
    std::vector<Output> output = {};
  };

  explicit FakeLauncherPlatform(Server server) : server_(std::move(server)) {}

  Clock::time_point now() override { return Clock::time_point{} + elapsed_; }

  void sleep_for(std::chrono::milliseconds pause) override {
    trace_ += "pause " + text_of(pause) + "\n";
    pass(pause);
  }

  bool connects(const sockaddr_in& address, std::chrono::milliseconds timeout) override {
    const bool accepted = server_.failed_attempts && attempts_ >= *server_.failed_attempts;
    ++attempts_;
    std::array<char, INET_ADDRSTRLEN> host{};
    ::inet_ntop(AF_INET, &address.sin_addr, host.data(), host.size());
    trace_ += "connect " + std::string(host.data()) + ":" + std::to_string(ntohs(address.sin_port)) + " within " +
              text_of(timeout) + ": " + (accepted ? "accepted" : server_.silent ? "timed out" : "refused") + "\n";
    if (!accepted && server_.silent) pass(timeout);
    return accepted;
  }

  desktop::Result<desktop::ChildProcess> start(const desktop::ChildSpec& desc) override {
    trace_ += "start\n";
    desc_ = desc;
    if (server_.start_error) return desktop::fail(*server_.start_error);
    // The launcher closes its handles once the start is done; a server keeps its own.
    stdout_ = desktop::UniqueFd(::dup(desc.stdout_fd));
    stderr_ = desktop::UniqueFd(::dup(desc.stderr_fd));
    started_at_ = elapsed_;
    write_due_output();
    // Only a real start makes a child process: /bin/true stands in for the server and ends at once.
    auto child = desktop::ChildProcess::spawn({.program = "/bin/true", .args = {}, .env = {}});
    if (child) pid_ = child->pid();
    return child;
  }

  [[nodiscard]] const std::string& trace() const { return trace_; }
  [[nodiscard]] std::chrono::milliseconds elapsed() const { return elapsed_; }
  // What the launcher asked to start, whether or not the start succeeded.
  [[nodiscard]] const std::optional<desktop::ChildSpec>& desc() const { return desc_; }
  // The stand-in child, once started.
  [[nodiscard]] std::optional<pid_t> pid() const { return pid_; }

 private:
  static std::string text_of(std::chrono::milliseconds span) { return std::to_string(span.count()) + "ms"; }

  void pass(std::chrono::milliseconds span) {
    elapsed_ += span;
    write_due_output();
  }

  void write_due_output() {
    if (!started_at_) return;
    for (; next_output_ < server_.output.size(); ++next_output_) {
      const Output& output = server_.output[next_output_];
      if (*started_at_ + output.at > elapsed_) return;
      const int fd = output.stream == Stream::out ? stdout_.get() : stderr_.get();
      if (::write(fd, output.text.data(), output.text.size()) != static_cast<ssize_t>(output.text.size())) return;
    }
  }

  Server server_;
  std::string trace_;
  std::chrono::milliseconds elapsed_{0};
  int attempts_ = 0;
  std::optional<desktop::ChildSpec> desc_;
  std::optional<pid_t> pid_;
  std::optional<std::chrono::milliseconds> started_at_;
  std::size_t next_output_ = 0;
  desktop::UniqueFd stdout_;
  desktop::UniqueFd stderr_;
};

}  // namespace testing_support
