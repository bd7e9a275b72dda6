# The desktop core's own pieces that need no application: the owners of C handles and of
# temporary folders.
add_executable(desktop_core_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/c_handle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_folder_test.cpp)
target_link_libraries(desktop_core_unit_tests PRIVATE desktop_core GTest::gtest_main kelvo_warnings)
gtest_discover_tests(desktop_core_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
