/*
 * Wraps an input and an output descriptor as the terminal's link, framing what the screen sends
 * and unframing what arrives. The constructor notes which descriptors are sockets and, for a link
 * that does not own them, makes the others non-blocking while keeping their old flags for Release.
 * Send and the waiting calls frame bytes into pending_ under mutex_, and FlushLocked writes as
 * much as the descriptor takes now, between BeginWriting and EndWriting, then calls Gone if the
 * other side vanished. Read unframes input into typed text and flushes any answers it queued.
 * LocalLink gates writes on the restore guard; CallerLink frames through a telnet filter and ends
 * the process when the caller goes.
 */
#include "platform/linux/terminal/link.h"

#include <errno.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>

#include "platform/parts/pacing.h"
#include "platform/linux/terminal/terminal_restore.h"

namespace terminal {

namespace {

// getsockopt with SO_TYPE succeeds only on a socket, so success alone decides whether send and
// recv with MSG_DONTWAIT are used.
bool IsSocket(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0;
}

// Makes fd non-blocking; returns the flags to put back, or -1.
int NonBlocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    // Also -1 when O_NONBLOCK was already set, so Release only puts back flags that this link
    // changed.
    if (flags < 0 || (flags & O_NONBLOCK)) return -1;
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    return flags;
}

}  // namespace

Link::Link(int in, int out, bool owned) : in_(in), out_(out), owned_(owned), lastActivity_(pacing::MonotonicNow()) {
    inSocket_ = IsSocket(in_);
    // When in and out are one descriptor, the check is reused and its flags are changed and later
    // restored once, through inFlags_ alone.
    outSocket_ = out_ == in_ ? inSocket_ : IsSocket(out_);
    if (!owned_) {
        if (!inSocket_) inFlags_ = NonBlocking(in_);
        if (!outSocket_ && out_ != in_) outFlags_ = NonBlocking(out_);
    }
}

Link::~Link() {
    // Flags are put back before closing; a shared owned descriptor is closed once.
    Release();
    if (!owned_) return;
    close(in_);
    if (out_ != in_) close(out_);
}

void Link::Release() {
    if (inFlags_ >= 0) fcntl(in_, F_SETFL, inFlags_);
    if (outFlags_ >= 0) fcntl(out_, F_SETFL, outFlags_);
    inFlags_ = outFlags_ = -1;
}

// The base link passes bytes through unchanged and never queues answers.
void Link::Unframe(const char* bytes, size_t count, std::string& typed, std::string&) { typed.append(bytes, count); }

void Link::Frame(const char* bytes, size_t count, std::string& wire) { wire.append(bytes, count); }

void Link::Send(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Framed bytes go after anything a previous flush left, so output order holds even when the
    // other side is slow.
    Frame(bytes.data(), bytes.size(), pending_);
    FlushLocked();
}

void Link::Flush() {
    std::lock_guard<std::mutex> lock(mutex_);
    FlushLocked();
}

bool Link::empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.empty();
}

void Link::Discard() {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
}

void Link::FlushLocked() {
    if (pending_.empty()) return;
    // When writing is refused, the queue is dropped rather than kept, so bytes do not pile up
    // while output is not allowed.
    if (!BeginWriting()) {
        pending_.clear();
        return;
    }
    size_t done = 0;
    bool gone = false;
    while (done < pending_.size()) {
        const char* from = pending_.data() + done;
        const size_t count = pending_.size() - done;
        // Sockets get MSG_DONTWAIT and MSG_NOSIGNAL, so they neither block nor raise SIGPIPE
        // whatever their flags; other descriptors rely on O_NONBLOCK.
        const ssize_t n = outSocket_ ? send(out_, from, count, MSG_DONTWAIT | MSG_NOSIGNAL) : write(out_, from, count);
        if (n > 0) {
            done += static_cast<size_t>(n);
            lastActivity_ = pacing::MonotonicNow();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            // the other side is gone, or (the local terminal) its job was
            // stopped: what was to be written is dropped
            done = pending_.size();
            // Only these errors call Gone; a zero-byte write or any other error drops the rest
            // quietly.
            gone = n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == EIO || errno == EBADF);
        }
    }
    // Erased once after the loop: with 1000 bytes queued, a 600-byte write then EAGAIN leaves the
    // last 400 for the next flush.
    pending_.erase(0, done);
    EndWriting();
    // Every caller of FlushLocked holds mutex_, so Gone runs with it held and an override must not
    // take it.
    if (gone) Gone();
}

bool Link::Drain(int64_t deadline) {
    for (;;) {
        {
            // The lock covers only the flush, so the screen's thread can keep queueing while this
            // waits.
            std::lock_guard<std::mutex> lock(mutex_);
            FlushLocked();
            if (pending_.empty()) return true;
        }
        const int64_t left = deadline - pacing::MonotonicNow();
        if (left <= 0) return false;
        pollfd fd{out_, POLLOUT, 0};
        // Rounds the nanoseconds left up to whole milliseconds: 1,500,000 ns waits 2 ms, and a
        // sub-millisecond remainder never becomes a 0 ms spin.
        const int ready = poll(&fd, 1, static_cast<int>((left + 999999) / 1000000));
        if (ready > 0 && (fd.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            Gone();
            return false;
        }
    }
}

void Link::WriteWaiting(const char* bytes, size_t count, int64_t deadline) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Frame(bytes, count, pending_);
    }
    // Drain's result is ignored; whatever did not leave by the deadline stays queued.
    Drain(deadline);
}

