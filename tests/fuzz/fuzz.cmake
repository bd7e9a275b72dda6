# libFuzzer targets (KELVO_FUZZ=ON, see cmake/sanitizers.cmake). Each links the library it fuzzes
# as the product builds it, and runs in the test suite for a short while over its seeds:
#   ctest --test-dir build-fuzz -L fuzz
# Longer runs by hand: build-fuzz/tests/fuzz/<name>_fuzz -max_total_time=600 CORPUS SEEDS
enable_testing()
set(KELVO_FUZZ_SECONDS 20 CACHE STRING "length of each fuzz target's run in the test suite")
set(fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)
set(fuzz_out ${CMAKE_BINARY_DIR}/tests/fuzz)
add_custom_target(fuzz_targets)

# kelvo_fuzz_target(<name> <library>...): tests/fuzz/<name>_fuzz.cpp with seeds in corpus/<name>.
function(kelvo_fuzz_target name)
  set(target ${name}_fuzz)
  add_executable(${target} ${fuzz_dir}/${name}_fuzz.cpp)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${fuzz_out})
  target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${target} PRIVATE ${ARGN} kelvo_warnings)
  add_dependencies(fuzz_targets ${target})
  # New inputs go to the build folder's corpus; the committed seeds are only read.
  set(corpus ${fuzz_out}/corpus/${name})
  set(artifacts ${fuzz_out}/artifacts/${name}/)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  add_test(NAME fuzz.${name}
    COMMAND ${target} -max_total_time=${KELVO_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
      -print_final_stats=1 -artifact_prefix=${artifacts} ${corpus} ${fuzz_dir}/corpus/${name})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endfunction()

kelvo_fuzz_target(launch_token shell_core)
kelvo_fuzz_target(semver desktop_core)
kelvo_fuzz_target(release_manifest updater_plugin)
kelvo_fuzz_target(minisign_key updater_plugin PkgConfig::SODIUM)
kelvo_fuzz_target(minisign_signature updater_plugin PkgConfig::SODIUM)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
kelvo_fuzz_target(archive_unpack updater_plugin PkgConfig::ZLIB)
kelvo_fuzz_target(url desktop_core)
