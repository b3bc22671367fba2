// The start-up trigonometry of builds that choose the double one
// (engine/start_sine_double.cpp).
#include "engine/engine.h"

int16_t ScaledSine(uint16_t i, uint16_t half, int16_t scale) { return ScaledSineDouble(i, half, scale); }
int16_t ScaledCosine(uint16_t i, uint16_t half, int16_t scale) { return ScaledCosineDouble(i, half, scale); }
