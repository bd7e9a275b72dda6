#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace testing_support {

// For its life, this process's standard error goes into a temporary file, from which what has
// been written so far can be read at any time, also while other threads go on writing.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    std::string name = "/tmp/stderr-capture-XXXXXX";
    file_ = ::mkstemp(name.data());
    if (file_ < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(name.c_str());
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(file_, STDERR_FILENO);
  }
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  ~StderrCapture() {
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(file_);
  }

  [[nodiscard]] std::string text() const {
    std::string text;
    char block[4096];
    for (off_t at = 0;;) {
      const ssize_t got = ::pread(file_, block, sizeof block, at);
      if (got <= 0) return text;
      text.append(block, static_cast<std::size_t>(got));
      at += got;
    }
  }

  // Waits (up to `limit`) until `line` has been written by some thread; true when it was.
  bool wait_for_line(std::string_view line, std::chrono::seconds limit = std::chrono::seconds(10)) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const std::string whole = std::string(line) + "\n";
    while (text().find(whole) == std::string::npos) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

 private:
  int file_ = -1;
  int saved_ = -1;
};

}  // namespace testing_support
