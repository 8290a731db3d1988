# A deliverable is one shared library built from its checked-in export table
# exports/<NAME>.tsv. From the table come, at configure time:
#   - the linker version script (only table names are exported),
#   - the public C header include/<NAME>.h in the build tree,
#   - a module-definition file with the ordinals for a Windows build.

set(KVR_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(KVR_GENERATED_INCLUDE ${KVR_GENERATED_DIR}/include)
set(KVR_LIB_DIR ${CMAKE_BINARY_DIR}/lib)
set(KVR_DELIVERABLES KVRLIB40 KVRDIS40 KVRCMP40 WEQ40 Isogon32)

foreach(lib IN LISTS KVR_DELIVERABLES)
  set(table ${CMAKE_SOURCE_DIR}/exports/${lib}.tsv)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${table})
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/exports.py generate
            --table ${table} --out ${KVR_GENERATED_DIR}
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cannot generate the export files of ${lib}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/exports.py)

# kvr_deliverable(NAME SOURCES src... [LINK target...])
function(kvr_deliverable name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set(map ${KVR_GENERATED_DIR}/exports/${name}.map)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${KVR_LIB_DIR}
    BUILD_RPATH "$ORIGIN"
    LINK_DEPENDS ${map})
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LINK} Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

# KVRDIS40 is bound to KVRLIB40 at load time, whether or not a symbol is used yet.
function(kvr_needs name dependency)
  target_link_options(${name} PRIVATE -Wl,--no-as-needed)
  target_link_libraries(${name} PRIVATE ${dependency})
endfunction()
