#include "updater/updater.h"

#include "desktop/app.h"
#include "desktop/bundle_layout.h"
#include "desktop/paths.h"
#include "desktop/url.h"
#include "updater/http_status.h"
#include "updater/install.h"
#include "updater/json_document.h"
#include "updater/minisign.h"
#include "updater/release_manifest.h"
#include "updater/updater_plugin.h"

namespace updater {
namespace {

using desktop::Result;
namespace fs = std::filesystem;

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// The version as it may stand in a URL: control characters and "+" percent-encoded.
std::string url_version(const desktop::semver::Version& version) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : desktop::semver::to_string(version)) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '+') {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

}  // namespace

Result<fs::path> bundle_path_for(const fs::path& executable) {
  if (auto bundle = desktop::bundle_dir(executable)) return *bundle;
  return desktop::fail("Failed to determine updater package extract path.");
}

std::string replace_url_variables(std::string_view endpoint, const desktop::semver::Version& current,
                                  const PlatformDescription& platform) {
  const std::string version = url_version(current);
  std::string url(endpoint);
  // The URL parser writes the braces of a variable in a path as "%7B"/"%7D": those forms first.
  replace_all(url, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(url, "%7B%7Btarget%7D%7D", platform.target);
  replace_all(url, "%7B%7Barch%7D%7D", platform.arch);
  replace_all(url, "%7B%7Bbundle_type%7D%7D", platform.installer_kind);
  replace_all(url, "{{current_version}}", version);
  replace_all(url, "{{target}}", platform.target);
  replace_all(url, "{{arch}}", platform.arch);
  replace_all(url, "{{bundle_type}}", platform.installer_kind);
  return url;
}

bool counts_as_update(const desktop::semver::Version& announced,
                      const desktop::semver::Version& current, bool allow_downgrades) {
  const auto order = desktop::semver::compare(announced, current);
  return allow_downgrades ? order != 0 : order > 0;
}

Updater::Updater(UpdaterSettings settings, desktop::semver::Version current,
                 PlatformDescription platform, fs::path bundle_path, std::string executable_in_bundle,
                 HttpClient client, std::shared_ptr<PrivilegedRunner> privileged)
    : settings_(std::move(settings)),
      current_(std::move(current)),
      platform_(std::move(platform)),
      bundle_path_(std::move(bundle_path)),
      executable_in_bundle_(std::move(executable_in_bundle)),
      client_(std::move(client)),
      privileged_(std::move(privileged)) {}

Result<Updater> Updater::create(UpdaterSettings settings, desktop::semver::Version current,
                                PlatformDescription platform, const fs::path& executable,
                                std::shared_ptr<PrivilegedRunner> privileged) {
  if (settings.endpoints.empty())
    return desktop::fail("no update endpoints are configured");
  auto bundle = bundle_path_for(executable);
  if (!bundle) return std::unexpected(bundle.error());
  auto client = HttpClient::create(HttpOptions{plugin_user_agent(),
                                               settings.dangerous_accept_invalid_certs,
                                               settings.dangerous_accept_invalid_hostnames,
                                               settings.dangerous_insecure_transport_protocol});
  if (!client) return std::unexpected(client.error());
  std::string executable_in_bundle = executable.lexically_relative(*bundle).generic_string();
  return Updater(std::move(settings), std::move(current), std::move(platform), std::move(*bundle),
                 std::move(executable_in_bundle), std::move(*client), std::move(privileged));
}

Result<std::optional<FoundUpdate>> Updater::check() const {
  std::optional<desktop::Error> recorded;
  std::optional<ReleaseManifest> manifest;
  for (const std::string& endpoint : settings_.endpoints) {
    auto url = desktop::parse_url(replace_url_variables(endpoint, current_, platform_));
    if (!url) return std::unexpected(url.error());
    auto response = client_.get(url->href, "application/json");
    if (!response) {
      recorded = response.error();
      continue;
    }
    if (response->status == 204) return std::nullopt;
    if (!is_success(response->status)) continue;
    if (response->body_error) return std::unexpected(*response->body_error);
    const std::string_view body(reinterpret_cast<const char*>(response->body.data()),
                                response->body.size());
    auto document = parse_json_document(body);
    if (!document) return std::unexpected(http_error(HttpFault::decode, url->href));
    auto read = read_release_manifest(*document);
    if (!read) {
      recorded = read.error();
      continue;
    }
    manifest = std::move(*read);
    break;
  }
  // A later endpoint's manifest stands even when an earlier one failed: that is what the
  // fallback endpoints are for.
  if (!manifest) {
    if (recorded) return std::unexpected(*recorded);
    return desktop::fail("Could not fetch a valid release JSON from the remote");
  }

  const bool newer = counts_as_update(manifest->version, current_, settings_.allow_downgrades);
  // A manifest without a package for this system is refused even when it offers nothing new.
  auto package = find_package(*manifest, platform_keys(platform_));
  if (!package) return std::unexpected(package.error());
  if (!newer) return std::nullopt;
  return FoundUpdate{desktop::semver::to_string(manifest->version), std::move(package->url),
                     std::move(package->signature), settings_.pubkey,
                     settings_.require_signed_version};
}

Result<std::vector<std::uint8_t>> Updater::download(const FoundUpdate& update,
                                                    const ChunkCallback& on_chunk,
                                                    const FinishedCallback& on_finished) const {
  auto response = client_.get(update.url, "application/octet-stream", on_chunk);
  if (!response) return std::unexpected(response.error());
  if (!is_success(response->status))
    return desktop::fail("`Download request failed with status: " + status_text(response->status) + "`");
  if (response->body_error) return std::unexpected(*response->body_error);
  if (on_finished) on_finished();
  return std::move(response->body);
}

Result<void> Updater::download_and_install(const FoundUpdate& update, const ChunkCallback& on_chunk,
                                           const FinishedCallback& on_finished) const {
  auto package = download(update, on_chunk, on_finished);
  if (!package) return std::unexpected(package.error());
  if (auto verified = verify_update_signature(*package, update.pubkey, update.signature,
                                              update.version, update.require_signed_version);
      !verified)
    return std::unexpected(verified.error());
  InstallOptions options;
  options.privileged = privileged_.get();
  options.expected_executable = executable_in_bundle_;
  return install_update(*package, bundle_path_, options);
}

Result<Updater> updater_for(const desktop::AppHandle& app) {
  const UpdaterSettings* settings = app.try_state<UpdaterSettings>();
  if (settings == nullptr)
    return desktop::fail("the update settings are not registered: the updater plug-in is missing");
  auto executable = desktop::current_executable();
  if (!executable) return std::unexpected(executable.error());
  auto privileged = std::make_shared<SystemPrivilegedRunner>(
      desktop::current_platform(),
      [app](std::function<void()> task) { return app.run_on_main_thread(std::move(task)); });
  return Updater::create(*settings, app.context().package_info.version,
                         current_platform_description(), *executable, std::move(privileged));
}

}  // namespace updater
