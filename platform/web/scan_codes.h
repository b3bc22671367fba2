// From the browser's KeyboardEvent.code (the key's place on the keyboard,
// whatever the layout) to the bytes the PC's keyboard controller delivers
// for it in scan code set 1 (the table of platform/common/set1_keys.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace web {

// The bytes for a press (or a release) of the key named code, as the PC
// keyboard sends them: the extended keys (arrows, the right-hand Ctrl and
// Alt, the editing block, ...) with their 0xE0 prefix, a release as the
// press code with bit 7 set. Writes at most 2 bytes to out and returns how
// many; 0 for a key the PC keyboard does not have.
size_t KeyBytes(const char* code, bool pressed, uint8_t out[2]);

}  // namespace web
