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
#
# Each test program's own sources are compiled as one unit (a unity build): the
# GoogleTest, standard and project headers are read once per program instead of
# once per file, which halves the build. So a name in a test file's anonymous
# namespace must not be declared again by another test file of its program. The
# files below keep such names (small fixtures and constants that differ from
# file to file) and are compiled alone.
set(_kvr_tests_compiled_alone
  analyses/multi_area_test.cpp analyses/opt_point_test.cpp
  builder/path_one_kvr_end_to_end_test.cpp builder/path_one_msr_end_to_end_test.cpp
  hostapi/fare_walks_test.cpp hostapi/road_convert_test.cpp hostapi/super_polygon_test.cpp
  platform/ui_menu_test.cpp platform/ui_window_test.cpp
  roadnet/info_records_test.cpp roadnet/network_load_test.cpp roadnet/node_query_test.cpp
  roadnet/range_points_test.cpp roadnet/route_detail_test.cpp roadnet/route_lists_test.cpp
  roadnet/search_kernels_test.cpp
  roadnet/route_name_report_test.cpp roadnet/speed_stats_dialog_test.cpp
  tables/table_state_test.cpp
  utility/datum_grid_proj_test.cpp utility/datum_object_test.cpp utility/page_alloc_test.cpp)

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
    set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
    # A component's own source compiled into a test program keeps -O2.
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(src IN LISTS sources)
      cmake_path(ABSOLUTE_PATH src BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE relative)
      if(NOT src MATCHES "(_test\\.cpp|test_profile\\.cpp)$")
        set_source_files_properties(${path} TARGET_DIRECTORY ${t} PROPERTIES COMPILE_OPTIONS -O2
          SKIP_UNITY_BUILD_INCLUSION ON)
      elseif(relative IN_LIST _kvr_tests_compiled_alone)
        set_source_files_properties(${path} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()
