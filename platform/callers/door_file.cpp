/*
 * Turns a door32.sys drop file into a DoorFile. ReadDoorFile resolves the path: a folder means
 * door32.sys inside it, and a missing name is sought among its folder's entries in any case of
 * letters. It reads the text and hands it to ParseDoorFile. ParseDoorFile splits the lines,
 * refuses control bytes, and checks and stores the four lines it uses: comm type, handle, minutes
 * left and emulation.
 */
#include "platform/callers/door_file.h"

#include <stdio.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace callers {

const char NeedsAnsiLine[] = "This show needs an ANSI terminal; set your terminal to ANSI and call again.\r\n";

namespace {

constexpr int DoorFileLines = 11;

// A whole number of at most 18 digits, nothing else (no sign, no space).
bool Number(const std::string& text, uint64_t& value) {
    // At most 18 digits keeps the value below 10^18, within uint64_t, so the loop cannot overflow.
    if (text.empty() || text.size() > 18) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace

bool ParseDoorFile(const std::string& text, DoorFile& door, std::string& error) {
    if (text.size() > MaxDoorFileBytes) {
        error = "the drop file is longer than " + std::to_string(MaxDoorFileBytes) + " bytes";
        return false;
    }
    // Starts with one empty line; each LF opens another, and CR is dropped wherever it stands.
    std::vector<std::string> lines(1);
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            lines.emplace_back();
        } else if (c == '\r') {
            continue;
        } else if (u < 0x20 && c != '\t') {
            error = "the drop file holds binary bytes";
            return false;
        } else {
            lines.back() += c;
        }
    }
    // A final LF leaves an empty last line, which is dropped: "0\n" gives one line, "0".
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Only the minimum is checked, so lines past the eleventh are allowed.
    if (static_cast<int>(lines.size()) < DoorFileLines) {
        error = "the drop file has " + std::to_string(lines.size()) + " lines, not " + std::to_string(DoorFileLines);
        return false;
    }
    uint64_t comm = 0, handle = 0, minutes = 0, emulation = 0;
    if (!Number(lines[0], comm) || comm > 2) {
        error = "line 1 (comm type) is not 0, 1 or 2";
        return false;
    }
    if (comm == 1) {
        error = "line 1: a serial line (comm type 1) is not served";
        return false;
    }
    if (!Number(lines[1], handle)) {
        error = "line 2 (the connection's handle) is not a number";
        return false;
    }
    if (!Number(lines[8], minutes)) {
        error = "line 9 (minutes left) is not a number";
        return false;
    }
    if (!Number(lines[9], emulation) || emulation > 4) {
        error = "line 10 (emulation) is not 0 to 4";
        return false;
    }
    door.comm = static_cast<DoorFile::Comm>(comm);
    door.handle = handle;
    // Clamped so that any 18-digit count fits an int.
    door.minutesLeft = minutes > 100000 ? 100000 : static_cast<int>(minutes);
    door.emulation = static_cast<int>(emulation);
    return true;
}

bool ReadDoorFile(const std::string& path, DoorFile& door, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code failure;
    fs::path file(path);
    // A folder means its door32.sys.
    if (fs::is_directory(file, failure)) file /= "door32.sys";
    if (!fs::exists(file, failure)) {
        // the same name in another case of letters, in the same folder
        const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
        const std::string wanted = Lower(file.filename().string());
        fs::path found;
        // Stops at the first case-insensitive match, or when listing the folder fails.
        for (fs::directory_iterator entry(folder, failure), end; !failure && entry != end; entry.increment(failure))
            if (Lower(entry->path().filename().string()) == wanted) {
                found = entry->path();
                break;
            }
        if (found.empty()) {
            error = "no drop file at " + file.string();
            return false;
        }
        file = found;
    }
    if (!fs::is_regular_file(file, failure)) {
        error = file.string() + " is not a file";
        return false;
    }
    FILE* stream = fopen(file.string().c_str(), "rb");
    if (!stream) {
        error = "cannot read " + file.string();
        return false;
    }
    std::string text;
    char chunk[1024];
    size_t n;
    while (text.size() <= MaxDoorFileBytes && (n = fread(chunk, 1, sizeof chunk, stream)) > 0) text.append(chunk, n);
    const bool failed = ferror(stream) != 0;
    fclose(stream);
    if (failed) {
        error = "cannot read " + file.string();
        return false;
    }
    // The file is closed before parsing, whatever the outcome.
    return ParseDoorFile(text, door, error);
}

}  // namespace callers
