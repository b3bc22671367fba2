// quavers-render: the show on the headless host, to files.
//
// The tick script decides how many frames are shown: Esc goes down at the
// last listed frame. The farewell lines go to standard output exactly as the
// program writes them. quavers-render --help lists the options.
#include <fcntl.h>
#include <getopt.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "media/output_file.h"
#include "media/picture_files.h"
#include "media/video_file.h"
#include "platform/parts/display_rate.h"
#include "platform/parts/pc_clocks.h"
#include "platform/headless/headless_host.h"
#include "platform/command_line/gnu_options.h"
#include "platform/command_line/quoted.h"
#include "platform/command_line/sizes.h"
#if QUAVERS_DOS_IMAGE
#include "platform/dos/program_image.h"
#endif

#ifndef QUAVERS_VERSION
#error "QUAVERS_VERSION comes from the project's version"
#endif

namespace {

const char Help[] =
    "Usage: quavers-render (--ticks LIST | --realtime SECONDS) [--raw FILE] [--png DIR] [--still FILE]\n"
    "                      [--gif FILE] [--video FILE [--video-format FMT]] [--fps RATE]\n"
    "                      [--scale WxH | --size WxH] [--heap BYTES] [--quiet]\n"
    "                      [--board-name NAME] [--board-number NUMBER]\n"
    "       quavers-render --com FILE [--board-name NAME] [--board-number NUMBER]\n"
    "The show on a modelled PC with no screen, written to files. The farewell lines go to\n"
    "standard output as the program writes them.\n"
    "\n"
    "  --ticks LIST        timer ticks before each frame, N or N*K (K frames of N), comma-separated;\n"
    "                      Esc goes down at the last listed frame\n"
    "  --realtime SECONDS  the ticks of a PC that shows every frame at 70.086 Hz, for that long\n"
    "  --raw FILE          every frame, its palette indices one after another (320 x 200:\n"
    "                      64000 bytes a frame)\n"
    "  --png DIR           every frame as an indexed PNG (DIR/frame_NNNNNN.png), 1600 x 1200\n"
    "  --still FILE        the last frame as one indexed PNG, 1600 x 1200\n"
    "  --gif FILE          an animated GIF at the show's pace, as a display at --fps would show\n"
    "                      it, 640 x 480\n"
    "  --video FILE        a video: .mkv (FFV1, lossless), .mp4 (H.264), .webm (VP9)\n"
    "  --video-format FMT  mkv, mp4 or webm: the video's format for --video - (default mkv;\n"
    "                      mp4 is written fragmented there)\n"
    "  --fps RATE          frames a second of the GIF and the video, 1 to 240 (a GIF at most 50);\n"
    "                      default 50 for the GIF and the PC's 70.086 (exactly) for the video\n"
    "  --scale WxH         enlarge every output W times across and H times down, 1 to 12 each;\n"
    "                      1x1 is the PC's own 320 x 200\n"
    "  --size WxH          every output W x H pixels, 320x200 to 3840x2400 (a video: a whole\n"
    "                      multiple of 320 x 200)\n"
    "                      Without either: PNG 1600 x 1200, GIF 640 x 480, .mp4 1600 x 1200,\n"
    "                      all 4:3 with square pixels; raw, .mkv and .webm 320 x 200 (the\n"
    "                      videos with the PC's 5:6 pixel aspect). Each frame pixel becomes\n"
    "                      whole pixels, its colour exact.\n"
    "  --heap BYTES        memory the modelled PC offers, 0 to 655360 (default 655360)\n"
    "  --quiet             no progress bar on a terminal\n"
    "  --board-name NAME   the board the show advertises: 1 to 10 of A-Z, 0-9, space, + - ( )\n"
    "                      (lower case shown as upper case)\n"
    "  --board-number NUMBER  its dial-up number: 1 to 11 of 0-9, space, + - ( )\n"
    "  --com FILE          the show for DOS (QUAVERS.COM, for an 80386 with a VGA) with the\n"
    "                      board's texts; without --ticks or --realtime, nothing else\n"
    "  -h, --help          this help\n"
    "  --version           the version\n"
    "\n"
    "A second of the show at the defaults, from bench/render_speed.sh (processor time):\n"
    "  --raw 4.5 MB, 0.01 s; --png 1.6 MB in 70 files, 0.5 s; --gif 0.93 MB, 0.34 s;\n"
    "  .mp4 0.66 MB, 0.9 s; .mkv 0.74 MB, 0.1 s; .webm 0.18 MB, 0.8 s. --still: one PNG of\n"
    "  about 24 KB.\n"
    "\n"
    "FILE '-' is standard output, for one of --raw, --gif and --video; the farewell lines then\n"
    "go to standard error.\n"
    "\n"
    "Each output file is written beside its name and put in place when complete: a file of\n"
    "that name stays as it was until then. Devices and FIFOs are written straight.\n"
    "\n"
    "Exit codes: the program's own (0, or 203 when --heap is too small); 1 when an output\n"
    "cannot be written; 2 for bad arguments; 128 + N when signal N (SIGINT, SIGTERM, SIGHUP)\n"
    "stops the render.\n";

using command_line::OneLine;
using command_line::Quoted;
using command_line::QuotedPath;
using pictures::OutputFile;

// The signal that asks the render to stop (SIGINT, SIGTERM, SIGHUP), 0
// until one comes. The handler only sets it; the frame loop and every
// write that waits look at it.
volatile sig_atomic_t stopSignal = 0;

extern "C" void OnStopSignal(int number) {
    if (stopSignal == 0) stopSignal = number;
}

int StopAsked(void*) { return stopSignal != 0; }

// Without SA_RESTART: a write or an open that waits (a FIFO nobody reads)
// returns at the signal. A signal the caller ignores (nohup) stays ignored.
void CatchStopSignals() {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old;
        if (sigaction(number, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(number, &action, nullptr);
    }
}

const char* SignalName(int number) {
    switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

int BadArguments(const std::string& why) {
    fprintf(stderr, "quavers-render: %s\n%s\n", OneLine(why).c_str(), gnu::TryHelp("quavers-render").c_str());
    return 2;
}

// The descriptors 0 to 2 that the process was started without are opened
// on /dev/null, so that no output file can take their place. Standard
// output is opened for reading only: the farewell still cannot be written,
// and that is reported.
bool HoldStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = open("/dev/null", fd == 2 ? O_WRONLY : O_RDONLY);
        if (opened != fd) return false;
    }
    return true;
}

bool StopSignalled() { return stopSignal != 0; }

// Writes every byte; false with errno set on the first failure.
bool WriteEvery(int fd, const void* data, size_t count) { return pictures::WriteEvery(fd, data, count, StopSignalled); }

// "50", "29.97", "70.086": a rate of 1 to 240 frames a second with at most
// three decimals, as a fraction.
bool ParseRate(const char* text, pc::RefreshRate& rate) {
    uint64_t whole = 0, fraction = 0, scale = 1;
    const char* p = text;
    if (*p < '0' || *p > '9') return false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        whole = whole * 10 + static_cast<uint64_t>(*p - '0');
        if (whole > 240) return false;
    }
    if (*p == '.') {
        ++p;
        if (*p < '0' || *p > '9') return false;
        for (; *p >= '0' && *p <= '9'; ++p) {
            if (scale == 1000) return false;
            fraction = fraction * 10 + static_cast<uint64_t>(*p - '0');
            scale *= 10;
        }
    }
    if (*p != 0) return false;
    rate.refreshes = whole * scale + fraction;
    rate.seconds = scale;
    if (rate.refreshes < rate.seconds || rate.refreshes > 240 * rate.seconds) return false;
    uint64_t a = rate.refreshes, b = rate.seconds;
    while (b != 0) {
        const uint64_t r = a % b;
        a = b;
        b = r;
    }
    rate.refreshes /= a;
    rate.seconds /= a;
    return true;
}

