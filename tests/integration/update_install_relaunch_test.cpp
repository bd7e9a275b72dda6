// The restart's last step: a new process of the given program with the current arguments and
// environment. The probe reports through a FIFO, so the test waits for exactly its report.
#include "desktop/relaunch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(Relaunch, StartsTheProgramWithTheArgumentsAndEnvironment) {
  const auto folder = testing_support::make_temp_folder("relaunch-");
  const fs::path fifo = folder.path() / "report";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  setenv("KELVO_RELAUNCH_PROBE_FIFO", fifo.c_str(), 1);
  setenv("KELVO_RELAUNCH_PROBE_MARKER", "inherited", 1);

  const std::vector<std::string> args = {"plain", "with space", "", "new\nline", "--flag=x"};
  desktop::relaunch(KELVO_RELAUNCH_PROBE, args);

  std::ifstream in(fifo, std::ios::binary);  // blocks until the probe opens its end
  const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string expected;
  for (const auto& arg : args) expected += arg + '\0';
  expected += "marker=inherited";
  EXPECT_EQ(report, expected);
}

}  // namespace
