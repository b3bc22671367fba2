// The triangle fill's implementations. FillShadedTriangle (engine.h) is the
// one the show calls; behind it sit the portable reference, which every
// build has, and on x86-64 the wider paths, chosen once at run time from
// what the processor offers. All draw the same pixels.
//
// The files of one instruction set: engine/fill_avx2.cpp is compiled with
// -mavx2 -mbmi2, engine/fill_avx512.cpp with -mavx512f -mavx512bw
// -mavx512vl -mbmi2, and once more with -mavx512vbmi added and
// QUAVERS_FILL_VBMI=1 for the VBMI path. These files must not include
// engine/engine.h (directly or through another header): they include only
// this header (declarations only), engine/fill_setup.h and
// engine/exact_division.h (whose functions all have internal linkage), and
// define nothing with external linkage but their one entry point. Why: an inline function with external
// linkage (engine.h's WrapAdd32, FacingValue and the like) that such a file
// does not inline is emitted there as a weak copy built with that file's
// instructions, and the linker keeps one copy of it for the whole program.
// If it keeps that one, the portable code calls it too, and a processor
// without those instructions stops on an illegal instruction: only on
// older processors and only in some link orders, so no test on a newer
// machine would see it.
#pragma once

#include <stdint.h>

// The reference: plain C++, the readable definition of the fill.
void FillShadedTrianglePortable(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3,
                                int16_t y3, int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight,
                                int16_t clipBottom, uint8_t* frame);

// x86-64 builds only (engine/fill_x86.cpp and the files it names).

// Callable only where FillPathSupported says so.
void FillShadedTriangleAvx2(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3,
                            int16_t y3, int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight,
                            int16_t clipBottom, uint8_t* frame);
void FillShadedTriangleAvx512(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3,
                              int16_t y3, int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight,
                              int16_t clipBottom, uint8_t* frame);
void FillShadedTriangleAvx512Vbmi(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3,
                                  int16_t y3, int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight,
                                  int16_t clipBottom, uint8_t* frame);

using FillFunction = void (*)(int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t, int16_t,
                              int16_t, int16_t, int16_t, uint8_t*);

enum class FillPath : uint8_t { Portable, Avx2, Avx512, Avx512Vbmi };
constexpr FillPath AllFillPaths[] = {FillPath::Portable, FillPath::Avx2, FillPath::Avx512, FillPath::Avx512Vbmi};

const char* FillPathName(FillPath path);
// Whether this processor can run the path.
bool FillPathSupported(FillPath path);
// The widest path this processor can run: the one the show uses.
FillPath BestFillPath();
// The implementation of a path (callable only where it is supported).
FillFunction FillPathFunction(FillPath path);
// From now on FillShadedTriangle calls fill. For measurements and tests;
// the show itself never calls it.
void UseFillFunction(FillFunction fill);
FillFunction CurrentFillFunction();
