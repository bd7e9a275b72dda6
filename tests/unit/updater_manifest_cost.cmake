# The heap that the manifest reader takes, counted through a replaced operator new: a program of
# its own, so that the count sees nothing but the reader.
add_executable(updater_manifest_cost_test ${CMAKE_CURRENT_LIST_DIR}/updater_manifest_cost_test.cpp)
target_link_libraries(updater_manifest_cost_test PRIVATE updater_plugin GTest::gtest_main kelvo_warnings)
gtest_discover_tests(updater_manifest_cost_test PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