// "WxH" with whole numbers 1 to 12.
bool ParseScale(const char* text, int& across, int& down) {
    long w = 0, h = 0;
    if (!command_line::ParseWxH(text, 12, w, h) || w < 1 || h < 1) return false;
    across = static_cast<int>(w);
    down = static_cast<int>(h);
    return true;
}

// "WxH": a picture size in pixels, from 320 x 200 to 12 times that.
bool ParseSize(const char* text, pictures::PictureSize& size) {
    long w = 0, h = 0;
    if (!command_line::ParseWxH(text, 100000, w, h)) return false;
    const pictures::PictureSize asked{static_cast<int>(w), static_cast<int>(h)};
    if (!pictures::SizeAllowed(asked)) return false;
    size = asked;
    return true;
}

double SecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) + double(now.tv_nsec - start.tv_nsec) / 1e9;
}

// One line on a terminal's standard error once the render has taken a
// second: a bar, frames done of all, frames a second and the time left.
class Progress {
public:
    void Start(bool enabled, uint64_t total) {
        enabled_ = enabled;
        total_ = total;
        clock_gettime(CLOCK_MONOTONIC, &start_);
    }
    void Update(uint64_t done) {
        if (!enabled_ || done % 8 != 0) return;
        const double seconds = SecondsSince(start_);
        if (seconds < 1.0 || seconds < nextDraw_) return;
        nextDraw_ = seconds + 0.2;
        const double rate = double(done) / seconds;
        const uint64_t left =
            rate > 0 && total_ > done ? static_cast<uint64_t>(std::llround(double(total_ - done) / rate)) : 0;
        char bar[21];
        const uint64_t filled = total_ ? done * 20 / total_ : 0;
        for (uint64_t i = 0; i < 20; ++i) bar[i] = i < filled ? '#' : '.';
        bar[20] = 0;
        char line[160];
        const int n = snprintf(line, sizeof line, "\r[%s] %llu/%llu frames, %.0f fps, %llu:%02llu left\033[K", bar,
                               static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_), rate,
                               static_cast<unsigned long long>(left / 60), static_cast<unsigned long long>(left % 60));
        if (n > 0) WriteEvery(2, line, static_cast<size_t>(n));
        drawn_ = true;
    }
    // Erases the line (before anything else goes to standard error).
    void Erase() {
        if (drawn_) WriteEvery(2, "\r\033[K", 4);
        drawn_ = false;
    }

