add_executable(update_check_integration_tests ${CMAKE_CURRENT_LIST_DIR}/update_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/tsan_options.cpp)
target_compile_definitions(update_check_integration_tests PRIVATE
  KELVO_TEST_SUPPORT_DIR="${CMAKE_CURRENT_LIST_DIR}/../support")
target_link_libraries(update_check_integration_tests PRIVATE updater_plugin GTest::gtest_main kelvo_warnings)
gtest_discover_tests(update_check_integration_tests PROPERTIES LABELS integration DISCOVERY_TIMEOUT 30)
