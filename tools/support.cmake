# What the generators share: reading their inputs, spelling C++ literals, putting the output in
# place and reporting an error.
add_library(tool_support STATIC
  ${CMAKE_CURRENT_LIST_DIR}/support/cxx_literal.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/generated_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/text_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/tool_exit.cpp)
target_include_directories(tool_support PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${PROJECT_SOURCE_DIR}/desktop/include)
target_link_libraries(tool_support PRIVATE kelvo_warnings)
