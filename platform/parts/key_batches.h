// Key bytes held back just enough that a key pressed and released within
// one batch of events is still seen by the frame cycle.
//
// The frame cycle reads the key table once per frame: it takes its step,
// presents the frame, then reads. When a host gets a press and its release
// together (one batch: one read of the terminal, one pass over the window's
// events, the events that reach a page between two display refreshes; over
// a slow remote link or from a busy event queue a real, held press arrives
// so), applying both at once would leave the entry 0 before any read, and a
// held Esc could fail to end the show. So the release of a key pressed in
// the same batch, and every byte after it, waits until a frame presented
// since then has read the table, that is until the step after such a
// present; then the waiting bytes arrive as a batch of their own (two taps
// in one batch are seen by two reads). A press and a release in different
// batches are applied as they come, as on the PC: a key held for less than
// a frame may go unseen.
//
// Plain portable C++ with fixed storage: no lock, no allocation. A host
// whose keys arrive on another thread calls it under one lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace parts {

class KeyBatches {
public:
    static constexpr size_t Capacity = 64;

    // One byte from the keyboard, in the current batch. presented: the
    // host's count of frames presented so far, read after the bytes before
    // this one were applied (it only has to change with each present; it
    // may wrap). apply(byte) is the table rule (KeyboardByte).
    template <class Apply>
    void Byte(uint8_t byte, uint64_t presented, Apply apply) {
        if (waiting_ == 0) {
            if (!(byte >= 0x80 && pressedInBatch_[byte & 0x7F])) {
                if (byte < 0x80) pressedInBatch_[byte] = true;
                apply(byte);
                return;
            }
            waitingSince_ = presented;
        } else if (waiting_ == Capacity) {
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

    // The frame cycle takes its step: the previous frame's read of the
    // table is over. If a frame was presented since the bytes began to
    // wait, that read saw the press, and the waiting bytes arrive now as a
    // batch of their own (whose own press-and-release waits again).
    template <class Apply>
    void StepTaken(uint64_t presented, Apply apply) {
        if (waiting_ == 0 || presented == waitingSince_) return;
        EndBatch();
        uint8_t bytes[Capacity];
        const size_t n = waiting_;
        for (size_t i = 0; i < n; ++i) bytes[i] = queue_[i];
        waiting_ = 0;
        for (size_t i = 0; i < n; ++i) Byte(bytes[i], presented, apply);
        EndBatch();
    }

    // Forgets the waiting bytes (the keyboard routine was installed or
    // restored).
    void Drop() {
        waiting_ = 0;
        EndBatch();
    }

    size_t Waiting() const { return waiting_; }

private:
    bool pressedInBatch_[128] = {};
    uint8_t queue_[Capacity] = {};
    size_t waiting_ = 0;
    uint64_t waitingSince_ = 0;
};

}  // namespace parts
