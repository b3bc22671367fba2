/*
 * Tests TelnetFilter through Feed, which returns what one Receive call, or one call per byte,
 * appended to typed and to wire. The cases cover Open's opening offers, typed bytes separated from
 * commands, Send's escaping, window-size parsing and clamping, and the terminal-type walk. They
 * also check that floods of requests, toggles and oversized subnegotiations get bounded replies.
 */
#include "platform/callers/telnet.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using callers::TelnetFilter;
namespace t = callers::telnet;

// Takes ints so that bytes such as 255 can be written as numbers.
std::string Bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

struct Exchange {
    std::string typed, wire;
};

// Byte by byte, state carried between Receive calls must give the same result as one call.
Exchange Feed(TelnetFilter& filter, const std::string& bytes, bool oneAtATime = false) {
    Exchange e;
    if (oneAtATime)
        for (char c : bytes) filter.Receive(&c, 1, e.typed, e.wire);
    else
        filter.Receive(bytes.data(), bytes.size(), e.typed, e.wire);
    return e;
}

TEST(TelnetFilter, OpensWithTheOffersAndQuestions) {
    TelnetFilter filter(TelnetFilter::Mode::Server);
    std::string wire;
    filter.Open(wire);
    // The expected bytes are WILL Echo, Sga and Binary, then DO Binary, NAWS and TTYPE, in that
    // order.
    EXPECT_EQ(wire, Bytes({255, 251, 1, 255, 251, 3, 255, 251, 0, 255, 253, 0, 255, 253, 31, 255, 253, 24}));
}

TEST(TelnetFilter, TypedBytesLeaveTheCommandsBehind) {
    struct Case {
        const char* name;
        std::string in, typed;
    };
    // 241 and 246 are skipped as one-byte commands. In the cut case, IAC WILL 77 inside the
    // subnegotiation ends it and is read as a verb, so only z is typed.
    const Case cases[] = {
        {"plain", "abc\x1b", "abc\x1b"},
        {"doubled IAC is one 255", Bytes({'a', 255, 255, 'b'}), Bytes({'a', 255, 'b'})},
        {"CR NUL is Enter", Bytes({'\r', 0, 'x'}), "\rx"},
        {"CR LF is Enter", "\r\nx", "\rx"},
        {"lone CR", "\rx", "\rx"},
        {"NOP and AYT skipped", Bytes({'a', 255, 241, 255, 246, 'b'}), "ab"},
        {"a subnegotiation skipped", Bytes({'a', 255, 250, 99, 1, 2, 255, 255, 3, 255, 240, 'b'}), "ab"},
        {"a cut subnegotiation ends at the next command", Bytes({255, 250, 99, 1, 255, 251, 77, 'z'}), "z"},
        {"a negotiation skipped", Bytes({'a', 255, 251, 31, 'b'}), "ab"},
    };
    for (const Case& c : cases)
        for (bool split : {false, true}) {
            TelnetFilter filter(TelnetFilter::Mode::Server);
            EXPECT_EQ(Feed(filter, c.in, split).typed, c.typed) << c.name << (split ? " (byte by byte)" : "");
        }
}

TEST(TelnetFilter, SendDoublesEvery255) {
    for (TelnetFilter::Mode mode : {TelnetFilter::Mode::Server, TelnetFilter::Mode::Passive}) {
        TelnetFilter filter(mode);
        std::string wire;
        // Passive mode is checked as well: doubling does not depend on negotiation.
        filter.Send(Bytes({1, 255, 2, 255, 255}), wire);
        EXPECT_EQ(wire, Bytes({1, 255, 255, 2, 255, 255, 255, 255}));
    }
}

TEST(TelnetFilter, ABareCrGoesAsCrNulUnlessBinaryIsAgreed) {
    TelnetFilter filter(TelnetFilter::Mode::Server);
    std::string wire;
    filter.Open(wire);
    wire.clear();
    filter.Send("a\rb\r\nc\r", wire);
    // Before binary is agreed, each bare CR, including the one at the end, gets a NUL, while CR LF
    // passes unchanged.
    EXPECT_EQ(wire, std::string("a\r\0b\r\nc\r\0", 9));
    // This agrees to Open's WILL BINARY, so us turns on and Send stops adding NUL.
    Feed(filter, Bytes({255, 253, 0}));  // DO BINARY
    wire.clear();
    filter.Send("a\rb\r\n", wire);
    EXPECT_EQ(wire, "a\rb\r\n");
}

TEST(TelnetFilter, WindowSizeIsReadDoubledAndClamped) {
    struct Case {
        std::string report;
        int columns, rows;
    };
    const Case cases[] = {
        {Bytes({255, 250, 31, 0, 80, 0, 25, 255, 240}), 80, 25},
        {Bytes({255, 250, 31, 0, 255, 255, 0, 30, 255, 240}), 255, 30},
        {Bytes({255, 250, 31, 0, 0, 0, 0, 255, 240}), 0, 0},
        {Bytes({255, 250, 31, 255, 255, 255, 255, 255, 255, 255, 255, 255, 240}), TelnetFilter::MaxSide,
         TelnetFilter::MaxSide},
    };
    for (const Case& c : cases) {
        TelnetFilter filter(TelnetFilter::Mode::Server);
        Feed(filter, c.report);
        EXPECT_EQ(filter.columns(), c.columns);
        EXPECT_EQ(filter.rows(), c.rows);
        EXPECT_EQ(filter.sizeReports(), 1u);
        EXPECT_TRUE(filter.sizeDone());
    }
}

