# Shared helpers for the project's CMake files: orr_library for every library, orr_tests for every test
# program, and the headless environment of cmake/headless.env.

# The headless environment, one NAME=value a line in cmake/headless.env: ORR_TEST_ENV holds it as a CTest
# ENVIRONMENT list, and headless_env.inc (in the build folder) as the table cmake/test_env.cpp sets, with the
# leak checker's options on their own as a string literal.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/cmake/headless.env)
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/headless.env orr_headless_lines REGEX "^[A-Z_][A-Z0-9_]*=")
set(ORR_TEST_ENV)
set(orr_headless_table "")
set(orr_leak_options "")
foreach(line ${orr_headless_lines})
  string(REPLACE "<root>" "${PROJECT_SOURCE_DIR}" line "${line}")
  list(APPEND ORR_TEST_ENV "${line}")
  string(FIND "${line}" "=" eq)
  string(SUBSTRING "${line}" 0 ${eq} var)
  math(EXPR eq "${eq} + 1")
  string(SUBSTRING "${line}" ${eq} -1 value)
  string(APPEND orr_headless_table " {\"${var}\", \"${value}\"},")
  if(var STREQUAL "LSAN_OPTIONS")
    set(orr_leak_options "${value}")
  endif()
endforeach()
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/orr/headless_env.inc CONTENT
  "#define ORR_HEADLESS_TABLE${orr_headless_table}\n#define ORR_LEAK_OPTIONS \"${orr_leak_options}\"\n")

# orr_library(<name> [<folder>...] [SOURCES <file>...] [EXCLUDE <file>...] [DEPS <lib>...] [QT] [LAYER_CHECK])
# One static library of every .cpp in the folders, less the files EXCLUDE names, and of the files SOURCES
# names. A program's main lives in main.cpp or <program>_main.cpp and is never taken into a library. The
# tree's root is the library's include folder; it links DEPS. QT runs moc over its sources (the folders'
# headers included). LAYER_CHECK also links the library whole into a program of its own,
# <name>_layer_check, whose main (cmake/layer_check.cpp) does nothing: a call or a reference into a library
# that DEPS does not reach then fails to link in the build itself.
function(orr_library name)
  cmake_parse_arguments(ARG "QT;LAYER_CHECK" "" "SOURCES;EXCLUDE;DEPS" ${ARGN})
  set(srcs)
  foreach(dir ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(dir ${dir} ABSOLUTE)
    file(GLOB s CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${s})
    if(ARG_QT)
      file(GLOB h CONFIGURE_DEPENDS ${dir}/*.h)
      list(APPEND srcs ${h})
    endif()
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/([^/]*_)?main\\.cpp$")
  foreach(f ${ARG_EXCLUDE})
    get_filename_component(f ${f} ABSOLUTE)
    list(REMOVE_ITEM srcs ${f})
  endforeach()
  list(APPEND srcs ${ARG_SOURCES})
  if(NOT srcs)
    message(FATAL_ERROR "orr_library(${name}): no sources")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(ARG_LAYER_CHECK)
    add_executable(${name}_layer_check ${PROJECT_SOURCE_DIR}/cmake/layer_check.cpp)
    target_link_libraries(${name}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
  endif()
endfunction()

# How CTest runs the GoogleTest programs: each program as one test (the default; a process start costs about a
# second under the sanitizers, which for two thousand tests is most of a test run), or, with ORR_TEST_EACH,
# every test case of every program as a test of its own in a process of its own.
option(ORR_TEST_EACH "Register every GoogleTest case with CTest on its own" OFF)

# orr_tests(<target> <folder>... LIBS <libs...> [XTEST])
# Builds every .cpp in the folders into one GoogleTest program, with the headless environment
# (cmake/test_env.cpp), and registers it with CTest. XTEST builds the program only: its folder registers the
# runs on an X server itself.
function(orr_tests target)
  cmake_parse_arguments(ARG "XTEST" "" "LIBS" ${ARGN})
  set(srcs)
  foreach(dir ${ARG_UNPARSED_ARGUMENTS})
    get_filename_component(dir ${dir} ABSOLUTE)
    file(GLOB s CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    message(FATAL_ERROR "orr_tests(${target}): no test sources")
  endif()
  add_executable(${target} ${srcs} ${PROJECT_SOURCE_DIR}/cmake/test_env.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_BINARY_DIR}/orr)
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(ORR_SANITIZE)
    # The test bodies compile at -O0 under the sanitizers: checked the same, in well under half the build time
    # of -O1 (they are most of the build); the code they test keeps its -O1.
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
  endif()
  if(ORR_SANITIZE OR ORR_FUZZ)
    # The unoptimised test bodies of the sanitizer and clang trees read GoogleTest's header once a program
    # (about a fifth of their compile time). Not at -O3, where GCC 12 then warns of bounds inside
    # std::string that are not there.
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  endif()
  if(ARG_XTEST)
    return()
  endif()
  if(ORR_TEST_EACH)
    gtest_discover_tests(${target}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES TIMEOUT 300)
  else()
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    # The thread checker runs the larger programs several times slower than the other builds; the others get
    # an hour, which the largest programs need under the sanitizers on two busy cores.
    if(ORR_TSAN)
      set_tests_properties(${target} PROPERTIES TIMEOUT 7200)
    else()
      set_tests_properties(${target} PROPERTIES TIMEOUT 3600)
    endif()
  endif()
endfunction()
