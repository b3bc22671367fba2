// Which displays the environment names, without opening any: what the
// program reads to choose between a window and the terminal before the
// window's libraries are loaded.
#pragma once

#include <functional>
#include <string>

namespace sdl {

// The displays the environment names: the SDL video drivers of the window
// systems it names (WAYLAND_DISPLAY "wayland", then DISPLAY "x11", each
// when set and not empty), and whether SDL_VIDEODRIVER names drivers of its
// own. lookup reads the environment (getenv).
struct NamedDisplays {
    std::string windowSystems;  // "wayland", "x11", "wayland,x11" or ""
    bool sdlDrivers = false;
    bool any() const { return !windowSystems.empty() || sdlDrivers; }
};
NamedDisplays DisplaysNamed(const std::function<const char*(const char*)>& lookup);

}  // namespace sdl
