// A filesystem of the test's own: the running test is run once more, alone, in a private mount
// namespace (`unshare --mount`, with `--map-root-user` when not root) in which a small tmpfs is
// mounted. Nothing outside that namespace ever sees the mount, and it ends with the run.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_temp_folder.h"
#include "updater/run_program.h"

namespace test_support {

inline constexpr const char* kPrivateTmpfsVariable = "KELVO_TEST_PRIVATE_TMPFS";

// In the run inside the namespace: the folder where the tmpfs of `size` (mount's notation, such as
// "256k") is mounted. In the run outside: nothing, once the run inside has ended; its failures
// are this test's failures, and its output stands above.
inline std::optional<std::filesystem::path> on_private_tmpfs(const std::string& size) {
  namespace fs = std::filesystem;
  if (const char* inside = std::getenv(kPrivateTmpfsVariable)) return fs::path(inside);
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string(test->test_suite_name()) + "." + test->name();
  const auto mount_point = testing_support::make_temp_folder("kelvo-test-tmpfs-");
  std::vector<std::string> command = {"unshare", "--mount", "--propagation", "private"};
  if (geteuid() != 0) command.emplace_back("--map-root-user");
  command.insert(command.end(),
                 {"sh", "-c",
                  "mount -t tmpfs -o size=\"$1\" kelvo-test \"$0\" && export " +
                      std::string(kPrivateTmpfsVariable) +
                      "=\"$0\" && exec \"$2\" --gtest_filter=\"$3\"",
                  mount_point.path().string(), size, fs::read_symlink("/proc/self/exe").string(), filter});
  const auto status = updater::run_program(command);
  EXPECT_TRUE(status.has_value() && *status == 0)
      << filter << " failed inside its private mount namespace (output above)";
  return std::nullopt;
}

}  // namespace test_support
