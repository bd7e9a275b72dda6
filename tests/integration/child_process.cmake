# Starting programs: the one spawner's options and wait, and the updater's run-and-wait on it.
add_executable(child_process_tests ${CMAKE_CURRENT_LIST_DIR}/child_process_test.cpp)
target_link_libraries(child_process_tests PRIVATE updater_plugin GTest::gtest_main kelvo_warnings)
gtest_discover_tests(child_process_tests PROPERTIES LABELS integration DISCOVERY_TIMEOUT 30)
