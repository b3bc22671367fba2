// A stable 64-bit hash of a frame's bytes, the one the golden frames keep.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace quavers_test {

// FNV-1a, 64 bits: the same value on every machine and every build.
inline uint64_t Fnv1a64(const uint8_t* bytes, size_t count) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < count; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

}  // namespace quavers_test
