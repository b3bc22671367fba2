#include "platform/native/screen/mailbox.h"

#include <string.h>

#include "platform/keyboard_ticks.h"
#include "platform/native/screen/screen.h"

namespace screen {

void Mailbox::WakeScreen() {
    if (screen_) screen_->Wake();
}

void Mailbox::SetMode(uint8_t mode) {
    std::unique_lock<std::mutex> lock(mutex_);
    wantedMode_ = mode;
    lock.unlock();
    WakeScreen();
    lock.lock();
    changed_.wait(lock, [&] { return appliedMode_ == wantedMode_ || !screen_; });
}

void Mailbox::Post(const uint8_t* frame, const host::Palette& palette) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        memcpy(newest_.frame, frame, sizeof newest_.frame);
        newest_.palette = palette;
        ++serial_;
    }
    WakeScreen();
}

void Mailbox::WaitWhileHidden() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return !hidden_ || quit_.load(); });
}

void Mailbox::SetShowDone() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        showDone_ = true;
    }
    WakeScreen();
}

uint8_t Mailbox::WantedMode() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wantedMode_;
}

void Mailbox::ModeApplied(uint8_t mode) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        appliedMode_ = mode;
    }
    changed_.notify_all();
}

bool Mailbox::TakeFrame(Snapshot& out, uint64_t& seen) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (serial_ == seen) return false;
    out = newest_;
    seen = serial_;
    return true;
}

void Mailbox::SetHidden(bool hidden) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        hidden_ = hidden;
    }
    changed_.notify_all();
}

bool Mailbox::ShowDone() {
    std::lock_guard<std::mutex> lock(mutex_);
    return showDone_;
}

// The quit latch and the key gate are ordered with sequentially consistent
// accesses: whichever of a release of Esc and a quit request comes last,
// the table ends with Esc held.
void Mailbox::InstallKeys() {
    DropHeld();
    keysInstalled_.store(true);
    if (quit_.load()) KeyboardByte(0x01);
}

void Mailbox::RestoreKeys() {
    keysInstalled_.store(false);
    // the table keeps its last values, as the PC's does
    DropHeld();
}

void Mailbox::DropHeld() {
    std::lock_guard<std::mutex> lock(keysMutex_);
    for (bool& held : held_) held = false;
    anyHeld_.store(false);
}

void Mailbox::Apply(uint8_t code) {
    if (!keysInstalled_.load()) return;
    KeyboardByte(code);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (quit_.load()) KeyboardByte(0x01);
}

void Mailbox::DeliverKeys(const uint8_t* codes, size_t count) {
    if (!keysInstalled_.load()) return;
    std::lock_guard<std::mutex> lock(keysMutex_);
    bool pressed[128] = {};  // keys pressed in this batch
    for (size_t i = 0; i < count; ++i) {
        const uint8_t code = codes[i];
        const uint8_t key = code & 0x7F;
        if (held_[key]) {
            // a later byte of the same key: the held release comes first
            held_[key] = false;
            Apply(static_cast<uint8_t>(key | 0x80));
        }
        if (code >= 0x80 && pressed[key]) {
            held_[key] = true;
            // read after the press went into the table: a present
            // counted later is followed by a test that sees the press
            heldAt_[key] = presents_.load();
            anyHeld_.store(true);
            continue;
        }
        if (code < 0x80) pressed[key] = true;
        Apply(code);
    }
}

void Mailbox::FramePresented() { presents_.fetch_add(1); }

void Mailbox::FrameStarted() {
    if (!anyHeld_.load()) return;
    std::lock_guard<std::mutex> lock(keysMutex_);
    const uint64_t presents = presents_.load();
    bool any = false;
    for (uint8_t key = 0; key < 128; ++key) {
        if (!held_[key]) continue;
        if (presents > heldAt_[key]) {
            held_[key] = false;
            Apply(static_cast<uint8_t>(key | 0x80));
        } else {
            any = true;
        }
    }
    anyHeld_.store(any);
}

void Mailbox::RequestQuit() {
    quit_.store(true);
    if (keysInstalled_.load()) KeyboardByte(0x01);
    {
        // wakes a show waiting while hidden
        std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
    WakeScreen();
}

}  // namespace screen
