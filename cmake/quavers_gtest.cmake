# quavers_gtest(target [gtest_discover_tests options...]): a GoogleTest
# program as CTest tests. Natively every test of the program is a CTest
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
