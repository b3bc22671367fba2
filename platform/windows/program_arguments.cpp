/*
 * Turns the arguments into a request. --help or --version count only when they stand alone;
 * otherwise each argument must be a board option or the first --door. The board values, taken from
 * the options or the variables, are checked before MakeBoard builds the board. Any other argument
 * refuses with an empty error, so only the usage line is shown.
 */
#include "platform/windows/program_arguments.h"

#include <string.h>

#include "platform/command_line/quoted.h"

namespace windows {

namespace {

// "--board-name" with its value in the next argument or after "=": the
// value, else null (and used stays).
const char* OptionValue(const char* option, int count, const char* const* arguments, int& at) {
    const char* argument = arguments[at];
    const size_t length = strlen(option);
    // This is a prefix match only; the next check requires '=' or the end of the argument, so
    // --board-namex matches nothing.
    if (strncmp(argument, option, length) != 0) return nullptr;
    if (argument[length] == '=') return argument + length + 1;
    if (argument[length] != 0 || at + 1 >= count) return nullptr;
    // Takes the next argument whatever it is and moves at past it, so the loop does not read it
    // again.
    return arguments[++at];
}

}  // namespace

ProgramRequest ParseProgramArguments(int count, const char* const* arguments, const char* name, const char* number,
                                     std::string& error) {
    ProgramRequest request;
    error.clear();
    // --help among other arguments is not alone, so it ends in a refusal with only the usage line.
    if (count == 1 && strcmp(arguments[0], "--help") == 0) {
        request.action = ProgramRequest::Action::Help;
        return request;
    }
    if (count == 1 && strcmp(arguments[0], "--version") == 0) {
        request.action = ProgramRequest::Action::Version;
        return request;
    }
    // the variables stand where the options are not given; empty, as unset
    struct Source {
        const char* value;
        std::string what;
    } board[2] = {{name && *name ? name : nullptr, "QUAVERS_BOARD_NAME"},
                  {number && *number ? number : nullptr, "QUAVERS_BOARD_NUMBER"}};
    for (int at = 0; at < count; ++at) {
        const char* options[2] = {"--board-name", "--board-number"};
        bool known = false;
        for (int n = 0; n < 2 && !known; ++n) {
            const char* value = OptionValue(options[n], count, arguments, at);
            if (!value) continue;
            // A later option replaces an earlier one or the variable, and what then names the
            // option in any error.
            board[n] = {value, options[n]};
            known = true;
        }
        // A second --door finds door already set, stays unknown and refuses; --door= with nothing
        // after it refuses too.
        if (!known && request.door.empty()) {
            if (const char* value = OptionValue("--door", count, arguments, at)) {
                request.door = value;
                known = !request.door.empty();
            }
        }
        if (!known) {
            request.action = ProgramRequest::Action::Refuse;
            return request;
        }
    }
    const bool nameInRule = !board[0].value || BoardNameInRule(board[0].value);
    if (!nameInRule || (board[1].value && !BoardNumberInRule(board[1].value))) {
        // The name is checked first, so when both are wrong the error names only the name.
        const Source& wrong = board[nameInRule ? 1 : 0];
        error = "quavers: invalid " + wrong.what + " " + command_line::Quoted(wrong.value) + ": " +
            (nameInRule ? BoardNumberRule : BoardNameRule);
        request.action = ProgramRequest::Action::Refuse;
        return request;
    }
    request.board = MakeBoard(board[0].value, board[1].value);
    return request;
}

}  // namespace windows
