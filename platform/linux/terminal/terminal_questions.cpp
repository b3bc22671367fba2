#include "platform/linux/terminal/terminal_questions.h"

#include <poll.h>
#include <stdlib.h>
#include <termios.h>

#include <vector>

#include "platform/parts/pacing.h"
#include "platform/linux/terminal/capabilities.h"

namespace terminal {

namespace {

// A caller is farther away than the program's own terminal: its answers
// are awaited longer.
constexpr int64_t CallerAnswerNanoseconds = 1500000000;
// The telnet negotiation is awaited at most this long, and only half of it
// when the caller has said nothing of telnet by then.
constexpr int64_t NegotiationNanoseconds = 2000000000;
// The device attributes alone: every ANSI terminal answers or ignores them.
constexpr char AttributesQuestion[] = "\x1b[c";
// The answers are short: a terminal that sends more is typing.
constexpr size_t MostAnswerBytes = 4096;

std::string Lower(const std::string& name) {
    std::string lower;
    for (char c : name) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower;
}

bool DescribedWithColours(const std::string& name) {
    const std::string lower = Lower(name);
    if (lower.empty()) return false;
    const Capabilities capabilities = ReadCapabilities(lower.c_str(), nullptr);
    return capabilities.described && capabilities.cursorAddressing && capabilities.colours != parts::ColourDepth::None;
}

// Reads the caller's telnet answers: the window's size and the whole list
// of terminal types, or as far as the caller says them in time.
void AwaitNegotiation(CallerLink& link, std::string& typed) {
    link.Open();
    const callers::TelnetFilter* telnet = link.telnet();
    if (!telnet) return;
    const int64_t begun = pacing::MonotonicNow();
    for (;;) {
        if (telnet->namesDone() && telnet->sizeDone()) break;
        const int64_t now = pacing::MonotonicNow();
        if (now - begun > NegotiationNanoseconds) break;
        if (!telnet->heardTelnet() && now - begun > NegotiationNanoseconds / 2) break;
        pollfd fd{link.in(), POLLIN, 0};
        if (poll(&fd, 1, 20) > 0) link.Read(typed);
        link.Flush();
    }
}

}  // namespace

Answers AskAndWait(Link& link, const std::string& questions, int64_t timeout, std::string& typed) {
    link.Send(questions);
    std::string bytes;
    const int64_t deadline = pacing::MonotonicNow() + timeout;
    for (;;) {
        const int64_t left = deadline - pacing::MonotonicNow();
        if (left <= 0) break;
        const bool writing = !link.empty();
        pollfd fds[2] = {{link.in(), POLLIN, 0}, {writing ? link.out() : -1, POLLOUT, 0}};
        const int ready = poll(fds, 2, static_cast<int>((left + 999999) / 1000000));
        link.Flush();
        if (ready <= 0) continue;
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
            if (!link.Read(bytes) || bytes.size() > MostAnswerBytes) break;
            // hung up: nothing more will come
            if (!(fds[0].revents & POLLIN)) break;
            if (ReadAnswers(bytes).attributesSeen) break;
        }
    }
    typed += bytes;
    return ReadAnswers(bytes);
}

Answers AskBeforeTheShow(int fd) {
    termios saved;
    if (tcgetattr(fd, &saved) != 0) return Answers{};
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    quiet.c_cc[VMIN] = 0;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &quiet);
    // the terminal stays the screen's: not closed here, and written before
    // any restore is armed
    LocalLink link(fd, false, false);
    std::string typed;
    const Answers answers =
        AskAndWait(link, Queries(InsideMultiplexer(getenv("TMUX"), getenv("TERM"))), AnswerTimeoutNanoseconds, typed);
    tcsetattr(fd, TCSANOW, &saved);
    return answers;
}

CallerPicture AskCaller(CallerLink& link, bool ansiOnly, std::string& typed) {
    CallerPicture picture;
    if (!ansiOnly) AwaitNegotiation(link, typed);
    const callers::TelnetFilter* telnet = link.telnet();
    const std::vector<std::string> none;
    const std::vector<std::string>& names = telnet && !ansiOnly ? telnet->names() : none;
    const CallerFamily family = ansiOnly ? CallerFamily::AnsiBbs : ClassifyCaller(names, DescribedWithColours);
    if (family != CallerFamily::Terminal) {
        // only the question every ANSI terminal takes: CTerm says its
        // version, a VT-like terminal its attributes
        picture.answers = AskAndWait(link, AttributesQuestion, CallerAnswerNanoseconds, typed);
        picture.cterm = picture.answers.ctermVersion >= 0;
        if (family == CallerFamily::AnsiBbs || picture.cterm || !picture.answers.attributesSeen) {
            picture.bbs = true;
            if (picture.answers.ctermVersion >= CtermSixelVersion) picture.kind = PictureKind::Sixel;
            return picture;
        }
    }
    // the terminal's own path: its terminfo entry, else xterm's
    picture.bbs = false;
    picture.term = "xterm-256color";
    for (const std::string& name : names)
        if (!AnsiBbsName(name) && DescribedWithColours(name)) {
            picture.term = Lower(name);
            break;
        }
    picture.answers =
        AskAndWait(link, Queries(InsideMultiplexer(nullptr, picture.term.c_str())), CallerAnswerNanoseconds, typed);
    picture.kind = ChoosePicture(PictureRequest::Auto, picture.answers, nullptr);
    return picture;
}

}  // namespace terminal
