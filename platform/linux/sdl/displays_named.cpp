/*
 * Reports which of WAYLAND_DISPLAY, DISPLAY and SDL_VIDEODRIVER are set and non-empty, via lookup;
 * wayland comes before x11, joined by a comma when both are.
 */
#include "platform/linux/sdl/displays_named.h"

namespace sdl {

NamedDisplays DisplaysNamed(const std::function<const char*(const char*)>& lookup) {
    auto set = [&](const char* name) {
        const char* value = lookup(name);
        return value && *value;
    };
    NamedDisplays named;
    if (set("WAYLAND_DISPLAY")) named.windowSystems = "wayland";
    if (set("DISPLAY")) named.windowSystems += named.windowSystems.empty() ? "x11" : ",x11";
    named.sdlDrivers = set("SDL_VIDEODRIVER");
    return named;
}

}  // namespace sdl
