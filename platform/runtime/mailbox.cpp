#include "platform/runtime/mailbox.h"

#include <string.h>

#include "platform/keyboard_ticks.h"

namespace runtime {

void Mailbox::WakeScreen() {
    if (wake_) wake_(wakeContext_);
}

void Mailbox::SetMode(uint8_t mode) {
    std::unique_lock<std::mutex> lock(mutex_);
    wantedMode_ = mode;
    lock.unlock();
    WakeScreen();
    lock.lock();
    changed_.wait(lock, [&] { return appliedMode_ == wantedMode_ || !wake_; });
}

void Mailbox::Post(const uint8_t* frame, const vga::Palette& palette) {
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
    DropWaiting();
    keysInstalled_.store(true);
    if (quit_.load()) KeyboardByte(EscScanCode);
}

void Mailbox::RestoreKeys() {
    keysInstalled_.store(false);
    // the table keeps its last values, as the PC's does
    DropWaiting();
}

void Mailbox::DropWaiting() {
    std::lock_guard<std::mutex> lock(keysMutex_);
    batches_.Drop();
    anyWaiting_.store(false);
}

void Mailbox::Apply(uint8_t code) {
    if (!keysInstalled_.load()) return;
    KeyboardByte(code);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (quit_.load()) KeyboardByte(EscScanCode);
}

void Mailbox::DeliverKeys(const uint8_t* codes, size_t count) {
    if (!keysInstalled_.load()) return;
    std::lock_guard<std::mutex> lock(keysMutex_);
    auto apply = [this](uint8_t code) { Apply(code); };
    for (size_t i = 0; i < count; ++i) {
        // read after the bytes before went into the table: a present
        // counted later is followed by a test that sees them
        batches_.Byte(codes[i], presents_.load(), apply);
    }
    batches_.EndBatch();
    anyWaiting_.store(batches_.Waiting() != 0);
}

void Mailbox::FramePresented() { presents_.fetch_add(1); }

void Mailbox::FrameStarted() {
    if (!anyWaiting_.load()) return;
    std::lock_guard<std::mutex> lock(keysMutex_);
    batches_.StepTaken(presents_.load(), [this](uint8_t code) { Apply(code); });
    anyWaiting_.store(batches_.Waiting() != 0);
}

void Mailbox::RequestQuit() {
    quit_.store(true);
    if (keysInstalled_.load()) KeyboardByte(EscScanCode);
    {
        // wakes a show waiting while hidden
        std::lock_guard<std::mutex> lock(mutex_);
    }
    changed_.notify_all();
    WakeScreen();
}

}  // namespace runtime
