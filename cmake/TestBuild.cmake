# How the test programs are compiled. Called last in the top CMakeLists, once every
# folder has defined its targets.
#
# The tests' own sources are compiled without optimization: they call into the
# components and the test support, which keep the build's -O2, and optimizing the
# code of the test bodies and assertions took about half of their compile time.
# -ffp-contract=off stays in force, so arithmetic done in a test gives the same
# results at any level. (A precompiled GoogleTest header was tried and measured:
# reading its 120 MB in every compile cost more system time than the parsing it
# saved.)

function(_kvr_is_gtest_program target out)
  set(result OFF)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(libs ${target} LINK_LIBRARIES)
    get_target_property(sources ${target} SOURCES)
    if(libs MATCHES "GTest::gtest_main" AND NOT sources MATCHES "\\.c(;|$)")
      set(result ON)
    endif()
  endif()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(kvr_compile_tests)
  _kvr_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    _kvr_is_gtest_program(${t} is_test)
    if(NOT is_test)
      continue()
    endif()
    target_compile_options(${t} PRIVATE -O0)
    # A component's own source compiled into a test program keeps -O2.
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(src IN LISTS sources)
      if(NOT src MATCHES "(_test\\.cpp|test_profile\\.cpp)$")
        cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir})
        set_source_files_properties(${src} TARGET_DIRECTORY ${t} PROPERTIES COMPILE_OPTIONS -O2)
      endif()
    endforeach()
  endforeach()
endfunction()
