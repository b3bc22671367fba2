// quavers-render: the show on the headless host, to files.
//
//   quavers-render (--ticks LIST | --realtime SECONDS) [--raw FILE] [--png DIR] [--gif FILE] [--heap BYTES]
//
// The tick script decides how many frames are shown: Esc goes down at the
// last listed frame. The farewell lines go to standard output exactly as the
// program writes them.
#include <errno.h>
#include <string.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/headless/headless_host.h"
#include "tools/picture_files.h"

namespace {

const char Usage[] =
    "usage: quavers-render (--ticks LIST | --realtime SECONDS) [--raw FILE] [--png DIR] [--gif FILE] [--heap BYTES]";

struct Outputs {
    FILE* raw = nullptr;
    std::string rawPath;
    std::string pngDirectory;
    pictures::GifWriter gif;
    bool gifOpen = false;
    std::string error;  // the first write failure
};

void OnPresent(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t frameNumber, void* user) {
    Outputs& out = *static_cast<Outputs*>(user);
    if (!out.error.empty()) return;
    if (out.raw && fwrite(frame, 1, 64000, out.raw) != 64000) {
        out.error = "cannot write " + out.rawPath + ": " + strerror(errno);
        return;
    }
    if (!out.pngDirectory.empty()) {
        char name[32];
        snprintf(name, sizeof name, "/frame_%06u.png", frameNumber);
        if (!pictures::WriteIndexedPng(out.pngDirectory + name, frame, 320, 200, palette, true, out.error)) return;
    }
    if (out.gifOpen) out.gif.AddFrame(frame, palette, out.error);
}

void OnOutput(const char* bytes, size_t count, void*) {
    fwrite(bytes, 1, count, stdout);
    fflush(stdout);
}

int BadArguments(const std::string& why) {
    // one line: what was wrong, then how to call
    fprintf(stderr, "%s (quavers-render: %s)\n", Usage, why.c_str());
    return 2;
}

int CannotWrite(const std::string& message) {
    fprintf(stderr, "quavers-render: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    headless::Script script;
    bool haveTicks = false;
    std::string rawPath, pngDirectory, gifPath;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            printf("%s\n", Usage);
            return 0;
        }
        if (i + 1 >= argc) return BadArguments("missing value after " + option);
        const char* value = argv[++i];
        if (option == "--ticks" || option == "--realtime") {
            if (haveTicks) return BadArguments("give one of --ticks and --realtime, once");
            haveTicks = true;
            if (option == "--ticks") {
                std::string error;
                if (!headless::ParseTickList(value, script.ticks, error)) return BadArguments("--ticks: " + error);
            } else {
                char* end = nullptr;
                const double seconds = strtod(value, &end);
                if (end == value || *end != 0 || !(seconds > 0) || seconds > 86400)
                    return BadArguments("--realtime takes seconds, more than 0 and at most 86400");
                script.ticks = headless::RealtimeTicks(seconds);
                if (script.ticks.empty()) return BadArguments("--realtime: too short for one frame");
            }
        } else if (option == "--raw") {
            rawPath = value;
        } else if (option == "--png") {
            pngDirectory = value;
        } else if (option == "--gif") {
            gifPath = value;
        } else if (option == "--heap") {
            char* end = nullptr;
            const unsigned long bytes = strtoul(value, &end, 10);
            if (end == value || *end != 0 || bytes > 655360) return BadArguments("--heap takes bytes, 0 to 655360");
            script.heapBytes = static_cast<uint32_t>(bytes);
        } else {
            return BadArguments("unknown option " + option);
        }
    }
    if (!haveTicks) return BadArguments("give --ticks or --realtime");

    Outputs out;
    if (!rawPath.empty()) {
        out.rawPath = rawPath;
        out.raw = fopen(rawPath.c_str(), "wb");
        if (!out.raw) return CannotWrite("cannot write " + rawPath + ": " + strerror(errno));
    }
    if (!pngDirectory.empty()) {
        struct stat info;
        if (stat(pngDirectory.c_str(), &info) != 0 && mkdir(pngDirectory.c_str(), 0777) != 0)
            return CannotWrite("cannot write " + pngDirectory + ": " + strerror(errno));
        if (stat(pngDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return CannotWrite("cannot write " + pngDirectory + ": not a directory");
        out.pngDirectory = pngDirectory;
    }
    if (!gifPath.empty()) {
        std::string error;
        if (!out.gif.Open(gifPath, error)) return CannotWrite(error);
        out.gifOpen = true;
    }

    headless::Hooks hooks;
    hooks.present = OnPresent;
    hooks.output = OnOutput;
    hooks.user = &out;
    const int code = headless::Run(script, hooks);

    if (out.raw && fclose(out.raw) != 0 && out.error.empty())
        out.error = "cannot write " + rawPath + ": " + strerror(errno);
    if (out.gifOpen) {
        std::string error;
        if (!out.gif.Close(error) && out.error.empty()) out.error = error;
    }
    if (!out.error.empty()) return CannotWrite(out.error);
    return code;
}
