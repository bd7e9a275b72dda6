# Release signatures made by the minisign tool at test time.
add_executable(minisign_tool_tests ${CMAKE_CURRENT_LIST_DIR}/minisign_tool_test.cpp)
target_link_libraries(minisign_tool_tests PRIVATE
  updater_plugin PkgConfig::SODIUM GTest::gtest_main kelvo_warnings)
gtest_discover_tests(minisign_tool_tests PROPERTIES LABELS integration DISCOVERY_TIMEOUT 30)