private:
    bool enabled_ = false, drawn_ = false;
    uint64_t total_ = 0;
    double nextDraw_ = 0;
    timespec start_{};
};

struct Outputs {
    OutputFile raw;
    std::string rawPath;
    std::unique_ptr<pictures::PixelBlocks> rawBlocks;  // null: the frame as it is
    std::vector<uint8_t> rawFrame;                     // the enlarged frame
    std::string pngDirectory;
    pictures::PictureSize pngSize;
    bool pngDirectoryMade = false;  // by this run
    uint32_t pngWritten = 0;
    OutputFile gifFile;
    pictures::GifWriter gif;
    bool gifOpen = false;
    pc::RefreshRate gifRate;
    OutputFile videoFile;
    pictures::VideoWriter video;
    bool videoOpen = false;
    bool videoAtPcRate = true;
    pc::RefreshRate videoRate;
    std::string stillPath;
    pictures::PictureSize stillSize;
    std::vector<uint8_t> lastFrame;  // for --still: the last frame shown
    uint8_t lastPalette[256][3] = {};
    uint32_t framesShown = 0;
    std::string error;        // the first failed write to a file
    std::string outputError;  // the first failed write of the farewell
    int farewellFd = 1;       // 2 when an output goes to standard output
    Progress progress;
    jmp_buf stop;  // where the run is left after a failed write
};

// The refreshes of a display at rate that show frame n (from 1): frame n
// is on screen from beat n - 1 to beat n of the show's own time.
uint64_t FirstRefresh(uint32_t n, pc::RefreshRate rate) { return pc::RefreshesBefore(n - 1u, rate); }
uint64_t RefreshCount(uint32_t n, pc::RefreshRate rate) {
    return pc::RefreshesBefore(n, rate) - pc::RefreshesBefore(n - 1u, rate);
}

bool WriteFrame(Outputs& out, const uint8_t* frame, const uint8_t (*palette)[3], uint32_t n) {
    if (out.raw.Descriptor() >= 0) {
        const uint8_t* bytes = frame;
        size_t count = FrameBytes;
        if (out.rawBlocks) {
            const pictures::PixelBlocks& blocks = *out.rawBlocks;
            for (int y = 0; y < blocks.height(); ++y)
                blocks.Row(frame, y, out.rawFrame.data() + static_cast<size_t>(y) * blocks.width());
            bytes = out.rawFrame.data();
            count = out.rawFrame.size();
        }
        if (!WriteEvery(out.raw.Descriptor(), bytes, count)) {
            out.error = "cannot write " + QuotedPath(out.rawPath) + ": " + strerror(errno);
            return false;
        }
    }
    if (!out.pngDirectory.empty()) {
        char name[32];
        snprintf(name, sizeof name, "/frame_%06u.png", n);
        if (!pictures::WriteFramePng(out.pngDirectory + name, frame, palette, out.pngSize, out.error)) return false;
        out.pngWritten = n;
    }
    if (out.gifOpen && RefreshCount(n, out.gifRate) > 0 &&
        !out.gif.AddFrame(frame, palette, pc::RefreshNearest(FirstRefresh(n, out.gifRate), out.gifRate, 100),
                          out.error))
        return false;
    if (!out.stillPath.empty()) {
        memcpy(out.lastFrame.data(), frame, FrameBytes);
        memcpy(out.lastPalette, palette, sizeof out.lastPalette);
    }
    if (out.videoOpen) {
        const uint64_t copies = out.videoAtPcRate ? 1 : RefreshCount(n, out.videoRate);
        for (uint64_t k = 0; k < copies; ++k)
            if (!out.video.AddFrame(frame, palette, out.error)) return false;
    }
    return true;
}

