/*
 * Turns the run's options and the XSCREENSAVER_WINDOW value into a Target. ResolveTarget picks the
 * text that names a window and passes it to ParseWindowId, which accepts only what parts::ParseId
 * reads within UINT32_MAX.
 */
#include "platform/linux/saver/saver_target.h"

#include "platform/command_line/quoted.h"
#include "platform/parts/id_text.h"

namespace saver {

bool ParseWindowId(const char* text, uint32_t& id) {
    uint64_t value = 0;
    if (!parts::ParseId(text, UINT32_MAX, value)) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

bool ResolveTarget(bool root, const char* windowId, const char* environment, Target& out, std::string& error) {
    // The target is reset before anything is read, so no earlier kind, window or source survives
    // into the result.
    out = Target{};
    const char* value = nullptr;
    if (windowId) {
        value = windowId;
        out.source = "--window-id";
    } else if (environment && *environment) {
        value = environment;
        out.source = "XSCREENSAVER_WINDOW";
    }
    if (value) {
        if (!ParseWindowId(value, out.window)) {
            error = "quavers: " + out.source + ": " + command_line::Quoted(value) + " is not a window id";
            // Reset again so a refused id leaves kind None and no source, as if nothing had been
            // named.
            out = Target{};
            return false;
        }
        out.kind = Target::Kind::Window;
        return true;
    }
    if (root) out.kind = Target::Kind::Root;
    return true;
}

}  // namespace saver
