#include "driver/driver.h"
#include "platform/display.h"
#include "platform/keyboard_ticks.h"

void RunFrames() {
    for (;;) {
        driverState.frameStep = TakeTickStep();
        driverState.wavePhase = static_cast<uint8_t>(driverState.wavePhase + driverState.frameStep);
        ClearFrame(FrameBuffer);
        DrawNotes();
        DrawBanner(driverState.frameStep);
        WaitVerticalRetrace();
        PresentFrame(FrameBuffer);
        // at most 1023 + 8 * 255: no overflow in 16 bits before the mask
        driverState.angleY = static_cast<int16_t>((driverState.angleY + 8 * driverState.frameStep) & AngleMask);
        // Esc is tested after the picture is shown: a frame once begun is
        // always finished, and at least one frame is shown.
        if (KeyHeld(EscScanCode) != 0) return;
    }
}
