# The permission catalogue and the capability, read and resolved into what the access tables hold.
add_library(capability_resolver STATIC
  ${CMAKE_CURRENT_LIST_DIR}/acl/access_tables_source.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acl/capability.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acl/capability_resolver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acl/catalogue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/acl/json_fields.cpp)
target_link_libraries(capability_resolver PUBLIC tool_support nlohmann_json::nlohmann_json
  PRIVATE kelvo_warnings)

add_executable(generate_acl ${CMAKE_CURRENT_LIST_DIR}/generate_acl.cpp)
target_link_libraries(generate_acl PRIVATE capability_resolver kelvo_warnings)

# kelvo_generate_acl(OUT <file.cpp> CAPABILITY <file.json> CATALOGUE_DIRS <dir>... [SYMBOL <name>])
# Writes <file.cpp>, defining `extern const desktop::AccessTables <name>` (default
# kShellAccessTables; "ns::name" puts it in a namespace) from the manifests (*.json) in the
# catalogue directories and the capability. Add <file.cpp> to a target that links `desktop_core`.
function(kelvo_generate_acl)
  cmake_parse_arguments(PARSE_ARGV 0 ACL "" "OUT;CAPABILITY;SYMBOL" "CATALOGUE_DIRS")
  if(NOT ACL_OUT OR NOT ACL_CAPABILITY OR NOT ACL_CATALOGUE_DIRS)
    message(FATAL_ERROR "kelvo_generate_acl needs OUT, CAPABILITY and CATALOGUE_DIRS")
  endif()
  if(NOT ACL_SYMBOL)
    set(ACL_SYMBOL kShellAccessTables)
  endif()
  if(APPLE)
    set(platform macOS)
  else()
    set(platform linux)
  endif()
  set(catalogue_args)
  set(manifests)
  foreach(dir IN LISTS ACL_CATALOGUE_DIRS)
    list(APPEND catalogue_args --catalogue ${dir})
    file(GLOB dir_manifests CONFIGURE_DEPENDS ${dir}/*.json)
    list(APPEND manifests ${dir_manifests})
  endforeach()
  add_custom_command(OUTPUT ${ACL_OUT}
    COMMAND generate_acl --capability ${ACL_CAPABILITY} ${catalogue_args} --platform ${platform}
            --symbol ${ACL_SYMBOL} --output ${ACL_OUT}
    DEPENDS generate_acl ${ACL_CAPABILITY} ${manifests}
    COMMENT "Resolving the capability into the allowed-command table"
    VERBATIM)
endfunction()
