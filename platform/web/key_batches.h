// Key bytes held back just enough that a key pressed and released within
// one batch of events is still seen by the frame cycle.
//
// The frame cycle reads the key table once per frame. When the page gets a
// press and its release together (one batch: the events that reach it
// between two display refreshes, e.g. over a slow remote link or from a
// busy event queue), applying both at once would leave the entry 0 before
// any read, and a held Esc could fail to end the show. So the release of a
// key pressed in the same batch, and every byte after it, waits until the
// table has been read once; then the waiting bytes arrive as a batch of
// their own. A press and a release in different batches are applied as
// they come, as on the PC: a key held for less than a frame may go unseen.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace web {

class KeyBatches {
public:
    static constexpr size_t Capacity = 64;

    // One byte from the keyboard, in the current batch. apply(byte) is the
    // table rule (KeyboardByte).
    template <class Apply>
    void Byte(uint8_t byte, Apply apply) {
        if (waiting_ == 0 && !(byte >= 0x80 && pressedInBatch_[byte & 0x7F])) {
            if (byte < 0x80) pressedInBatch_[byte] = true;
            apply(byte);
            return;
        }
        if (waiting_ == Capacity) {
            // a flood within one frame: give up holding back, keep the order
            for (size_t i = 0; i < waiting_; ++i) apply(queue_[i]);
            waiting_ = 0;
            apply(byte);
            return;
        }
        queue_[waiting_++] = byte;
    }

    // The batch is over; the next byte starts a new one.
    void EndBatch() {
        for (bool& pressed : pressedInBatch_) pressed = false;
    }

    // The frame cycle has read the table: the bytes that waited for it
    // arrive now, as one batch.
    template <class Apply>
    void TableRead(Apply apply) {
        EndBatch();
        uint8_t bytes[Capacity];
        const size_t n = waiting_;
        for (size_t i = 0; i < n; ++i) bytes[i] = queue_[i];
        waiting_ = 0;
        for (size_t i = 0; i < n; ++i) Byte(bytes[i], apply);
    }

    size_t Waiting() const { return waiting_; }

private:
    bool pressedInBatch_[128] = {};
    uint8_t queue_[Capacity] = {};
    size_t waiting_ = 0;
};

}  // namespace web
