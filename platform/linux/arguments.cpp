/*
 * Turns the quavers command line into one Parsed answer: run with Options, print help or version,
 * or refuse with a message and exit code. getopt_long walks a copy of the arguments, and each
 * option fills Options or a local flag. Combinations are checked only after the loop, so the order
 * of options never matters to them. Then the screen-saver target is resolved, with the daemon's
 * variable read only when nothing else claims the run. The terminal picture variable fills in only
 * when the option was not given.
 */
#include "platform/linux/arguments.h"

#include <getopt.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "platform/command_line/gnu_options.h"
#include "platform/command_line/quoted.h"
#include "platform/command_line/sizes.h"

namespace linuxhost {

// ParseArguments never prints this; it only answers Action::Help and leaves the printing to its
// caller.
const char Help[] =
    "Usage: quavers [--window | --terminal] [--fullscreen] [--scale N | --size WxH]\n"
    "               [--terminal-picture=auto|kitty|sixel|iterm2|blocks]\n"
    "       quavers --root | --window-id ID\n"
    "       quavers --telnet | --door FILE\n"
    "Five spinning, shaded 3-D notes advertise a dial-up board, 320 x 200 in\n"
    "256 colours at the PC's own pace. In a window when there is a display\n"
    "(DISPLAY or WAYLAND_DISPLAY), else in this terminal. Hold Esc to end the\n"
    "show; the farewell lines then go to standard output.\n"
    "\n"
    "Options:\n"
    "  --window         show in a window; without a display, say so and exit 1\n"
    "  --terminal       show in this terminal, even when there is a display\n"
    "  --fullscreen     start the window fullscreen (F11 or Alt+Enter leaves it)\n"
    "  --scale N        start the window at N times 320 x 240, 1 to 12\n"
    "  --size WxH       start the window at W x H pixels, 1 to 16384 each\n"
    "                   (without either: the largest whole multiple of 320 x 240\n"
    "                   that takes at most nine tenths of the desktop)\n"
    "  --terminal-picture=auto|kitty|sixel|iterm2|blocks\n"
    "                   how the terminal draws the picture: in its own pixels\n"
    "                   (kitty graphics, sixel, iTerm2 image) or with symbols;\n"
    "                   auto (the default) asks the terminal\n"
    "  -h, --help       this help\n"
    "  --version        the version\n"
    "\n"
    "As a screen saver (the show in a window the daemon names; keys are not read,\n"
    "no farewell, SIGTERM ends it at once with exit code 0):\n"
    "  --root           draw into XSCREENSAVER_WINDOW if set, else the root window\n"
    "  --window-id ID   draw into the X window ID (0x hexadecimal or decimal)\n"
    "\n"
    "For a board's callers (the picture each caller's terminal draws best; CP437\n"
    "ANSI for BBS terminals):\n"
    "  --telnet         one caller, telnet on standard input and output (as inetd\n"
    "                   or a systemd socket with Accept=yes starts it)\n"
    "  --door FILE      a door: the caller of the drop file door32.sys (FILE, or\n"
    "                   FILE/door32.sys when FILE is a folder)\n"
    "\n"
    "Keys:\n"
    "  Esc (held)       end the show (so do Ctrl+C, SIGTERM and closing the window)\n"
    "  F11, Alt+Enter   fullscreen on and off (window)\n"
    "  F12, PrintScreen save the picture on screen as a 1600 x 1200 PNG (window)\n"
    "                   in the pictures folder, else in the current folder\n"
    "  Ctrl+Z           suspend (terminal); fg resumes\n"
    "\n"
    "Environment:\n"
    "  SDL_VIDEODRIVER  the window system SDL uses (offscreen and dummy only when named)\n"
    "  XDG_PICTURES_DIR where F12 saves (else as ~/.config/user-dirs.dirs says)\n"
    "  NO_COLOR         set: the farewell without colours\n"
    "  TERM             the terminal's kind (terminfo): its colours and screens\n"
    "  COLORTERM        truecolor or 24bit: 24-bit colour in the terminal\n"
    "  QUAVERS_TERMINAL_PICTURE  as --terminal-picture, when that is not given\n"
    "  XSCREENSAVER_WINDOW  the window a screen-saver daemon names: a screen-saver run\n"
    "  QUAVERS_SYMBOLS  halves, quadrants or sextants: the terminal's symbols\n"
    "                   below 24-bit colour\n"
    "\n"
    "With neither a display nor a terminal, quavers says so and exits 1;\n"
    "quavers-render writes the show to pictures and videos instead.\n";

namespace {

// Heads every refusal; its length plus two, for ": ", is also cut from ResolveTarget's message
// further down.
constexpr char Program[] = "quavers";

using command_line::Quoted;

// A whole number from 1 to most, digits only.
bool WholeNumber(const char* text, const char* end, int most, int& value) {
    // At most nine digits keeps n below one thousand million, so it fits a long with no overflow;
    // an empty span is refused.
    if (text == end || end - text > 9) return false;
    long n = 0;
    for (const char* p = text; p < end; ++p) {
        // A sign, a space or any other non-digit refuses the whole text rather than ending the
        // number.
        if (*p < '0' || *p > '9') return false;
        n = n * 10 + (*p - '0');
    }
    // With most 12, "12" gives 12, while "0" and "13" are refused.
    if (n < 1 || n > most) return false;
    value = static_cast<int>(n);
    return true;
}

// Every usage error comes through here: the reason, then gnu::TryHelp's line, each ended by a
// newline, with exit code 2.
Parsed Refuse(const std::string& why) {
    Parsed parsed;
    parsed.action = Parsed::Action::Refuse;
    parsed.message = std::string(Program) + ": " + why + "\n" + gnu::TryHelp(Program) + "\n";
    parsed.exitCode = 2;
    return parsed;
}

}  // namespace

Parsed ParseArguments(int argc, char** argv) {
    // Ids from 256 up cannot clash with 'h' or with the '?' and ':' that getopt_long returns for
    // errors.
    enum { Version = 256, Window, Terminal, Fullscreen, Scale, Size, TerminalPicture, Root, WindowId, Telnet, Door };
    // one row per option
    // clang-format off
    static const option table[] = {
        {"window", no_argument, nullptr, Window},
        {"terminal", no_argument, nullptr, Terminal},
        {"fullscreen", no_argument, nullptr, Fullscreen},
        {"scale", required_argument, nullptr, Scale},
        {"size", required_argument, nullptr, Size},
        {"terminal-picture", required_argument, nullptr, TerminalPicture},
        {"root", no_argument, nullptr, Root},
        {"window-id", required_argument, nullptr, WindowId},
        {"telnet", no_argument, nullptr, Telnet},
        {"door", required_argument, nullptr, Door},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, Version},
        {nullptr, 0, nullptr, 0},
    };
    // clang-format on
    // getopt_long's complaints name the program, not the path that started it
    std::vector<char*> arguments(argv, argv + argc);
    // getopt_long expects a null after the last argument, as argv has.
    arguments.push_back(nullptr);
    char name[] = "quavers";
    // With argc 0 there is no argv[0] to replace. getopt_long permutes this copy of the pointers,
    // not the caller's argv array.
    if (argc > 0) arguments[0] = name;
    char** args = arguments.data();

