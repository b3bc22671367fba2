# The Windows build's tests run under wine: one wine prefix per test run,
# made afresh by the fixture test wine_prefix (and its server stopped by
# wine_prefix_done), with wine's own logging off.
set(QUAVERS_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(QUAVERS_WINE_ENVIRONMENT "WINEPREFIX=${QUAVERS_WINEPREFIX};WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

# quavers_wine_test(test): test runs in the run's wine prefix.
function(quavers_wine_test test)
  set_tests_properties(${test} PROPERTIES
    ENVIRONMENT "${QUAVERS_WINE_ENVIRONMENT}"
    FIXTURES_REQUIRED wine_prefix)
endfunction()

function(quavers_wine_prefix_tests)
  add_test(NAME wine_prefix
    COMMAND bash ${QUAVERS_ROOT}/platform/windows/tests/wine_prefix.sh make ${QUAVERS_WINEPREFIX})
  add_test(NAME wine_prefix_done
    COMMAND bash ${QUAVERS_ROOT}/platform/windows/tests/wine_prefix.sh stop ${QUAVERS_WINEPREFIX})
  set_tests_properties(wine_prefix PROPERTIES
    FIXTURES_SETUP wine_prefix ENVIRONMENT "${QUAVERS_WINE_ENVIRONMENT}" TIMEOUT 300)
  set_tests_properties(wine_prefix_done PROPERTIES
    FIXTURES_CLEANUP wine_prefix ENVIRONMENT "${QUAVERS_WINE_ENVIRONMENT}")
endfunction()

# GoogleTest for the cross build: Debian packages it for Linux only, so it
# is built here from Debian's source package (googletest, in
# /usr/src/googletest), without the project's warning flags.
function(quavers_googletest)
  set(source /usr/src/googletest)
  if(NOT EXISTS ${source}/CMakeLists.txt)
    message(FATAL_ERROR "the tests under wine: no GoogleTest source in ${source} (Debian package googletest; scripts/deps/windows.txt)")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # a subdirectory takes the options in force when it is added
  get_property(options DIRECTORY PROPERTY COMPILE_OPTIONS)
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "")
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  set_property(DIRECTORY PROPERTY COMPILE_OPTIONS "${options}")
endfunction()

# The tests' programs reach the source tree through wine's drive Z:, which
# is the root of the machine's file system.
set(QUAVERS_HOST_PATH "Z:")
