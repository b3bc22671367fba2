/*
 * The key table, zeroed as a static array: no key starts held.
 */
#include "platform/keyboard_ticks.h"

uint8_t KeyTable[128];
