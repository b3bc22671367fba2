# Linux on i686: 32-bit x86, with no 128-bit integer in the compiler.
# Debian's g++-i686-linux-gnu builds, qemu-user's qemu-i386 runs the tests
# (quavers_cross_linux.cmake).
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUAVERS_CROSS_TRIPLET i686-linux-gnu)
set(QUAVERS_QEMU_NAME qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/quavers_cross_linux.cmake)
