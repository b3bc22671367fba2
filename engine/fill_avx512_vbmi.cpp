// The AVX-512 fill for processors that also have VBMI: the same source
// with the byte gathering of a span's shades in one permutation.
#define QUAVERS_FILL_VBMI 1
#include "engine/fill_avx512.cpp"
