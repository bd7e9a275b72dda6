# The HTTP client's proxies, from the environment variables and from the desktop's settings, each
# case in a process of its own.
add_executable(update_proxy_probe ${CMAKE_CURRENT_LIST_DIR}/update_proxy_probe.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../support/tsan_options.cpp ${CMAKE_CURRENT_LIST_DIR}/../support/probe_leak_options.cpp)
target_link_libraries(update_proxy_probe PRIVATE updater_plugin kelvo_warnings)

add_executable(update_proxy_integration_tests ${CMAKE_CURRENT_LIST_DIR}/update_proxy_test.cpp)
add_dependencies(update_proxy_integration_tests update_proxy_probe)
target_compile_definitions(update_proxy_integration_tests PRIVATE
  KELVO_TEST_SUPPORT_DIR="${CMAKE_CURRENT_LIST_DIR}/../support"
  KELVO_PROXY_PROBE="$<TARGET_FILE:update_proxy_probe>")
target_link_libraries(update_proxy_integration_tests PRIVATE
  desktop_core nlohmann_json::nlohmann_json GTest::gtest_main kelvo_warnings)
gtest_discover_tests(update_proxy_integration_tests PROPERTIES LABELS integration DISCOVERY_TIMEOUT 30)
