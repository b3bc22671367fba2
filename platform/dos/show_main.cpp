// QUAVERS.COM: the show under DOS, the platform operations of
// dos_services.h and nothing else.
#include "platform/dos/dos_machine.h"

namespace {

inline void ProgramFramePresented(uint32_t) {}
inline void ProgramStepTaken(uint8_t&) {}

}  // namespace

#include "platform/dos/dos_services.h"

extern "C" int DosMain() { return RunProgram(); }
