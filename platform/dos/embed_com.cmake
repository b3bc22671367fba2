# cmake -DCOM=... -DELF=... -DNM=... -DOTHER_COM=... -DOTHER_STARTS=A,B -DOUT=... -P embed_com.cmake
# Writes OUT, a C++ source holding the .COM's bytes and where in the file
# the board's bytes lie, which the render tool's --com sets:
#   - the banner texts (BannerTexts) and the farewell line (FarewellLine):
#     their symbols' addresses less the .COM's origin, 0x100;
#   - the pen starts, which the code holds in its instructions: the bytes
#     in which OTHER_COM, the same program built with the pen starts
#     OTHER_STARTS, differs from COM. Every such byte must hold one of
#     OTHER_STARTS there; anything else (another size, a byte that is not
#     a start) fails the build, so that a compiler that handles the starts
#     otherwise breaks the build and never a written .COM.
# The source checks, when compiled, that the symbols' sizes are those of
# the board's tables and that every start byte holds the default start.

execute_process(COMMAND ${NM} -S ${ELF} OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} -S ${ELF} failed")
endif()
# constant_at(OFFSET_VAR SIZE_VAR NAME): the offset in the .COM and the
# size of the one constant NAME in the program's symbols.
function(constant_at offset_var size_var name)
  string(REGEX MATCHALL "[0-9a-fA-F]+ [0-9a-fA-F]+ [Rr] ${name}\n" found "${symbols}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${ELF}: no single constant ${name} (found ${count})")
  endif()
  string(REGEX MATCH "^([0-9a-fA-F]+) ([0-9a-fA-F]+)" pair "${found}")
  math(EXPR offset "0x${CMAKE_MATCH_1} - 0x100")
  math(EXPR size "0x${CMAKE_MATCH_2}")
  set(${offset_var} ${offset} PARENT_SCOPE)
  set(${size_var} ${size} PARENT_SCOPE)
endfunction()
constant_at(banner_offset banner_size BannerTexts)
# internal to driver/program.cpp, the one file that writes it
constant_at(farewell_offset farewell_size _ZL12FarewellLine)

file(READ ${COM} hex HEX)
file(READ ${OTHER_COM} other HEX)
string(LENGTH "${hex}" digits)
string(LENGTH "${other}" other_digits)
if(NOT digits EQUAL other_digits)
  message(FATAL_ERROR "${OTHER_COM}, the program with other pen starts, is not the size of ${COM}: "
    "the code does not hold the starts in bytes of their own (see driver/board_fixed.h)")
endif()
math(EXPR size "${digits} / 2")

# The bytes that differ: a block of 256 at a time, byte by byte where the
# block differs.
string(REPLACE "," ";" other_starts "${OTHER_STARTS}")
set(start_bytes "")
set(found_1 0)
set(found_2 0)
set(block 512)
foreach(at RANGE 0 ${digits} ${block})
  string(SUBSTRING "${hex}" ${at} ${block} mine)
  string(SUBSTRING "${other}" ${at} ${block} theirs)
  if(mine STREQUAL theirs)
    continue()
  endif()
  string(LENGTH "${mine}" length)
  math(EXPR last "${length} - 2")
  foreach(digit RANGE 0 ${last} 2)
    string(SUBSTRING "${mine}" ${digit} 2 built)
    string(SUBSTRING "${theirs}" ${digit} 2 instead)
    if(built STREQUAL instead)
      continue()
    endif()
    math(EXPR offset "(${at} + ${digit}) / 2")
    math(EXPR instead_value "0x${instead}")
    list(FIND other_starts ${instead_value} index)
    if(index EQUAL -1)
      message(FATAL_ERROR "${COM}: byte ${offset} is 0x${built} there and 0x${instead} in the program "
        "with other pen starts (${OTHER_STARTS}), which is not one of them: the code does not hold the "
        "starts in bytes of their own (see driver/board_fixed.h)")
    endif()
    math(EXPR text "${index} + 1")
    math(EXPR found_${text} "${found_${text}} + 1")
    string(APPEND start_bytes "    {${offset}, ${text}, 0x${built}},\n")
  endforeach()
endforeach()
if(found_1 EQUAL 0 OR found_2 EQUAL 0)
  message(FATAL_ERROR "${COM}: the pen starts are not in the code (${found_1} bytes of text 1's, "
    "${found_2} of text 2's found) (see driver/board_fixed.h)")
endif()

string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUT}.part "// Made by platform/dos/embed_com.cmake from ${COM}.
#include \"driver/board.h\"
#include \"platform/dos/program_image.h\"

namespace dos {
const unsigned char ProgramImage[${size}] = {
${bytes}
};
const size_t ProgramImageSize = ${size};
const size_t ProgramBannerTextsOffset = ${banner_offset};
const size_t ProgramFarewellLineOffset = ${farewell_offset};
constexpr TextStartByte ProgramTextStartBytes[] = {
${start_bytes}};
const size_t ProgramTextStartByteCount = sizeof ProgramTextStartBytes / sizeof ProgramTextStartBytes[0];

static_assert(${banner_size} == sizeof(BannerTable), \"BannerTexts in the program is a banner table\");
static_assert(${farewell_size} == sizeof(FarewellText), \"FarewellLine in the program is a farewell line\");
constexpr bool StartBytesHoldTheDefaults() {
    for (const TextStartByte& start : ProgramTextStartBytes)
        if (start.built != DefaultBoard.textStarts[start.text - 1]) return false;
    return true;
}
static_assert(StartBytesHoldTheDefaults(), \"a byte that differs with other pen starts does not hold the default start\");
}  // namespace dos
")
file(RENAME ${OUT}.part ${OUT})
