// The PC under DOS as the DOS programs reach it: its ports, its segments,
// DOS's write and exit.
//
// The program runs in one 64 KB segment (CS = DS = ES = SS) whose data
// segment registers carry a 4 GB limit (set up by crt0.S). Code is compiled
// for 16-bit mode with 32-bit pointers, so an ordinary pointer is a 32-bit
// offset from DS: a linear address L is the pointer L - 16 * DS, wrapping
// modulo 2^32. The heap blocks from DOS, the text screen and the BIOS data
// are all reached that way, by plain C++.
//
// Included once by each program (show_main.cpp, bench/bench_main.cpp,
// bench/trace_main.cpp): its functions are the program's own.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace {

inline uint8_t InByte(uint16_t port) {
    uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void OutByte(uint16_t port, uint8_t value) { asm volatile("outb %0, %1" : : "a"(value), "Nd"(port)); }

inline uint16_t DataSegment() {
    uint16_t segment;
    asm("mov %%ds, %0" : "=r"(segment));
    return segment;
}

inline uint16_t CodeSegment() {
    uint16_t segment;
    asm("mov %%cs, %0" : "=r"(segment));
    return segment;
}

template <class T>
T* AtLinear(uint32_t linear) {
    return reinterpret_cast<T*>(linear - static_cast<uint32_t>(DataSegment()) * 16u);
}

inline uint32_t LinearOf(const void* pointer) {
    return reinterpret_cast<uint32_t>(pointer) + static_cast<uint32_t>(DataSegment()) * 16u;
}

// DOS function 0x40 on handle 1; a failed write is not reported.
void WriteOut(const char* bytes, uint16_t count) {
    uint16_t ax = 0x4000;
    const uint16_t offset = static_cast<uint16_t>(reinterpret_cast<uint32_t>(bytes));
    asm volatile("int $0x21" : "+a"(ax) : "b"(static_cast<uint16_t>(1)), "c"(count), "d"(offset) : "cc", "memory");
}

[[noreturn]] void Exit(uint8_t code) {
    asm volatile("int $0x21" : : "a"(static_cast<uint16_t>(0x4C00u | code)) : "memory");
    __builtin_unreachable();
}

constexpr uint16_t TextSegment = 0xB800;
constexpr uint16_t GraphicsSegment = 0xA000;
constexpr uint16_t BiosDataSegment = 0x0040;
constexpr uint16_t TickCountOffset = 0x006C;

}  // namespace
