# What every build of the show is made of, in one place.
#
# The core is the engine, the note mesh, the driver and the key table:
# plain C++ with no host headers, compiled by every host (the Linux and Windows programs, the
# headless builds, the web page, the DOS .COM). Three parts of it come in
# variants that compute the very same pixels, and each host picks one of
# each:
#
#   FILL        portable      the reference fill alone (engine/fill_entry.cpp)
#               x86_dispatch  x86-64 only: the first call picks the widest
#                             path the processor runs (portable, AVX2,
#                             AVX-512, AVX-512 with VBMI); the 80386 path
#                             is linked too, for the tests
#               i386          the fill written for the 80386 in 16-bit code
#                             (engine/fill_386.cpp), all in C++
#               i386_asm      the same with its entry and its rows between
#                             the clip columns in assembly (engine/fill_386.S):
#                             the DOS build's, for its own toolchain only
#   FACE_ORDER  sort          every note's faces sorted every frame
#               remember      each turn's order remembered and given again
#                             only for the very same depths (1024 turns of
#                             72 depths and faces: about 370 KB)
#               remember_ranked  each turn's order and which neighbours
#                             were equal, given again for depths that
#                             compare alike (128 turns: about 10 KB)
#   SINE        double        the start-up tables from the C library's sin
#               integer       the same integers without a maths coprocessor
#
# Each variant's code has names of its own (FillShadedTriangle386,
# FaceOrderRememberRanked, ScaledSineInteger, ...), so that a test can link
# every variant of a part side by side; one small file per variant binds
# it to the name the core calls (FillShadedTriangle, SortNoteFaces,
# ScaledSine and ScaledCosine): QUAVERS_CORE_<PART>_<variant>_USE.
#
# A host states its choices in three lines:
#
#   quavers_core(core_target
#     FILL x86_dispatch
#     FACE_ORDER remember
#     SINE double)
#
# which names in core_target a static library of the core built that way
# (hosts that make the same choices share one library). A host that
# compiles with its own toolchain (DOS) asks for the files instead, with
# quavers_core_sources(out_var FILL ... FACE_ORDER ... SINE ...), or for
# the fill alone with quavers_fill_sources(out_var FILL ...). Tests ask for
# every variant's own code of a part with quavers_variant_sources(out_var
# PART).

