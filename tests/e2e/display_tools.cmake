# Tools of the tests that need a display; tests/CMakeLists.txt reads this before the other e2e files.
#   KELVO_XVFB_RUN   (tests/CMakeLists.txt) runs a command against a private Xvfb
#   KELVO_X11_CLOSE  closes a window as a window manager does: x11-close-window WINDOW-ID|TITLE
add_executable(x11_close_window ${CMAKE_CURRENT_SOURCE_DIR}/support/x11_close_window.cpp)
set_target_properties(x11_close_window PROPERTIES OUTPUT_NAME x11-close-window)
# The owner template of the desktop layer is header-only; the tool links nothing of it.
target_include_directories(x11_close_window PRIVATE ${PROJECT_SOURCE_DIR}/desktop/include)
target_link_libraries(x11_close_window PRIVATE kelvo_warnings PkgConfig::X11)
set(KELVO_X11_CLOSE $<TARGET_FILE:x11_close_window>)
