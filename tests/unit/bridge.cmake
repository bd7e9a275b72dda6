# The page bridge without a display: the shell's real access tables, the framework's handlers and
# the application scheme, on the fake backend.
add_executable(page_bridge_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/page_bridge_access_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_bridge_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_bridge_scheme_test.cpp)
target_include_directories(page_bridge_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/desktop/src)
target_link_libraries(page_bridge_unit_tests PRIVATE desktop_core shell_access_tables GTest::gtest_main kelvo_warnings)
gtest_discover_tests(page_bridge_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
