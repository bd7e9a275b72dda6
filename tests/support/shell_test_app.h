#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "desktop/app.h"
#include "desktop/temp_folder.h"
#include "fake_backend.h"
#include "lifecycle.h"
#include "test_temp_folder.h"

namespace testing_support {

// The shell's application on the fake backend, without plug-ins, with a home of its own: HOME and
// the XDG data and state folders point into a temporary folder, which goes at the end together
// with a server still recorded (ended by an exit request, as the shell ends it).
class ShellTestApp {
 public:
  static constexpr std::string_view IDENTIFIER = "org.example.shell-test";

  explicit ShellTestApp(std::optional<desktop::Monitor> monitor = std::nullopt)
      : root_(make_temp_folder("shell-test-")) {
    set_env("HOME", root() / "home");
    set_env("XDG_DATA_HOME", root() / "data");
    set_env("XDG_STATE_HOME", root() / "state");

    desktop::AppContext context;
    context.config.identifier = std::string(IDENTIFIER);
    context.config.product_name = "Shell Test";
    context.package_info.name = "Shell Test";
    desktop::Builder builder([this, monitor]() -> desktop::Result<std::unique_ptr<desktop::Backend>> {
      auto backend = std::make_unique<FakeBackend>(record_, monitor, std::vector<FakeBackend::Step>{});
      backend_ = backend.get();
      return backend;
    });
    auto app = builder.build(std::move(context));
    if (!app) throw std::runtime_error(app.error().text);
    handle_.emplace(app->handle());
  }
  ShellTestApp(const ShellTestApp&) = delete;
  ShellTestApp& operator=(const ShellTestApp&) = delete;
  ~ShellTestApp() {
    shell::handle_run_event(*handle_, desktop::ExitRequestedEvent{});
    for (const auto& [name, value] : saved_env_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

  [[nodiscard]] desktop::AppHandle& handle() { return *handle_; }
  [[nodiscard]] FakeBackend& backend() { return *backend_; }
  [[nodiscard]] const FakeBackend::Record& record() const { return *record_; }
  [[nodiscard]] const std::filesystem::path& root() const { return root_.path(); }
  [[nodiscard]] std::filesystem::path data_dir() const { return root() / "data" / IDENTIFIER; }
  [[nodiscard]] std::filesystem::path log_dir() const { return root() / "state" / IDENTIFIER / "logs"; }

  // Sets `name` for the rest of this app's life.
  void set_env(const std::string& name, const std::optional<std::filesystem::path>& value) {
    if (!saved_env_.contains(name)) {
      const char* old = std::getenv(name.c_str());
      saved_env_[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
    }
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }

 private:
  desktop::TempFolder root_;
  std::map<std::string, std::optional<std::string>> saved_env_;
  std::shared_ptr<FakeBackend::Record> record_ = std::make_shared<FakeBackend::Record>();
  FakeBackend* backend_ = nullptr;
  std::optional<desktop::AppHandle> handle_;
};

}  // namespace testing_support
