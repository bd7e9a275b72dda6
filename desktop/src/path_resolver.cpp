/*
 * Binds the free path functions to the running process and a stored identifier, asking for
 * platform and environment anew on each call.
 */
#include "desktop/path_resolver.h"

#include "desktop/paths.h"

namespace desktop {

Result<std::filesystem::path> PathResolver::resource_dir() const {
  auto exe = current_executable();
  if (!exe) return std::unexpected(exe.error());
  // Without the namespace, the name would find this member function instead.
  return desktop::resource_dir(current_platform(), *exe);
}

Result<std::filesystem::path> PathResolver::app_data_dir() const {
  return desktop::app_data_dir(current_platform(), PathEnvironment::current(), identifier_);
}

Result<std::filesystem::path> PathResolver::app_log_dir() const {
  return desktop::app_log_dir(current_platform(), PathEnvironment::current(), identifier_);
}

}  // namespace desktop
