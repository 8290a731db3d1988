# A deliverable is one shared library built from its checked-in export table
# exports/<NAME>.tsv. From the table come, at configure time:
#   - the linker version script (only table names are exported),
#   - the public C header include/<NAME>.h in the build tree,
#   - a module-definition file with the ordinals for a Windows build.
# `cmake --install` puts the five libraries, their headers (with kvr_types.h, which
# they include) and a pkg-config file per library under the prefix; nothing else
# of the build is installed.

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

include(GNUInstallDirs)
set(KVR_PKGCONFIG_DIR ${KVR_GENERATED_DIR}/pkgconfig)
list(TRANSFORM KVR_DELIVERABLES APPEND ".h" OUTPUT_VARIABLE kvr_headers)
list(TRANSFORM kvr_headers PREPEND "${KVR_GENERATED_INCLUDE}/")
install(FILES ${kvr_headers} ${CMAKE_SOURCE_DIR}/include/kvr_types.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The pkg-config files name their folders from their own place (${pcfiledir}), so
# the prefix given to `cmake --install --prefix` needs no new configure.
file(RELATIVE_PATH kvr_pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" kvr_pc_to_prefix ${kvr_pc_to_prefix})

# kvr_deliverable(NAME PROFILE <profile> DESCRIPTION <text> EXPORTS <object library>...
#                 [WHOLE <component>...] [COMPONENTS <component>...] [NEEDS <deliverable>...])
# One shared library: its export layers (object libraries), the components it
# carries (WHOLE: every object goes in, for components that hold exports nobody
# inside references), the utility profile weq_profile_<profile>, and the
# deliverables it is bound to at load time. Only names of its table are exported.
# The description is the one line of its pkg-config file.
function(kvr_deliverable name)
  cmake_parse_arguments(ARG "" "PROFILE;DESCRIPTION" "EXPORTS;WHOLE;COMPONENTS;NEEDS" ${ARGN})
  if(NOT ARG_PROFILE OR NOT ARG_EXPORTS OR NOT ARG_DESCRIPTION)
    message(FATAL_ERROR "kvr_deliverable(${name}): PROFILE, DESCRIPTION and EXPORTS are required")
  endif()
  add_library(${name} SHARED)
  set(map ${KVR_GENERATED_DIR}/exports/${name}.map)
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${KVR_LIB_DIR}
    BUILD_RPATH "$ORIGIN"
    INSTALL_RPATH "$ORIGIN"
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
  kvr_install_deliverable(${name} "${ARG_DESCRIPTION}" "${ARG_NEEDS}")
endfunction()

# The installed library and its pkg-config file. The libraries carry no "lib"
# prefix, so the file links them by file name (-l:KVRDIS40.so). The version is
# the generation the name ends with (KVRDIS40: 4.0, Isogon32: 3.2).
function(kvr_install_deliverable name description needs)
  install(TARGETS ${name} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
  string(REGEX MATCH "([0-9])([0-9])$" generation ${name})
  set(version ${CMAKE_MATCH_1}.${CMAKE_MATCH_2})
  set(requires)
  if(needs)
    list(JOIN needs " " requires)
    set(requires "Requires.private: ${requires}\n")
  endif()
  set(pc ${KVR_PKGCONFIG_DIR}/${name}.pc)
  file(CONFIGURE OUTPUT ${pc} @ONLY CONTENT [=[
prefix=${pcfiledir}/@kvr_pc_to_prefix@
libdir=${prefix}/@CMAKE_INSTALL_LIBDIR@
includedir=${prefix}/@CMAKE_INSTALL_INCLUDEDIR@

Name: @name@
Description: @description@
Version: @version@
@requires@Cflags: -I${includedir}
Libs: -L${libdir} -l:@name@.so
]=])
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
