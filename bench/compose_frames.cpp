// Composes every golden frame a number of times on one fill path and
// nothing else, so that callgrind can count the instructions of
// golden::Compose alone (bench/callgrind.sh).
//
//   quavers_compose_frames PATH ROUNDS     PATH: portable, avx2, avx512, avx512vbmi, best
#include <string.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/fill_paths.h"
#include "tests/support/golden_replay.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: quavers_compose_frames (portable|avx2|avx512|avx512vbmi|best) ROUNDS\n");
        return 2;
    }
    FillPath path = BestFillPath();
    bool known = strcmp(argv[1], "best") == 0;
    for (FillPath p : AllFillPaths)
        if (strcmp(argv[1], FillPathName(p)) == 0) {
            path = p;
            known = true;
        }
    if (!known) {
        fprintf(stderr, "quavers_compose_frames: unknown path %s\n", argv[1]);
        return 2;
    }
    if (!FillPathSupported(path)) {
        fprintf(stderr, "quavers_compose_frames: this processor cannot run the %s path\n", argv[1]);
        return 1;
    }
    const long rounds = strtol(argv[2], nullptr, 10);
    std::string error;
    const std::vector<golden::Frame> frames = golden::Replay(QUAVERS_GOLDEN_TICKS, error);
    if (frames.empty()) {
        fprintf(stderr, "quavers_compose_frames: %s\n", error.c_str());
        return 1;
    }
    UseFillFunction(FillPathFunction(path));
    static uint8_t picture[FrameBytes];
    unsigned long mismatches = 0;
    for (long round = 0; round < rounds; ++round)
        for (const golden::Frame& frame : frames) {
            golden::Compose(frame.before, picture);
            if (memcmp(picture, frame.picture.data(), FrameBytes) != 0) ++mismatches;
        }
    printf("%s: %zu frames composed %ld times, %lu differ from the show's\n", FillPathName(path), frames.size(), rounds,
           mismatches);
    return mismatches == 0 ? 0 : 1;
}
