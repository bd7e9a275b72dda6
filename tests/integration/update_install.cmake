# The install step on real folders, with packages made by tar and libarchive.
add_executable(update_install_tests ${CMAKE_CURRENT_LIST_DIR}/update_install_test.cpp)
target_link_libraries(update_install_tests PRIVATE
  updater_plugin PkgConfig::ARCHIVE PkgConfig::PLIST GTest::gtest_main kelvo_warnings)
gtest_discover_tests(update_install_tests PROPERTIES LABELS integration DISCOVERY_TIMEOUT 30)

# The relaunch after an install: a probe program reports its arguments and environment.
add_executable(update_install_relaunch_probe ${CMAKE_CURRENT_LIST_DIR}/update_install_relaunch_probe.cpp)
target_link_libraries(update_install_relaunch_probe PRIVATE desktop_core kelvo_warnings)
add_executable(update_install_relaunch_tests ${CMAKE_CURRENT_LIST_DIR}/update_install_relaunch_test.cpp)
target_compile_definitions(update_install_relaunch_tests PRIVATE
  KELVO_RELAUNCH_PROBE="$<TARGET_FILE:update_install_relaunch_probe>")
add_dependencies(update_install_relaunch_tests update_install_relaunch_probe)
target_link_libraries(update_install_relaunch_tests PRIVATE desktop_core GTest::gtest_main kelvo_warnings)
# A probe that never starts would leave the FIFO waiting: the time-out ends the run then.
gtest_discover_tests(update_install_relaunch_tests
  PROPERTIES LABELS integration TIMEOUT 60 DISCOVERY_TIMEOUT 30)
