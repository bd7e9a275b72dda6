// A folder that the test may not write to, even when it runs as root.
#pragma once

#include <cerrno>
#include <filesystem>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace test_support {

// Root may write and rename in any folder; for as long as this lives the calling thread gives up
// the capabilities that allow it, so the kernel refuses as it would for a user. Programs it starts
// regain them on exec, as root.
class WithoutRootOverride {
 public:
  WithoutRootOverride() {
    if (geteuid() != 0) return;
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    lowered[0].effective &= ~((1U << CAP_DAC_OVERRIDE) | (1U << CAP_DAC_READ_SEARCH) |
                              (1U << CAP_FOWNER));
    active_ = syscall(SYS_capset, &header_, lowered) == 0;
  }
  WithoutRootOverride(const WithoutRootOverride&) = delete;
  WithoutRootOverride& operator=(const WithoutRootOverride&) = delete;
  ~WithoutRootOverride() {
    if (active_) syscall(SYS_capset, &header_, saved_);
  }

 private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool active_ = false;
};

// Whether `folder` (made read-only by the test) refuses a new entry under WithoutRootOverride:
// some systems let the test write there all the same.
inline bool refuses_writes(const std::filesystem::path& folder) {
  const WithoutRootOverride lowered;
  const std::filesystem::path probe = folder / "probe";
  if (mkdir(probe.c_str(), 0700) == 0 || errno != EACCES) {
    rmdir(probe.c_str());
    return false;
  }
  return true;
}

}  // namespace test_support
