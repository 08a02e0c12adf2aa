# How every program is built and linked, the frame's code with it (the frame
# links this and hands it on to every program that add_lister makes).
#
# The programs' code is held to stricter warnings than the tests'. Nothing in
# it throws: a stopped run ends each thread's work through its output
# (ListingOutput::stopped), so it carries no exception support, whose start
# alone would cost every run an allocation.
#
# On Windows everything is linked in, so that no DLL has to stand beside the
# .exe. Elsewhere the programs link the C library as the system's packages
# do, hardened (fortified calls, a stack protector, read-only relocations
# bound at start), with the C++ runtime linked in: loading it would cost
# every run more than the smallest listings take, and the package then
# needs the C library alone. With LISTERS_FULLY_STATIC they need no shared
# library at all, for an archive that runs on any Linux distribution.
option(LISTERS_FULLY_STATIC "Link the programs with no shared library at all" OFF)
add_library(lister_build INTERFACE)
target_compile_options(lister_build INTERFACE -Wconversion -Wshadow -fno-exceptions)
if(WIN32 OR LISTERS_FULLY_STATIC)
  target_link_options(lister_build INTERFACE -static)
else()
  target_link_options(lister_build INTERFACE -static-libstdc++ -static-libgcc)
endif()
if(NOT WIN32)
  target_compile_definitions(lister_build INTERFACE $<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  target_compile_options(lister_build INTERFACE -fstack-protector-strong)
  target_link_options(lister_build INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()

# A program of the list, declared in its folder's CMakeLists.txt by its
# record, the one place where its name, its files and its parameters are
# written:
#
#   add_lister(NAME INPUT e.in OUTPUT e.out
#              PARAMETERS n 1 10 [k 0 200 ...]   each number it reads, in order, with its lowest and
#                                                highest value
#              LARGE_INPUT 10                    a listing of a few MiB, under 32 MiB (one thread writes it)
#              [LONG_INPUT 21]                   one of 32 MiB to about 100 MB, which threads write where the
#                                                file takes it whole, and which some tests stop part way
#              LARGEST_INPUTS 10 [...]           inputs at the far edges of its ranges, run to their end
#              BENCH_INPUTS 9 10 [...]           the inputs the benchmarks time by default
#              DIGESTED n 1 10 [k 0 200 ...]     the values whose listings of at most 8 MiB the table of
#                                                digests holds (NAME/listings.sha256)
#              [FINITE])                         its family is finite, the listings of DIGESTED: the table
#                                                holds every one, of any size
#
# Without FINITE, the table's tool walks the first of the DIGESTED values
# up, the others held, until a listing passes 8 MiB: a listing must grow with
# that value.
#
# Its folder holds NAME.cpp (its listing and main), NAME.1 (its page),
# example.in (the input run-examples shows and the tests start from), and
# for the tests reference_listing.{hpp,cpp} (the listing made a second,
# slow way, as NAME::reference_lines) and its own tests. From the record the
# build makes NAME/record.hpp in the build folder (cmake/program_record.hpp.in),
# which NAME.cpp gives the frame; the tests' record of the program
# (tests/tested_program.hpp.in); and the lists that the pages, the packages,
# run-examples and the benchmarks read.
function(add_lister name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "FINITE" "INPUT;OUTPUT;LARGE_INPUT;LONG_INPUT"
                        "PARAMETERS;LARGEST_INPUTS;BENCH_INPUTS;DIGESTED")
  format_parameters(record_parameters "${arg_PARAMETERS}" "{\"@name@\", @lowest@, @highest@}" ", ")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/program_record.hpp.in ${CMAKE_CURRENT_BINARY_DIR}/record.hpp @ONLY)

  add_executable(${name} ${name}.cpp)
  target_include_directories(${name} PRIVATE ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE frame lines)
  install(TARGETS ${name})
  set_property(GLOBAL APPEND PROPERTY LISTERS_NAMES ${name})
  foreach(field INPUT OUTPUT PARAMETERS LARGE_INPUT LONG_INPUT LARGEST_INPUTS BENCH_INPUTS DIGESTED FINITE)
    set_property(GLOBAL PROPERTY LISTER_${name}_${field} "${arg_${field}}")
  endforeach()
  if(BUILD_TESTING)
    add_library(${name}_reference STATIC reference_listing.cpp)
    target_include_directories(${name}_reference PUBLIC ${PROJECT_SOURCE_DIR})
  endif()
endfunction()

# Parameters given as name, lowest and highest value, one after another,
# each as `format` with @name@, @lowest@ and @highest@ filled in, joined by
# `separator`: the initializers of frame::Parameter records, or their text.
function(format_parameters result triples format separator)
  set(formatted)
  list(LENGTH triples count)
  math(EXPR last "${count} - 1")
  foreach(i RANGE 0 ${last} 3)
    math(EXPR low "${i} + 1")
    math(EXPR high "${i} + 2")
    list(GET triples ${i} name)
    list(GET triples ${low} lowest)
    list(GET triples ${high} highest)
    string(CONFIGURE "${format}" one @ONLY)
    list(APPEND formatted "${one}")
  endforeach()
  list(JOIN formatted "${separator}" formatted)
  set(${result} "${formatted}" PARENT_SCOPE)
endfunction()

# A test program of the suite from NAME.cpp beside the call, one test for
# each of its GoogleTest tests. LABEL says which workflows leave it out:
#   long             its listings are long, and shorter tests reach their
#                    paths too: left to the release build, the sanitizers
#                    and the Windows run
#   single-threaded  no run of it writes with several threads, so that
#                    ThreadSanitizer has nothing to look at there
function(add_lister_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "LABEL" "")
  add_executable(${name} ${name}.cpp)
  target_link_libraries(${name} PRIVATE test_support GTest::gtest_main)
  target_precompile_headers(${name} REUSE_FROM test_support)
  # One of the slots that cap the tests run at once (CMAKE_BUILD_PARALLEL_LEVEL).
  set(properties TIMEOUT 600 RESOURCE_GROUPS jobs:1)
  if(arg_LABEL)
    list(APPEND properties LABELS ${arg_LABEL})
  endif()
  if(LISTERS_WINDOWS_PROGRAMS)
    list(APPEND properties FIXTURES_REQUIRED wine_session)
  endif()
  gtest_discover_tests(${name} PROPERTIES ${properties})
endfunction()

# The tests' records of the programs, from their add_lister calls, in the
# list's order: tested::NAME for each (tests/tested/NAME.hpp of the build
# folder) and tested::all (programs.hpp). The path is that of the programs
# under test: this build's, or those of LISTERS_STATIC_PROGRAMS or
# LISTERS_WINDOWS_PROGRAMS.
function(write_tested_programs)
  get_property(names GLOBAL PROPERTY LISTERS_NAMES)
  set(includes)
  foreach(name IN LISTS names)
    foreach(field PARAMETERS LARGE_INPUT LONG_INPUT LARGEST_INPUTS DIGESTED FINITE)
      get_property(${field} GLOBAL PROPERTY LISTER_${name}_${field})
    endforeach()
    format_parameters(digested "${DIGESTED}" "{\"@name@\", @lowest@, @highest@}" ", ")
    if(FINITE)
      set(finite true)
    else()
      set(finite false)
    endif()
    # The values, one for each parameter, as the arguments of its
    # listing_size.
    list(LENGTH PARAMETERS parameter_fields)
    math(EXPR last_value "${parameter_fields} / 3 - 1")
    set(size_arguments)
    foreach(i RANGE ${last_value})
      list(APPEND size_arguments "values[${i}]")
    endforeach()
    list(JOIN size_arguments ", " size_arguments)
    if(LISTERS_WINDOWS_PROGRAMS)
      set(path ${LISTERS_WINDOWS_PROGRAMS}/${name}/${name}.exe)
    elseif(LISTERS_STATIC_PROGRAMS)
      set(path ${LISTERS_STATIC_PROGRAMS}/${name}/${name})
    else()
      set(path ${PROJECT_BINARY_DIR}/${name}/${name}${CMAKE_EXECUTABLE_SUFFIX})
    endif()
    file(READ ${PROJECT_SOURCE_DIR}/${name}/example.in example)
    string(STRIP "${example}" example)
    string(REPLACE "\n" " " example "${example}")
    list(TRANSFORM LARGEST_INPUTS PREPEND "\"")
    list(TRANSFORM LARGEST_INPUTS APPEND "\"")
    list(JOIN LARGEST_INPUTS ", " largest)
    configure_file(${PROJECT_SOURCE_DIR}/tests/tested_program.hpp.in ${PROJECT_BINARY_DIR}/tests/tested/${name}.hpp
                   @ONLY)
    string(APPEND includes "#include \"tests/tested/${name}.hpp\"\n")
    target_link_libraries(test_support PUBLIC ${name}_reference)
  endforeach()
  list(JOIN names ", " names)
  configure_file(${PROJECT_SOURCE_DIR}/tests/programs.hpp.in ${PROJECT_BINARY_DIR}/tests/programs.hpp @ONLY)
endfunction()

# The lists that the scripts read, one line each, in the list's order:
# programs.list, each program and its files ("NAME INPUT OUTPUT"), and
# cases.list, the inputs the scripts run them with ("example NAME INPUT",
# "largest NAME INPUT", "bench NAME INPUT"), in the build folder.
function(write_program_lists)
  get_property(names GLOBAL PROPERTY LISTERS_NAMES)
  set(programs)
  set(cases)
  foreach(name IN LISTS names)
    foreach(field INPUT OUTPUT LARGEST_INPUTS BENCH_INPUTS)
      get_property(${field} GLOBAL PROPERTY LISTER_${name}_${field})
    endforeach()
    string(APPEND programs "${name} ${INPUT} ${OUTPUT}\n")
    file(READ ${PROJECT_SOURCE_DIR}/${name}/example.in example)
    string(STRIP "${example}" example)
    string(REPLACE "\n" " " example "${example}")
    string(APPEND cases "example ${name} ${example}\n")
    foreach(input IN LISTS LARGEST_INPUTS)
      string(APPEND cases "largest ${name} ${input}\n")
    endforeach()
    foreach(input IN LISTS BENCH_INPUTS)
      string(APPEND cases "bench ${name} ${input}\n")
    endforeach()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/programs.list "${programs}")
  file(WRITE ${PROJECT_BINARY_DIR}/cases.list "${cases}")
endfunction()