void OnPresent(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t frameNumber, void* user) {
    Outputs& out = *static_cast<Outputs*>(user);
    // The show has no way to stop early but Esc: after a failed write or a
    // stop signal the run is left here and now (the driver holds nothing
    // to release).
    if (stopSignal != 0) longjmp(out.stop, 1);
    out.framesShown = frameNumber;
    if (!WriteFrame(out, frame, palette, frameNumber)) longjmp(out.stop, 1);
    out.progress.Update(frameNumber);
}

void OnOutput(const char* bytes, size_t count, void* user) {
    Outputs& out = *static_cast<Outputs*>(user);
    // the farewell comes after the last frame; on a shared terminal it must
    // not land on the progress line
    out.progress.Erase();
    if (!out.outputError.empty()) return;
    if (!WriteEvery(out.farewellFd, bytes, count)) out.outputError = strerror(errno);
}

// Removes what a stopped run leaves unfinished (only ever files this run
// created) and says what stays, for the end of the one-line message.
std::string DiscardOutputs(Outputs& out) {
    out.raw.Discard();
    out.gif.Discard();
    out.gifFile.Discard();
    out.video.Discard();
    out.videoFile.Discard();
    if (out.pngDirectory.empty()) return "";
    if (out.pngWritten > 0)
        return "; " + QuotedPath(out.pngDirectory) + " holds frames 1 to " + std::to_string(out.pngWritten) + " only";
    if (out.pngDirectoryMade) rmdir(out.pngDirectory.c_str());
    return "";
}

int CannotWrite(Outputs& out, const std::string& message) {
    out.progress.Erase();
    const std::string kept = DiscardOutputs(out);
    fprintf(stderr, "quavers-render: %s%s\n", OneLine(message).c_str(), OneLine(kept).c_str());
    return 1;
}

// After SIGINT, SIGTERM or SIGHUP: the unfinished files go, one line says
// so, and the exit code is 128 + the signal's number.
int Stopped(Outputs& out) {
    out.progress.Erase();
    const int number = stopSignal;
    const std::string kept = DiscardOutputs(out);
    fprintf(stderr, "quavers-render: stopped by %s after %u frames, unfinished files removed%s\n", SignalName(number),
            out.framesShown, OneLine(kept).c_str());
    return 128 + number;
}

// A failure while the outputs are opened or written: a stop signal that
// broke a wait (a FIFO's open or write) is reported as the stop.
int OpenFailed(Outputs& out, const std::string& message) {
    return stopSignal != 0 ? Stopped(out) : CannotWrite(out, message);
}

// A name that ends in .png (any case) and is not a folder already: a file
// name given to --png, which makes a folder.
bool LooksLikePicture(const std::string& name) {
    if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".png") != 0) return false;
    struct stat info;
    return stat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode);
}

// The DOS program with board's texts in place of the defaults it was
// built with; 0, or 1 after a one-line complaint.
int WriteCom(const std::string& path, const BoardTexts& board) {
#if QUAVERS_DOS_IMAGE
    std::vector<uint8_t> image(dos::ProgramImageSize);
    if (!dos::ProgramWithBoard(board, image.data())) {
        fprintf(stderr, "quavers-render: the built QUAVERS.COM holds no board where the build found it\n");
        return 1;
    }
    OutputFile file;
    std::string error;
    if (!file.Open(path, error)) {
        fprintf(stderr, "quavers-render: %s\n", OneLine(error).c_str());
        return 1;
    }
    if (!WriteEvery(file.Descriptor(), image.data(), image.size())) {
        fprintf(stderr, "quavers-render: cannot write %s: %s\n", QuotedPath(path).c_str(), strerror(errno));
        return 1;
    }
    if (!file.Commit(error)) {
        fprintf(stderr, "quavers-render: %s\n", OneLine(error).c_str());
        return 1;
    }
    return 0;
#else
    (void)board;
    fprintf(stderr, "quavers-render: cannot write %s: this build has no DOS program (build with -DQUAVERS_DOS=ON)\n",
            QuotedPath(path).c_str());
    return 1;
#endif
}

