#include "tools/icon_art.h"

#include <string.h>

#include <cmath>

#include <algorithm>

#include "driver/driver.h"
#include "engine/engine.h"
#include "platform/parts/vga.h"
#include "platform/display.h"
#include "platform/headless/headless_host.h"
#include "scene/note_mesh.h"

namespace icons {

namespace {

// The note's pose: the show's upright turn, a quarter-way turn about Y
// (the stem and flag to the right), nearer than the row's 550.
constexpr uint16_t UprightTurn = 0xFF01;
constexpr uint16_t TurnY = 920;
constexpr int32_t Distance = 650;
constexpr int16_t CentreShade = 128;

std::vector<uint8_t> DrawOneNote() {
    std::vector<uint8_t> frame(FrameBytes, 0);
    Point3 points[NoteVertexCount];
    RotatePoints(NoteVertices[0], points[0], NoteVertexCount, UprightTurn, TurnY, 0);
    ProjectPoints(points[0], NoteVertexCount, 8, Distance);
    TranslatePoints(points[0], NoteVertexCount, 160, 100, 0);
    DepthRecord records[NoteFaceCount];
    for (uint16_t f = 0; f < NoteFaceCount; ++f) {
        const Face& face = NoteFaces[f];
        records[f].face = static_cast<uint16_t>(f + 1);
        records[f].depth =
            WrapAdd32(WrapAdd32(points[face.vertex1 - 1].z, points[face.vertex2 - 1].z), points[face.vertex3 - 1].z);
    }
    SortDepthRecords(records[0], NoteFaceCount);
    for (const DepthRecord& record : records) {
        const Face& face = NoteFaces[record.face - 1];
        const Point3& p = points[face.vertex1 - 1];
        const Point3& q = points[face.vertex2 - 1];
        const Point3& r = points[face.vertex3 - 1];
        if (FacingValue(Low16(p.x), Low16(p.y), Low16(q.x), Low16(q.y), Low16(r.x), Low16(r.y)) >= 0) continue;
        auto shade = [](const Point3& v) { return WrapSub16(CentreShade, static_cast<int16_t>(Low16(v.z) / 2)); };
        FillShadedTriangle(Low16(p.x), Low16(p.y), shade(p), Low16(q.x), Low16(q.y), shade(q), Low16(r.x), Low16(r.y),
                           shade(r), 0, 0, 319, 199, frame.data());
    }
    return frame;
}

}  // namespace

bool Draw(Art& art, std::string& error) {
    // The show's start-up builds the angle tables and loads the palette.
    headless::Script script;
    headless::Prepare(script);
    StartUp();
    const std::vector<uint8_t> frame = DrawOneNote();
    memcpy(art.palette, headless::LastMachine().palette.dac, sizeof art.palette);

    // The note's box, made square in square pixels: a column is 5/6 as
    // tall as wide, so w columns are as wide as w * 5 / 6 rows.
    int left = FrameWidth, right = -1, top = FrameHeight, bottom = -1;
    for (int y = 0; y < FrameHeight; ++y)
        for (int x = 0; x < FrameWidth; ++x)
            if (frame[y * FrameWidth + x]) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0 || top == 0 || bottom == FrameHeight - 1 || left == 0 || right == FrameWidth - 1) {
        error = "the note is not wholly inside the frame";
        return false;
    }
    // Square pixels: every row kept, each column repeated 6 times for 5
    // rows' height, i.e. the picture seen at 6 x 5 per pixel.
    const int rows = bottom - top + 1, columns = right - left + 1;
    const int tallSide = std::max(rows * 5, columns * 6);  // in fifths of a row
    art.side = tallSide + 10;                              // a row's margin all round
    const int side = art.side;
    art.square.assign(static_cast<size_t>(side) * side, 0);
    const int offsetX = (side - columns * 6) / 2, offsetY = (side - rows * 5) / 2;
    for (int y = 0; y < rows * 5; ++y)
        for (int x = 0; x < columns * 6; ++x)
            art.square[(offsetY + y) * side + offsetX + x] = frame[(top + y / 5) * FrameWidth + left + x / 6];
    return true;
}

std::vector<uint8_t> Rgba(const Art& art, int size) {
    const int side = art.side;
    // Each icon pixel averages the square's pixels it covers (area
    // weights in 1/side steps), colour premultiplied by coverage.
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4);
    for (int v = 0; v < size; ++v)
        for (int u = 0; u < size; ++u) {
            double sum[4] = {0, 0, 0, 0}, area = 0;
            const double x0 = double(u) * side / size, x1 = double(u + 1) * side / size;
            const double y0 = double(v) * side / size, y1 = double(v + 1) * side / size;
            for (int y = int(y0); y < y1 && y < side; ++y)
                for (int x = int(x0); x < x1 && x < side; ++x) {
                    const double w = (std::min(x1, x + 1.0) - std::max(x0, double(x))) *
                        (std::min(y1, y + 1.0) - std::max(y0, double(y)));
                    const uint8_t index = art.square[y * side + x];
                    area += w;
                    if (index == 0) continue;
                    for (int c = 0; c < 3; ++c) sum[c] += w * vga::Scale6To8(art.palette[index][c]);
                    sum[3] += w;
                }
            uint8_t* out = &rgba[(static_cast<size_t>(v) * size + u) * 4];
            for (int c = 0; c < 3; ++c) out[c] = sum[3] > 0 ? static_cast<uint8_t>(std::lround(sum[c] / sum[3])) : 0;
            out[3] = static_cast<uint8_t>(std::lround(sum[3] / area * 255.0));
        }
    return rgba;
}

}  // namespace icons
