/*
 * Carries the emulated PC's events into the threaded runtime. ThreadedHost turns mode changes, DAC
 * writes, presented frames, text, keyboard swaps and halts into mailbox posts, text output and
 * counter updates. Begin creates the one Runtime and powers the PC on with that binding, so it
 * must run before any callback. Run starts the show's thread and an optional quit timer, then runs
 * the screen's loop on the calling thread. Once that loop returns, Run joins the threads and
 * writes the remaining text, in that order.
 */
#include "platform/runtime/runtime.h"

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <thread>

#include "driver/driver.h"

namespace runtime {

namespace {
// Every ThreadedHost method and State dereference this, so none of them may run before Begin has
// set it.
Runtime* state = nullptr;

// The picture on the screen is frozen at the frame asked for (tests only).
bool PictureFrozen() {
    // Checked before the frame is counted. With freezeFrame 3, frames 1 to 3 are posted while the
    // counter reads 0 to 2. At frame 4 the counter reads 3, so nothing more is posted and the
    // screen keeps frame 3.
    return state->freezeFrame != 0 && state->frames.load(std::memory_order_relaxed) >= state->freezeFrame;
}

// What the threaded runtime brings to the PC: the system's clock, the
// mailbox to the screen, the text output and the host's way out.
class ThreadedHost final : public pc::Binding {
public:
    void WaitForRetrace() override {
        // A hidden screen stops the show here first, so the retrace wait only paces frames that
        // can be seen.
        state->mailbox.WaitWhileHidden();
        state->retrace->Wait();
    }
    // Frozen frames take the least step whatever the clock says.
    uint64_t Ticks() override {
        // Ticks counts from the clocks' origin. Returning 0 under freezeFrame makes every step the
        // least one, so steps do not depend on the machine's speed.
        return state->freezeFrame ? 0 : pacing::TicksBy(pacing::MonotonicNow() - state->origin);
    }
    void FrameStarting() override { state->mailbox.FrameStarted(); }
    void StepTaken(uint8_t step) override { state->steps.fetch_add(step, std::memory_order_relaxed); }
    void TicksRestarted() override { state->resetTime = pacing::MonotonicNow(); }

    void ModeSet(uint8_t mode) override {
        // Cleared so that a DAC change before the first frame of the new mode posts nothing;
        // FramePresented sets it again.
        state->framePosted = false;
        if (mode == TextMode) state->text->Clear();
        // Called last, because it waits until the screen's loop has applied the mode.
        state->mailbox.SetMode(mode);
    }
    void DacEntrySet(uint8_t) override {
        if (state->pc.videoMode == GraphicsMode) {
            // a change shows at once on the picture already on the screen
            if (state->framePosted && !PictureFrozen()) state->mailbox.Post(state->pc.display, state->pc.palette);
        } else {
            state->text->PaletteChanged();
        }
    }
    void FramePresented() override {
        state->framePosted = true;
        // Post replaces any frame the screen has not yet taken. The mailbox's FramePresented then
        // records the present for the key gate.
        if (!PictureFrozen()) state->mailbox.Post(state->pc.display, state->pc.palette);
        state->mailbox.FramePresented();
        state->frames.fetch_add(1, std::memory_order_relaxed);
        // lastFrameTime is atomic because ReadStats may read it from another thread.
        state->lastFrameTime.store(pacing::MonotonicNow());
    }
    void TextWritten(const char* text) override {
        state->text->WriteLine(text);
        // Text goes to the host at once instead of waiting for the end of Run.
        state->WritePendingText();
    }
    void CellAttributeSet(uint8_t column, uint8_t row, uint8_t attribute) override {
        state->text->SetAttribute(column, row, attribute);
    }
    void KeyboardInstalled(bool installed) override {
        if (installed)
            state->mailbox.InstallKeys();
        else
            state->mailbox.RestoreKeys();
    }
    [[noreturn]] void Halt(const char* line, size_t count) override {
        // Flushed first so that earlier stdio output comes before the error line.
        fflush(stdout);
        state->host.write(line, count);
        state->host.exit(203);
        abort();  // an exit that returned
    }
};

ThreadedHost threadedHost;
}  // namespace

Runtime& Begin(parts::ColourDepth colours, Host host) {
    // Created on the first call only; a later Begin reinitialises the same object.
    static Runtime* storage = new Runtime;
    state = storage;
    state->origin = pacing::MonotonicNow();
    // The retrace and Ticks measure from the same origin.
    state->retrace = std::make_unique<pacing::Retrace>(state->origin);
    pc::PowerOn(state->pc, threadedHost);
    // the text output keeps the text screen as the terminal was shown it
    state->text = std::make_unique<parts::TextOutput>(state->pc.palette, colours != parts::ColourDepth::None, colours);
    state->host = std::move(host);
    return *state;
}

Runtime& State() { return *state; }
int Runtime::Run(Screen& screen, const Options& options) {
    const double quitAfterSeconds = options.quitAfterSeconds;
    freezeFrame = options.freezeFrame;
    Board = options.board;
    // The wake callback gets the screen as its context, so any thread can call that screen's Wake.
    mailbox.Attach([](void* shown) { static_cast<Screen*>(shown)->Wake(); }, &screen);
    int exitCode = 0;
    // exitCode is captured by reference and read only after join. SetShowDone comes after
    // RunProgram so the screen's loop can end.
    std::thread show([&] {
        exitCode = RunProgram();
        mailbox.SetShowDone();
    });
    std::thread timer;
    std::atomic<bool> timerStop{false};
    if (quitAfterSeconds > 0)
        timer = std::thread([&] {
            const int64_t end = pacing::MonotonicNow() + static_cast<int64_t>(quitAfterSeconds * 1e9);
            while (!timerStop.load() && pacing::MonotonicNow() < end)
                pacing::SleepUntil(pacing::MonotonicNow() + 20000000);
            mailbox.RequestQuit();
        });
    screen.Run();
    // Run returns once the show is done; the show's thread is joined before the timer is stopped.
    show.join();
    timerStop.store(true);
    if (timer.joinable()) timer.join();
    // Detached only after both threads are joined, so no later wake reaches the screen.
    mailbox.Detach();
    text->Flush();
    WritePendingText();
    return exitCode;
}

void Runtime::WritePendingText() {
    std::string& pending = text->pending();
    host.write(pending.data(), pending.size());
    // Cleared so the same bytes are not written twice.
    pending.clear();
}

Stats Runtime::ReadStats() const {
    Stats stats;
    stats.frames = frames.load();
    stats.steps = steps.load();
    // The time from the last tick restart to the last frame. For example, 2.5e9 ns gives 2.5
    // seconds.
    stats.seconds = static_cast<double>(lastFrameTime.load() - resetTime) / 1e9;
    stats.cpuSeconds = CpuSeconds();
    return stats;
}

}  // namespace runtime
