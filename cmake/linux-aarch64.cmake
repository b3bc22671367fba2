# Linux on aarch64 (64-bit ARM): char is unsigned, no x86 fill paths.
# Debian's g++-aarch64-linux-gnu builds, qemu-user's qemu-aarch64 runs the tests
# (quavers_cross_linux.cmake).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUAVERS_CROSS_TRIPLET aarch64-linux-gnu)
set(QUAVERS_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/quavers_cross_linux.cmake)
