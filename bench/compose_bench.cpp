// How fast a frame is composed, over the frames of the golden tick script.
//
//   compose/<path>  ClearFrame, DrawNotes and DrawBanner as the show does
//                   them, with the fill on one path (best = the show's own
//                   choice on this processor);
//   floor           only the memory work those frames cannot avoid: the
//                   64000-byte clear, then one memset per span that the
//                   fill drew (recorded once from the portable fill) and
//                   one per run of banner pixels.
//
//   paired/best     a/b frame by frame: the show's compose and the floor
//                   of the same frame timed back to back;
//
//   window/...      the window host's share of a frame (palette lookup,
//                   scaling, present) on SDL's offscreen video driver,
//                   where the window host is built; window/own/... the
//                   same without SDL's present.
//
// Each iteration is one frame, the frames taken in turn. After the runs a
// summary gives the median CPU ns per frame of each (CPU time: on a shared
// machine the time this process waited is left out) and its ratio to the
// floor.
#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engine/fill_paths.h"
#include "tests/support/golden_replay.h"
#if QUAVERS_BENCH_WINDOW
#include <stdlib.h>

#include "platform/linux/sdl/window_screen.h"
#endif

namespace {

struct Stretch {
    uint16_t offset;  // first byte in the frame
    uint16_t length;
};

struct FrameWork {
    std::vector<Stretch> spans;   // in the order the fill drew them
    std::vector<Stretch> banner;  // the banner's runs of ink
};

std::vector<golden::Frame> frames;
std::vector<FrameWork> work;
double spansPerFrame = 0, pixelsPerFrame = 0;
alignas(64) uint8_t picture[FrameBytes];

// ---- recording the spans ---------------------------------------------------

// Two scratch frames, one all 0x00 and one all 0xFF: a pixel was written
// exactly when it changed in either. Each row of a triangle is one span.
alignas(64) uint8_t scratchLow[FrameBytes];
alignas(64) uint8_t scratchHigh[FrameBytes];
std::vector<Stretch>* recording = nullptr;

void RecordingFill(const FillTriangle& triangle, uint8_t* frame) {
    FillShadedTrianglePortable(triangle, frame);
    FillShadedTrianglePortable(triangle, scratchLow);
    FillShadedTrianglePortable(triangle, scratchHigh);
    const int y1 = triangle.corners[0].y, y2 = triangle.corners[1].y, y3 = triangle.corners[2].y;
    int top = y1 < y2 ? y1 : y2;
    top = top < y3 ? top : y3;
    int bottom = y1 > y2 ? y1 : y2;
    bottom = bottom > y3 ? bottom : y3;
    if (top < triangle.clip.top) top = triangle.clip.top;
    if (bottom > triangle.clip.bottom) bottom = triangle.clip.bottom;
    for (int y = top; y <= bottom; ++y) {
        uint8_t* low = scratchLow + y * FrameWidth;
        uint8_t* high = scratchHigh + y * FrameWidth;
        int first = -1, last = -1;
        for (int x = 0; x < FrameWidth; ++x)
            if (low[x] != 0x00 || high[x] != 0xFF) {
                if (first < 0) first = x;
                last = x;
            }
        if (first >= 0)
            recording->push_back(
                Stretch{static_cast<uint16_t>(y * FrameWidth + first), static_cast<uint16_t>(last - first + 1)});
        memset(low, 0x00, FrameWidth);
        memset(high, 0xFF, FrameWidth);
    }
}

bool RecordWork(std::string& error) {
    memset(scratchLow, 0x00, sizeof scratchLow);
    memset(scratchHigh, 0xFF, sizeof scratchHigh);
    const FillFunction before = CurrentFillFunction();
    UseFillFunction(RecordingFill);
    work.resize(frames.size());
    double spans = 0, pixels = 0;
    for (size_t n = 0; n < frames.size(); ++n) {
        recording = &work[n].spans;
        golden::Compose(frames[n].before, picture);
        if (memcmp(picture, frames[n].picture.data(), FrameBytes) != 0) {
            error = "frame " + std::to_string(n + 1) + " composed again differs from the one the show presented";
            return false;
        }
        // The banner is the only ink in colour 255 (note shades stay below).
        for (int y = 0; y < FrameHeight; ++y)
            for (int x = 0; x < FrameWidth;) {
                if (picture[y * FrameWidth + x] != 255) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < FrameWidth && picture[y * FrameWidth + end] == 255) ++end;
                work[n].banner.push_back(
                    Stretch{static_cast<uint16_t>(y * FrameWidth + x), static_cast<uint16_t>(end - x)});
                x = end;
            }
        spans += static_cast<double>(work[n].spans.size());
        for (const Stretch& r : work[n].spans) pixels += r.length;
        for (const Stretch& r : work[n].banner) pixels += r.length;
    }
    UseFillFunction(before);
    spansPerFrame = spans / static_cast<double>(frames.size());
    pixelsPerFrame = pixels / static_cast<double>(frames.size());
    return true;
}

