#include "platform/linux/terminal/capabilities.h"

#include <curses.h>
#include <term.h>

#include "media/quoted.h"

namespace terminal {

namespace {

std::string StringCapability(const char* name) {
    const char* value = tigetstr(const_cast<char*>(name));
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::string();
    return value;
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
    capabilities.colours = host::DepthFor(tigetnum(const_cast<char*>("colors")), colorterm);
    // 24-bit colour announced by the entry itself: the RGB capability
    // (a flag, or the bits of each channel as a number or a string) or
    // tmux's Tc flag
    if (capabilities.colours != host::ColourDepth::None &&
        (tigetflag(const_cast<char*>("RGB")) > 0 || tigetnum(const_cast<char*>("RGB")) > 0 ||
         !StringCapability("RGB").empty() || tigetflag(const_cast<char*>("Tc")) > 0))
        capabilities.colours = host::ColourDepth::Truecolor;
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

std::string Refusal(const Capabilities& capabilities, const char* term) {
    // the value as the message shows it: quoted, and its start only
    constexpr size_t Shown = 64;
    std::string name = "TERM unset";
    if (term && *term) {
        const std::string value = term;
        name = "TERM=" + pictures::Quoted(value.substr(0, Shown));
        if (value.size() > Shown) name += "... (" + std::to_string(value.size()) + " bytes)";
    }
    std::string why;
    if (!capabilities.described)
        why = "this terminal's kind is unknown (" + name + ")";
    else if (!capabilities.cursorAddressing)
        why = "this terminal (" + name + ") cannot move its cursor";
    else if (capabilities.colours == host::ColourDepth::None)
        why = "this terminal (" + name + ") shows no colours";
    else
        return std::string();
    return "quavers: no display, and " + why +
        "; 'quavers-render --realtime 20 --gif quavers.gif' renders the show to a file instead\n";
}

}  // namespace terminal
