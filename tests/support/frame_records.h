// A replay of a tick script on the headless host that keeps one line per
// presented frame (the state it was drawn with and its hash), and the
// pixels of chosen frames.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/headless/headless_host.h"
#include "tests/support/frame_hash.h"

namespace quavers_test {

// One presented frame: the state it was drawn with and its pixels' hash.
struct FrameRecord {
    uint32_t frame = 0;  // counted from 1
    uint8_t frameStep = 0;
    uint8_t wavePhase = 0;
    int16_t angleY = 0;  // as the frame was drawn (it advances after the present)
    int16_t textNumber = 0;
    uint8_t textTimer = 0;
    uint64_t hash = 0;

    std::string Line() const {
        char line[128];
        snprintf(line, sizeof line, "frame %4u step %3u phase %3u angle %4d text %d timer %3u hash %016llx", frame,
                 frameStep, wavePhase, angleY, textNumber, textTimer, static_cast<unsigned long long>(hash));
        return line;
    }
};

// Replays ticks on the headless host; keeps a record per frame and, for
// the frames listed in keep (counted from 1), a copy of their pixels.
struct Replay {
    std::vector<FrameRecord> records;
    std::vector<uint32_t> keep;
    std::vector<std::vector<uint8_t>> kept;  // in the order of keep
    uint8_t palette[256][3] = {};            // in force at the last present
    int exitCode = -1;

    static void OnPresent(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t number, void* user) {
        Replay& r = *static_cast<Replay*>(user);
        FrameRecord rec;
        rec.frame = number;
        rec.frameStep = driverState.frameStep;
        rec.wavePhase = driverState.wavePhase;
        rec.angleY = driverState.angleY;
        rec.textNumber = driverState.textNumber;
        rec.textTimer = driverState.textTimer;
        rec.hash = Fnv1a64(frame, FrameBytes);
        r.records.push_back(rec);
        for (size_t i = 0; i < r.keep.size(); ++i)
            if (r.keep[i] == number) r.kept[i].assign(frame, frame + FrameBytes);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) r.palette[i][c] = palette[i][c];
    }

    void Run(const std::vector<uint32_t>& ticks) {
        headless::Script script;
        script.ticks = ticks;
        kept.assign(keep.size(), {});
        headless::Hooks hooks;
        hooks.present = OnPresent;
        hooks.user = this;
        exitCode = headless::Run(script, hooks);
    }
};

}  // namespace quavers_test
