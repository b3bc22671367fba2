#include "driver/driver.h"
#include "platform/display.h"
#include "platform/heap.h"
#include "platform/keyboard_ticks.h"

DriverState driverState;
int16_t WaveTable[512];
uint8_t* FrameBuffer;

void StartUp() {
    for (uint16_t i = 0; i < 512; ++i) WaveTable[i] = ScaledSine(i, 64, 128);
    FrameBuffer = static_cast<uint8_t*>(GetMem(FrameBytes));
    ClearFrame(FrameBuffer);
    InitAngleTables(10);
    InstallKeyboardHandler();
    SetVideoMode(GraphicsMode);
    // a ramp from black to (0, 63, 31) for the note shades; 255 is written
    // twice and ends white, the banner's colour
    for (uint16_t i = 0; i <= 255; ++i)
        SetDacEntry(static_cast<uint8_t>(i), 0, static_cast<uint8_t>(i >> 2), static_cast<uint8_t>(i >> 3));
    SetDacEntry(255, 63, 63, 63);
    driverState.textNumber = 1;
    driverState.textTimer = 0;
    driverState.textStartX = TextStartOnShow(1);
    ResetTickStep(1);
}

void ShutDown() {
    SetVideoMode(TextMode);
    RestoreKeyboardHandler();
    FreeMem(FrameBuffer, FrameBytes);
    FrameBuffer = nullptr;
}

void ShowFarewell() {
    WriteTextLine(FarewellOnShow());
    for (uint8_t i = 0; i <= 5; ++i) SetDacEntry(i, 0, static_cast<uint8_t>(8 * i), static_cast<uint8_t>(2 * i));
    // the top row becomes a bar from green (colour 5) at the left to black
    // at the right, in steps of 15 columns, under bright white text
    for (uint8_t column = 0; column < 80; ++column)
        SetCellAttribute(column, 0, static_cast<uint8_t>(((5 - column / 15) << 4) + 15));
    WriteTextLine("");
    WriteTextLine(CreditLine);
}

int RunProgram() {
    StartUp();
    RunFrames();
    ShutDown();
    ShowFarewell();
    return 0;
}

void ClearProgramState() {
    driverState = DriverState{};
    for (int16_t& entry : WaveTable) entry = 0;
    FrameBuffer = nullptr;
    for (uint8_t& key : KeyTable) key = 0;
    AngleMask = 0;
    SinTable = nullptr;
    CosTable = nullptr;
}
