# The unit layer runs on the fake backend: none of its programs may load the windowing toolkit, so
# that a dependency on GTK creeping into the desktop core or the shell's library fails here and not
# only on a machine without a display.
add_test(NAME unit_programs_load_no_toolkit
  COMMAND ${CMAKE_COMMAND} -DCTEST=${CMAKE_CTEST_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -P ${CMAKE_CURRENT_LIST_DIR}/../support/unit_links_check.cmake)
set_tests_properties(unit_programs_load_no_toolkit PROPERTIES LABELS unit)
