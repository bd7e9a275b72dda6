add_executable(updater_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/semver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_manifest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_rules_test.cpp)
target_link_libraries(updater_unit_tests PRIVATE updater_plugin GTest::gtest_main kelvo_warnings)
gtest_discover_tests(updater_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
