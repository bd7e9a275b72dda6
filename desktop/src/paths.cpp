/*
 * Works out the resource, data and log folders from a platform, a set of environment values and an
 * identifier. The environment is read in one place and passed in as a value, so the folder rules
 * depend on their arguments alone. Nothing here creates a folder.
 */
#include "desktop/paths.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "desktop/bundle_layout.h"

namespace desktop {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  // Unset stays distinct from set but empty; the copy does not depend on later changes to the
  // environment.
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// An XDG base directory counts only when it is set to an absolute path.
std::optional<fs::path> xdg_dir(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  fs::path path(*value);
  // A relative value is treated as unset, so the caller falls back to the home directory instead
  // of failing.
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

Result<fs::path> home_dir(const PathEnvironment& env) {
  // The home directory is the last resort, so here an unusable value is an error.
  if (!env.home || env.home->empty() || !fs::path(*env.home).is_absolute())
    return fail("unknown path: the home directory is not set");
  return fs::path(*env.home);
}

}  // namespace

PathEnvironment PathEnvironment::current() {
  return PathEnvironment{env_value("HOME"), env_value("XDG_DATA_HOME"), env_value("XDG_STATE_HOME")};
}

Result<fs::path> resource_dir(Platform /*platform*/, const fs::path& executable) {
  if (auto dir = bundle_resource_dir(executable)) return *dir;
  return fail("unknown path: the executable has no parent folder");
}

Result<fs::path> app_data_dir(Platform platform, const PathEnvironment& env,
                              std::string_view identifier) {
  // The XDG variables are not consulted on macOS, even when they are set.
  if (platform == Platform::macos) {
    auto home = home_dir(env);
    if (!home) return std::unexpected(home.error());
    return *home / "Library" / "Application Support" / identifier;
  }
  // HOME is needed only without a usable XDG value. With HOME=/home/u and identifier "demo" the
  // result is /home/u/.local/share/demo; with XDG_DATA_HOME=/data it is /data/demo.
  if (auto base = xdg_dir(env.xdg_data_home)) return *base / identifier;
  auto home = home_dir(env);
  if (!home) return std::unexpected(home.error());
  return *home / ".local" / "share" / identifier;
}

Result<fs::path> app_log_dir(Platform platform, const PathEnvironment& env,
                             std::string_view identifier) {
  if (platform == Platform::macos) {
    auto home = home_dir(env);
    if (!home) return std::unexpected(home.error());
    return *home / "Library" / "Logs" / identifier;
  }
  // "logs" comes after the identifier, so the logs get a folder of their own within the
  // application's state folder.
  if (auto base = xdg_dir(env.xdg_state_home)) return *base / identifier / "logs";
  auto home = home_dir(env);
  if (!home) return std::unexpected(home.error());
  return *home / ".local" / "state" / identifier / "logs";
}

Platform current_platform() {
#if defined(__APPLE__)
  return Platform::macos;
#else
  return Platform::linux;
#endif
}

Result<fs::path> current_executable() {
  std::error_code error;
  fs::path path = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail(error.message());
  return path;
}

}  // namespace desktop
