# What every build of the show is made of, in one place.
#
# The core is the engine, the note mesh, the driver and the key table:
# plain C++ with no host headers, compiled by every host (the native and
# headless builds, the web page, the DOS .COM). Three parts of it come in
# variants that compute the very same pixels, and each host picks one of
# each:
#
#   FILL        portable      the reference fill alone (engine/fill_entry.cpp)
#               x86_dispatch  x86-64 only: the first call picks the widest
#                             path the processor runs (portable, AVX2,
#                             AVX-512, AVX-512 with VBMI)
#               i386          the fill written for the 80386 in 16-bit code
#                             (engine/fill_386.cpp), the DOS build's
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
# quavers_core_sources(out_var FILL ... FACE_ORDER ... SINE ...).

get_filename_component(QUAVERS_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(QUAVERS_CORE_COMMON
  engine/angle_tables.cpp
  engine/transforms.cpp
  engine/depth_sort.cpp
  engine/fill.cpp
  scene/note_mesh.cpp
  driver/program.cpp
  driver/frame_cycle.cpp
  driver/banner.cpp
  driver/scene.cpp
  platform/key_table.cpp)

set(QUAVERS_CORE_FILL_portable engine/fill_entry.cpp)
set(QUAVERS_CORE_FILL_x86_dispatch engine/fill_x86.cpp engine/fill_386.cpp engine/fill_386_rows.cpp)
set(QUAVERS_CORE_FILL_i386 engine/fill_entry_386.cpp engine/fill_386.cpp engine/fill_386_rows.cpp)
set(QUAVERS_CORE_FACE_ORDER_sort driver/face_order.cpp)
set(QUAVERS_CORE_FACE_ORDER_remember driver/face_order_remembered.cpp)
set(QUAVERS_CORE_FACE_ORDER_remember_ranked driver/face_order_ranked.cpp)
set(QUAVERS_CORE_SINE_double engine/start_sine_double.cpp)
set(QUAVERS_CORE_SINE_integer engine/start_sine_integer.cpp)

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
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FILL;FACE_ORDER;SINE" "")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quavers_core: unexpected ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(choice FILL FACE_ORDER SINE)
    if(NOT arg_${choice})
      message(FATAL_ERROR "quavers_core: no ${choice} given")
    endif()
    if(NOT DEFINED QUAVERS_CORE_${choice}_${arg_${choice}})
      message(FATAL_ERROR "quavers_core: ${choice} ${arg_${choice}} is not one of the variants in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
    endif()
    set(${prefix}_${choice} ${arg_${choice}} PARENT_SCOPE)
  endforeach()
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
  _quavers_absolute(files ${QUAVERS_CORE_COMMON} ${QUAVERS_CORE_FILL_${pick_FILL}}
                    ${QUAVERS_CORE_FACE_ORDER_${pick_FACE_ORDER}} ${QUAVERS_CORE_SINE_${pick_SINE}})
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# quavers_core(out_var FILL f FACE_ORDER o SINE s): the name of a static
# library of the core built that way, made the first time it is asked for.
function(quavers_core out)
  _quavers_core_choices(pick ${ARGN})
  set(target quavers_core_${pick_FILL}_${pick_FACE_ORDER}_${pick_SINE})
  if(NOT TARGET ${target})
    _quavers_absolute(files ${QUAVERS_CORE_COMMON} ${QUAVERS_CORE_FILL_${pick_FILL}}
                      ${QUAVERS_CORE_FACE_ORDER_${pick_FACE_ORDER}} ${QUAVERS_CORE_SINE_${pick_SINE}})
    add_library(${target} STATIC ${files})
    target_include_directories(${target} PUBLIC ${QUAVERS_ROOT})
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
        target_compile_options(${target}_${path} PRIVATE ${QUAVERS_WIDE_FILL_${path}_FLAGS})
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
