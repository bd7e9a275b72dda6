# The built shell in temporary bundles under a private Xvfb; each holds port 3080 and the display.
function(kelvo_e2e_test name file)
  add_test(NAME e2e.${name}
    COMMAND ${KELVO_XVFB_RUN} node --test ${CMAKE_CURRENT_LIST_DIR}/${file})
  set_tests_properties(e2e.${name} PROPERTIES
    LABELS e2e
    RESOURCE_LOCK "${KELVO_PORT_LOCK};${KELVO_DISPLAY_LOCK}"
    TIMEOUT 900
    ENVIRONMENT "KELVO_SHELL=$<TARGET_FILE:kelvo-trellium>;KELVO_X11_CLOSE=${KELVO_X11_CLOSE};KELVO_IDENTIFIER=${KELVO_IDENTIFIER};KELVO_SCREEN=1300x820x24")
endfunction()

kelvo_e2e_test(shell_start shell_start.test.js)
kelvo_e2e_test(app_scheme_error_page app_scheme_error_page.test.js)
