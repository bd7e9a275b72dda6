# Supervision of the server child end to end: many launches and closes, and a server ended from
# outside. kelvo_e2e_test comes from shell.cmake, which is read before this file; it holds port
# 3080 and the display and runs under the private Xvfb.
kelvo_e2e_test(supervision supervision.test.js)
