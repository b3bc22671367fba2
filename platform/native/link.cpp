/*
 * Carries state between the show's thread and the screen's thread under one mutex: the mode the
 * show wants and the mode the screen has applied, the newest posted frame with its palette and a
 * serial, and the hidden and done flags. Each change the screen must act on is followed by a Wake,
 * and each change a waiting show must see is followed by a notify. Key bytes reach the keyboard
 * table only between InstallKeys and RestoreKeys, and once quit is requested, Esc is pressed again
 * after every delivered byte.
 */
#include "platform/native/link.h"

#include <string.h>

#include "platform/keyboard_ticks.h"

namespace native {

void Link::SetMode(uint8_t mode) {
    // The mutex is dropped around Wake so the woken screen can take it to read the wanted mode.
    std::unique_lock<std::mutex> lock(mutex_);
    wantedMode_ = mode;
    lock.unlock();
    if (screen_) screen_->Wake();
    lock.lock();
    // Returns once the screen reports this mode through ModeApplied, or at once when no screen is
    // attached.
    changed_.wait(lock, [&] { return appliedMode_ == wantedMode_ || !screen_; });
}

void Link::Post(const uint8_t* frame, const Palette& palette) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the newest frame is kept; a post the screen has not taken yet is overwritten.
        memcpy(newest_.frame, frame, sizeof newest_.frame);
        newest_.palette = palette;
        ++serial_;
    }
    // A plain counter, read by nothing that needs order with the frame itself.
    framesPosted.fetch_add(1, std::memory_order_relaxed);
    if (screen_) screen_->Wake();
}

void Link::WaitWhileHidden() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !hidden_ || quit_.load(); });
}

void Link::SetShowDone() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        showDone_ = true;
    }
    if (screen_) screen_->Wake();
}

uint8_t Link::WantedMode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wantedMode_;
}

void Link::ModeApplied(uint8_t mode) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        appliedMode_ = mode;
    }
    changed_.notify_all();
}

bool Link::TakeFrame(Snapshot& out, uint64_t& seen) {
    std::lock_guard<std::mutex> lock(mutex_);
    // seen is the serial the caller last took; with seen 3 and serial 5, newest_ is copied, seen
    // becomes 5 and frame 4 is never shown.
    if (serial_ == seen) return false;
    out = newest_;
    seen = serial_;
    return true;
}

void Link::SetHidden(bool hidden) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hidden_ = hidden;
    }
    changed_.notify_all();
}

bool Link::ShowDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return showDone_;
}

// The quit latch and the key gate are ordered with sequentially consistent
// accesses: whichever of a release of Esc and a quit request comes last,
// the table ends with Esc held.
void Link::InstallKeys() {
    keysInstalled_.store(true);
    if (quit_.load()) KeyboardByte(0x01);
}

void Link::RestoreKeys() { keysInstalled_.store(false); }

void Link::DeliverKey(uint8_t code) {
    if (!keysInstalled_.load()) return;
    KeyboardByte(code);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Esc is re-pressed after the byte, so a release arriving after the quit request cannot leave
    // Esc up.
    if (quit_.load()) KeyboardByte(0x01);
}

void Link::RequestQuit() {
    quit_.store(true);
    if (keysInstalled_.load()) KeyboardByte(0x01);
    {
        // wakes a show waiting while hidden
        std::lock_guard<std::mutex> lock(mutex_);
    }
    // Taking and dropping the mutex before notifying means a WaitWhileHidden that tested quit_
    // before the store is already waiting, so the notify reaches it.
    changed_.notify_all();
    if (screen_) screen_->Wake();
}

}  // namespace native
