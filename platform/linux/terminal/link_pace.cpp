#include "platform/linux/terminal/link_pace.h"

namespace terminal {

bool LinkPace::Drained(size_t bytes, int64_t nanoseconds) {
    if (nanoseconds < 0) nanoseconds = 0;
    if (!cheap_) {
        richBytes_ = bytes;
        run_ = nanoseconds > SlowFrameNanoseconds ? run_ + 1 : 0;
        if (run_ < SlowFramesToFallBack) return false;
        cheap_ = true;
        run_ = 0;
        return true;
    }
    // would the last rich frame have left within RoomNanoseconds at this
    // frame's pace? bytes / nanoseconds >= richBytes / RoomNanoseconds
    const bool roomy = static_cast<uint64_t>(bytes) * static_cast<uint64_t>(RoomNanoseconds) >=
        richBytes_ * static_cast<uint64_t>(nanoseconds);
    run_ = roomy ? run_ + 1 : 0;
    if (run_ < RoomyFramesToGoBack) return false;
    cheap_ = false;
    run_ = 0;
    return true;
}

}  // namespace terminal
