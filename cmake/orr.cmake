# Shared helpers for the project's CMake files.

# Environment every test runs in: no display, no sound card.
set(ORR_TEST_ENV "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;SDL_VIDEODRIVER=dummy;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp:print_suppressions=0")

# orr_tests(<target> <dir>... LIBS <libs...>)
# Builds every .cpp in the folders into one GoogleTest program and registers its tests with CTest.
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
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 300)
endfunction()
