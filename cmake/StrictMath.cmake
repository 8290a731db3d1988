# Codes of 18 digits travel as the bits of an int64 inside a double (small ones are
# denormals) and several roundings rely on strict IEEE arithmetic, so fast-math style
# flags must never reach a compile. The checks run at configure time.

set(_kvr_forbidden_flags -ffast-math -Ofast -funsafe-math-optimizations -ffinite-math-only
    -fno-signed-zeros -fassociative-math -freciprocal-math -fno-trapping-math)

function(_kvr_check_flag_list where flags)
  foreach(flag IN LISTS _kvr_forbidden_flags)
    string(FIND "${flags}" "${flag}" pos)
    if(NOT pos EQUAL -1)
      message(FATAL_ERROR "${flag} found in ${where}: fast-math style flags break code and rounding arithmetic")
    endif()
  endforeach()
endfunction()

function(_kvr_collect_targets dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _kvr_collect_targets("${sub}" more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called last in the top CMakeLists: global flags, directory options and every target.
function(kvr_forbid_fast_math)
  foreach(var CMAKE_C_FLAGS CMAKE_CXX_FLAGS CMAKE_C_FLAGS_${CMAKE_BUILD_TYPE} CMAKE_CXX_FLAGS_${CMAKE_BUILD_TYPE})
    string(TOUPPER "${var}" var)
    _kvr_check_flag_list("${var}" "${${var}}")
  endforeach()
  get_property(dir_opts DIRECTORY "${CMAKE_SOURCE_DIR}" PROPERTY COMPILE_OPTIONS)
  _kvr_check_flag_list("the directory compile options" "${dir_opts}")
  _kvr_collect_targets("${CMAKE_SOURCE_DIR}" targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(opts ${t} COMPILE_OPTIONS)
    get_target_property(iopts ${t} INTERFACE_COMPILE_OPTIONS)
    _kvr_check_flag_list("the compile options of ${t}" "${opts};${iopts}")
  endforeach()
  # The compiler itself must not define __FAST_MATH__ with the flags in force.
  include(CheckCXXSourceCompiles)
  unset(KVR_STRICT_IEEE_MATH CACHE)
  check_cxx_source_compiles("
    #if defined(__FAST_MATH__) || defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
    #error fast math
    #endif
    int main() { return 0; }" KVR_STRICT_IEEE_MATH)
  if(NOT KVR_STRICT_IEEE_MATH)
    message(FATAL_ERROR "the compiler runs with fast-math semantics; strict IEEE arithmetic is required")
  endif()
endfunction()