// ---- the benchmarks ---------------------------------------------------------

void SetCounters(benchmark::State& state) {
    state.counters["spans/frame"] = spansPerFrame;
    state.counters["pixels/frame"] = pixelsPerFrame;
    state.counters["pixels/s"] =
        benchmark::Counter(pixelsPerFrame * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Compose(benchmark::State& state, FillFunction fill) {
    const FillFunction before = CurrentFillFunction();
    UseFillFunction(fill);
    size_t n = 0;
    for (auto _ : state) {
        golden::Compose(frames[n].before, picture);
        benchmark::ClobberMemory();
        if (++n == frames.size()) n = 0;
    }
    UseFillFunction(before);
    SetCounters(state);
}

void FloorFrame(const FrameWork& frame) {
    memset(picture, 0, FrameBytes);
    uint8_t shade = 0;
    for (const Stretch& r : frame.spans) memset(picture + r.offset, ++shade, r.length);
    for (const Stretch& r : frame.banner) memset(picture + r.offset, 255, r.length);
}

void Floor(benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) {
        FloorFrame(work[n]);
        benchmark::ClobberMemory();
        if (++n == frames.size()) n = 0;
    }
    SetCounters(state);
}

// a/b frame by frame: each frame composed on the show's path and then
// put through the floor, each timed on its own, so that both see the same
// moment of a shared machine; the ratio of the two sums over the
// repetition. (The medians of compose and floor above come from runs
// seconds apart, and drift with the machine's load in between.)
void PairedRatio(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    UseFillFunction(FillPathFunction(BestFillPath()));
    double composeNs = 0, floorNs = 0;
    size_t n = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        golden::Compose(frames[n].before, picture);
        benchmark::ClobberMemory();
        const Clock::time_point middle = Clock::now();
        FloorFrame(work[n]);
        benchmark::ClobberMemory();
        const Clock::time_point end = Clock::now();
        composeNs += std::chrono::duration<double, std::nano>(middle - start).count();
        floorNs += std::chrono::duration<double, std::nano>(end - middle).count();
        if (++n == frames.size()) n = 0;
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["a_ns"] = composeNs / iterations;
    state.counters["b_ns"] = floorNs / iterations;
    state.counters["a/b"] = floorNs > 0 ? composeNs / floorNs : 0;
}

#if QUAVERS_BENCH_WINDOW
// The window host's part of a frame: Upload (the palette lookup), Draw (the
// scaling and letterbox) and Present, for window sizes width x height, on
// SDL's offscreen video driver, through SDL's software renderer or straight
// into the window's surface (the host's path without a graphics processor).
vga::Palette showPalette;

void Window(benchmark::State& state, int width, int height, bool surface, bool present) {
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, width, height, 0);
    SDL_Renderer* renderer = surface || !window ? nullptr : SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!window || (!surface && !renderer)) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    {
        std::unique_ptr<sdl::Picture> picture =
            surface ? std::make_unique<sdl::Picture>(window) : std::make_unique<sdl::Picture>(renderer);
        if (!picture->usable()) {
            state.SkipWithError("no picture on this window");
            return;
        }
        size_t n = 0;
        for (auto _ : state) {
            picture->Upload(frames[n].picture.data(), showPalette);
            picture->Draw();
            if (present) picture->Present();
            if (++n == frames.size()) n = 0;
        }
    }
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
}
#endif

