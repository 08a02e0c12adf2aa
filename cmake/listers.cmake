# A program of the list, declared in its folder's CMakeLists.txt:
#
#   add_lister(NAME INPUT e.in OUTPUT e.out
#              PARAMETERS n 1 10 [k 0 200 ...]      each parameter's name and range
#              LARGE_INPUT 10                       a listing of several MiB
#              [LONG_INPUT 21]                      one of about 60 MB, which threads write, and
#                                                   which some tests stop part way
#              LARGEST_INPUTS 10 [...]              inputs at the far edges, run to their end
#              DIGESTED n 1 10 [k 0 200 ...])       the values whose listings of at most 8 MiB
#                                                   the table of digests holds
#                                                   (data/listings.sha256)
#
# The table's tool walks the first of the DIGESTED values up, the others
# held, until a listing passes 8 MiB: a listing must grow with that value.
#
# Its folder holds NAME.cpp (its generator and main), NAME.1 (its page),
# example.in (the input run-examples shows), and, for the tests,
# reference_listing.cpp (the listing made a second, slow way, as
# NAME::reference_lines) and its own tests. The record tells the shared tests
# what to run it with; they take every program from the list.
function(add_lister name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "INPUT;OUTPUT;LARGE_INPUT;LONG_INPUT" "PARAMETERS;LARGEST_INPUTS;DIGESTED")
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE frame)
  install(TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY LISTERS_NAMES ${name})
  foreach(field INPUT OUTPUT LARGE_INPUT LONG_INPUT PARAMETERS LARGEST_INPUTS DIGESTED)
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

# Parameters given as name, lowest and highest value, one after another, as
# the initializer of a std::vector<Parameter>'s elements.
function(parameter_records result triples)
  set(records)
  list(LENGTH triples count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR low "${i} + 1")
    math(EXPR high "${i} + 2")
    list(GET triples ${i} parameter)
    list(GET triples ${low} lowest)
    list(GET triples ${high} highest)
    list(APPEND records "{\"${parameter}\", ${lowest}, ${highest}}")
  endforeach()
  list(JOIN records ", " records)
  set(${result} "${records}" PARENT_SCOPE)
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
    foreach(field INPUT OUTPUT LARGE_INPUT LONG_INPUT PARAMETERS LARGEST_INPUTS DIGESTED)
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
    parameter_records(parameters "${PARAMETERS}")
    parameter_records(digested "${DIGESTED}")
    list(TRANSFORM LARGEST_INPUTS PREPEND "\"")
    list(TRANSFORM LARGEST_INPUTS APPEND "\"")
    list(JOIN LARGEST_INPUTS ", " largest)
    string(APPEND declarations
           "namespace ${name} {\ntesting_support::ReferenceLines reference_lines(const std::vector<int>& values);\n}\n")
    string(APPEND records "inline const Program ${name}{\"${name}\", \"${path}\", \"${INPUT}\", \"${OUTPUT}\", "
                          "{${parameters}}, \"${example}\", \"${LARGE_INPUT}\", \"${LONG_INPUT}\", {${largest}}, "
                          "{${digested}}, &::${name}::reference_lines};\n")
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
