# Failures injected into the install step, one step at a time, and the privileged command broken
# off by a real shell.
add_executable(install_faults_tests ${CMAKE_CURRENT_LIST_DIR}/install_faults_test.cpp)
target_link_libraries(install_faults_tests PRIVATE updater_plugin GTest::gtest_main kelvo_warnings)
gtest_discover_tests(install_faults_tests PROPERTIES LABELS integration DISCOVERY_TIMEOUT 30)