get_filename_component(QUAVERS_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(QUAVERS_CORE_COMMON
  engine/angle_tables.cpp
  engine/transforms.cpp
  engine/depth_sort.cpp
  scene/note_mesh.cpp
  driver/program.cpp
  driver/frame_cycle.cpp
  driver/banner.cpp
  driver/scene.cpp
  platform/key_table.cpp)
# The reference fill, which every build has and every other path is
# checked against.
set(QUAVERS_FILL_REFERENCE engine/fill.cpp)

set(QUAVERS_CORE_PARTS FILL FACE_ORDER SINE)
set(QUAVERS_CORE_FILL_VARIANTS portable x86_dispatch i386 i386_asm)
set(QUAVERS_CORE_FACE_ORDER_VARIANTS sort remember remember_ranked)
set(QUAVERS_CORE_SINE_VARIANTS double integer)

# Each variant: its own code (QUAVERS_CORE_<PART>_<variant>) and the file
# that binds it to the core's name (..._USE).
set(QUAVERS_CORE_FILL_portable "")
set(QUAVERS_CORE_FILL_portable_USE engine/fill_entry.cpp)
set(QUAVERS_CORE_FILL_i386 engine/fill_386.cpp engine/fill_386_rows.cpp)
set(QUAVERS_CORE_FILL_i386_USE engine/fill_entry_386.cpp)
set(QUAVERS_CORE_FILL_x86_dispatch ${QUAVERS_CORE_FILL_i386})
set(QUAVERS_CORE_FILL_x86_dispatch_USE engine/fill_x86.cpp)
# The assembly is the entry and the rows (engine/fill_386_rows.cpp's).
set(QUAVERS_CORE_FILL_i386_asm engine/fill_386.cpp)
set(QUAVERS_CORE_FILL_i386_asm_USE engine/fill_386.S)
set(QUAVERS_CORE_FACE_ORDER_sort driver/face_order.cpp)
set(QUAVERS_CORE_FACE_ORDER_sort_USE driver/face_order_use_sort.cpp)
set(QUAVERS_CORE_FACE_ORDER_remember driver/face_order_remembered.cpp)
set(QUAVERS_CORE_FACE_ORDER_remember_USE driver/face_order_use_remember.cpp)
set(QUAVERS_CORE_FACE_ORDER_remember_ranked driver/face_order_ranked.cpp)
set(QUAVERS_CORE_FACE_ORDER_remember_ranked_USE driver/face_order_use_remember_ranked.cpp)
set(QUAVERS_CORE_SINE_double engine/start_sine_double.cpp)
set(QUAVERS_CORE_SINE_double_USE engine/start_sine_use_double.cpp)
set(QUAVERS_CORE_SINE_integer engine/start_sine_integer.cpp)
set(QUAVERS_CORE_SINE_integer_USE engine/start_sine_use_integer.cpp)

# The wide fill paths of x86_dispatch, each compiled for its own
# instruction set: name, source, flags (semicolon-separated), definitions.
#
# A file compiled with these flags must not include engine/engine.h, nor
# anything else with inline or template functions that the rest of the
# program also instantiates: the linker keeps one copy of such a function,
# and if it keeps the copy compiled for AVX-512 every caller runs AVX-512
# instructions, also on a processor that the run-time choice steered away
# from them. Those files reach the engine only through engine/fill_paths.h
# (declarations), engine/fill_setup.h and engine/exact_division.h (whose
# definitions are all internal); the full rule is in engine/fill_paths.h.
set(QUAVERS_WIDE_FILLS avx2 avx512 avx512_vbmi)
set(QUAVERS_WIDE_FILL_avx2_SOURCE engine/fill_avx2.cpp)
set(QUAVERS_WIDE_FILL_avx2_FLAGS -mavx2 -mbmi2)
set(QUAVERS_WIDE_FILL_avx2_DEFINITIONS "")
set(QUAVERS_WIDE_FILL_avx512_SOURCE engine/fill_avx512.cpp)
set(QUAVERS_WIDE_FILL_avx512_FLAGS -mavx512f -mavx512bw -mavx512vl -mbmi2)
set(QUAVERS_WIDE_FILL_avx512_DEFINITIONS "")
# The same source again, gathering shade bytes with VBMI's permutation.
set(QUAVERS_WIDE_FILL_avx512_vbmi_SOURCE engine/fill_avx512.cpp)
set(QUAVERS_WIDE_FILL_avx512_vbmi_FLAGS -mavx512f -mavx512bw -mavx512vl -mavx512vbmi -mbmi2)
set(QUAVERS_WIDE_FILL_avx512_vbmi_DEFINITIONS QUAVERS_FILL_VBMI=1)

function(_quavers_core_choices prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "${QUAVERS_CORE_PARTS}" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quavers_core: unexpected ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(part ${QUAVERS_CORE_PARTS})
    if(NOT arg_${part})
      message(FATAL_ERROR "quavers_core: no ${part} given")
    endif()
    if(NOT arg_${part} IN_LIST QUAVERS_CORE_${part}_VARIANTS)
      message(FATAL_ERROR "quavers_core: ${part} ${arg_${part}} is not one of the variants in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    set(${prefix}_${part} ${arg_${part}} PARENT_SCOPE)
  endforeach()
endfunction()

# A variant's files: its own code and its binding.
function(_quavers_variant out part variant)
  set(${out} ${QUAVERS_CORE_${part}_${variant}} ${QUAVERS_CORE_${part}_${variant}_USE} PARENT_SCOPE)
endfunction()

# The core's files, absolute, for the choices in ${prefix}_<PART>.
function(_quavers_core_files out prefix)
  set(files ${QUAVERS_CORE_COMMON} ${QUAVERS_FILL_REFERENCE})
  foreach(part ${QUAVERS_CORE_PARTS})
    _quavers_variant(variant ${part} ${${prefix}_${part}})
    list(APPEND files ${variant})
  endforeach()
  _quavers_absolute(files ${files})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

function(_quavers_absolute out)
  set(files)
  foreach(file ${ARGN})
    list(APPEND files ${QUAVERS_ROOT}/${file})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# quavers_core_sources(out_var FILL f FACE_ORDER o SINE s): the core's
# files for that choice, absolute. FILL x86_dispatch is not a plain list of
# files (its paths need their own flags), so only quavers_core gives it.
function(quavers_core_sources out)
  _quavers_core_choices(pick ${ARGN})
  if(pick_FILL STREQUAL "x86_dispatch")
    message(FATAL_ERROR "quavers_core_sources: FILL x86_dispatch needs per-file flags; use quavers_core()")
  endif()
  _quavers_core_files(files pick)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# quavers_fill_sources(out_var FILL f): the fill alone, absolute: the
# reference and the variant with its entry FillShadedTriangle.
function(quavers_fill_sources out)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILL" "")
  if(NOT arg_FILL IN_LIST QUAVERS_CORE_FILL_VARIANTS OR arg_FILL STREQUAL "x86_dispatch" OR arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quavers_fill_sources: FILL portable, i386 or i386_asm")
  endif()
  _quavers_variant(variant FILL ${arg_FILL})
  _quavers_absolute(files ${QUAVERS_FILL_REFERENCE} ${variant})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# quavers_variant_sources(out_var PART): the own code of every variant of
# PART that plain C++ on this host can hold, absolute, without the files
# that bind one of them to the core's name; for tests that hold the
# variants to each other.
function(quavers_variant_sources out part)
  if(NOT part IN_LIST QUAVERS_CORE_PARTS)
    message(FATAL_ERROR "quavers_variant_sources: ${part} is not one of ${QUAVERS_CORE_PARTS}")
  endif()
  set(files)
  foreach(variant ${QUAVERS_CORE_${part}_VARIANTS})
    foreach(file ${QUAVERS_CORE_${part}_${variant}})
      if(NOT file IN_LIST files)
        list(APPEND files ${file})
      endif()
    endforeach()
  endforeach()
  _quavers_absolute(files ${files})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# quavers_core(out_var FILL f FACE_ORDER o SINE s): the name of a static
# library of the core built that way, made the first time it is asked for.
function(quavers_core out)
  _quavers_core_choices(pick ${ARGN})
  set(target quavers_core_${pick_FILL}_${pick_FACE_ORDER}_${pick_SINE})
  if(pick_FILL STREQUAL "i386_asm")
    message(FATAL_ERROR "quavers_core: FILL i386_asm is 16-bit code for the DOS toolchain; use i386")
  endif()
  if(NOT TARGET ${target})
    _quavers_core_files(files pick)
    add_library(${target} STATIC ${files})
    target_include_directories(${target} PUBLIC ${QUAVERS_ROOT})
    target_compile_options(${target} PRIVATE ${QUAVERS_CORE_WARNINGS})
    if(pick_SINE STREQUAL "double")
      target_link_libraries(${target} PUBLIC m)
    endif()
    if(pick_FILL STREQUAL "x86_dispatch")
      if(NOT CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        message(FATAL_ERROR "quavers_core: FILL x86_dispatch on ${CMAKE_SYSTEM_PROCESSOR}")
      endif()
      foreach(path ${QUAVERS_WIDE_FILLS})
        add_library(${target}_${path} OBJECT ${QUAVERS_ROOT}/${QUAVERS_WIDE_FILL_${path}_SOURCE})
        target_include_directories(${target}_${path} PRIVATE ${QUAVERS_ROOT})
        target_compile_options(${target}_${path} PRIVATE ${QUAVERS_WIDE_FILL_${path}_FLAGS} ${QUAVERS_CORE_WARNINGS})
        target_compile_definitions(${target}_${path} PRIVATE ${QUAVERS_WIDE_FILL_${path}_DEFINITIONS})
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${target}_${path}>)
      endforeach()
    endif()
  endif()
  set(${out} ${target} PARENT_SCOPE)
endfunction()

# The fill the processor of this build can choose at run time: the x86-64
# paths where there are any, else the portable one.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(QUAVERS_NATIVE_FILL x86_dispatch)
else()
  set(QUAVERS_NATIVE_FILL portable)
endif()
