# The language and the warnings, stated once for every build of the
# project: the Linux program's, the test and sanitizer builds, the Windows cross build,
# the web page, the build-time tools and the DOS objects (which compile
# with their own command line, from these same lists).

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

# Warnings are errors in the project's own presets, not in a packager's
# plain build, which a newer compiler's new warning must not break.
option(QUAVERS_WERROR "Treat warnings as errors" OFF)

set(QUAVERS_WARNINGS -Wall -Wextra)
if(QUAVERS_WERROR)
  list(APPEND QUAVERS_WARNINGS -Werror)
endif()
add_compile_options(${QUAVERS_WARNINGS})

# The engine, the scene and the driver, where every integer width is part
# of the picture: a narrowing or a shadowed name is a fault there.
set(QUAVERS_CORE_WARNINGS -Wconversion -Wshadow)
