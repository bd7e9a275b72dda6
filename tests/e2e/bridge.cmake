# The page bridge end to end under a private Xvfb: the shell's own window on the stand-in server's
# page (port 3080), and a program on the desktop layer that serves a local page on the application
# scheme.
add_executable(bridge_app ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_app.cpp)
kelvo_embed_text(TARGET bridge_app INPUT ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_app_page.html
  NAMESPACE bridge_app FUNCTION test_page)
target_link_libraries(bridge_app PRIVATE desktop_gtk shell_access_tables kelvo_warnings)

add_test(NAME e2e.bridge_shell
  COMMAND ${KELVO_XVFB_RUN} node --test ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_shell.test.js)
add_test(NAME e2e.bridge_app
  COMMAND ${KELVO_XVFB_RUN} node --test ${CMAKE_CURRENT_SOURCE_DIR}/e2e/bridge_app.test.js)
set_tests_properties(e2e.bridge_shell e2e.bridge_app PROPERTIES
  LABELS e2e
  RESOURCE_LOCK "${KELVO_PORT_LOCK};${KELVO_DISPLAY_LOCK}"
  TIMEOUT 300
  ENVIRONMENT "KELVO_SHELL=$<TARGET_FILE:kelvo-trellium>;KELVO_BRIDGE_APP=$<TARGET_FILE:bridge_app>;KELVO_X11_CLOSE=${KELVO_X11_CLOSE};KELVO_IDENTIFIER=${KELVO_IDENTIFIER};KELVO_SCREEN=1300x820x24")
