# The update plug-in: settings, the release manifest, the version and platform rules, the
# minisign file formats and the quoting of the privileged move.
add_executable(updater_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/updater_settings_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_manifest_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/updater_rules_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/minisign_format_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/install_quoting_test.cpp)
target_link_libraries(updater_unit_tests PRIVATE
  updater_plugin PkgConfig::SODIUM GTest::gtest_main kelvo_warnings)
gtest_discover_tests(updater_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)

# The heap that the manifest reader takes, counted through a replaced operator new: a program of
# its own, so that the count sees nothing but the reader.
add_executable(updater_manifest_cost_test ${CMAKE_CURRENT_LIST_DIR}/updater_manifest_cost_test.cpp)
target_link_libraries(updater_manifest_cost_test PRIVATE updater_plugin GTest::gtest_main kelvo_warnings)
gtest_discover_tests(updater_manifest_cost_test PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
