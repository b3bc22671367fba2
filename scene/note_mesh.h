// The one model of the show: a quaver as a closed solid, a flat 19-point
// outline in the x-z plane (x right, z up) extruded 20 units along y.
// Vertex k + 19 has the x and z of vertex k. Every face is wound so that
// its normal points out of the solid.
#pragma once

#include <stdint.h>

#include "engine/engine.h"

struct Face {
    uint16_t vertex1;  // vertex numbers count from 1
    uint16_t vertex2;
    uint16_t vertex3;
};

constexpr uint16_t NoteVertexCount = 38;
constexpr uint16_t NoteFaceCount = 72;

// Index 0 holds vertex 1, and likewise for faces.
extern const Point3 NoteVertices[NoteVertexCount];
extern const Face NoteFaces[NoteFaceCount];
