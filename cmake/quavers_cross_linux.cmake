# Cross-building for Linux on another processor with Debian's cross
# compilers (g++-<triplet>), the tests run under qemu-user: included by the
# toolchain files linux-s390x.cmake, linux-aarch64.cmake and
# linux-i686.cmake, which set QUAVERS_CROSS_TRIPLET, QUAVERS_QEMU_NAME and
# CMAKE_SYSTEM_PROCESSOR first.
#
# Only the target's own files are searched for libraries, headers and
# packages (/usr/<triplet>, where the cross compiler's C and C++ libraries
# live; no foreign-architecture packages are installed), and pkg-config
# looks only at the target's .pc folders: a library the target lacks is
# not found, and the parts that need it are left out (QUAVERS_MEDIA,
# QUAVERS_PROGRAM). qemu-user runs the target's programs through
# CMAKE_CROSSCOMPILING_EMULATOR, with the target's loader and libraries
# from /usr/<triplet> (-L): ctest and gtest_discover_tests use it, and no
# binfmt_misc registration is needed.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${QUAVERS_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUAVERS_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${QUAVERS_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${QUAVERS_CROSS_TRIPLET}/pkgconfig:/usr/${QUAVERS_CROSS_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(QUAVERS_QEMU ${QUAVERS_QEMU_NAME})
if(QUAVERS_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUAVERS_QEMU} -L /usr/${QUAVERS_CROSS_TRIPLET})
endif()
