# The build-time tools: the capability resolver as a library, and both generators run as the
# build runs them, on small fixtures.
add_executable(tools_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/capability_resolver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_generator_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/context_generator_test.cpp)
target_compile_definitions(tools_unit_tests PRIVATE
  KELVO_GENERATE_ACL="$<TARGET_FILE:generate_acl>"
  KELVO_GENERATE_CONTEXT="$<TARGET_FILE:generate_context>"
  KELVO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
add_dependencies(tools_unit_tests generate_acl generate_context)
# desktop_core for the tests' temporary folders only; the tools themselves do not link it.
target_link_libraries(tools_unit_tests PRIVATE capability_resolver desktop_core GTest::gtest_main kelvo_warnings)
gtest_discover_tests(tools_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