    Parsed parsed;
    Options& o = parsed.options;
    // sized and scaled only serve the check that refuses both; pictured lets the environment
    // variable fill in only when the option was absent.
    bool sized = false, scaled = false, pictured = false, root = false;
    const char* windowId = nullptr;
    // the first option of the ordinary show given, which a screen-saver run
    // would leave without meaning
    const char* showOption = nullptr;
    // Only the first show option is kept, so a refusal names the earliest one given.
    auto forTheShow = [&](const char* name) {
        if (!showOption) showOption = name;
    };
    optind = 0;  // from the start, whatever was read before
    // getopt_long prints nothing itself; each error comes back as an id for the default case.
    opterr = 0;
    for (;;) {
        // The leading ':' makes a missing argument return ':' rather than '?', so the default case
        // gets the two apart.
        const int id = getopt_long(argc, args, ":h", table, nullptr);
        if (id == -1) break;
        const char* value = optarg;
        switch (id) {
        // Returns at once, so later options go unchecked: "--help --scale 99" gives help, while
        // "--scale 99 --help" is refused.
        case 'h': parsed.action = Parsed::Action::Help; return parsed;
        case Version: parsed.action = Parsed::Action::Version; return parsed;
        case Window:
        case Terminal: {
            const char* screen = id == Window ? "window" : "terminal";
            // Giving the same screen twice passes; only the other screen is refused.
            if (!o.screen.empty() && o.screen != screen) return Refuse("give one of --window and --terminal");
            o.screen = screen;
            forTheShow(id == Window ? "--window" : "--terminal");
            break;
        }
        case Fullscreen:
            o.fullscreen = true;
            forTheShow("--fullscreen");
            break;
        case Scale: {
            int n = 0;
            if (!WholeNumber(value, value + strlen(value), 12, n)) return Refuse("invalid scale " + Quoted(value));
            // --scale 3 gives 960 x 720; a later --scale replaces an earlier one.
            o.windowWidth = 320 * n;
            o.windowHeight = 240 * n;
            scaled = true;
            forTheShow("--scale");
            break;
        }
        case Size: {
            long w = 0, h = 0;
            // A zero in either side is refused here too, whatever ParseWxH accepts.
            if (!command_line::ParseWxH(value, 16384, w, h) || w < 1 || h < 1)
                return Refuse("invalid size " + Quoted(value));
            o.windowWidth = static_cast<int>(w);
            o.windowHeight = static_cast<int>(h);
            sized = true;
            forTheShow("--size");
            break;
        }
        case TerminalPicture:
            if (!terminal::ParsePictureRequest(value, o.terminalPicture))
                return Refuse("invalid terminal picture " + Quoted(value) + " (auto, kitty, sixel, iterm2 or blocks)");
            pictured = true;
            forTheShow("--terminal-picture");
            break;
        // The screen-saver and caller options do not call forTheShow, so they never count as show
        // options.
        case Root: root = true; break;
        case WindowId: windowId = value; break;
        case Telnet: o.telnet = true; break;
        case Door:
            // An empty value, as in --door=, is refused before it could leave o.door empty and the
            // door unrequested.
            if (!*value) return Refuse("--door needs the drop file's name");
            o.door = value;
            break;
        // Unknown options, missing arguments and unwanted values all end here, as '?' or ':'.
        default: return Refuse(gnu::OptionError(id, args, table));
        }
    }
    // getopt_long has moved operands after the options, so the one at optind is the first extra
    // operand.
    if (optind < argc) return Refuse("extra operand " + Quoted(args[optind]));
    if (sized && scaled) return Refuse("give one of --scale and --size");
    // A caller run is any --telnet, or a --door with a name.
    const bool caller = o.telnet || !o.door.empty();
    if (o.telnet && !o.door.empty()) return Refuse("give one of --telnet and --door");
    // A caller run refuses any show option and both screen-saver options.
    if (caller && (showOption || root || windowId))
        return Refuse(std::string("--") + (o.telnet ? "telnet" : "door") +
                      " shows to a caller, not in a window or terminal");
    if (root && windowId) return Refuse("give one of --root and --window-id");
    // Names the saver option for the message; --window-id is named when both were given, though
    // that case has just been refused.
    const char* saverOption = windowId ? "--window-id" : root ? "--root" : nullptr;
    if (saverOption && showOption)
        return Refuse(std::string(showOption) + " is not for a screen-saver run (" + saverOption + ")");
    // an option of the ordinary show, or a caller, wins over a screen-saver
    // daemon's variable left in the environment
    const char* daemonWindow = showOption || caller ? nullptr : getenv("XSCREENSAVER_WINDOW");
    std::string wrong;
    if (!saver::ResolveTarget(root, windowId, daemonWindow, o.saver, wrong)) {
        // Cuts as many characters as "quavers: " has, since Refuse adds that prefix itself.
        const std::string why = wrong.substr(strlen(Program) + 2);
        // a bad argument is a usage error; a bad variable is not
        if (windowId) return Refuse(why);
        // A bad XSCREENSAVER_WINDOW refuses with exit code 1 and the message as it stands, with no
        // line pointing to --help.
        parsed.action = Parsed::Action::Refuse;
        parsed.message = wrong + "\n";
        parsed.exitCode = 1;
        return parsed;
    }
    if (!pictured) {
        // An unset or empty variable is ignored; any other value must parse like the option's.
        const char* environment = getenv(terminal::PictureEnvironment);
        if (environment && *environment && !terminal::ParsePictureRequest(environment, o.terminalPicture))
            return Refuse(std::string("invalid ") + terminal::PictureEnvironment + " " + Quoted(environment) +
                          " (auto, kitty, sixel, iterm2 or blocks)");
    }
    // Only an explicit --terminal refuses these; with no screen chosen they stand, for a window
    // that may open.
    if (o.screen == "terminal" && (o.fullscreen || sized || scaled))
        return Refuse("--fullscreen, --scale and --size are for the window, not --terminal");
    // The action is still Run, with every option read into parsed.options.
    return parsed;
}

}  // namespace linuxhost
