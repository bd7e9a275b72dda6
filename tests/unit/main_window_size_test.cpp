/*
 * Checks the size chosen for the main window: the work area divided by its scale factor, less 48
 * in each direction, then held between 480 and 1280 wide and between 360 and 800 high.
 */
#include <gtest/gtest.h>

#include "main_window.h"

namespace {

struct Case {
  double width, height, scale;  // work area in physical pixels
  double expected_width, expected_height;
};

TEST(MainWindowSize, FromTheWorkArea) {
  // At scale 2, 2560 x 1415 becomes 1280 x 707.5, and less 48 that is 1232 x 659.5: the half is
  // kept.
  const Case cases[] = {
      {1440, 875, 1, 1280, 800},   {1300, 820, 1, 1252, 772}, {1024, 743, 1, 976, 695},
      {500, 400, 1, 480, 360},     {2560, 1415, 2, 1232, 659.5},
      {300, 5000, 1, 480, 800},  // each side limited on its own
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "@" << c.scale);
    desktop::Monitor monitor{0, 0, static_cast<std::uint32_t>(c.width), static_cast<std::uint32_t>(c.height), c.scale};
    const auto size = shell::main_window_size(monitor);
    EXPECT_DOUBLE_EQ(size.width, c.expected_width);
    EXPECT_DOUBLE_EQ(size.height, c.expected_height);
  }
}

TEST(MainWindowSize, NoMonitorGivesTheLargestSize) {
  EXPECT_EQ(shell::main_window_size(std::nullopt), (desktop::LogicalSize{1280, 800}));
}

}  // namespace
