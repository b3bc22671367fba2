// The triangle fill's implementations. FillShadedTriangle (engine.h) is the
// one the show calls; behind it sit the portable reference, which every
// build has, the 80386's, and on x86-64 the wider paths, chosen once at run time from
// what the processor offers. All draw the same pixels.
//
// The files of one instruction set: engine/fill_avx2.cpp is compiled with
// -mavx2 -mbmi2, engine/fill_avx512.cpp with -mavx512f -mavx512bw
// -mavx512vl -mbmi2, and once more with -mavx512vbmi added and
// QUAVERS_FILL_VBMI=1 for the VBMI path. These files must not include
// engine/engine.h (directly or through another header): they include only
// this header (declarations only), engine/frame.h (constants only),
// engine/fill_setup.h and engine/exact_division.h (whose functions all have internal linkage), and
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

#include "engine/frame.h"

// One triangle as the fill paths take it: FillShadedTriangle (engine.h)
// gathers its arguments into one of these once, and every path reads them
// from here. The layout is also that of the DOS build's assembly entry
// (engine/fill_386.S), which builds one for the 80386 path: three corners
// of three 16-bit fields, then the clip, 26 bytes in all.
struct FillCorner {
    int16_t x, y, shade;
};
struct FillClip {
    int16_t left, top, right, bottom;
};
struct FillTriangle {
    FillCorner corners[3];
    FillClip clip;
};

// The reference: plain C++, the readable definition of the fill.
void FillShadedTrianglePortable(const FillTriangle& triangle, uint8_t* frame);

// The fill written for the 80386 in 16-bit code (engine/fill_386.cpp),
// the DOS build's: plain C++ as well, so every build can run it.
void FillShadedTriangle386(const FillTriangle& triangle, uint8_t* frame);

// x86-64 builds only (engine/fill_x86.cpp and the files it names).

// Callable only where FillPathSupported says so.
void FillShadedTriangleAvx2(const FillTriangle& triangle, uint8_t* frame);
void FillShadedTriangleAvx512(const FillTriangle& triangle, uint8_t* frame);
void FillShadedTriangleAvx512Vbmi(const FillTriangle& triangle, uint8_t* frame);

using FillFunction = void (*)(const FillTriangle&, uint8_t*);

enum class FillPath : uint8_t { Portable, I386, Avx2, Avx512, Avx512Vbmi };
constexpr FillPath AllFillPaths[] = {FillPath::Portable, FillPath::I386, FillPath::Avx2, FillPath::Avx512,
                                     FillPath::Avx512Vbmi};

const char* FillPathName(FillPath path);
// Whether this processor can run the path.
bool FillPathSupported(FillPath path);
// The widest path this processor can run: the one the show uses (never
// the 80386 path, which is there to be checked on every host).
FillPath BestFillPath();
// The implementation of a path (callable only where it is supported).
FillFunction FillPathFunction(FillPath path);
// From now on FillShadedTriangle calls fill. For measurements and tests;
// the show itself never calls it.
void UseFillFunction(FillFunction fill);
FillFunction CurrentFillFunction();
