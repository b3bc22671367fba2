#include "platform/linux/saver/saver_target.h"

namespace saver {

bool ParseWindowId(const char* text, uint32_t& id) {
    if (!text) return false;
    uint32_t base = 10;
    if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text += 2;
    }
    if (!*text) return false;
    uint64_t value = 0;
    for (const char* p = text; *p; ++p) {
        uint32_t digit;
        if (*p >= '0' && *p <= '9')
            digit = static_cast<uint32_t>(*p - '0');
        else if (base == 16 && *p >= 'a' && *p <= 'f')
            digit = static_cast<uint32_t>(*p - 'a' + 10);
        else if (base == 16 && *p >= 'A' && *p <= 'F')
            digit = static_cast<uint32_t>(*p - 'A' + 10);
        else
            return false;
        value = value * base + digit;
        if (value > UINT32_MAX) return false;
    }
    if (value == 0) return false;
    id = static_cast<uint32_t>(value);
    return true;
}

bool ResolveTarget(bool root, const char* windowId, const char* environment, Target& out, std::string& error) {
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
            error = "quavers: " + out.source + ": '" + value + "' is not a window id";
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
