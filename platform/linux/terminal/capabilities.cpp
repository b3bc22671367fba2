#include "platform/linux/terminal/capabilities.h"

#include <curses.h>
#include <term.h>

#include "platform/command_line/quoted.h"

namespace terminal {

namespace {

// The sequence without its padding: "$<50>" (a delay for a slow
// terminal, in milliseconds, with * and /) is for the library that
// writes it, never for the terminal, which would show it as text.
std::string StringCapability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::string();
    std::string sequence;
    for (const char* p = value; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* end = p + 2;
            while ((*end >= '0' && *end <= '9') || *end == '.' || *end == '*' || *end == '/') ++end;
            if (*end == '>') {
                p = end;
                continue;
            }
        }
        sequence += *p;
    }
    return sequence;
}

}  // namespace

Capabilities ReadCapabilities(const char* term, const char* colorterm) {
    Capabilities capabilities;
    if (term == nullptr || *term == '\0') return capabilities;
    // the entry alone: no output descriptor, nothing written
    int error = 0;
    TERMINAL* previous = cur_term;
    if (setupterm(term, -1, &error) != OK) {
        set_curterm(previous);
        return capabilities;
    }
    capabilities.described = true;
    capabilities.cursorAddressing = !StringCapability("cup").empty();
    capabilities.colours = parts::DepthFor(tigetnum(const_cast<char*>("colors")), colorterm);
    // 24-bit colour announced by the entry itself: the RGB capability
    // (a flag, or the bits of each channel as a number or a string) or
    // tmux's Tc flag
    if (capabilities.colours != parts::ColourDepth::None &&
        (tigetflag(const_cast<char*>("RGB")) > 0 || tigetnum(const_cast<char*>("RGB")) > 0 ||
         !StringCapability("RGB").empty() || tigetflag(const_cast<char*>("Tc")) > 0))
        capabilities.colours = parts::ColourDepth::Truecolor;
    capabilities.enterAlternate = StringCapability("smcup");
    capabilities.leaveAlternate = StringCapability("rmcup");
    capabilities.hideCursor = StringCapability("civis");
    capabilities.showCursor = StringCapability("cnorm");
    capabilities.clearScreen = StringCapability("clear");
    if (capabilities.enterAlternate.empty() || capabilities.leaveAlternate.empty())
        capabilities.enterAlternate.clear(), capabilities.leaveAlternate.clear();
    if (capabilities.hideCursor.empty() || capabilities.showCursor.empty())
        capabilities.hideCursor.clear(), capabilities.showCursor.clear();
    TERMINAL* read = cur_term;
    set_curterm(previous);
    del_curterm(read);
    return capabilities;
}

bool PixelsOnly(const Capabilities& capabilities) {
    return capabilities.described && capabilities.cursorAddressing && capabilities.colours == parts::ColourDepth::None;
}

std::string Refusal(const Capabilities& capabilities, const char* term, bool display) {
    const std::string name = term && *term ? "TERM=" + command_line::Quoted(term) : "TERM unset";
    std::string why;
    if (!capabilities.described)
        why = "this terminal's kind is unknown (" + name + ")";
    else if (!capabilities.cursorAddressing)
        why = "this terminal (" + name + ") cannot move its cursor";
    else if (capabilities.colours == parts::ColourDepth::None)
        why = "this terminal (" + name + ") shows no colours and draws no pixels";
    else
        return std::string();
    return std::string("quavers: ") + (display ? "" : "no display, and ") + why +
        "; 'quavers-render --realtime 20 --gif quavers.gif' renders the show to a file instead\n";
}

}  // namespace terminal
