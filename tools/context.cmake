add_executable(generate_context ${CMAKE_CURRENT_LIST_DIR}/generate_context.cpp)
target_link_libraries(generate_context PRIVATE tool_support nlohmann_json::nlohmann_json PkgConfig::PNG kelvo_warnings)

# kelvo_generate_context(OUT <file.cpp> CONFIG <app.json> IDENTIFIER <id> ENDPOINT <url> PUBKEY <key>)
function(kelvo_generate_context)
  cmake_parse_arguments(GEN "" "OUT;CONFIG;IDENTIFIER;ENDPOINT;PUBKEY" "" ${ARGN})
  get_filename_component(config_dir ${GEN_CONFIG} DIRECTORY)
  file(GLOB_RECURSE inputs CONFIGURE_DEPENDS ${config_dir}/icons/* ${config_dir}/../ui/*)
  add_custom_command(OUTPUT ${GEN_OUT}
    COMMAND generate_context --config ${GEN_CONFIG} --identifier ${GEN_IDENTIFIER}
            --endpoint ${GEN_ENDPOINT} --pubkey ${GEN_PUBKEY} --out ${GEN_OUT}
    DEPENDS generate_context ${GEN_CONFIG} ${inputs}
    COMMENT "Generating the application context tables"
    VERBATIM)
endfunction()

add_executable(embed_text ${CMAKE_CURRENT_LIST_DIR}/embed_text.cpp)

# kelvo_embed_text(TARGET <lib> INPUT <file> NAMESPACE <ns> FUNCTION <name>): adds to <lib> a source
# defining `std::string_view <ns>::<name>()` that returns the file's text.
function(kelvo_embed_text)
  cmake_parse_arguments(EMB "" "TARGET;INPUT;NAMESPACE;FUNCTION" "" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded_${EMB_FUNCTION}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND embed_text ${EMB_INPUT} ${EMB_NAMESPACE} ${EMB_FUNCTION} ${out}
    DEPENDS embed_text ${EMB_INPUT}
    VERBATIM)
  target_sources(${EMB_TARGET} PRIVATE ${out})
endfunction()
