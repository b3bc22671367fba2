#include "tests/support/golden_replay.h"

#include <string.h>

#include "platform/display.h"
#include "platform/headless/headless_host.h"
#include "tests/support/files.h"

namespace golden {
namespace {

struct Recorder {
    std::vector<Frame> frames;
    DriverState previous;  // after the last presented frame
};

void OnPresent(const uint8_t* frame, const uint8_t (*palette)[3], uint32_t, void* user) {
    Recorder& recorder = *static_cast<Recorder*>(user);
    Frame f;
    // At the present angleY, wavePhase and frameStep are still this
    // frame's; the banner fields have already been advanced by DrawBanner.
    f.before = driverState;
    f.before.textNumber = recorder.previous.textNumber;
    f.before.textTimer = recorder.previous.textTimer;
    f.before.textStartX = recorder.previous.textStartX;
    f.picture.assign(frame, frame + FrameBytes);
    memcpy(f.palette, palette, sizeof f.palette);
    recorder.frames.push_back(std::move(f));
    recorder.previous = driverState;
}

}  // namespace

std::vector<Frame> Replay(const std::string& path, std::string& error) {
    headless::Script script;
    script.ticks = quavers_test::LoadTickList(path, error);
    if (script.ticks.empty()) return {};

    Recorder recorder;
    // the banner state that start-up gives
    recorder.previous = DriverState{};
    recorder.previous.textNumber = 1;
    recorder.previous.textTimer = 0;
    recorder.previous.textStartX = 35;
    headless::Hooks hooks;
    hooks.present = OnPresent;
    hooks.user = &recorder;
    // frames composed again afterwards go through ClearFrame too; no log
    // of them is wanted
    hooks.logEvents = false;
    if (headless::Run(script, hooks) != 0) {
        error = "the show did not end with exit code 0";
        return {};
    }
    return std::move(recorder.frames);
}

void Compose(const DriverState& before, uint8_t* picture) {
    driverState = before;
    FrameBuffer = picture;
    ClearFrame(FrameBuffer);
    DrawNotes();
    DrawBanner(driverState.frameStep);
}

}  // namespace golden
