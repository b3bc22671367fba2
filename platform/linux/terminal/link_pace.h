// How rich a caller's picture in cells is, from how fast its link takes
// frames: a link that cannot carry two pictures a second of the terminal's
// richest form (256 colours, quadrants) gets a cheaper form that the same
// terminal draws (the BBS picture's five blocks in 16 colours, in UTF-8),
// and the richer form again once the link has shown that it carries it
// with room to spare. The program's own terminal never falls back. Decided
// from the figures alone (bytes and the time they took to leave), so the
// same figures give the same choice.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace terminal {

class LinkPace {
public:
    // A frame slower than this to leave: the link carries fewer than two
    // pictures a second.
    static constexpr int64_t SlowFrameNanoseconds = 500000000;
    // Slow rich frames in a row before the cheaper form.
    static constexpr int SlowFramesToFallBack = 2;
    // The richer form again once this many cheap frames in a row left at
    // a pace that would carry the last rich frame's bytes in this time
    // (four pictures a second: twice the need, so the choice does not swing).
    static constexpr int64_t RoomNanoseconds = 250000000;
    static constexpr int RoomyFramesToGoBack = 4;

    // A frame of bytes took nanoseconds from being sent to having left;
    // true when the form changes with it.
    bool Drained(size_t bytes, int64_t nanoseconds);
    bool cheap() const { return cheap_; }

private:
    bool cheap_ = false;
    int run_ = 0;             // slow rich frames, or roomy cheap ones, in a row
    uint64_t richBytes_ = 0;  // the last rich frame's size
};

}  // namespace terminal
