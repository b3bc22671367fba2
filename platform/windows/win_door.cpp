#include "platform/windows/win_door.h"

// winsock2.h before windows.h
#include <winsock2.h>
#include <windows.h>

#include <string.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/callers/door_file.h"
#include "platform/callers/telnet.h"
#include "platform/parts/pacing.h"
#include "platform/parts/symbols.h"
#include "platform/keyboard_ticks.h"
#include "platform/runtime/screen.h"

namespace windows {

namespace {

// One line on standard error, when there is one (a board may start the door
// without).
void Complain(const std::string& what) {
    const std::string line = "quavers: --door: " + what + "\r\n";
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (!err || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// Whether handle is an open stream socket of this process. Windows answers
// for the socket's type; wine's Winsock does so only for sockets the
// process made itself, so a handle of the kind a socket is (a "pipe" to
// GetFileType, not a file or a console) that says how many bytes wait to be
// read passes too.
bool OpenSocket(uint64_t handle) {
    if (handle == 0 || handle == static_cast<uint64_t>(INVALID_SOCKET)) return false;
    const SOCKET socket = static_cast<SOCKET>(handle);
    int type = 0;
    int length = sizeof type;
    if (getsockopt(socket, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0)
        return type == SOCK_STREAM;
    u_long waiting = 0;
    return GetFileType(reinterpret_cast<HANDLE>(socket)) == FILE_TYPE_PIPE &&
        ioctlsocket(socket, FIONREAD, &waiting) == 0;
}

// The caller's line: the board's socket, read and written through its
// handle as a file with overlapped I/O (so neither waits, whatever mode the
// board gave the socket), and the bytes queued for it. The screen's loop
// and the show's thread (the farewell) both write; the mutex orders them.
// A line is never destroyed: a write still under way when the door ends
// keeps its buffer, its OVERLAPPED and its event (cancelling it could make
// Windows abort the board's connection).
class Line {
public:
    explicit Line(SOCKET socket) : handle_(reinterpret_cast<HANDLE>(socket)), socket_(socket) {
        write_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        read_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;

    HANDLE writeEvent() const { return write_.hEvent; }

    // Queues bytes framed for the telnet stream (every 255 doubled).
    void Send(const char* bytes, size_t count) {
        std::lock_guard<std::mutex> lock(mutex_);
        filter_.Send(bytes, count, pending_);
        PumpLocked();
    }
    void Send(const std::string& bytes) { Send(bytes.data(), bytes.size()); }

    // Moves what is queued on as far as the socket takes it now.
    void Pump() {
        std::lock_guard<std::mutex> lock(mutex_);
        PumpLocked();
    }

    // Nothing queued or under way.
    bool idle() {
        std::lock_guard<std::mutex> lock(mutex_);
        PumpLocked();
        return !writing_ && pending_.empty();
    }

    // Waits until everything queued is written, at most until deadline
    // (monotonic nanoseconds).
    void Drain(int64_t deadline) {
        while (!idle() && pacing::MonotonicNow() < deadline) WaitForSingleObject(write_.hEvent, 10);
    }

    // What the caller typed since the last call (the board's telnet
    // commands taken out), appended to typed; never waits (only what has
    // arrived is asked for).
    void Receive(std::string& typed) {
        u_long waiting = 0;
        if (ioctlsocket(socket_, FIONREAD, &waiting) != 0 || waiting == 0) return;
        char buffer[4096];
        const DWORD want = waiting < sizeof buffer ? waiting : sizeof buffer;
        ResetEvent(read_.hEvent);
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, want, &got, &read_)) {
            if (GetLastError() != ERROR_IO_PENDING || !GetOverlappedResult(handle_, &read_, &got, TRUE)) return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::string wire;
        filter_.Receive(buffer, got, typed, wire);
        pending_ += wire;
        PumpLocked();
    }

    // The size the caller's terminal reported (0: not said), and how many
    // reports came.
    void Size(int& columns, int& rows, uint32_t& reports) {
        std::lock_guard<std::mutex> lock(mutex_);
        columns = filter_.columns();
        rows = filter_.rows();
        reports = filter_.sizeReports();
    }

private:
    // Completes the write under way and starts the next; a caller who hung
    // up (a failed write) ends the process at once, quietly.
    void PumpLocked() {
        if (writing_) {
            DWORD written = 0;
            if (!GetOverlappedResult(handle_, &write_, &written, FALSE)) {
                if (GetLastError() == ERROR_IO_INCOMPLETE) return;
                ExitProcess(0);
            }
            writing_ = false;
            writingBytes_.clear();
        }
        // the event tells of a write under way ending, and of nothing else
        ResetEvent(write_.hEvent);
        if (pending_.empty()) return;
        writingBytes_.swap(pending_);
        DWORD written = 0;
        if (WriteFile(handle_, writingBytes_.data(), static_cast<DWORD>(writingBytes_.size()), &written, &write_) ||
            GetLastError() == ERROR_IO_PENDING) {
            // done at once or later: either way its result is asked for
            writing_ = true;
            return;
        }
        ExitProcess(0);
    }

    HANDLE handle_;
    SOCKET socket_;
    std::mutex mutex_;
    OVERLAPPED write_{}, read_{};
    bool writing_ = false;
    std::string pending_, writingBytes_;
    // the board negotiated the stream: only its commands are taken out
    callers::TelnetFilter filter_{callers::TelnetFilter::Mode::Passive};
};

// Keys from the caller's terminal: a lone Esc (nothing after it within
// EscSeparateNanoseconds) is Esc; an escape sequence (a cursor key: ESC [
// ... or ESC O x) is skipped; Ctrl+C ends the show as Esc does.
class DoorKeys {
public:
    static constexpr int64_t EscSeparateNanoseconds = 60000000;

    // Bytes the caller typed (telnet already taken out).
    void Typed(const std::string& bytes, runtime::Mailbox& mailbox) {
        if (bytes.empty()) return;
        for (char c : bytes) Byte(static_cast<uint8_t>(c), mailbox);
        if (state_ == State::Escape) escapeAt_ = pacing::MonotonicNow();
    }
    // An Esc that nothing followed in time is Esc.
    void Tick(runtime::Mailbox& mailbox) {
        if (state_ == State::Escape && pacing::MonotonicNow() - escapeAt_ > EscSeparateNanoseconds) {
            state_ = State::Plain;
            Esc(mailbox);
        }
    }

private:
    enum class State : uint8_t { Plain, Escape, Csi, Ss3 };

    void Byte(uint8_t c, runtime::Mailbox& mailbox) {
        switch (state_) {
        case State::Plain:
            if (c == 0x1b) state_ = State::Escape;
            if (c == 0x03) mailbox.RequestQuit();
            break;
        case State::Escape:
            if (c == '[') {
                state_ = State::Csi;
            } else if (c == 'O') {
                state_ = State::Ss3;
            } else {
                // Esc, then another key
                Esc(mailbox);
                state_ = State::Plain;
                Byte(c, mailbox);
            }
            break;
        case State::Csi:
            if (c >= 0x40 && c <= 0x7e) state_ = State::Plain;
            break;
        case State::Ss3: state_ = State::Plain; break;
        }
    }
    // Held until the frame's test has seen it, as a terminal's Esc is.
    static void Esc(runtime::Mailbox& mailbox) { mailbox.DeliverKey(EscScanCode); }

    State state_ = State::Plain;
    int64_t escapeAt_ = 0;
};

// The door's screen: the ANSI-BBS picture (CP437 halves in the 16 colours)
// at 80 x 25, or at the size the caller's terminal reports; a frame is
// drawn only when the one before has been handed to the socket, so a slow
// caller gets fewer frames instead of a queue.
class DoorScreen final : public runtime::Screen {
public:
    DoorScreen(runtime::Mailbox& mailbox, std::shared_ptr<Line> line) : Screen(mailbox), line_(std::move(line)) {
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        picture_.SetSymbols(terminal::SymbolSet::Cp437);
        Fit();
    }
    ~DoorScreen() override { CloseHandle(wake_); }

    void Run() override {
        for (;;) {
            std::string typed;
            line_->Receive(typed);
            keys_.Typed(typed, mailbox());
            int columns = 0, rows = 0;
            uint32_t reports = 0;
            line_->Size(columns, rows, reports);
            if (reports != sizeReports_) Fit();
            keys_.Tick(mailbox());
            Service();
            Draw();
            if (mailbox().ShowDone()) return;
            const HANDLE waits[] = {wake_, line_->writeEvent()};
            WaitForMultipleObjects(2, waits, FALSE, 10);
            line_->Pump();
        }
    }
    void Wake() override { SetEvent(wake_); }

private:
    void EnterGraphics() override {
        picture_.Invalidate();
        line_->Send(Clear, sizeof Clear - 1);
        graphics_ = true;
    }
    void LeaveGraphics() override {
        graphics_ = false;
        frameWaiting_ = false;
        line_->Send(Clear, sizeof Clear - 1);
    }
    void DrawFrame() override { frameWaiting_ = true; }

    void Draw() {
        if (!graphics_ || !frameWaiting_ || !line_->idle()) return;
        frameWaiting_ = false;
        frame_.clear();
        picture_.Render(shown().frame, shown().palette, parts::ColourDepth::AnsiBbs, frame_);
        if (!frame_.empty()) line_->Send(frame_);
    }

    // The picture's place: the caller's reported size, else 80 x 25.
    void Fit() {
        int columns = 0, rows = 0;
        line_->Size(columns, rows, sizeReports_);
        picture_.Resize(terminal::FitCells(columns > 0 ? columns : 80, rows > 0 ? rows : 25, 0, 0));
        if (graphics_) {
            line_->Send(Clear, sizeof Clear - 1);
            picture_.Invalidate();
            frameWaiting_ = hasFrame();
        }
    }

    static constexpr char Clear[] = "\x1b[0m\x1b[2J\x1b[H";

    std::shared_ptr<Line> line_;
    HANDLE wake_;
    DoorKeys keys_;
    terminal::SymbolPicture picture_;
    std::string frame_;
    uint32_t sizeReports_ = 0;
    bool graphics_ = false, frameWaiting_ = false;
};

// The farewell (and any text the show writes) waits at most this long for
// the caller to take it.
constexpr int64_t CallerWriteNanoseconds = 2000000000;
// The door ends this long before the caller's minutes run out.
constexpr int DoorMarginSeconds = 15;

}  // namespace

int DoorMain(const std::string& path, const runtime::Options& options) {
    callers::DoorFile door;
    std::string error;
    if (!callers::ReadDoorFile(path, door, error)) {
        Complain(error);
        return 2;
    }
    if (door.comm != callers::DoorFile::Comm::Telnet) {
        // a Windows board hands a door its caller as a socket
        Complain("line 1: comm type " + std::to_string(static_cast<int>(door.comm)) +
                 " (only 2, telnet, is served on Windows)");
        return 2;
    }
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        Complain("Winsock did not start");
        return 2;
    }
    if (!OpenSocket(door.handle)) {
        Complain("line 2: " + std::to_string(door.handle) + " is not an open socket");
        return 2;
    }
    const std::shared_ptr<Line> line(new Line(static_cast<SOCKET>(door.handle)), [](Line*) {});
    if (!door.ansi()) {
        line->Send(callers::NeedsAnsiLine, strlen(callers::NeedsAnsiLine));
        line->Drain(pacing::MonotonicNow() + CallerWriteNanoseconds);
        return 0;
    }
    // the show ends in time for the farewell, before the board ends the call
    const int seconds = door.minutesLeft * 60 - DoorMarginSeconds;
    if (seconds <= 0) return 0;
    runtime::Options run = options;
    run.quitAfterSeconds = seconds;
    runtime::Host host;
    host.write = [line](const char* bytes, size_t count) {
        line->Send(bytes, count);
        line->Drain(pacing::MonotonicNow() + CallerWriteNanoseconds);
    };
    host.exit = [](int code) { ExitProcess(static_cast<UINT>(code)); };
    runtime::Runtime& state = runtime::Begin(parts::ColourDepth::AnsiBbs, std::move(host));
    DoorScreen screen(state.mailbox, line);
    const int exitCode = state.Run(screen, run);
    line->Drain(pacing::MonotonicNow() + CallerWriteNanoseconds);
    return exitCode;
}

}  // namespace windows
