// Start-up trigonometry in double precision, evaluated in the order the
// tables are defined by: i * pi, divided by half, sine (or cosine), times
// the scale, rounded half away from zero. Every value of every permitted
// table lies at least 7e-6 from a rounding boundary, so any correct double
// evaluation gives the same integers.
#include <math.h>

#include "engine/engine.h"

namespace {

constexpr double Pi = 3.14159265358979323846;

int16_t RoundHalfAway(double v) { return static_cast<int16_t>(v < 0 ? -floor(-v + 0.5) : floor(v + 0.5)); }

}  // namespace

int16_t ScaledSineDouble(uint16_t i, uint16_t half, int16_t scale) {
    const double theta = (static_cast<double>(i) * Pi) / static_cast<double>(half);
    return RoundHalfAway(sin(theta) * static_cast<double>(scale));
}

int16_t ScaledCosineDouble(uint16_t i, uint16_t half, int16_t scale) {
    const double theta = (static_cast<double>(i) * Pi) / static_cast<double>(half);
    return RoundHalfAway(cos(theta) * static_cast<double>(scale));
}
