#include "updater/install.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "desktop/bundle_layout.h"
#include "desktop/temp_folder.h"
#include "updater/archive_unpack.h"
#include "updater/run_program.h"

namespace updater {
namespace {

namespace fs = std::filesystem;
using desktop::fail;
using desktop::Result;
using desktop::TempFolder;

constexpr std::string_view kPrivilegedMoveFailed = "Failed to move the new app into place";

std::string os_message(int error) { return std::system_category().message(error); }

// An injected fault fails the folder as mkdtemp would, naming its pattern.
Result<TempFolder> staging_folder(const fs::path& parent, std::string_view prefix, int fault) {
  if (fault != 0) return fail(TempFolder::name_pattern(parent, prefix) + ": " + os_message(fault));
  return TempFolder::create(parent, prefix);
}

Result<fs::path> temp_directory() {
  std::error_code ec;
  auto dir = fs::temp_directory_path(ec);
  if (!ec) dir = fs::canonical(dir, ec);
  if (ec) return fail("temporary directory: " + ec.message());
  return dir;
}

// Beside the bundle, both moves are renames on its own filesystem, so they are atomic and never
// cross to another one, whatever TMPDIR is (/tmp is often a tmpfs). A folder we may not write
// sends the install down the privileged road anyway, whose `mv` copies across filesystems; the
// staging folders then stay in the temporary directory. The effective IDs decide, as they do for
// the moves themselves.
Result<fs::path> staging_directory(const fs::path& bundle) {
  const fs::path beside = bundle.parent_path();
  if (faccessat(AT_FDCWD, beside.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return beside;
  return temp_directory();
}

bool exists_at(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// The relaunch starts this program once the update is in place, so an update without it must not
// replace a bundle that works.
Result<void> check_executable(const fs::path& update, const std::string& expected) {
  const fs::path relative(expected);
  bool usable = !expected.empty() && relative.is_relative();
  for (const auto& part : relative) usable = usable && part != "..";
  if (!usable) {
    return fail("The app's executable must be a path inside the bundle: \"" + expected + "\"");
  }
  const fs::path program = desktop::relaunch_executable(update / relative);
  struct stat info {};
  if (stat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0) {
    return fail("The update package does not hold the app's executable \"" +
                    program.lexically_relative(update).string() +
                    "\"; the package must carry the bundle's folder at its top.");
  }
  return {};
}

// After a failed replacement: brings the old bundle back from `aside` if it is not at the bundle
// path, and keeps the temporary folder when even that fails, so that the only copy survives.
void settle_old_bundle(const fs::path& bundle, const fs::path& aside, TempFolder& aside_home) {
  if (!exists_at(aside)) return;
  if (!exists_at(bundle) && std::rename(aside.c_str(), bundle.c_str()) == 0) return;
  aside_home.keep();
}

void touch(const fs::path& bundle) { (void)run_program({"touch", bundle.string()}); }

fs::path normal_absolute(const fs::path& path) {
  std::error_code ec;
  fs::path result = fs::absolute(path, ec);
  if (ec) result = path;
  result = result.lexically_normal();
  if (!result.has_filename() && result.has_parent_path() && result != result.root_path()) {
    result = result.parent_path();
  }
  return result;
}

int fault_at(const InstallOptions& options, InstallStep step) {
  return options.inject_fault ? options.inject_fault(step) : 0;
}

}  // namespace

std::string privileged_move_command(const fs::path& bundle, const fs::path& aside,
                                    const fs::path& update) {
  const auto b = shell_quote(bundle.string());
  const auto a = shell_quote(aside.string());
  const auto u = shell_quote(update.string());
  return "if mv -f -- " + b + " " + a + "; then if mv -f -- " + u + " " + b + "; then rm -rf -- " +
         a + "; exit 0; fi; mv -f -- " + a + " " + b + "; fi; exit 1";
}

Result<void> install_update(std::span<const std::uint8_t> package, const fs::path& bundle_path,
                            const InstallOptions& options) {
  const fs::path bundle = normal_absolute(bundle_path);
  auto staging = staging_directory(bundle);
  if (!staging) return std::unexpected(staging.error());
  auto aside_home =
      staging_folder(*staging, "kelvo-trellium-current-", fault_at(options, InstallStep::temp_folder));
  if (!aside_home) return std::unexpected(aside_home.error());
  auto update_home =
      staging_folder(*staging, "kelvo-trellium-update-", fault_at(options, InstallStep::temp_folder));
  if (!update_home) return std::unexpected(update_home.error());
  const fs::path& update = update_home->path();
  const fs::path aside = aside_home->path() / "current_app";

  if (const int fault = fault_at(options, InstallStep::unpack); fault != 0) {
    return fail(os_message(fault));
  }
  if (auto unpacked = unpack_update_archive(package, update); !unpacked) return unpacked;
  if (auto checked = check_executable(update, options.expected_executable); !checked) {
    return checked;
  }

  const int aside_fault = fault_at(options, InstallStep::move_aside);
  if (aside_fault != 0 || std::rename(bundle.c_str(), aside.c_str()) != 0) {
    const int error = aside_fault != 0 ? aside_fault : errno;
    if (error != EACCES && error != EPERM) return fail(os_message(error));
    if (options.privileged == nullptr || fault_at(options, InstallStep::privileged_run) != 0 ||
        !options.privileged->run_as_administrator(privileged_move_command(bundle, aside, update))) {
      settle_old_bundle(bundle, aside, *aside_home);
      return fail(std::string(kPrivilegedMoveFailed));
    }
    touch(bundle);
    return {};
  }

  std::error_code ec;
  if (exists_at(bundle)) fs::remove_all(bundle, ec);
  if (options.after_move_aside) options.after_move_aside(update);
  if (const int fault = fault_at(options, InstallStep::move_into_place); !ec && fault != 0) {
    ec = std::error_code(fault, std::system_category());
  }
  if (!ec && std::rename(update.c_str(), bundle.c_str()) != 0) {
    ec = std::error_code(errno, std::system_category());
  }
  if (ec) {
    settle_old_bundle(bundle, aside, *aside_home);
    return fail(ec.message());
  }
  touch(bundle);
  return {};
}

}  // namespace updater
