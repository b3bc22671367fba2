// The AVX-512 fill for processors that also have VBMI: the same source,
// gathering a span's shade bytes in one permutation and writing short
// spans two rows at a time.
#define QUAVERS_FILL_VBMI 1
#include "engine/fill_avx512.cpp"
