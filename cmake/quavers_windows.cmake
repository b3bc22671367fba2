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

# The tests' programs reach the source tree through wine's drive Z:, which
# is the root of the machine's file system.
set(QUAVERS_HOST_PATH "Z:")
