// Keyboard state and the frame step: the show's two inputs.
//
// The key table is shared portable code (platform/key_table.cpp); each host
// supplies the four operations below and feeds its key presses and releases
// to KeyboardByte as the PC keyboard's set-1 scan codes.
#pragma once

#include <stdint.h>

// 1 while the key with that set-1 scan code is held (Esc is 1). Written one
// byte at a time by the keyboard routine, which may be an interrupt or
// another thread; read once per frame by the frame cycle.
extern uint8_t KeyTable[128];

// The one key the show reads: Esc, set-1 code 1 (0x81 when released).
constexpr uint8_t EscScanCode = 0x01;

// The table rule for one byte from the keyboard: a code below 0x80 sets
// its entry, any other byte clears entry (byte & 0x7F). Prefix bytes get no
// special treatment.
inline void KeyboardByte(uint8_t code) {
    if (code < 0x80)
        __atomic_store_n(&KeyTable[code], static_cast<uint8_t>(1), __ATOMIC_RELAXED);
    else
        __atomic_store_n(&KeyTable[code & 0x7F], static_cast<uint8_t>(0), __ATOMIC_RELAXED);
}

// One whole read of an entry of the table.
inline uint8_t KeyHeld(uint8_t code) { return __atomic_load_n(&KeyTable[code & 0x7F], __ATOMIC_RELAXED); }

// Start-up, once, before the graphics mode: key events start reaching
// KeyTable, and the system's own keyboard handling stops.
void InstallKeyboardHandler();

// Shut-down, once, after the text mode: the previous keyboard handling is
// back; KeyTable keeps its last values.
void RestoreKeyboardHandler();

// Start-up, once, as its last step: the least frame step becomes minimum
// and the tick count restarts at 0.
void ResetTickStep(uint8_t minimum);

// Frame cycle, once at the start of every frame: (minimum step + timer
// ticks since the last restart) mod 256, and the count restarts, both in
// one indivisible step so that no tick is lost or counted twice. Ticks run
// at 1193182 / 65536 per second on a free-running clock.
uint8_t TakeTickStep();
