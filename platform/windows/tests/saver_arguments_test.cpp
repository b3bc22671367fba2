// The screen saver's command line as Windows writes it.
#include "platform/windows/saver_arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Mode = windows::SaverRequest::Mode;

// Hands the vector to the parser as an argument count and array, as main would get them without
// the program name.
bool Parse(const std::vector<const char*>& arguments, windows::SaverRequest& request, std::string& error) {
    return windows::ParseSaverArguments(static_cast<int>(arguments.size()), arguments.data(), request, error);
}

// Accepts slash or dash in either case, the handle as a separate argument or after a colon, in
// decimal or 0x hexadecimal; 0x4d2 is 4 x 256 + 13 x 16 + 2 = 1234.
TEST(SaverArguments, EveryFormWindowsUses) {
    struct Case {
        std::vector<const char*> arguments;
        Mode mode;
        uintptr_t window;
    };
    const Case cases[] = {
        {{}, Mode::Configure, 0},  // no arguments: the settings
        {{"/s"}, Mode::FullScreen, 0},
        {{"/S"}, Mode::FullScreen, 0},
        {{"-s"}, Mode::FullScreen, 0},
        {{"/p", "1234"}, Mode::Preview, 1234},
        {{"/P", "0x4d2"}, Mode::Preview, 1234},
        {{"/p:1234"}, Mode::Preview, 1234},
        {{"-P:65538"}, Mode::Preview, 65538},
        {{"/c"}, Mode::Configure, 0},
        {{"/C"}, Mode::Configure, 0},
        {{"/c:987654"}, Mode::Configure, 987654},
    };
    for (const Case& c : cases) {
        std::string text;
        for (const char* a : c.arguments) text += std::string(a) + " ";
        SCOPED_TRACE(text);
        windows::SaverRequest request;
        // Pre-filled with Preview and 77, so /s must set the window back to 0 and not keep 77.
        request.mode = Mode::Preview;  // whatever it held is replaced
        request.window = 77;
        std::string error;
        ASSERT_TRUE(Parse(c.arguments, request, error)) << error;
        EXPECT_EQ(request.mode, c.mode);
        EXPECT_EQ(request.window, c.window);
        // A successful parse must leave error empty.
        EXPECT_EQ(error, "");
    }
}

// Every refusal is one line: "quavers: ", the fault, then the same usage text.
TEST(SaverArguments, AnythingElseIsOneLineNamingTheFault) {
    const std::string usage = " (quavers.scr takes /s, /p HWND or /c)";
    struct Case {
        std::vector<const char*> arguments;
        std::string error;
    };
    // Rejected handles include 0, negatives, an empty value after the colon, trailing letters and
    // a 23-digit number too large for a handle; anything after a complete form is named as
    // unexpected.
    const Case cases[] = {
        {{"/x"}, "quavers: unknown argument '/x'" + usage},
        {{"s"}, "quavers: unknown argument 's'" + usage},
        {{"/"}, "quavers: unknown argument '/'" + usage},
        {{"/save"}, "quavers: unknown argument '/save'" + usage},
        {{"--help"}, "quavers: unknown argument '--help'" + usage},
        {{"/p"}, "quavers: /p needs the window to preview in" + usage},
        {{"/p", "window"}, "quavers: 'window' is not a window handle" + usage},
        {{"/p", "0"}, "quavers: '0' is not a window handle" + usage},
        {{"/p:"}, "quavers: '' is not a window handle" + usage},
        {{"/p", "-5"}, "quavers: '-5' is not a window handle" + usage},
        {{"/p", "99999999999999999999999"}, "quavers: '99999999999999999999999' is not a window handle" + usage},
        {{"/c:12x"}, "quavers: '12x' is not a window handle" + usage},
        {{"/s:12"}, "quavers: /s takes no window" + usage},
        {{"/s", "/p"}, "quavers: unexpected argument '/p'" + usage},
        {{"/p", "12", "13"}, "quavers: unexpected argument '13'" + usage},
        {{"/c", "12"}, "quavers: unexpected argument '12'" + usage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        windows::SaverRequest request;
        std::string error;
        // The parse must report failure as well as write the message.
        EXPECT_FALSE(Parse(c.arguments, request, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
