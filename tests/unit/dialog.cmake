# The dialog plug-in on the fake backend: where a message is drawn and how its answer comes back.
add_executable(dialog_unit_tests ${CMAKE_CURRENT_LIST_DIR}/dialog_plugin_test.cpp)
target_include_directories(dialog_unit_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../support)
target_link_libraries(dialog_unit_tests PRIVATE dialog_plugin desktop_core GTest::gtest_main kelvo_warnings)
gtest_discover_tests(dialog_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
