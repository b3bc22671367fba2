// FillShadedTriangle on x86-64: one binary for every processor. The first
// call looks at what the processor offers and settles on the widest path it
// can run; later calls go straight there through one pointer.
#include "engine/engine.h"
#include "engine/fill_paths.h"

namespace {

// Declared ahead because currentFill below is initialised with it before its definition.
void ChooseAndFill(const FillTriangle& triangle, uint8_t* frame);

FillFunction currentFill = ChooseAndFill;

void ChooseAndFill(const FillTriangle& triangle, uint8_t* frame) {
    // The pointer is replaced before this call's fill runs, so the processor is checked only on
    // the first call; the triangle is then passed on to the chosen path.
    currentFill = FillPathFunction(BestFillPath());
    currentFill(triangle, frame);
}

}  // namespace

void FillShadedTriangle(int16_t x1, int16_t y1, int16_t c1, int16_t x2, int16_t y2, int16_t c2, int16_t x3, int16_t y3,
                        int16_t c3, int16_t clipLeft, int16_t clipTop, int16_t clipRight, int16_t clipBottom,
                        uint8_t* frame) {
    // Packs each vertex as x, y, c, and the clip bounds as left, top, right, bottom.
    const FillTriangle triangle{{{x1, y1, c1}, {x2, y2, c2}, {x3, y3, c3}}, {clipLeft, clipTop, clipRight, clipBottom}};
    currentFill(triangle, frame);
}

const char* FillPathName(FillPath path) {
    switch (path) {
    case FillPath::Avx2: return "avx2";
    case FillPath::Avx512: return "avx512";
    case FillPath::Avx512Vbmi: return "avx512vbmi";
    case FillPath::I386: return "i386";
    case FillPath::Portable: break;
    }
    return "portable";
}

bool FillPathSupported(FillPath path) {
    // __builtin_cpu_supports reads what __builtin_cpu_init records, so it runs on each check.
    __builtin_cpu_init();
    switch (path) {
    case FillPath::Avx2: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    case FillPath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2");
    // The VBMI path needs every Avx512 feature as well as avx512vbmi.
    case FillPath::Avx512Vbmi: return FillPathSupported(FillPath::Avx512) && __builtin_cpu_supports("avx512vbmi");
    case FillPath::I386:
    case FillPath::Portable: break;
    }
    // I386 and Portable are reported as runnable without any check.
    return true;
}

// Paths are tried from widest to narrowest; I386 is never returned here.
FillPath BestFillPath() {
    if (FillPathSupported(FillPath::Avx512Vbmi)) return FillPath::Avx512Vbmi;
    if (FillPathSupported(FillPath::Avx512)) return FillPath::Avx512;
    if (FillPathSupported(FillPath::Avx2)) return FillPath::Avx2;
    return FillPath::Portable;
}

FillFunction FillPathFunction(FillPath path) {
    switch (path) {
    case FillPath::Avx2: return FillShadedTriangleAvx2;
    case FillPath::Avx512: return FillShadedTriangleAvx512;
    case FillPath::Avx512Vbmi: return FillShadedTriangleAvx512Vbmi;
    case FillPath::I386: return FillShadedTriangle386;
    case FillPath::Portable: break;
    }
    return FillShadedTrianglePortable;
}

// Setting a function before the first fill means the processor is never checked.
void UseFillFunction(FillFunction fill) { currentFill = fill; }
FillFunction CurrentFillFunction() {
    // Before the first fill, this reports what would be chosen without storing it.
    return currentFill == ChooseAndFill ? FillPathFunction(BestFillPath()) : currentFill;
}
