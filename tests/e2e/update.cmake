# The update task end to end: the shell built twice more, once against a local HTTPS update server
# with a throw-away release key, once with a plain-http endpoint that must refuse to build the app.
set(KELVO_UPDATE_E2E_DIR ${CMAKE_CURRENT_BINARY_DIR}/update_e2e)
set(KELVO_UPDATE_E2E_PORT 38443)
set(KELVO_UPDATE_E2E_IDENTIFIER com.kelvo.update-e2e)
file(MAKE_DIRECTORY ${KELVO_UPDATE_E2E_DIR})

# The key pair is made once per build tree; the secret half never leaves it.
if(NOT EXISTS ${KELVO_UPDATE_E2E_DIR}/release.pub OR NOT EXISTS ${KELVO_UPDATE_E2E_DIR}/release.key)
  execute_process(
    COMMAND minisign -G -W -f -p ${KELVO_UPDATE_E2E_DIR}/release.pub -s ${KELVO_UPDATE_E2E_DIR}/release.key
    RESULT_VARIABLE keygen_status OUTPUT_QUIET ERROR_VARIABLE keygen_error)
  if(NOT keygen_status EQUAL 0)
    message(FATAL_ERROR "minisign could not make the test release key: ${keygen_error}")
  endif()
endif()
execute_process(COMMAND base64 -w0 ${KELVO_UPDATE_E2E_DIR}/release.pub
  OUTPUT_VARIABLE KELVO_UPDATE_E2E_PUBKEY RESULT_VARIABLE encode_status)
if(NOT encode_status EQUAL 0)
  message(FATAL_ERROR "the test release key could not be encoded")
endif()

kelvo_shell_tables(update_e2e_tables
  IDENTIFIER ${KELVO_UPDATE_E2E_IDENTIFIER}
  ENDPOINT https://127.0.0.1:${KELVO_UPDATE_E2E_PORT}/latest.json
  PUBKEY ${KELVO_UPDATE_E2E_PUBKEY})
kelvo_shell_program(kelvo-trellium-update-e2e update_e2e_tables)

kelvo_shell_tables(insecure_endpoint_tables
  IDENTIFIER ${KELVO_UPDATE_E2E_IDENTIFIER}
  ENDPOINT http://127.0.0.1:${KELVO_UPDATE_E2E_PORT}/latest.json
  PUBKEY ${KELVO_UPDATE_E2E_PUBKEY})
kelvo_shell_program(kelvo-trellium-insecure-endpoint insecure_endpoint_tables)

set(update_e2e_env
  KELVO_SHELL=$<TARGET_FILE:kelvo-trellium-update-e2e>
  KELVO_INSECURE_SHELL=$<TARGET_FILE:kelvo-trellium-insecure-endpoint>
  KELVO_IDENTIFIER=${KELVO_UPDATE_E2E_IDENTIFIER}
  KELVO_UPDATE_KEY=${KELVO_UPDATE_E2E_DIR}/release.key
  KELVO_UPDATE_PORT=${KELVO_UPDATE_E2E_PORT}
  KELVO_X11_CLOSE=${KELVO_X11_CLOSE}
  KELVO_SCREEN=1300x820x24)
foreach(name IN ITEMS update_task insecure_endpoint)
  add_test(NAME e2e.${name}
    COMMAND ${KELVO_XVFB_RUN} node --test ${CMAKE_CURRENT_LIST_DIR}/${name}.test.js)
  set_tests_properties(e2e.${name} PROPERTIES
    LABELS e2e
    RESOURCE_LOCK "${KELVO_PORT_LOCK};${KELVO_DISPLAY_LOCK};port${KELVO_UPDATE_E2E_PORT}"
    TIMEOUT 900
    ENVIRONMENT "${update_e2e_env}")
endforeach()