// Keeps the medians for the summary and passes everything on to the console.
class Summary : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;
    std::map<std::string, double> pairedRatio;  // median a/b of the paired runs
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                const std::string name = run.run_name.function_name;
                medians[name] = run.GetAdjustedCPUTime();
                const auto ratio = run.counters.find("a/b");
                if (ratio != run.counters.end()) pairedRatio[name] = ratio->second.value;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    // Unless told otherwise: 15 repetitions of each, interleaved at random,
    // so that the other processes of a shared machine weigh on all alike.
    bool repetitionsGiven = false, interleavingGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--benchmark_repetitions", 23) == 0) repetitionsGiven = true;
        if (strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0) interleavingGiven = true;
    }
    std::vector<char*> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (!interleavingGiven) arguments.push_back(interleave);
    argc = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

    std::string error;
    frames = golden::Replay(QUAVERS_GOLDEN_TICKS, error);
    if (frames.empty() || !RecordWork(error)) {
        fprintf(stderr, "quavers_compose_bench: %s\n", error.c_str());
        return 1;
    }

    std::vector<std::string> names;  // in the order registered, for the summary
    auto add = [&names](const std::string& name, benchmark::internal::Benchmark* b) {
        names.push_back(name);
        b->Unit(benchmark::kNanosecond);
        return b;
    };
    std::vector<benchmark::internal::Benchmark*> all;
    for (FillPath path : AllFillPaths)
        if (FillPathSupported(path)) {
            const std::string name = std::string("compose/") + FillPathName(path);
            all.push_back(add(name, benchmark::RegisterBenchmark(name.c_str(), Compose, FillPathFunction(path))));
        }
    {
        const std::string name = std::string("compose/best=") + FillPathName(BestFillPath());
        all.push_back(add(name, benchmark::RegisterBenchmark(name.c_str(), Compose, FillPathFunction(BestFillPath()))));
    }
    all.push_back(add("floor", benchmark::RegisterBenchmark("floor", Floor)));
    const std::string paired = std::string("paired/best=") + FillPathName(BestFillPath());
    all.push_back(add(paired, benchmark::RegisterBenchmark(paired.c_str(), PairedRatio)));
#if QUAVERS_BENCH_WINDOW
    {
        const uint8_t(&shown)[256][3] = frames.front().palette;
        for (int i = 0; i < 256; ++i) showPalette.Set(static_cast<uint8_t>(i), shown[i][0], shown[i][1], shown[i][2]);
    }
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "quavers_compose_bench: SDL: %s\n", SDL_GetError());
        return 1;
    }
    struct Size {
        int width, height;
    };
    for (const Size size : {Size{320, 240}, Size{960, 720}}) {
        const std::string pixels = std::to_string(size.width) + "x" + std::to_string(size.height);
        for (bool surface : {false, true}) {
            const std::string name = std::string("window/") + (surface ? "surface/" : "renderer/") + pixels;
            all.push_back(
                add(name, benchmark::RegisterBenchmark(name.c_str(), Window, size.width, size.height, surface, true)));
        }
        // the host's own work on the processor: the palette lookup and the
        // scaling into the window's surface, without SDL's present
        const std::string own = "window/own/" + pixels;
        all.push_back(
            add(own, benchmark::RegisterBenchmark(own.c_str(), Window, size.width, size.height, true, false)));
    }
#endif
    for (benchmark::internal::Benchmark* b : all)
        if (!repetitionsGiven) b->Repetitions(15)->ReportAggregatesOnly(true);

    Summary summary;
    benchmark::RunSpecifiedBenchmarks(&summary);
    benchmark::Shutdown();
#if QUAVERS_BENCH_WINDOW
    SDL_Quit();
#endif

    if (!summary.medians.count("floor")) return 0;
    const double floor = summary.medians["floor"];
    printf("\n%zu golden frames, %.0f spans and %.0f pixel stores per frame\n", frames.size(), spansPerFrame,
           pixelsPerFrame);
    // a/b: against the floor; /a: against the show's own composing
    const std::string best = std::string("compose/best=") + FillPathName(BestFillPath());
    const double composed = summary.medians.count(best) ? summary.medians[best] : 0;
    printf("%-26s %14s %8s %8s %12s\n", "median per frame", "cpu ns/frame", "a/b", "/a", "pixels/s");
    for (const std::string& name : names) {
        if (!summary.medians.count(name)) continue;
        const double ns = summary.medians[name];
        if (summary.pairedRatio.count(name)) continue;
        printf("%-26s %14.1f %8.2f %8.2f %12.3g\n", name.c_str(), ns, ns / floor, composed > 0 ? ns / composed : 0.0,
               pixelsPerFrame / ns * 1e9);
    }
    if (summary.pairedRatio.count(paired))
        printf("%-26s %14s %8.2f   (compose and floor of each frame timed back to back; median over the repetitions)\n",
               paired.c_str(), "", summary.pairedRatio[paired]);
    return 0;
}
