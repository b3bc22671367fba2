// The program's sequence as the headless machine records it: start-up,
// the calls of every frame, shut-down, the farewell (screen, colours,
// standard output) and the exit code; and run-time error 203 for each of
// the three start-up allocations.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/headless/headless_host.h"

namespace {

using headless::Call;
using headless::Event;

// Gives each Call its printable name for failure messages; a value outside the listed cases falls
// through to "?".
const char* Name(Call c) {
    switch (c) {
    case Call::GetMem: return "GetMem";
    case Call::FreeMem: return "FreeMem";
    case Call::SetVideoMode: return "SetVideoMode";
    case Call::SetDacEntry: return "SetDacEntry";
    case Call::WaitVerticalRetrace: return "WaitVerticalRetrace";
    case Call::PresentFrame: return "PresentFrame";
    case Call::ClearFrame: return "ClearFrame";
    case Call::WriteTextLine: return "WriteTextLine";
    case Call::SetCellAttribute: return "SetCellAttribute";
    case Call::InstallKeyboardHandler: return "InstallKeyboardHandler";
    case Call::RestoreKeyboardHandler: return "RestoreKeyboardHandler";
    case Call::ResetTickStep: return "ResetTickStep";
    case Call::TakeTickStep: return "TakeTickStep";
    case Call::RunError: return "RunError";
    }
    return "?";
}

// Shows an event as its call's name and all four arguments, for example "GetMem(64000, 0, 0, 0)".
std::string Show(const Event& e) {
    std::ostringstream out;
    out << Name(e.call) << "(" << e.a << ", " << e.b << ", " << e.c << ", " << e.d << ")";
    return out.str();
}

// Compares two call logs; on a difference names the first differing call.
void ExpectSameCalls(const std::vector<Event>& actual, const std::vector<Event>& expected) {
    // Only the common prefix is walked, and the loop returns at the first mismatch, so a single
    // failure names the earliest differing call; the lengths are compared only when that prefix
    // agrees.
    const size_t n = std::min(actual.size(), expected.size());
    for (size_t i = 0; i < n; ++i) {
        const Event& a = actual[i];
        const Event& e = expected[i];
        if (a.call != e.call || a.a != e.a || a.b != e.b || a.c != e.c || a.d != e.d) {
            ADD_FAILURE() << "call " << i << " is " << Show(a) << ", expected " << Show(e);
            return;
        }
    }
    EXPECT_EQ(actual.size(), expected.size()) << "calls: " << actual.size() << " instead of " << expected.size();
}

// The expected start-up sequence: the 64000-byte request and a ClearFrame come before the two
// 2048-byte requests, and the keyboard handler is installed before mode 0x13 is set.
std::vector<Event> StartUpCalls() {
    std::vector<Event> calls = {
        {Call::GetMem, 64000},          {Call::ClearFrame},         {Call::GetMem, 2048}, {Call::GetMem, 2048},
        {Call::InstallKeyboardHandler}, {Call::SetVideoMode, 0x13},
    };
    // The palette ramp has red 0, green i >> 2 and blue i >> 3; for entry 200 that is 0, 50 and
    // 25, all within the DAC's 0 to 63.
    for (uint32_t i = 0; i < 256; ++i) calls.push_back({Call::SetDacEntry, i, 0, i >> 2, i >> 3});
    // Entry 255 is written a second time, so its ramp value (0, 63, 31) is replaced by white.
    calls.push_back({Call::SetDacEntry, 255, 63, 63, 63});
    calls.push_back({Call::ResetTickStep, 1});
    return calls;
}

// Each frame logs the tick step taken, a clear, a wait for the retrace and then the presentation,
// which carries the frame number counted from 1.
std::vector<Event> FrameCalls(uint32_t frame, uint32_t step) {
    return {{Call::TakeTickStep, step}, {Call::ClearFrame}, {Call::WaitVerticalRetrace}, {Call::PresentFrame, frame}};
}

// The first farewell line; its length is the argument of the first WriteTextLine that EndCalls
// expects.
std::string FarewellText() {
    return std::string(" Now you've seen the notes, get them at: QUENTOBRIX - ") + DialUpNumber;
}

// Shut-down returns to text mode 3 and restores the keyboard before anything is written, and it
// frees only the 64000-byte block.
std::vector<Event> EndCalls() {
    std::vector<Event> calls = {{Call::SetVideoMode, 3},
                                {Call::RestoreKeyboardHandler},
                                {Call::FreeMem, 64000},
                                {Call::WriteTextLine, static_cast<uint32_t>(FarewellText().size())}};
    // Entries 0 to 5 are set to 0, 8i and 2i; for example, entry 5 becomes 0, 40 and 10.
    for (uint32_t i = 0; i <= 5; ++i) calls.push_back({Call::SetDacEntry, i, 0, 8 * i, 2 * i});
    // Each band of 15 columns takes background 5 - j / 15 with foreground 15. Columns 0 to 14 get
    // 0x5F, and columns 75 to 79 reach background 0, giving 0x0F.
    for (uint32_t j = 0; j < 80; ++j) calls.push_back({Call::SetCellAttribute, j, 0, ((5 - j / 15) << 4) + 15});
    calls.push_back({Call::WriteTextLine, 0});
    // The last line is 19 characters long: "Code: Pelwinke/QeLM".
    calls.push_back({Call::WriteTextLine, 19});
    return calls;
}

TEST(ProgramSequence, CallsInOrderFromStartToExit) {
    headless::Script script;
    script.ticks = {0, 2, 255, 256, 17};  // steps 1, 3, 0, 1, 18
    ASSERT_EQ(headless::Run(script), 0);
    std::vector<Event> expected = StartUpCalls();
    // These steps must match script.ticks one for one; each is the tick plus one, kept to 8 bits,
    // so 255 gives 0 and 256 gives 1.
    const uint32_t steps[] = {1, 3, 0, 1, 18};
    for (uint32_t n = 1; n <= 5; ++n) {
        const std::vector<Event> frame = FrameCalls(n, steps[n - 1]);
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    const std::vector<Event> end = EndCalls();
    expected.insert(expected.end(), end.begin(), end.end());
    // The whole log must match exactly, so a call that is missing, extra or out of order anywhere
    // fails the test.
    ExpectSameCalls(headless::LastMachine().events, expected);
    // The recorded exit code is checked beside the return value of Run.
    EXPECT_EQ(headless::LastMachine().exitCode, 0);
}

TEST(ProgramSequence, PaletteInForceDuringTheShow) {
    struct Seen {
        uint8_t palette[256][3];
    } seen{};
    headless::Hooks hooks;
    hooks.user = &seen;
    // A lambda without captures is used so it can serve as the hook, and the Seen buffer reaches
    // it through user. With a single tick there is one frame, so the copy is the palette in force
    // at that frame.
    hooks.present = [](const uint8_t*, const uint8_t(*palette)[3], uint32_t, void* user) {
        memcpy(static_cast<Seen*>(user)->palette, palette, sizeof(Seen::palette));
    };
    headless::Script script;
    script.ticks = {0};
    ASSERT_EQ(headless::Run(script, hooks), 0);
    // Entries 0 to 254 still follow the ramp, and only 255 was overwritten with white.
    for (int i = 0; i < 255; ++i) {
        EXPECT_EQ(seen.palette[i][0], 0) << i;
        EXPECT_EQ(seen.palette[i][1], i >> 2) << i;
        EXPECT_EQ(seen.palette[i][2], i >> 3) << i;
    }
    EXPECT_EQ(seen.palette[255][0], 63);
    EXPECT_EQ(seen.palette[255][1], 63);
    EXPECT_EQ(seen.palette[255][2], 63);
    // A worked case: 128 >> 2 is 32 and 128 >> 3 is 16.
    EXPECT_EQ(seen.palette[128][1], 32);
    EXPECT_EQ(seen.palette[128][2], 16);
}

// Without the event log the run is the same run: the same frames shown,
// the same output, nothing logged.
TEST(ProgramSequence, WithoutTheEventLogTheRunIsTheSame) {
    headless::Script script;
    script.ticks = {1, 0, 3, 0};
    ASSERT_EQ(headless::Run(script), 0);
    // The first run's machine is held by value, so the comparison does not rest on what the second
    // Run leaves in LastMachine.
    const headless::Machine logged = headless::LastMachine();
    ASSERT_FALSE(logged.events.empty());
    headless::Hooks quiet;
    quiet.logEvents = false;
    ASSERT_EQ(headless::Run(script, quiet), 0);
    const headless::Machine& unlogged = headless::LastMachine();
    EXPECT_TRUE(unlogged.events.empty());
    EXPECT_EQ(unlogged.framesPresented, logged.framesPresented);
    EXPECT_EQ(unlogged.standardOutput, logged.standardOutput);
    // The final display contents must agree byte for byte between the two runs.
    EXPECT_EQ(memcmp(unlogged.display, logged.display, sizeof logged.display), 0);
}

TEST(Farewell, DialUpNumberIsFourDigitsHyphenSixDigits) {
    const std::string number = DialUpNumber;
    // This shape gives eleven characters, and the banner test reads exactly eleven glyphs from it.
    EXPECT_TRUE(std::regex_match(number, std::regex("[0-9]{4}-[0-9]{6}"))) << number;
}

TEST(Farewell, StandardOutputBytes) {
    headless::Script script;
    script.ticks = {0, 0};
    std::string seen;
    headless::Hooks hooks;
    hooks.user = &seen;
    // The hook receives each chunk as it is written; appending the chunks lets the stream be
    // compared with the machine's own record.
    hooks.output = [](const char* bytes, size_t count, void* user) {
        static_cast<std::string*>(user)->append(bytes, count);
    };
    ASSERT_EQ(headless::Run(script, hooks), 0);
    // The farewell line, an empty line and the code line each end in CR LF.
    const std::string expected = FarewellText() + "\r\n\r\nCode: Pelwinke/QeLM\r\n";
    EXPECT_EQ(headless::LastMachine().standardOutput, expected);
    EXPECT_EQ(seen, expected);
}

TEST(Farewell, ScreenCellByCell) {
    headless::Script script;
    script.ticks = {0};
    ASSERT_EQ(headless::Run(script), 0);
    const headless::Machine& m = headless::LastMachine();
    EXPECT_EQ(m.videoMode, 3);
    EXPECT_FALSE(m.keyboardInstalled);
    const std::string rows[3] = {FarewellText(), "", "Code: Pelwinke/QeLM"};
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 80; ++column) {
            // Rows 3 to 24 are expected blank, with a space in every cell.
            const std::string& text = row < 3 ? rows[row] : std::string();
            const char expectedCharacter = column < static_cast<int>(text.size()) ? text[column] : ' ';
            EXPECT_EQ(m.text.characters[row][column], static_cast<uint8_t>(expectedCharacter))
                << "row " << row << " column " << column;
            // Only row 0 carries the coloured bar; every other cell keeps grey on black, 0x07.
            const int expectedAttribute = row == 0 ? ((5 - column / 15) << 4) + 15 : 0x07;
            EXPECT_EQ(m.text.attributes[row][column], expectedAttribute) << "row " << row << " column " << column;
        }
    // the bar's steps
    EXPECT_EQ(m.text.attributes[0][14], 0x5F);
    // Columns 14 and 15, 74 and 75 sit on either side of a band change, and 79 is the last column.
    EXPECT_EQ(m.text.attributes[0][15], 0x4F);
    EXPECT_EQ(m.text.attributes[0][30], 0x3F);
    EXPECT_EQ(m.text.attributes[0][45], 0x2F);
    EXPECT_EQ(m.text.attributes[0][74], 0x1F);
    EXPECT_EQ(m.text.attributes[0][75], 0x0F);
    EXPECT_EQ(m.text.attributes[0][79], 0x0F);
    // After three lines are written, the cursor rests at the start of row 3.
    EXPECT_EQ(m.text.cursorRow, 3);
    EXPECT_EQ(m.text.cursorColumn, 0);
    for (int i = 0; i <= 5; ++i) {
        EXPECT_EQ(m.palette.dac[i][0], 0) << "entry " << i;
        EXPECT_EQ(m.palette.dac[i][1], 8 * i) << "entry " << i;
        EXPECT_EQ(m.palette.dac[i][2], 2 * i) << "entry " << i;
    }
    // the text mode's own colours beyond them: grey 7 and white 63
    EXPECT_EQ(m.palette.dac[7][0], 42);
    EXPECT_EQ(m.palette.dac[63][1], 63);
}

TEST(Banner, TextsDeriveFromTheBoardNameAndNumber) {
    const uint8_t text1[12] = {38, 17, 21, 5, 14, 20, 15, 2, 18, 9, 24, 38};
    for (int k = 0; k < 12; ++k) EXPECT_EQ(DefaultBoard.bannerTexts.glyphs[0][k], text1[k]) << "text 1 glyph " << k + 1;
    for (int k = 0; k < 11; ++k) {
        const char ch = DialUpNumber[k];
        // A digit d maps to glyph 27 + d and the hyphen to 38; for example, '5' maps to 32.
        const int expected = ch == '-' ? 38 : 27 + (ch - '0');
        EXPECT_EQ(DefaultBoard.bannerTexts.glyphs[1][k], expected) << "text 2 glyph " << k + 1;
    }
    // Text 2 has a 12th slot beyond the 11-character number, and it is expected to be 0.
    EXPECT_EQ(DefaultBoard.bannerTexts.glyphs[1][11], 0);
}

struct HeapCase {
    uint32_t heapBytes;
    uint32_t allocations;  // requests made, the last one failing; 0: none fails
    // The address expected after "Runtime error 203 at " when an allocation fails.
    const char* location;
};

class RunError : public ::testing::TestWithParam<HeapCase> {};

TEST_P(RunError, StopsAtTheFailingAllocation) {
    const HeapCase& c = GetParam();
    headless::Script script;
    script.ticks = {0};
    script.heapBytes = c.heapBytes;
    const int code = headless::Run(script);
    const headless::Machine& m = headless::LastMachine();
    std::vector<uint32_t> requests;
    bool sawMode = false, sawKeyboard = false, sawText = false, sawPresent = false;
    for (const Event& e : m.events) {
        // The request sizes are collected in order; the other flags record whether any set-up,
        // text or frame call was reached.
        if (e.call == Call::GetMem) requests.push_back(e.a);
        sawMode |= e.call == Call::SetVideoMode;
        sawKeyboard |= e.call == Call::InstallKeyboardHandler || e.call == Call::RestoreKeyboardHandler;
        sawText |= e.call == Call::WriteTextLine || e.call == Call::SetCellAttribute;
        sawPresent |= e.call == Call::PresentFrame;
    }
    // With allocations set to 0, all three requests succeed and the show presents at least one
    // frame.
    if (c.allocations == 0) {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(requests, (std::vector<uint32_t>{64000, 2048, 2048}));
        EXPECT_TRUE(sawPresent);
        return;
    }
    EXPECT_EQ(code, 203);
    EXPECT_EQ(m.exitCode, 203);
    const std::vector<uint32_t> all = {64000, 2048, 2048};
    // The requests made run up to and including the failing one; for example, allocations 2 gives
    // {64000, 2048}.
    EXPECT_EQ(requests, std::vector<uint32_t>(all.begin(), all.begin() + c.allocations));
    // The general form is checked first, so a wrong layout is reported apart from a wrong address.
    EXPECT_TRUE(std::regex_match(m.standardOutput, std::regex("Runtime error 203 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << m.standardOutput;
    // the headless heap names the request: its number and its size
    EXPECT_EQ(m.standardOutput, std::string("Runtime error 203 at ") + c.location + ".\r\n");
    // A failed start-up allocation stops the program before any mode change, keyboard call, text
    // or frame. The video mode stays 3, and RunError is the last event logged.
    EXPECT_FALSE(sawMode);
    EXPECT_FALSE(sawKeyboard);
    EXPECT_FALSE(sawText);
    EXPECT_FALSE(sawPresent);
    EXPECT_EQ(m.videoMode, 3);
    EXPECT_EQ(m.events.back().call, Call::RunError);
}

// The heap sizes pair each boundary: 64000 bytes fit only the first request, 66048 = 64000 + 2048
// fit two, and 68096 fit all three; one byte less fails the next request. In the addresses, hex
// FA00 is 64000 and 0800 is 2048.
INSTANTIATE_TEST_SUITE_P(Heap, RunError,
                         ::testing::Values(HeapCase{0, 1, "0001:FA00"}, HeapCase{63999, 1, "0001:FA00"},
                                           HeapCase{64000, 2, "0002:0800"}, HeapCase{66047, 2, "0002:0800"},
                                           HeapCase{66048, 3, "0003:0800"}, HeapCase{68095, 3, "0003:0800"},
                                           HeapCase{68096, 0, ""}));

}  // namespace