TEST(TelnetFilter, TerminalTypesAreAskedUntilOneRepeats) {
    TelnetFilter filter(TelnetFilter::Mode::Server);
    std::string wire;
    filter.Open(wire);
    const std::string askType = Bytes({255, 250, 24, 1, 255, 240});
    const std::string is = Bytes({255, 250, 24, 0});
    const std::string se = Bytes({255, 240});
    // Open already sent DO TTYPE, so WILL is answered only with the first SEND.
    Exchange e = Feed(filter, Bytes({255, 251, 24}));
    EXPECT_EQ(e.wire, askType);  // asked already: WILL is not answered with DO again
    e = Feed(filter, is + "xterm-256color" + se);
    EXPECT_EQ(e.wire, askType);
    e = Feed(filter, is + "XTERM" + se);
    EXPECT_EQ(e.wire, askType);
    EXPECT_FALSE(filter.namesDone());
    // The first name repeats, so no question follows and the two names stay in order, upper case.
    e = Feed(filter, is + "xterm-256color" + se);
    EXPECT_EQ(e.wire, "");
    EXPECT_TRUE(filter.namesDone());
    EXPECT_EQ(filter.names(), (std::vector<std::string>{"XTERM-256COLOR", "XTERM"}));
}

TEST(TelnetFilter, NamesAreCleanedAndTheirNumberBounded) {
    EXPECT_EQ(callers::CleanTerminalName("an\x1b[2Jsi-bbs"), "AN2JSI-BBS");
    EXPECT_EQ(callers::CleanTerminalName(std::string(500, 'a')).size(), TelnetFilter::MaxNameLength);
    TelnetFilter filter(TelnetFilter::Mode::Server);
    std::string wire;
    filter.Open(wire);
    Feed(filter, Bytes({255, 251, 24}));
    // Fifty distinct two-letter names arrive; the walk stops at eight kept names.
    for (int i = 0; i < 50; ++i) Feed(filter, Bytes({255, 250, 24, 0, 'A' + i % 26, 'A' + i / 26, 255, 240}));
    EXPECT_EQ(filter.names().size(), TelnetFilter::MaxNames);
    EXPECT_TRUE(filter.namesDone());
}

TEST(TelnetFilter, RefusalsEndTheQuestions) {
    TelnetFilter filter(TelnetFilter::Mode::Server);
    std::string wire;
    filter.Open(wire);
    // The client refuses both TTYPE and NAWS with WONT.
    const Exchange e = Feed(filter, Bytes({255, 252, 24, 255, 252, 31}));
    EXPECT_EQ(e.wire, "");  // a refusal of what was asked is not answered
    EXPECT_TRUE(filter.namesDone());
    EXPECT_TRUE(filter.sizeDone());
}

TEST(TelnetFilter, NegotiationNeverLoopsAndAnswersAreCapped) {
    TelnetFilter filter(TelnetFilter::Mode::Server);
    std::string wire;
    filter.Open(wire);
    // agreement to what was offered: no answer
    EXPECT_EQ(Feed(filter, Bytes({255, 253, 1, 255, 253, 3, 255, 251, 31})).wire, "");
    // an option not wanted: refused once per request, then no more
    std::string flood;
    // WILL 99 and DO 98 are each sent 1000 times; each option gets DONT or WONT only until its 8
    // answers are used, 48 bytes at most.
    for (int i = 0; i < 1000; ++i) flood += Bytes({255, 251, 99, 255, 253, 98});
    const Exchange e = Feed(filter, flood);
    EXPECT_LE(e.wire.size(), 2u * 3u * TelnetFilter::MaxAnswers);
    EXPECT_EQ(e.wire.substr(0, 6), Bytes({255, 254, 99, 255, 252, 98}));
}

TEST(TelnetFilter, TypeTurnedOffAndOnIsAskedABoundedNumberOfTimes) {
    TelnetFilter filter(TelnetFilter::Mode::Server);
    std::string wire;
    filter.Open(wire);
    std::string flood;
    // Each WILL after a WONT turns TTYPE back on and triggers another 6-byte SEND until the
    // question count passes MaxNames, while the DO and DONT replies stay under MaxAnswers.
    for (int i = 0; i < 1000; ++i) flood += Bytes({255, 251, 24, 255, 252, 24});
    EXPECT_LE(Feed(filter, flood).wire.size(), 6 * (TelnetFilter::MaxNames + 1) + 3 * 2 * TelnetFilter::MaxAnswers);
}

TEST(TelnetFilter, EndlessSubnegotiationIsBoundedAndDropped) {
    TelnetFilter filter(TelnetFilter::Mode::Server);
    // The payload goes far past MaxSubnegotiation, so the report is dropped and no size is
    // recorded, yet the k after it is still typed.
    std::string huge = Bytes({255, 250, 31});
    huge += std::string(100000, '\x01');
    huge += Bytes({255, 240});
    huge += "k";
    const Exchange e = Feed(filter, huge);
    EXPECT_EQ(e.typed, "k");
    EXPECT_EQ(filter.sizeReports(), 0u);
}

TEST(TelnetFilter, PassiveNeverAnswersButReadsTheSize) {
    TelnetFilter filter(TelnetFilter::Mode::Passive);
    std::string wire;
    filter.Open(wire);
    EXPECT_EQ(wire, "");
    // The unwanted WILL 99 and the DO Echo get no reply, while the 100 by 40 NAWS report is read.
    const Exchange e = Feed(filter, Bytes({255, 251, 99, 255, 253, 1, 255, 250, 31, 0, 100, 0, 40, 255, 240, 'q'}));
    EXPECT_EQ(e.wire, "");
    EXPECT_EQ(e.typed, "q");
    EXPECT_EQ(filter.columns(), 100);
    EXPECT_EQ(filter.rows(), 40);
}

}  // namespace
