# cmake -DCOM=... -DELF=... -DNM=... -DOUT=... -P embed_com.cmake
# Writes OUT, a C++ source holding the .COM's bytes and the offset in the
# file of its Board (the board's texts, which the render tool's --com sets):
# the symbol's address less the .COM's origin, 0x100.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} ${ELF} failed")
endif()
string(REGEX MATCHALL "[0-9a-fA-F]+ [Dd] Board\n" found "${symbols}")
list(LENGTH found count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "${ELF}: no single data symbol Board (found ${count})")
endif()
string(REGEX REPLACE " .*" "" address "${found}")
math(EXPR offset "0x${address} - 0x100")
file(READ ${COM} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.part "// Made by platform/dos/embed_com.cmake from ${COM}.
#include \"platform/dos/program_image.h\"

namespace dos {
const unsigned char ProgramImage[${size}] = {
${bytes}
};
const size_t ProgramImageSize = ${size};
const size_t ProgramBoardOffset = ${offset};
}  // namespace dos
")
file(RENAME ${OUT}.part ${OUT})
