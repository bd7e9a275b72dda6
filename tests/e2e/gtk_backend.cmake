# The GTK backend end to end, under a private Xvfb (no window manager) at two GDK scales, and once
# with no display at all.
add_executable(gtk_backend_test ${CMAKE_CURRENT_SOURCE_DIR}/e2e/gtk_backend_test.cpp)
target_link_libraries(gtk_backend_test PRIVATE desktop_gtk kelvo_warnings PkgConfig::X11 GTest::gtest_main)
add_dependencies(gtk_backend_test x11_close_window)

set(gtk_backend_test_env
  KELVO_SCREEN=1300x820x24
  KELVO_X11_CLOSE=${KELVO_X11_CLOSE}
  KELVO_PAGE_SERVER=${CMAKE_CURRENT_SOURCE_DIR}/e2e/gtk_backend_pages.js)

add_test(NAME gtk_backend_e2e
  COMMAND ${KELVO_XVFB_RUN} $<TARGET_FILE:gtk_backend_test> --gtest_filter=GtkBackend.*)
add_test(NAME gtk_backend_scale2_e2e
  COMMAND ${KELVO_XVFB_RUN} $<TARGET_FILE:gtk_backend_test>
    --gtest_filter=GtkBackend.PrimaryMonitor*:GtkBackend.Window*)
set_tests_properties(gtk_backend_e2e gtk_backend_scale2_e2e PROPERTIES
  LABELS e2e RESOURCE_LOCK ${KELVO_DISPLAY_LOCK} TIMEOUT 120 ENVIRONMENT "${gtk_backend_test_env}")
set_property(TEST gtk_backend_scale2_e2e APPEND PROPERTY ENVIRONMENT GDK_SCALE=2)

add_test(NAME gtk_backend_no_display
  COMMAND $<TARGET_FILE:gtk_backend_test> --gtest_filter=GtkBackendWithoutDisplay.*)
set_tests_properties(gtk_backend_no_display PROPERTIES
  LABELS integration ENVIRONMENT_MODIFICATION "WAYLAND_DISPLAY=unset:;GDK_BACKEND=set:x11")