// frame_NNNNNN.png (six digits or more): a name a PNG folder's frames take.
bool IsFrameName(const std::string& name) {
    if (name.size() < 16 || name.compare(0, 6, "frame_") != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    for (size_t i = 6; i + 4 < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// What the command line asks for.
struct Options {
    headless::Script script;
    bool quiet = false;
    bool haveRate = false;
    pc::RefreshRate rate;
    bool sized = false;  // --scale or --size given
    int scaleX = 0, scaleY = 0;
    pictures::PictureSize size;
    std::string rawPath, pngDirectory, gifPath, videoPath, stillPath, comPath;
    bool haveVideoFormat = false;
    pictures::VideoFormat videoFormat = pictures::VideoFormat::Matroska;
    bool toStandardOutput = false;  // one output is '-'
};

// The run goes on (no exit code yet).
constexpr int Continue = -1;

int PrintToStandardOutput(const char* text) {
    fputs(text, stdout);
    fflush(stdout);
    if (ferror(stdout)) {
        fprintf(stderr, "quavers-render: cannot write to standard output: %s\n", strerror(errno));
        return 1;
    }
    return 0;
}

// Reads the options one by one: Continue, or the exit code of --help,
// --version or a bad argument.
int ReadOptions(int argc, char** argv, Options& o) {
    enum { Ticks = 256, Realtime, Raw, Png, Gif, Video, VideoFormat, Fps, Scale, Size, Heap, Quiet, Version, Still };
    enum { BoardNameOption = Still + 1, BoardNumberOption, Com };
    // one row per option
    // clang-format off
    static const option options[] = {
        {"ticks", required_argument, nullptr, Ticks},
        {"realtime", required_argument, nullptr, Realtime},
        {"raw", required_argument, nullptr, Raw},
        {"png", required_argument, nullptr, Png},
        {"gif", required_argument, nullptr, Gif},
        {"video", required_argument, nullptr, Video},
        {"video-format", required_argument, nullptr, VideoFormat},
        {"fps", required_argument, nullptr, Fps},
        {"scale", required_argument, nullptr, Scale},
        {"size", required_argument, nullptr, Size},
        {"still", required_argument, nullptr, Still},
        {"heap", required_argument, nullptr, Heap},
        {"quiet", no_argument, nullptr, Quiet},
        {"board-name", required_argument, nullptr, BoardNameOption},
        {"board-number", required_argument, nullptr, BoardNumberOption},
        {"com", required_argument, nullptr, Com},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, Version},
        {nullptr, 0, nullptr, 0},
    };
    // clang-format on
    auto nameOf = [&](int id) -> std::string {
        for (const option* p = options; p->name; ++p)
            if (p->val == id) return std::string("--") + p->name;
        return std::string("-") + static_cast<char>(id);
    };
    bool haveTicks = false, haveScale = false, haveSize = false;
    const char* boardName = nullptr;
    const char* boardNumber = nullptr;
    opterr = 0;
    for (;;) {
        const int id = getopt_long(argc, argv, ":h", options, nullptr);
        if (id == -1) break;
        if (id == '?' || id == ':') return BadArguments(gnu::OptionError(id, argv, options));
        const char* value = optarg;
        switch (id) {
        case 'h': return PrintToStandardOutput(Help);
        case Version: return PrintToStandardOutput((std::string("quavers-render ") + QUAVERS_VERSION + "\n").c_str());
        case Ticks:
        case Realtime:
            if (haveTicks) return BadArguments("give one of --ticks and --realtime, once");
            haveTicks = true;
            if (id == Ticks) {
                std::string error;
                if (!headless::ParseTickList(value, o.script.ticks, error))
                    return BadArguments("invalid tick list " + Quoted(value) + ": " + error);
            } else {
                char* end = nullptr;
                const double seconds = strtod(value, &end);
                if (end == value || *end != 0 || !(seconds > 0) || seconds > 86400)
                    return BadArguments("invalid time " + Quoted(value) + ": seconds, more than 0 and at most 86400");
                o.script.ticks = headless::RealtimeTicks(seconds);
                if (o.script.ticks.empty())
                    return BadArguments("invalid time " + Quoted(value) + ": too short for one frame");
            }
            break;
        case Raw:
        case Png:
        case Gif:
        case Video:
        case Still: {
            std::string& path = id == Raw ? o.rawPath
                : id == Png               ? o.pngDirectory
                : id == Gif               ? o.gifPath
                : id == Still             ? o.stillPath
                                          : o.videoPath;
            if (!path.empty()) return BadArguments("give " + nameOf(id) + " once");
            if (*value == 0) return BadArguments(nameOf(id) + " needs a name");
            path = value;
            break;
        }
        case VideoFormat:
            if (strchr(value, '.') || !pictures::VideoFormatOf(std::string("-.") + value, o.videoFormat))
                return BadArguments("invalid video format " + Quoted(value) + ": mkv, mp4 or webm");
            o.haveVideoFormat = true;
            break;
        case Fps:
            if (!ParseRate(value, o.rate))
                return BadArguments("invalid rate " + Quoted(value) +
                                    ": frames a second, 1 to 240, at most 3 decimals");
            o.haveRate = true;
            break;
        case Scale:
            if (!ParseScale(value, o.scaleX, o.scaleY))
                return BadArguments("invalid scale " + Quoted(value) + ": WxH, whole numbers 1 to 12");
            haveScale = true;
            break;
        case Size:
            if (!ParseSize(value, o.size))
                return BadArguments("invalid size " + Quoted(value) + ": WxH pixels, 320x200 to 3840x2400");
            haveSize = true;
            break;
        case Heap: {
            char* end = nullptr;
            const unsigned long bytes = strtoul(value, &end, 10);
            if (*value < '0' || *value > '9' || *end != 0 || bytes > pc::ConventionalMemoryBytes)
                return BadArguments("invalid heap " + Quoted(value) + ": bytes, 0 to " +
                                    std::to_string(pc::ConventionalMemoryBytes));
            o.script.heapBytes = static_cast<uint32_t>(bytes);
            break;
        }
        case Quiet: o.quiet = true; break;
        case BoardNameOption:
            if (!BoardNameInRule(value))
                return BadArguments("invalid --board-name " + Quoted(value) + ": " + BoardNameRule);
            boardName = value;
            break;
        case BoardNumberOption:
            if (!BoardNumberInRule(value))
                return BadArguments("invalid --board-number " + Quoted(value) + ": " + BoardNumberRule);
            boardNumber = value;
            break;
        case Com:
            if (!o.comPath.empty()) return BadArguments("give --com once");
            if (*value == 0 || strcmp(value, "-") == 0) return BadArguments("--com needs a file's name");
            o.comPath = value;
            break;
        }
    }
    if (optind < argc) return BadArguments("extra operand " + Quoted(argv[optind]));
    o.script.board = MakeBoard(boardName, boardNumber);
    if (!o.comPath.empty() && !haveTicks) return WriteCom(o.comPath, o.script.board);
    if (!haveTicks) return BadArguments("give --ticks or --realtime");
    if (haveScale && haveSize) return BadArguments("give one of --scale and --size");
    if (haveScale) o.size = pictures::PictureSize{FrameWidth * o.scaleX, FrameHeight * o.scaleY};
    if (haveSize && !o.videoPath.empty()) {
        if (o.size.width % FrameWidth != 0 || o.size.height % FrameHeight != 0)
            return BadArguments("--size " + std::to_string(o.size.width) + "x" + std::to_string(o.size.height) +
                                ": a video's size is a whole multiple of 320 x 200");
        o.scaleX = o.size.width / FrameWidth;
        o.scaleY = o.size.height / FrameHeight;
    }
    o.sized = haveScale || haveSize;
    return Continue;
}

// The options together: Continue, or exit code 2 for a combination that
// cannot be made.
int CheckOptions(Options& o) {
    if (o.haveRate && o.gifPath.empty() && o.videoPath.empty())
        return BadArguments("--fps sets the rate of --gif or --video");
    if (o.haveRate && !o.gifPath.empty() && o.rate.refreshes > 50 * o.rate.seconds)
        return BadArguments("--fps: a GIF plays at most 50 frames a second (browsers slow down shorter delays)");

    // "-": standard output, for one output that can stream; the farewell
    // then goes to standard error
    const int toStandardOutput = (o.rawPath == "-") + (o.gifPath == "-") + (o.videoPath == "-");
    if (o.pngDirectory == "-") return BadArguments("--png '-': the frames go to a folder, not to standard output");
    if (o.stillPath == "-") return BadArguments("--still '-': the picture goes to a file, not to standard output");
    if (LooksLikePicture(o.pngDirectory))
        return BadArguments("--png " + QuotedPath(o.pngDirectory) +
                            " makes a folder of every frame; for one picture, give --still " +
                            QuotedPath(o.pngDirectory));
    if (toStandardOutput > 1) return BadArguments("only one output may be '-' (standard output)");
    if (toStandardOutput && isatty(1))
        return BadArguments("standard output is a terminal: pipe it into a program, or name a file");
    o.toStandardOutput = toStandardOutput != 0;
    if (o.haveVideoFormat && o.videoPath != "-")
        return BadArguments("--video-format is for --video -: a file's name picks its format");
    if (!o.videoPath.empty() && o.videoPath != "-" && !pictures::VideoFormatOf(o.videoPath, o.videoFormat))
        return BadArguments("--video " + QuotedPath(o.videoPath) + ": a video's name ends in .mkv, .mp4 or .webm");

    // Two outputs on one file would write over each other: an existing
    // file is known by its device and inode, a new one by its resolved
    // name; a PNG folder holds its frame names.
    struct Named {
        const char* option;
        const std::string& path;
    };
    const Named files[] = {
        {"--raw", o.rawPath}, {"--gif", o.gifPath}, {"--video", o.videoPath}, {"--still", o.stillPath}};
    constexpr size_t Files = sizeof files / sizeof files[0];
    for (size_t i = 0; i < Files; ++i) {
        if (files[i].path.empty() || files[i].path == "-") continue;
        const pictures::OutputPlace place = pictures::PlaceOf(files[i].path);
        for (size_t j = i + 1; j < Files; ++j)
            if (!files[j].path.empty() && files[j].path != "-" &&
                pictures::SamePlace(place, pictures::PlaceOf(files[j].path)))
                return BadArguments(std::string(files[i].option) + " and " + files[j].option + " name one file, " +
                                    QuotedPath(files[j].path));
        if (o.pngDirectory.empty()) continue;
        const pictures::OutputPlace folder = pictures::PlaceOf(o.pngDirectory);
        const std::string& resolved = place.resolved;
        const size_t slash = resolved.rfind('/');
        const bool inFolder = slash != std::string::npos && IsFrameName(resolved.substr(slash + 1)) &&
            pictures::SamePlace(pictures::PlaceOf(slash == 0 ? "/" : resolved.substr(0, slash)), folder);
        if (pictures::SamePlace(place, folder) || inFolder)
            return BadArguments(std::string(files[i].option) + " " + QuotedPath(files[i].path) +
                                " falls among the frames of --png " + QuotedPath(o.pngDirectory));
    }
    return Continue;
}

// Opens every output before the first frame; the video first: it refuses
// before opening its file. Continue, or the exit code of a failure.
int OpenOutputs(const Options& o, Outputs& out) {
    if (o.toStandardOutput) out.farewellFd = 2;
    if (!o.videoPath.empty()) {
        pictures::VideoSettings settings;
        settings.scaleX = o.scaleX;
        settings.scaleY = o.scaleY;
        out.videoAtPcRate = !o.haveRate;
        out.videoRate = o.rate;
        if (o.haveRate) {
            settings.rateFrames = static_cast<int>(o.rate.refreshes);
            settings.rateSeconds = static_cast<int>(o.rate.seconds);
        } else {
            // one frame per retrace: 25175000 / 359200 = 125875 / 1796 a second
            static_assert(pc::DotClockHz / 200 * 200 == pc::DotClockHz &&
                          pc::RetraceDots / 200 * 200 == pc::RetraceDots);
            settings.rateFrames = static_cast<int>(pc::DotClockHz / 200);
            settings.rateSeconds = static_cast<int>(pc::RetraceDots / 200);
        }
        if (o.videoPath == "-") {
            settings.standardOutput = true;
            settings.format = o.videoFormat;
        } else {
            if (!out.videoFile.Open(o.videoPath, out.error)) return OpenFailed(out, out.error);
            settings.writeName = out.videoFile.WriteName();
        }
        settings.interrupted = StopAsked;
        if (!out.video.Open(o.videoPath, settings, out.error)) return OpenFailed(out, out.error);
        out.videoOpen = true;
    }
    if (!o.gifPath.empty()) {
        out.gifRate = o.haveRate ? o.rate : pc::RefreshRate{50, 1};
        if (!(o.gifPath == "-" ? out.gifFile.OpenStandardOutput(out.error) : out.gifFile.Open(o.gifPath, out.error)))
            return OpenFailed(out, out.error);
        if (!out.gif.Open(out.gifFile.Release(), o.gifPath, o.sized ? o.size : pictures::DefaultGifSize, out.error))
            return OpenFailed(out, out.error);
        out.gifOpen = true;
    }
    if (!o.rawPath.empty()) {
        out.rawPath = o.rawPath;
        if (o.sized && (o.size.width != FrameWidth || o.size.height != FrameHeight)) {
            out.rawBlocks = std::make_unique<pictures::PixelBlocks>(o.size);
            out.rawFrame.assign(static_cast<size_t>(o.size.width) * static_cast<size_t>(o.size.height), 0);
        }
        if (!(o.rawPath == "-" ? out.raw.OpenStandardOutput(out.error) : out.raw.Open(o.rawPath, out.error)))
            return OpenFailed(out, out.error);
    }
    if (!o.pngDirectory.empty()) {
        const std::string named = "cannot write " + QuotedPath(o.pngDirectory) + ": ";
        struct stat info;
        if (stat(o.pngDirectory.c_str(), &info) != 0) {
            if (mkdir(o.pngDirectory.c_str(), 0777) != 0) return OpenFailed(out, named + strerror(errno));
            out.pngDirectoryMade = true;
        }
        out.pngDirectory = o.pngDirectory;
        out.pngSize = o.sized ? o.size : pictures::DefaultPngSize;
        if (stat(o.pngDirectory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return OpenFailed(out, named + "not a directory");
        // the frames can be made there: one is tried and removed
        std::string probe;
        const int fd = pictures::CreateBeside(o.pngDirectory + "/frame_000001.png", probe);
        if (fd < 0) return OpenFailed(out, named + strerror(errno));
        close(fd);
        unlink(probe.c_str());
    }
    if (!o.stillPath.empty()) {
        // the picture can be made there: a temporary file is tried and removed
        std::string probe;
        const int fd = pictures::CreateBeside(o.stillPath, probe);
        if (fd < 0) return OpenFailed(out, "cannot write " + QuotedPath(o.stillPath) + ": " + strerror(errno));
        close(fd);
        unlink(probe.c_str());
        out.stillPath = o.stillPath;
        out.stillSize = o.sized ? o.size : pictures::DefaultPngSize;
        out.lastFrame.assign(FrameBytes, 0);
    }
    if (stopSignal != 0) return Stopped(out);
    return Continue;
}

// Runs the show, each frame to every output: Continue with the program's
// exit code in code, or the exit code of a failed write or a stop.
int RunFrames(const Options& o, Outputs& out, int& code) {
    const uint64_t total = o.script.escFrame != 0 ? o.script.escFrame : o.script.ticks.size();
    out.progress.Start(!o.quiet && isatty(2), total);
    headless::Hooks hooks;
    hooks.present = OnPresent;
    hooks.output = OnOutput;
    hooks.user = &out;
    hooks.logEvents = false;  // the log would grow with every frame
    if (setjmp(out.stop) == 0) {
        code = headless::Run(o.script, hooks);
    } else {
        return OpenFailed(out, out.error);
    }
    out.progress.Erase();
    if (stopSignal != 0) return Stopped(out);
    return Continue;
}

// Puts each output that is complete in place; one that fails is removed
// and named. The exit code: the program's, or 1 when anything failed.
int FinishOutputs(const Options& o, Outputs& out, int code) {
    bool failed = false;
    auto report = [&](const std::string& message) {
        fprintf(stderr, "quavers-render: %s\n", OneLine(message).c_str());
        failed = true;
    };
    std::string error;
    const bool rawDone = !o.rawPath.empty();
    bool gifDone = false, videoDone = false;
    if (out.gifOpen) {
        gifDone = out.gif.Close(pc::BeatNearest(out.framesShown, 100), error);
        if (!gifDone) report(error);
    }
    if (out.videoOpen && out.framesShown == 0) {
        out.video.Discard();
        report("cannot write " + QuotedPath(o.videoPath) + ": no frame was shown");
    } else if (out.videoOpen) {
        videoDone = out.video.Close(error);
        if (!videoDone) report(error);
    }
    // a stop asked while the files were finished: none is put in place
    if (stopSignal != 0) return Stopped(out);
    if (rawDone && !out.raw.Commit(error)) report(error);
    if (gifDone && !out.gifFile.Commit(error)) report(error);
    if (videoDone && !out.videoFile.Commit(error)) report(error);
    if (!out.stillPath.empty()) {
        if (out.framesShown == 0)
            report("cannot write " + QuotedPath(out.stillPath) + ": no frame was shown");
        else if (!pictures::WriteFramePng(out.stillPath, out.lastFrame.data(), out.lastPalette, out.stillSize, error))
            report(error);
    }
    out.raw.Discard();
    out.gifFile.Discard();
    out.videoFile.Discard();
    if (!out.outputError.empty())
        report(std::string("cannot write to standard ") + (out.farewellFd == 2 ? "error: " : "output: ") +
               out.outputError);
    if (failed && code == 0) code = 1;
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any output is opened: an output must never land on 0 to 2,
    // and a reader of standard output that goes away must not end the run.
    if (!HoldStandardDescriptors()) return 1;
    signal(SIGPIPE, SIG_IGN);

    // getopt_long's complaints name the program, not the path that started it
    std::vector<char*> arguments(argv, argv + argc);
    char programName[] = "quavers-render";
    if (argc > 0) arguments[0] = programName;
    argv = arguments.data();

    Options options;
    int status = ReadOptions(argc, argv, options);
    if (status == Continue) status = CheckOptions(options);
    if (status != Continue) return status;
    if (!options.comPath.empty()) {
        const int written = WriteCom(options.comPath, options.script.board);
        if (written != 0) return written;
    }

    // From here a stop signal ends the render cleanly: nothing unfinished
    // is left.
    CatchStopSignals();
    Outputs out;
    status = OpenOutputs(options, out);
    if (status != Continue) return status;
    int code = 0;
    status = RunFrames(options, out, code);
    if (status != Continue) return status;
    return FinishOutputs(options, out, code);
}
