# A program of the list, declared in its folder's CMakeLists.txt:
#
#   add_lister(NAME INPUT e.in OUTPUT e.out
#              PARAMETERS n 1 10 [k 0 200 ...]      each parameter's name and range
#              LARGE_INPUT 10                       a listing of several MiB
#              [LONG_INPUT 21]                      one of about 60 MB, which threads write, and
#                                                   which some tests stop part way
#              LARGEST_INPUTS 10 [...])             inputs at the far edges, run to their end
#
# Its folder holds NAME.cpp (its generator and main), NAME.1 (its page),
# example.in (the input run-examples shows), and, for the tests,
# reference_listing.cpp (the listing made a second, slow way, as
# NAME::reference_lines) and its own tests. The record tells the shared tests
# what to run it with; they take every program from the list.
function(add_lister name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INPUT;OUTPUT;LARGE_INPUT;LONG_INPUT" "PARAMETERS;LARGEST_INPUTS")
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE frame lines)
  install(TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY LISTERS_NAMES ${name})
  foreach(field INPUT OUTPUT LARGE_INPUT LONG_INPUT PARAMETERS LARGEST_INPUTS)
    set_property(GLOBAL PROPERTY LISTER_${name}_${field} "${arg_${field}}")
  endforeach()
  if(BUILD_TESTING)
    add_library(${name}_reference STATIC reference_listing.cpp)
    target_include_directories(${name}_reference PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# A test program of the suite from NAME.cpp beside the call, one test for
# each of its GoogleTest tests. LABEL says which workflows leave it out:
#   long             its listings are long, and shorter tests reach their
#                    paths too: left to the release build, the sanitizers
#                    and the Windows run
#   single-threaded  no run of it writes with several threads, so that
#                    ThreadSanitizer has nothing to look at there
# RUN_SERIAL for a test that measures time.
function(add_lister_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "RUN_SERIAL" "LABEL" "")
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM test_support)
  set(properties TIMEOUT 600)
  if(arg_LABEL)
    list(APPEND properties LABELS ${arg_LABEL})
  endif()
  if(arg_RUN_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties})
endfunction()

# The tests' records of the programs, from their add_lister calls, in the
# list's order: tested::NAME for each and tested::all, in programs.hpp of
# the tests' build folder. The path is that of the programs under test:
# this build's, or those of LISTERS_STATIC_PROGRAMS or
# LISTERS_WINDOWS_PROGRAMS.
function(write_tested_programs)
  get_property(names GLOBAL PROPERTY LISTERS_NAMES)
  set(declarations)
  set(records)
  foreach(name IN LISTS names)
    foreach(field INPUT OUTPUT LARGE_INPUT LONG_INPUT PARAMETERS LARGEST_INPUTS)
      get_property(${field} GLOBAL PROPERTY LISTER_${name}_${field})
    endforeach()
    if(LISTERS_WINDOWS_PROGRAMS)
      set(path ${LISTERS_WINDOWS_PROGRAMS}/${name}/${name}.exe)
    elseif(LISTERS_STATIC_PROGRAMS)
      set(path ${LISTERS_STATIC_PROGRAMS}/${name}/${name})
    else()
      set(path $<TARGET_FILE:${name}>)
    endif()
    file(READ ${PROJECT_SOURCE_DIR}/${name}/example.in example)
    string(STRIP "${example}" example)
    string(REPLACE "\n" " " example "${example}")
    set(parameters)
    list(LENGTH PARAMETERS count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 3)
      math(EXPR low "${i} + 1")
      math(EXPR high "${i} + 2")
      list(GET PARAMETERS ${i} parameter)
      list(GET PARAMETERS ${low} lowest)
      list(GET PARAMETERS ${high} highest)
      list(APPEND parameters "{\"${parameter}\", ${lowest}, ${highest}}")
    endforeach()
    list(JOIN parameters ", " parameters)
    list(TRANSFORM LARGEST_INPUTS PREPEND "\"")
    list(TRANSFORM LARGEST_INPUTS APPEND "\"")
    list(JOIN LARGEST_INPUTS ", " largest)
    string(APPEND declarations
           "namespace ${name} {\ntesting_support::ReferenceLines reference_lines(const std::vector<int>& values);\n}\n")
    string(APPEND records "inline const Program ${name}{\"${name}\", \"${path}\", \"${INPUT}\", \"${OUTPUT}\", "
                          "{${parameters}}, \"${example}\", \"${LARGE_INPUT}\", \"${LONG_INPUT}\", {${largest}}, "
                          "&::${name}::reference_lines};\n")
    target_link_libraries(test_support PUBLIC ${name}_reference)
  endforeach()
  list(JOIN names ", " all)
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/tests/programs.hpp CONTENT "#pragma once
// Made by CMake from the programs' records (add_lister in each program's folder).
#include <vector>

#include \"tests/program_runner.hpp\"

${declarations}
namespace tested {
using testing_support::Program;
${records}inline const Program all[] = {${all}};
}  // namespace tested
")
endfunction()
