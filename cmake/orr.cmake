# Shared helpers for the project's CMake files.

# Environment every test runs in: no display, no sound card.
set(ORR_TEST_ENV "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp:print_suppressions=0")

# How CTest runs the GoogleTest programs: each program as one test (the default; a process start costs about a
# second under the sanitizers, which for two thousand tests is most of a test run), or, with ORR_TEST_EACH,
# every test case of every program as a test of its own in a process of its own.
option(ORR_TEST_EACH "Register every GoogleTest case with CTest on its own" OFF)

# orr_tests(<target> <dir>... LIBS <libs...>)
# Builds every .cpp in the folders into one GoogleTest program and registers it with CTest.
function(orr_tests target)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  set(srcs)
  foreach(dir ${ARG_UNPARSED_ARGUMENTS})
    file(GLOB s CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${s})
  endforeach()
  if(NOT srcs)
    return()
  endif()
  add_executable(${target} ${srcs} ${PROJECT_SOURCE_DIR}/cmake/test_env.cpp)
  target_compile_definitions(${target} PRIVATE ORR_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/.ci/lsan.supp")
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(ORR_SANITIZE)
    # The test bodies compile at -O0 under the sanitizers: checked the same, in well under half the build time
    # of -O1 (they are most of the build); the code they test keeps its -O1.
    target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O0>)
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
