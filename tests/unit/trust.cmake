# The update's trust and disk road: signature formats, quoting of the privileged move, the
# relaunch target.
add_executable(trust_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/minisign_format_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_quoting_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relaunch_target_test.cpp)
target_link_libraries(trust_unit_tests PRIVATE
  updater_plugin PkgConfig::SODIUM PkgConfig::PLIST GTest::gtest_main kelvo_warnings)
gtest_discover_tests(trust_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
