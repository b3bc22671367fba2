// A note's faces in drawing order, remembered per turn in little memory
// (the DOS build, inside its 64 KB segment).
//
// The sort decides by comparing depths and nothing else, so two depth
// lists that agree in every comparison (each pair of faces greater, equal
// or less alike) are put in the same order. The remembered order of a turn
// holds for new depths exactly when, along that order, each depth is
// greater than the next where the sorted depths were and equal where they
// were equal: the order's runs of equal depths fix every comparison. That
// takes the order (72 face numbers) and one bit per neighbouring pair, not
// the depths; and because the check proves the order, a place may be
// shared by turns, the check failing (and the sort running) where another
// turn's order is found.
//
// 128 places of 82 bytes: about 10 KB.
#include <stdint.h>

#include "driver/driver.h"
#include "scene/note_mesh.h"

namespace {

struct RememberedOrder {
    uint8_t order[NoteFaceCount];            // faces (0-based) as the sort left them
    uint8_t equal[(NoteFaceCount + 6) / 8];  // bit j: positions j and j + 1 had equal depths
    bool known;
};

// The show's turns step by 8 units: one place for each of the 128.
constexpr uint16_t Places = 128;
RememberedOrder remembered[Places];

}  // namespace

void FaceOrderRememberRanked(DepthRecord* records, uint16_t turn) {
    RememberedOrder& r = remembered[(turn >> 3) & (Places - 1)];
    if (r.known) {
        // records still in face order: the depth of face f is records[f]
        // the equal bits taken a byte at a time, shifted along
        bool same = true;
        int32_t depth = records[r.order[0]].depth;
        uint8_t bits = 0;
        for (int j = 0; j + 1 < NoteFaceCount; ++j) {
            if ((j & 7) == 0) bits = r.equal[j >> 3];
            const int32_t next = records[r.order[j + 1]].depth;
            if ((bits & 1) != 0 ? depth != next : depth <= next) {
                same = false;
                break;
            }
            bits = static_cast<uint8_t>(bits >> 1);
            depth = next;
        }
        if (same) {
            int32_t depths[NoteFaceCount];
            for (int f = 0; f < NoteFaceCount; ++f) depths[f] = records[f].depth;
            for (int j = 0; j < NoteFaceCount; ++j) {
                const uint8_t f = r.order[j];
                records[j].face = static_cast<uint16_t>(f + 1);
                records[j].depth = depths[f];
            }
            return;
        }
    }
    SortDepthRecords(records[0], NoteFaceCount);
    for (int j = 0; j < NoteFaceCount; ++j) r.order[j] = static_cast<uint8_t>(records[j].face - 1);
    for (uint8_t& bits : r.equal) bits = 0;
    for (int j = 0; j + 1 < NoteFaceCount; ++j)
        if (records[j].depth == records[j + 1].depth)
            r.equal[j >> 3] = static_cast<uint8_t>(r.equal[j >> 3] | (1u << (j & 7)));
    r.known = true;
}
