# The URL reader, checked against Node's URL on one table of addresses.
find_program(KELVO_NODE node REQUIRED)
add_executable(url_unit_tests ${CMAKE_CURRENT_LIST_DIR}/url_test.cpp)
target_compile_definitions(url_unit_tests PRIVATE
  KELVO_NODE="${KELVO_NODE}"
  KELVO_URL_REFERENCE="${PROJECT_SOURCE_DIR}/tests/support/url_reference.js"
  KELVO_URL_CASES="${PROJECT_SOURCE_DIR}/tests/fixtures/url_cases.json")
target_link_libraries(url_unit_tests PRIVATE desktop GTest::gtest_main kelvo_warnings)
gtest_discover_tests(url_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
