# The shell's own code on the fake backend and a fake launcher platform: the token scan, the
# window's size, the built application context, the server launcher's every outcome, setup and
# the run-event handler.
add_executable(shell_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/token_scan_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window_size_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_context_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/server_launcher_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/lifecycle_test.cpp)
target_compile_definitions(shell_unit_tests PRIVATE
  KELVO_TEST_IDENTIFIER="${KELVO_IDENTIFIER}" KELVO_TEST_ENDPOINT="${KELVO_UPDATE_ENDPOINT}"
  KELVO_TEST_PUBKEY="${KELVO_UPDATE_PUBKEY}" KELVO_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
target_link_libraries(shell_unit_tests PRIVATE shell_core shell_tables GTest::gtest_main kelvo_warnings)
gtest_discover_tests(shell_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
