// The frame: the one picture the show composes, 320 columns x 200 rows,
// one palette index per pixel, row-major (pixel (x, y) is byte
// y * FrameWidth + x). The engine's fill writes into it, the driver owns
// it, and every host shows, saves or scales it: each reads its size here.
#pragma once

#include <stdint.h>

constexpr uint16_t FrameWidth = 320;
constexpr uint16_t FrameHeight = 200;
constexpr uint16_t FrameBytes = 64000;
static_assert(FrameBytes == FrameWidth * FrameHeight);
