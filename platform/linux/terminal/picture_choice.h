// How the terminal is asked what it can draw, and the choice between a
// picture protocol (kitty graphics, sixel, the iTerm2 inline image) and the
// symbols (half blocks) that every colour terminal can show.
//
// At start-up the screen sends Queries() and reads the answers until the
// primary device attributes come back (every terminal answers those, and
// answers in order, so whatever has not answered by then never will) or
// AnswerTimeoutNanoseconds pass. The bytes read meanwhile also go to the
// key reader afterwards, so keys typed during the wait are kept.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace terminal {

// What the user asked for: --terminal-picture or QUAVERS_TERMINAL_PICTURE.
enum class PictureRequest : uint8_t { Auto, Kitty, Sixel, Iterm2, Blocks };

// How the picture is drawn.
enum class PictureKind : uint8_t { Blocks, Kitty, Sixel, Iterm2 };

// "auto", "kitty", "sixel", "iterm2" or "blocks" (exactly, lower case);
// false for anything else (request unchanged).
bool ParsePictureRequest(const char* text, PictureRequest& request);

// The option's name for kind ("blocks", "kitty", ...).
const char* PictureName(PictureKind kind);

// The environment variable that sets the request when the option does not.
constexpr char PictureEnvironment[] = "QUAVERS_TERMINAL_PICTURE";

// The longest wait for the answers.
constexpr int64_t AnswerTimeoutNanoseconds = 400000000;

// The image id of the kitty graphics query.
constexpr int KittyQueryId = 31;

// What the terminal said, as far as it said it.
struct Answers {
    bool attributesSeen = false;            // the primary device attributes came
    std::vector<int> attributes;            // their parameters after the '?'
    bool kittyGraphics = false;             // the a=q query was answered OK
    int colourRegisters = 0;                // sixel colour registers (0: not said)
    int sixelWidth = 0, sixelHeight = 0;    // sixel's largest picture (0: not said)
    int windowWidth = 0, windowHeight = 0;  // the text area in pixels (CSI 14 t; 0: not said)
    std::string version;                    // XTVERSION's text, e.g. "XTerm(379)"
    // CTerm's device attributes (ESC [ = 67;84;101;114;109;major;minor c):
    // major x 1000 + minor, -1 when it did not answer so
    int ctermVersion = -1;
};

// CTerm draws sixel from this version on (1.189).
constexpr int CtermSixelVersion = 1189;

// How a caller's terminal is served, from the terminal types it named:
// one of ANSI, ANSI-BBS, PC-ANSI, SYNCTERM or CTERM (any case) asks for the
// ANSI-BBS picture; else a type that terminfo describes with colours and
// cursor addressing (described) takes the terminal's own path; else unknown.
enum class CallerFamily : uint8_t { Terminal, AnsiBbs, Unknown };
CallerFamily ClassifyCaller(const std::vector<std::string>& names, bool (*described)(const std::string& name));
bool AnsiBbsName(const std::string& name);

// The bytes that ask: kitty's keyboard protocol and graphics queries,
// XTVERSION, XTSMGRAPHICS for the colour registers and sixel's size, the
// window's size in pixels, then the primary device attributes. Inside a
// multiplexer, without the kitty graphics query (an APC string, which tmux
// and screen take for a title).
const std::string& Queries(bool multiplexer = false);

// Whether the program runs inside tmux or screen: TMUX set (from the
// environment, null: unset), or a TERM that starts with tmux or screen.
bool InsideMultiplexer(const char* tmux, const char* term);

// Reads answers out of the bytes the terminal sent (any split: call again
// with everything read so far). Bytes that are no answer are skipped.
Answers ReadAnswers(const std::string& bytes);

// The protocol for request, the answers and the environment's TERM_PROGRAM
// (null: unset). Auto: kitty graphics where the query was answered OK;
// else the iTerm2 image where the terminal names itself iTerm2 or WezTerm
// (XTVERSION or TERM_PROGRAM); else sixel where the attributes include 4
// and the terminal has 256 colour registers (or does not say) and a sixel
// picture may be 320 x 200 (or it does not say); else the half blocks. Any
// other request is taken as it is.
PictureKind ChoosePicture(PictureRequest request, const Answers& answers, const char* termProgram);

// Whether a sixel picture must be sent whole every frame, for the TERM and
// MLTERM variables (null: unset): mlterm (TERM mlterm..., or MLTERM set,
// which it sets itself) drops the empty bands of a picture, drawing the
// bands after them higher up, and replaces whole cells under a picture
// where its pixels are left out.
bool SixelDrawnWhole(const char* term, const char* mlterm);

}  // namespace terminal
