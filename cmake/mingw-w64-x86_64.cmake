# Cross-building the Windows program on Linux with mingw-w64 (Debian's
# g++-mingw-w64-x86-64). The posix flavour of the compiler, for std::thread
# and std::mutex; everything linked statically, so quavers.exe needs
# nothing beside Windows' own DLLs. The tests run under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The 64-bit Windows ABI keeps the stack 16-byte aligned, and GCC does not
# realign it for the 32- and 64-byte vectors of the AVX2 and AVX-512 fills:
# an aligned spill would fault. The assembler turns every aligned vector
# move into an unaligned one, which costs nothing on aligned data.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(QUAVERS_WINE wine)
if(QUAVERS_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUAVERS_WINE})
endif()
