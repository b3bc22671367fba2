// quavers.exe's command line: the answers, the board from the options, then
// the variables, then the show's own, and the refusals.
#include "platform/windows/program_arguments.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

using windows::ProgramRequest;
using Action = ProgramRequest::Action;

// One row of the table: the arguments handed to the parser, the two environment values (null when
// unset), the action expected and, for Run rows, the board's name and number expected; error is
// the exact text expected back, and some refusals expect it empty.
struct ProgramCase {
    std::vector<const char*> arguments;
    const char* nameVariable;
    const char* numberVariable;
    Action action;
    const char* name;    // Run: the board's (null: the default's)
    const char* number;  // Run
    std::string error;   // Refuse
};

// Each row goes through ParseProgramArguments once; the action must match, the error text must
// match exactly, and a Run row's board must equal MakeBoard's byte for byte.
TEST(ProgramArguments, AnswersBoardsAndRefusals) {
    // The rule texts follow each invalid value's message, so a failing row prints what a user
    // would read, e.g. 'ABCDEFGHIJK' is refused for having 11 characters, one over the 10 allowed.
    const std::string name = "1 to 10 characters of A-Z, 0-9, space, + - ( )";
    const std::string number = "1 to 11 characters of 0-9, space, + - ( )";
    // An option wins over its variable (OURS over THEIRS), an empty variable counts as unset, two
    // answers or an option without its value are refused, and control bytes such as ESC or tab are
    // echoed in escaped form.
    const ProgramCase cases[] = {
        {{}, nullptr, nullptr, Action::Run, nullptr, nullptr, ""},
        {{"--help"}, nullptr, nullptr, Action::Help, nullptr, nullptr, ""},
        {{"--version"}, nullptr, nullptr, Action::Version, nullptr, nullptr, ""},
        {{"--board-name", "my bbs", "--board-number=555-1234"},
         nullptr,
         nullptr,
         Action::Run,
         "my bbs",
         "555-1234",
         ""},
        {{"--board-number", "12"}, "", "", Action::Run, nullptr, "12", ""},
        {{}, "SYSOP", "99", Action::Run, "SYSOP", "99", ""},
        {{"--board-name=OURS"}, "THEIRS", nullptr, Action::Run, "OURS", nullptr, ""},
        {{"--help", "--version"}, nullptr, nullptr, Action::Refuse, nullptr, nullptr, ""},
        {{"--board-name"}, nullptr, nullptr, Action::Refuse, nullptr, nullptr, ""},
        {{"--board-namex", "A"}, nullptr, nullptr, Action::Refuse, nullptr, nullptr, ""},
        {{"/s"}, nullptr, nullptr, Action::Refuse, nullptr, nullptr, ""},
        {{"--board-name", "ABCDEFGHIJK"},
         nullptr,
         nullptr,
         Action::Refuse,
         nullptr,
         nullptr,
         "quavers: invalid --board-name 'ABCDEFGHIJK': " + name},
        {{"--board-number", "1\x1B[2J"},
         nullptr,
         nullptr,
         Action::Refuse,
         nullptr,
         nullptr,
         "quavers: invalid --board-number '1\\x1B[2J': " + number},
        {{}, "A\tB", nullptr, Action::Refuse, nullptr, nullptr, "quavers: invalid QUAVERS_BOARD_NAME 'A\\tB': " + name},
        {{},
         nullptr,
         "CALL",
         Action::Refuse,
         nullptr,
         nullptr,
         "quavers: invalid QUAVERS_BOARD_NUMBER 'CALL': " + number},
    };
    for (const ProgramCase& c : cases) {
        // Seeded with "stale" so that a parser leaving the string untouched fails; every row
        // expects it to be overwritten, with "" where no message is given.
        std::string error = "stale";
        const ProgramRequest r = windows::ParseProgramArguments(
            static_cast<int>(c.arguments.size()), c.arguments.data(), c.nameVariable, c.numberVariable, error);
        const std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
        // ASSERT ends the test at the first wrong action, since the checks below only make sense
        // for the right kind of request.
        ASSERT_EQ(static_cast<int>(r.action), static_cast<int>(c.action)) << what << " " << error;
        EXPECT_EQ(error, c.error) << what;
        // Only Run rows carry a board to compare.
        if (c.action != Action::Run) continue;
        const BoardTexts expected = MakeBoard(c.name, c.number);
        // On a mismatch the farewell line's text is printed, as a readable hint of which board
        // came back.
        EXPECT_EQ(memcmp(&r.board, &expected, sizeof expected), 0) << what << ": " << r.board.farewellLine.text;
    }
}

// --door FILE (or --door=FILE) makes the run a door, with the board too.
TEST(ProgramArguments, DoorTakesItsDropFile) {
    // door is the drop file path expected on Run; "" means no door was asked for.
    struct DoorCase {
        std::vector<const char*> arguments;
        Action action;
        const char* door;  // Run
    };
    // A missing value, an empty one or a second --door is refused; --door mixes with the board
    // options.
    const DoorCase cases[] = {
        {{}, Action::Run, ""},
        {{"--door", "C:\\bbs\\door32.sys"}, Action::Run, "C:\\bbs\\door32.sys"},
        {{"--door=node1"}, Action::Run, "node1"},
        {{"--board-name", "MY BBS", "--door", "node1"}, Action::Run, "node1"},
        {{"--door"}, Action::Refuse, ""},
        {{"--door", ""}, Action::Refuse, ""},
        {{"--door=a", "--door=b"}, Action::Refuse, ""},
    };
    for (const DoorCase& c : cases) {
        std::string error;
        const ProgramRequest r = windows::ParseProgramArguments(static_cast<int>(c.arguments.size()),
                                                                c.arguments.data(), nullptr, nullptr, error);
        // The door's path is usually the last argument, so that labels the row.
        const std::string what = c.arguments.empty() ? "(none)" : c.arguments.back();
        ASSERT_EQ(static_cast<int>(r.action), static_cast<int>(c.action)) << what;
        if (c.action == Action::Run) {
            EXPECT_EQ(r.door, c.door) << what;
        }
    }
}

}  // namespace
