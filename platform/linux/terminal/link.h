// Where the terminal is, as the terminal screen reads and writes it: the
// program's own terminal, or a caller's terminal at the other end of a
// telnet stream (quavers --telnet), a door's socket or a door's standard
// streams. The link owns the output queue: what the screen sends is framed
// for the link (telnet doubles IAC), queued in order and written as far as
// the other side takes it, never blocking the screen's loop; what arrives
// is unframed (telnet's commands taken out and answered) before the key
// reader sees it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/callers/telnet.h"

namespace terminal {

// A caller who neither reads nor types this long is let go.
constexpr int64_t CallerIdleNanoseconds = 600LL * 1000000000;

class Link {
public:
    // in and out: the same descriptor on a terminal or a socket; owned:
    // closed with the link. A socket is read and written without waiting
    // (MSG_DONTWAIT), whatever its own flags; any other descriptor is made
    // non-blocking, and its flags are put back when the link ends (a door's
    // standard streams are the board's too).
    Link(int in, int out, bool owned);
    virtual ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    int in() const { return in_; }
    int out() const { return out_; }
    // The program's own terminal: settings, job control and signals apply.
    virtual bool local() const { return false; }

    // Queues bytes (framed) and writes what the other side takes now.
    void Send(const std::string& bytes);
    // Writes what the other side takes now of what is queued.
    void Flush();
    bool empty();
    // Drops what is queued and not written (the local terminal's restore
    // discards a picture half sent).
    void Discard();
    // Waits until everything queued has been written, at most until
    // deadline (monotonic nanoseconds); true when it was.
    bool Drain(int64_t deadline);
    // Writes bytes (framed) after what is queued, waiting at most until
    // deadline: the farewell, from the show's thread.
    void WriteWaiting(const char* bytes, size_t count, int64_t deadline);
    // Bytes written that the other side has not read yet (0 where the
    // descriptor does not say).
    int Queued() const;

    // Reads what has arrived and appends what the terminal typed; false
    // when the other side has gone.
    bool Read(std::string& typed);

    // The caller's text area as the link knows it: false when it does not.
    virtual bool Size(int& columns, int& rows, int& pixelWidth, int& pixelHeight) const;
    // Counts changes of the size reported through the link.
    virtual uint32_t sizeReports() const { return 0; }

    // The latest time (monotonic nanoseconds) that the other side typed,
    // or read some of what was written.
    int64_t lastActivity() const { return lastActivity_; }

protected:
    // The other side's bytes: what was typed, to typed; answers due, to wire.
    virtual void Unframe(const char* bytes, size_t count, std::string& typed, std::string& wire);
    // The screen's bytes, framed for the link, to wire.
    virtual void Frame(const char* bytes, size_t count, std::string& wire);
    // The other side is gone (hung up, closed).
    virtual void Gone() {}
    // A write may begin (false: what is queued is dropped instead); the
    // write has ended.
    virtual bool BeginWriting() { return true; }
    virtual void EndWriting() {}

    void FlushLocked();
    // Puts back the descriptors' flags.
    void Release();

    int in_, out_;
    bool owned_;
    bool inSocket_ = false, outSocket_ = false;
    int inFlags_ = -1, outFlags_ = -1;  // flags to put back (-1: unchanged)
    std::mutex mutex_;                  // the queue, written from the screen's thread and the show's
    std::string pending_;               // written to the link next, in order
    int64_t lastActivity_;
    mutable int lastQueued_ = 0;
};

// The program's controlling terminal. guarded: nothing is written while
// no restore is armed or once one has begun (terminal_restore.h).
class LocalLink final : public Link {
public:
    explicit LocalLink(int fd, bool owned = true, bool guarded = true) : Link(fd, fd, owned), guarded_(guarded) {}
    bool local() const override { return true; }
    bool Size(int& columns, int& rows, int& pixelWidth, int& pixelHeight) const override;

private:
    bool BeginWriting() override;
    void EndWriting() override;
    bool guarded_;
};

// A caller's terminal: on a telnet stream that this program negotiates
// (Server), one a board negotiated already (Passive), or raw (no filter).
// A caller who hangs up ends the process at once, with exit code 0.
class CallerLink final : public Link {
public:
    enum class Protocol : uint8_t { Raw, TelnetServer, TelnetPassive };
    CallerLink(int in, int out, Protocol protocol);
    // Server: the opening offers and questions are queued.
    void Open();
    bool Size(int& columns, int& rows, int& pixelWidth, int& pixelHeight) const override;
    uint32_t sizeReports() const override { return telnet_ ? telnet_->sizeReports() : 0; }
    const callers::TelnetFilter* telnet() const { return telnet_.get(); }
    // Ends the process at once with code 0, the descriptors' flags put back.
    [[noreturn]] void LetGo();
    // The call's end, after the farewell, waiting at most until deadline:
    // on a stream this program owns (--telnet) what is queued is written,
    // the sending side shut (the caller sees the end after the farewell)
    // and what the caller still sends is read and dropped until the caller
    // closes; closing with the caller's bytes unread would reset the
    // connection and lose the farewell still on its way. A door's socket
    // is the board's: it is only waited on until the caller has taken
    // what was written.
    void Finish(int64_t deadline);

private:
    void Unframe(const char* bytes, size_t count, std::string& typed, std::string& wire) override;
    void Frame(const char* bytes, size_t count, std::string& wire) override;
    void Gone() override;

    std::unique_ptr<callers::TelnetFilter> telnet_;
    bool ownsStream_;
};

}  // namespace terminal
