# Linux on s390x: 64-bit and big-endian, the byte order every other build lacks.
# Debian's g++-s390x-linux-gnu builds, qemu-user's qemu-s390x runs the tests
# (quavers_cross_linux.cmake).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(QUAVERS_CROSS_TRIPLET s390x-linux-gnu)
set(QUAVERS_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/quavers_cross_linux.cmake)
