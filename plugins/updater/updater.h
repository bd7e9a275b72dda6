#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/error.h"
#include "desktop/semver.h"
#include "updater/http_client.h"
#include "updater/platform.h"
#include "updater/privileged_runner.h"
#include "updater/settings.h"

namespace desktop {
class AppHandle;
}

namespace updater {

// A newer version that an endpoint announced, with what the download and its check need.
struct FoundUpdate {
  std::string version;  // canonical text, without leading "v" characters
  std::string url;
  std::string signature;
  std::string pubkey;
  bool require_signed_version = false;
};

using FinishedCallback = std::function<void()>;

// The folder that an update replaces: the one holding the executable, or the ".app" folder two
// levels above it when that folder's path contains "Contents/MacOS".
[[nodiscard]] desktop::Result<std::filesystem::path> bundle_path_for(
    const std::filesystem::path& executable);

// The endpoint text with its "{{current_version}}", "{{target}}", "{{arch}}" and
// "{{bundle_type}}" variables (also in their percent-encoded forms) replaced.
[[nodiscard]] std::string replace_url_variables(std::string_view endpoint,
                                                const desktop::semver::Version& current,
                                                const PlatformDescription& platform);

// Strictly newer; with `allow_downgrades`, any other version.
[[nodiscard]] bool counts_as_update(const desktop::semver::Version& announced,
                                    const desktop::semver::Version& current, bool allow_downgrades);

// Asks the update endpoints for a newer version and fetches, checks and installs it.
class Updater {
 public:
  // `privileged` runs the bundle move when the bundle's folder may not be written; none: such an
  // install fails.
  [[nodiscard]] static desktop::Result<Updater> create(
      UpdaterSettings settings, desktop::semver::Version current, PlatformDescription platform,
      const std::filesystem::path& executable,
      std::shared_ptr<PrivilegedRunner> privileged = nullptr);

  // One request to each endpoint at most, in order, until one answers with a manifest. None: the
  // announced version is not an update, or an endpoint answered 204.
  [[nodiscard]] desktop::Result<std::optional<FoundUpdate>> check() const;

  // The whole package in memory.
  [[nodiscard]] desktop::Result<std::vector<std::uint8_t>> download(
      const FoundUpdate& update, const ChunkCallback& on_chunk,
      const FinishedCallback& on_finished) const;

  // Downloads, verifies the signature over the whole package (nothing is unpacked before), and
  // installs it over the bundle.
  [[nodiscard]] desktop::Result<void> download_and_install(const FoundUpdate& update,
                                                           const ChunkCallback& on_chunk,
                                                           const FinishedCallback& on_finished) const;

  [[nodiscard]] const std::filesystem::path& bundle_path() const { return bundle_path_; }

 private:
  Updater(UpdaterSettings settings, desktop::semver::Version current, PlatformDescription platform,
          std::filesystem::path bundle_path, std::string executable_in_bundle, HttpClient client,
          std::shared_ptr<PrivilegedRunner> privileged);

  UpdaterSettings settings_;
  desktop::semver::Version current_;
  PlatformDescription platform_;
  std::filesystem::path bundle_path_;
  std::string executable_in_bundle_;
  HttpClient client_;
  std::shared_ptr<PrivilegedRunner> privileged_;
};

// The updater of the running application: its managed update settings, its package version, this
// system, the running executable, and the system's elevation run on the main thread.
[[nodiscard]] desktop::Result<Updater> updater_for(const desktop::AppHandle& app);

}  // namespace updater
