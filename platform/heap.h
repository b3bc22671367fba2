// The program's heap: three blocks taken at start-up (the frame buffer,
// then the sine and the cosine table), of which only the frame buffer is
// ever given back.
//
// Each host supplies GetMem and FreeMem. GetMem never returns null: when a
// request cannot be met the program stops at once with run-time error 203,
// writing the line that FormatRunError makes to the standard output and
// ending with exit code 203. The location in that line is the host's to
// choose.
#pragma once

#include <stddef.h>
#include <stdint.h>

void* GetMem(uint16_t bytes);
void FreeMem(void* block, uint16_t bytes);

// "Runtime error NNN at SSSS:OOOO." followed by CR LF, NUL-ended; out must
// hold RunErrorLineSize bytes. Returns the length without the NUL.
constexpr size_t RunErrorLineSize = 34;
inline size_t FormatRunError(char* out, uint16_t code, uint16_t segment, uint16_t offset) {
    const char* head = "Runtime error ";
    size_t n = 0;
    while (*head) out[n++] = *head++;
    out[n++] = static_cast<char>('0' + code / 100 % 10);
    out[n++] = static_cast<char>('0' + code / 10 % 10);
    out[n++] = static_cast<char>('0' + code % 10);
    const char* at = " at ";
    while (*at) out[n++] = *at++;
    const char* hex = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out[n++] = hex[(segment >> shift) & 15];
    out[n++] = ':';
    for (int shift = 12; shift >= 0; shift -= 4) out[n++] = hex[(offset >> shift) & 15];
    out[n++] = '.';
    out[n++] = '\r';
    out[n++] = '\n';
    out[n] = 0;
    return n;
}