int Link::Queued() const {
    // TIOCOUTQ on a terminal; on a socket the same request is SIOCOUTQ
    int queued = 0;
    // A failing ioctl reports nothing queued, so a wait on Queued() == 0 ends.
    if (ioctl(out_, TIOCOUTQ, &queued) != 0) return 0;
    // the other side read some: it is there
    if (queued < lastQueued_) const_cast<Link*>(this)->lastActivity_ = pacing::MonotonicNow();
    lastQueued_ = queued;
    return queued;
}

bool Link::Read(std::string& typed) {
    char bytes[512];
    const ssize_t n = inSocket_ ? recv(in_, bytes, sizeof bytes, MSG_DONTWAIT) : read(in_, bytes, sizeof bytes);
    // a terminal without input waiting may read 0 bytes; on a socket or a
    // pipe 0 is the end
    if (n == 0 && local()) return true;
    // EAGAIN and EINTR are no end; a zero-byte read on a non-local link or any other error is.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        Gone();
        return false;
    }
    if (n < 0) return true;
    lastActivity_ = pacing::MonotonicNow();
    std::lock_guard<std::mutex> lock(mutex_);
    // Unframe may queue answers into pending_; flushing at once sends them without waiting for the
    // screen's next frame.
    Unframe(bytes, static_cast<size_t>(n), typed, pending_);
    FlushLocked();
    return true;
}

bool Link::Size(int&, int&, int&, int&) const { return false; }

// An unguarded local link always writes; EndWrite is paired with BeginWrite only when guarded.
bool LocalLink::BeginWriting() { return !guarded_ || BeginWrite(); }

void LocalLink::EndWriting() {
    if (guarded_) EndWrite();
}

bool LocalLink::Size(int& columns, int& rows, int& pixelWidth, int& pixelHeight) const {
    winsize size{};
    // A size with zero columns or rows is reported as unknown.
    if (ioctl(out_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    pixelWidth = size.ws_xpixel;
    pixelHeight = size.ws_ypixel;
    return true;
}

CallerLink::CallerLink(int in, int out, Protocol protocol)
    : Link(in, out, false), ownsStream_(protocol == Protocol::TelnetServer) {
    if (protocol == Protocol::TelnetServer)
        telnet_ = std::make_unique<callers::TelnetFilter>(callers::TelnetFilter::Mode::Server);
    if (protocol == Protocol::TelnetPassive)
        telnet_ = std::make_unique<callers::TelnetFilter>(callers::TelnetFilter::Mode::Passive);
}

void CallerLink::Open() {
    if (!telnet_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    telnet_->Open(pending_);
    FlushLocked();
}

void CallerLink::Unframe(const char* bytes, size_t count, std::string& typed, std::string& wire) {
    if (telnet_)
        telnet_->Receive(bytes, count, typed, wire);
    else
        typed.append(bytes, count);
}

void CallerLink::Frame(const char* bytes, size_t count, std::string& wire) {
    if (telnet_)
        telnet_->Send(bytes, count, wire);
    else
        wire.append(bytes, count);
}

void CallerLink::Gone() {
    // the caller hung up: nothing is left to show
    LetGo();
}

// _exit skips destructors, so Release must run first to give the board's descriptors their flags
// back.
void CallerLink::LetGo() {
    Release();
    _exit(0);
}

void CallerLink::Finish(int64_t deadline) {
    // The sending side is shut only on a stream this program negotiates with both ends sockets.
    const bool shut = ownsStream_ && inSocket_ && outSocket_;
    bool shutDone = false;
    for (;;) {
        bool written;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            FlushLocked();
            written = pending_.empty();
        }
        if (written && !shut) {
            // the board's socket, or standard streams: the caller has
            // taken it all (or the descriptor does not say)
            if (Queued() == 0) return;
        }
        if (written && shut && !shutDone) {
            // Shut once, and only after the queue emptied, so the caller sees the end after the
            // farewell.
            shutdown(out_, SHUT_WR);
            shutDone = true;
        }
        const int64_t left = deadline - pacing::MonotonicNow();
        if (left <= 0) return;
        if (shut) {
            // what the caller sends is read and dropped; its end ends the wait
            pollfd fds[2] = {{in_, POLLIN, 0}, {out_, written ? short(0) : short(POLLOUT), 0}};
            // Each round waits at most 50 ms (10 ms below), rounded up as in Drain, so the queue
            // and deadline are checked again often.
            const int milliseconds = static_cast<int>(std::min<int64_t>((left + 999999) / 1000000, 50));
            if (poll(fds, 2, milliseconds) < 0 && errno != EINTR) return;
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                char bytes[4096];
                const ssize_t n = recv(in_, bytes, sizeof bytes, MSG_DONTWAIT);
                // The caller's end of stream or a real error ends the wait; any bytes read are
                // dropped.
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return;
            }
        } else {
            pollfd fd{out_, written ? short(0) : short(POLLOUT), 0};
            poll(&fd, 1, static_cast<int>(std::min<int64_t>((left + 999999) / 1000000, 10)));
            if (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) return;
        }
    }
}

bool CallerLink::Size(int& columns, int& rows, int& pixelWidth, int& pixelHeight) const {
    // The size is known only from a telnet filter that reported positive columns and rows; pixel
    // sizes are always 0 here.
    if (!telnet_ || telnet_->columns() <= 0 || telnet_->rows() <= 0) return false;
    columns = telnet_->columns();
    rows = telnet_->rows();
    pixelWidth = pixelHeight = 0;
    return true;
}

}  // namespace terminal
