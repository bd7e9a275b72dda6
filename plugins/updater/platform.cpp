/*
 * Joins the compiled architecture and the running platform into the ordered names under which a
 * manifest entry is looked up.
 */
#include "updater/platform.h"

#include "desktop/paths.h"

namespace updater {
namespace {

constexpr const char* build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
#error "no platform key is known for this architecture"
#endif
}

}  // namespace

PlatformDescription current_platform_description() {
  // Any platform other than macOS is described as "linux".
  const char* target = desktop::current_platform() == desktop::Platform::macos ? "darwin" : "linux";
  return {target, build_arch(), "app"};
}

std::vector<std::string> platform_keys(const PlatformDescription& platform) {
  const std::string base = platform.target + "-" + platform.arch;
  // Linux on x86_64 gives "linux-x86_64-app", then "linux-x86_64"; find_package takes the first
  // hit.
  return {base + "-" + platform.installer_kind, base};
}

}  // namespace updater
