// The start-up trigonometry of builds that choose the integer one
// (engine/start_sine_integer.cpp).
#include "engine/engine.h"

int16_t ScaledSine(uint16_t i, uint16_t half, int16_t scale) { return ScaledSineInteger(i, half, scale); }
int16_t ScaledCosine(uint16_t i, uint16_t half, int16_t scale) { return ScaledCosineInteger(i, half, scale); }
