// What the compiler expects of a C++ run-time in a freestanding 16-bit
// build: memcpy, memmove and memset (struct copies and "= {}" become calls
// to them even with -fno-builtin). They work on 32-bit offsets through DS
// and ES, both of which span all memory.
#include <stddef.h>
#include <stdint.h>

extern "C" {

void* memcpy(void* destination, const void* source, size_t count) {
    void* to = destination;
    asm volatile("rep movsb (%%esi), %%es:(%%edi)" : "+D"(to), "+S"(source), "+c"(count) : : "memory");
    return destination;
}

void* memmove(void* destination, const void* source, size_t count) {
    uint8_t* to = static_cast<uint8_t*>(destination);
    const uint8_t* from = static_cast<const uint8_t*>(source);
    if (to <= from || to >= from + count) return memcpy(destination, source, count);
    while (count != 0) {
        --count;
        to[count] = from[count];
    }
    return destination;
}

void* memset(void* destination, int value, size_t count) {
    void* to = destination;
    asm volatile("rep stosb %%al, %%es:(%%edi)" : "+D"(to), "+c"(count) : "a"(value) : "memory");
    return destination;
}

}  // extern "C"
