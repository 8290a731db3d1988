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

# kvr_deliverable(NAME PROFILE <profile> EXPORTS <object library>...
#                 [WHOLE <component>...] [COMPONENTS <component>...] [NEEDS <deliverable>...])
# One shared library: its export layers (object libraries), the components it
# carries (WHOLE: every object goes in, for components that hold exports nobody
# inside references), the utility profile weq_profile_<profile>, and the
# deliverables it is bound to at load time. Only names of its table are exported.
function(kvr_deliverable name)
  cmake_parse_arguments(ARG "" "PROFILE" "EXPORTS;WHOLE;COMPONENTS;NEEDS" ${ARGN})
  if(NOT ARG_PROFILE OR NOT ARG_EXPORTS)
    message(FATAL_ERROR "kvr_deliverable(${name}): PROFILE and EXPORTS are required")
  endif()
  add_library(${name} SHARED)
  set(map ${KVR_GENERATED_DIR}/exports/${name}.map)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${KVR_LIB_DIR}
    BUILD_RPATH "$ORIGIN"
    LINKER_LANGUAGE CXX
    LINK_DEPENDS ${map})
  target_link_options(${name} PRIVATE -Wl,--version-script=${map} -Wl,--no-undefined)
  set(whole)
  foreach(component IN LISTS ARG_WHOLE)
    list(APPEND whole "$<LINK_LIBRARY:WHOLE_ARCHIVE,${component}>")
    # Wherever else the component comes in (through another component), whole too.
    set_property(TARGET ${name} PROPERTY LINK_LIBRARY_OVERRIDE_${component} WHOLE_ARCHIVE)
  endforeach()
  target_link_libraries(${name} PRIVATE ${ARG_EXPORTS} weq_profile_${ARG_PROFILE} ${whole} ${ARG_COMPONENTS}
                        Threads::Threads ${CMAKE_DL_LIBS})
  if(ARG_NEEDS)
    # Bound at load time, whether or not a symbol is used yet.
    target_link_options(${name} PRIVATE -Wl,--no-as-needed)
    target_link_libraries(${name} PRIVATE ${ARG_NEEDS})
  endif()
endfunction()
