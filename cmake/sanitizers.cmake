# Builds with run-time checkers. Each goes into a build folder of its own, since the flags apply to
# every target, the libraries under test included:
#
#   -DKELVO_SANITIZE=address,undefined   AddressSanitizer and UndefinedBehaviorSanitizer
#   -DKELVO_SANITIZE=thread              ThreadSanitizer
#   -DKELVO_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_C_COMPILER=clang-16
#                                        libFuzzer targets of tests/fuzz, with ASan and UBSan
set(KELVO_SANITIZE "" CACHE STRING "sanitizers for every target: address,undefined or thread")
option(KELVO_FUZZ "build the libFuzzer targets (clang) and register their short runs" OFF)

if(KELVO_SANITIZE)
  if(NOT KELVO_SANITIZE MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
    message(FATAL_ERROR "KELVO_SANITIZE must be address,undefined or thread, not ${KELVO_SANITIZE}")
  endif()
  # A finding ends the program, so that a test cannot pass over it.
  add_compile_options(-fsanitize=${KELVO_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${KELVO_SANITIZE})
endif()

if(KELVO_FUZZ)
  if(KELVO_SANITIZE)
    message(FATAL_ERROR "KELVO_FUZZ brings its own sanitizers; leave KELVO_SANITIZE empty")
  endif()
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
    message(FATAL_ERROR "KELVO_FUZZ needs clang 16 or later (-DCMAKE_CXX_COMPILER=clang++-16)")
  endif()
  # Every library is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # libstdc++ 12 offers std::expected only when the compiler reports C++20 concepts in full.
  # Clang 16 implements what <expected> relies on (conditionally trivial special members) but
  # still reports the older value.
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts>
                      $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
  # The targets link the project's libraries, so they are read once those exist.
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR}
    CALL include ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz.cmake)
endif()
