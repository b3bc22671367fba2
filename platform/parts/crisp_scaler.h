// Crisp scaling of the 320 x 200 picture to any size, on the processor:
// nearest-neighbour to the whole multiple at or just above the size, then
// linear down to the size. Each output column and row is therefore either
// one picture column (row) or a blend of two neighbouring ones at the
// borders where the whole multiple does not divide evenly; at a whole
// size there is no blend at all.
#pragma once

#include <stdint.h>

#include <vector>

#include "engine/frame.h"

namespace parts {

// A run of output rows: first, first + 1, ... first + count - 1.
struct RowSpan {
    int first, count;
};

class CrispScaler {
public:
    // One output column (row): picture columns (rows) a and b, weight of b
    // in 256ths (0: a alone).
    struct Tap {
        uint16_t a, b;
        uint16_t weight;
    };
    // Taps for count outputs from sources inputs.
    static std::vector<Tap> Taps(int count, int sources);

    void Resize(int width, int height);
    // source: 320 x 200 0xAARRGGBB pixels; out: width x height, pitch in
    // bytes.
    void Scale(const uint32_t* source, uint32_t* out, int pitch);
    // The same for the picture rows y with changedRows[y] only: writes the
    // output rows that read one of them and no other, leaving the rest of
    // out as it is, and appends the rows written to written in runs.
    // Every output row is as Scale writes it once out holds the result of
    // a Scale of the same source, but for the rows marked.
    void Scale(const uint32_t* source, uint32_t* out, int pitch, const bool changedRows[FrameHeight],
               std::vector<RowSpan>& written);
    int width() const { return width_; }
    int height() const { return height_; }

private:
    void ScaleAcross(const uint32_t* source, const bool* changedRows);
    // Output row y from the rows scaled across.
    void ScaleDown(const uint32_t* across, int y, uint32_t* out, int pitch) const;

    int width_ = 0, height_ = 0;
    std::vector<Tap> columns_, rows_;
    bool acrossBlends_ = false;   // some output column blends two
    std::vector<uint32_t> wide_;  // every picture row scaled across
};

}  // namespace parts
