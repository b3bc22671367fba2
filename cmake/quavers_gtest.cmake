# quavers_gtest(target [gtest_discover_tests options...]): a GoogleTest
# program as CTest tests. Natively, and under qemu for another processor
# (CMAKE_CROSSCOMPILING_EMULATOR), every test of the program is a CTest
# test of its own. Cross-built for Windows the program is one CTest test,
# run under wine (CMAKE_CROSSCOMPILING_EMULATOR) in the run's wine prefix:
# starting wine once per test would take minutes.
include(GoogleTest)

function(quavers_gtest target)
  if(WIN32)
    add_test(NAME ${target} COMMAND ${target} --gtest_color=no)
    quavers_wine_test(${target})
  else()
    gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
  endif()
endfunction()

# GoogleTest for a cross build (Windows, or another processor): Debian
# packages it for the machine's own processor only, so it is built here
# from Debian's source package (googletest, in /usr/src/googletest),
# without the project's warning flags.
set(QUAVERS_GOOGLETEST_SOURCE /usr/src/googletest)
function(quavers_googletest)
  set(source ${QUAVERS_GOOGLETEST_SOURCE})
  if(NOT EXISTS ${source}/CMakeLists.txt)
    message(FATAL_ERROR "the cross build's tests: no GoogleTest source in ${source} (Debian package googletest)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # a subdirectory takes the options in force when it is added
  get_property(options DIRECTORY PROPERTY COMPILE_OPTIONS)
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "")
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "${options}")
endfunction()
