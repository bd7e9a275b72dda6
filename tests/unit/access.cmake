# The access tables come from the real catalogue and the shell's capability, through the
# generator, as in the shell's own build.
set(access_tables_source ${CMAKE_CURRENT_BINARY_DIR}/access_shell_tables.cpp)
kelvo_generate_acl(OUT ${access_tables_source}
  CAPABILITY ${PROJECT_SOURCE_DIR}/shell/capabilities/default.json
  CATALOGUE_DIRS ${PROJECT_SOURCE_DIR}/desktop/permissions
                 ${PROJECT_SOURCE_DIR}/plugins/dialog/permissions
                 ${PROJECT_SOURCE_DIR}/plugins/updater/permissions)

add_executable(access_unit_tests
  ${CMAKE_CURRENT_LIST_DIR}/access_tables_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_check_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_glob_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/access_origin_test.cpp
  ${access_tables_source})
target_link_libraries(access_unit_tests PRIVATE desktop_core GTest::gtest_main kelvo_warnings)
gtest_discover_tests(access_unit_tests PROPERTIES LABELS unit DISCOVERY_TIMEOUT 30)
