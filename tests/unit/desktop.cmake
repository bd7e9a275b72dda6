# The desktop core on the fake backend: builder, run events and state, paths and the bundle
# layout, addresses and origins, versions, the access tables and check (on the real catalogue and
# the shell's capability, through the generator as in the shell's own build), the page bridge and
# the application scheme, the one-line rule of standard error, and the owners of C handles and
# temporary folders.
set(access_tables_source ${CMAKE_CURRENT_BINARY_DIR}/access_shell_tables.cpp)
kelvo_generate_acl(OUT ${access_tables_source}
  CAPABILITY ${PROJECT_SOURCE_DIR}/shell/capabilities/default.json
  CATALOGUE_DIRS ${PROJECT_SOURCE_DIR}/desktop/permissions
                 ${PROJECT_SOURCE_DIR}/plugins/dialog/permissions
                 ${PROJECT_SOURCE_DIR}/plugins/updater/permissions)

add_executable(desktop_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/run_events_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/paths_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/bundle_layout_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/relaunch_target_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/url_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/semver_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/control_escape_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/c_handle_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temp_folder_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_tables_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_glob_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_origin_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_bridge_access_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_bridge_commands_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_bridge_scheme_test.cpp
  ${access_tables_source})
target_include_directories(desktop_unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/desktop/src)
# The URL reader's table is read by Node's URL as well, its reference.
find_program(KELVO_NODE node REQUIRED)
target_compile_definitions(desktop_unit_tests PRIVATE
  KELVO_NODE="${KELVO_NODE}"
  KELVO_URL_REFERENCE="${PROJECT_SOURCE_DIR}/tests/support/url_reference.js"
  KELVO_URL_CASES="${PROJECT_SOURCE_DIR}/tests/fixtures/url_cases.json")
target_link_libraries(desktop_unit_tests PRIVATE
  desktop_core PkgConfig::PLIST GTest::gtest_main kelvo_warnings)
gtest_discover_tests(desktop_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
