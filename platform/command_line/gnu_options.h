// The wording of getopt_long's own complaints, for programs that say them
// themselves (with the program's short name, whatever path started it,
// and a second line pointing at --help), as GNU programs do:
//
//   quavers: unrecognized option '--bogus'
//   Try 'quavers --help' for more information.
//
// Call getopt_long with opterr = 0 and an option string that starts with
// ':'; on '?' or ':' hand the result here. What the user typed is shown
// through Quoted (quoted.h), as every complaint's values are.
#pragma once

#include <getopt.h>
#include <string.h>

#include <string>

#include "platform/command_line/quoted.h"

namespace gnu {

// The complaint for getopt_long's answer id ('?' or ':'), just after it
// returned, without the program's name or a newline.
inline std::string OptionError(int id, char* const* argv, const option* table) {
    auto longName = [&](int value) -> const char* {
        for (const option* o = table; o->name; ++o)
            if (o->val == value && !o->flag) return o->name;
        return nullptr;
    };
    const char* named = optopt != 0 ? longName(optopt) : nullptr;
    if (id == ':') {
        if (named && (optind < 1 || strncmp(argv[optind - 1], "--", 2) == 0))
            return std::string("option '--") + named + "' requires an argument";
        return "option requires an argument -- " + command_line::Quoted(std::string(1, static_cast<char>(optopt)));
    }
    if (optopt != 0) {
        // a long option given a value it takes none of, or an unknown letter
        const char* given = optind >= 1 ? argv[optind - 1] : "";
        if (named && strncmp(given, "--", 2) == 0)
            return std::string("option '--") + named + "' doesn't allow an argument";
        return "invalid option -- " + command_line::Quoted(std::string(1, static_cast<char>(optopt)));
    }
    // an unknown long option, or the start of more than one
    const std::string given = optind >= 1 ? argv[optind - 1] : "";
    const std::string name =
        given.substr(2, given.find('=') == std::string::npos ? std::string::npos : given.find('=') - 2);
    std::string possible;
    int matches = 0;
    for (const option* o = table; o->name; ++o)
        if (!name.empty() && strncmp(o->name, name.c_str(), name.size()) == 0) {
            possible += std::string(" '--") + o->name + "'";
            ++matches;
        }
    if (given.compare(0, 2, "--") == 0 && matches > 1)
        return "option " + command_line::Quoted(given) + " is ambiguous; possibilities:" + possible;
    return "unrecognized option " + command_line::Quoted(given);
}

// The line after a complaint.
inline std::string TryHelp(const char* program) {
    return std::string("Try '") + program + " --help' for more information.";
}

}  // namespace gnu
