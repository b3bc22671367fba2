// The golden tick script replayed once through the headless host, kept as
// the inputs of every frame it showed, so that a single frame can be
// composed again (by the benchmark, by the path tests) without running the
// whole program.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "driver/driver.h"

namespace golden {

struct Frame {
    // driverState as ClearFrame finds it: angleY, wavePhase and frameStep of
    // this frame, the banner fields as the previous frame left them.
    DriverState before;
    std::vector<uint8_t> picture;  // the 64000 bytes presented
    uint8_t palette[256][3];       // the palette they were shown with (6-bit)
};

// Runs the show over the tick list in the file at path and returns its
// frames. Afterwards the angle tables and the WaveTable stay built (the
// headless heap keeps them until the next run), so frames can be composed.
// On a missing or malformed file returns an empty list with a reason.
std::vector<Frame> Replay(const std::string& path, std::string& error);

// Composes one frame into picture exactly as the frame cycle does: clear,
// the five notes, the banner. Sets driverState and FrameBuffer to do so.
void Compose(const DriverState& before, uint8_t* picture);

}  // namespace golden
