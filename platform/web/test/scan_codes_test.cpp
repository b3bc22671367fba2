/*
 * Checks KeyBytes against known set 1 bytes. Each case pairs a KeyboardEvent.code and a press or
 * release with the exact bytes expected. The cases cover plain keys, release codes with bit 7 set,
 * extended keys behind 0xE0, and names that must yield no bytes at all.
 */
#include "platform/web/scan_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One case: the code string, whether the key goes down, and the bytes expected, which are empty
// when the PC keyboard lacks the key.
struct KeyCase {
    const char* code;
    bool pressed;
    std::vector<uint8_t> bytes;
};

class WebKeyBytes : public testing::TestWithParam<KeyCase> {};

TEST_P(WebKeyBytes, GivesThePcKeyboardsSet1Bytes) {
    const KeyCase& c = GetParam();
    // Only out[0..n) is compared, so the returned count must equal the expected length exactly; a
    // key the PC lacks must return 0.
    uint8_t out[2] = {0xAA, 0xAA};
    const size_t n = web::KeyBytes(c.code, c.pressed, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WebKeyBytes,
    testing::Values(KeyCase{"Escape", true, {0x01}}, KeyCase{"Escape", false, {0x81}}, KeyCase{"KeyA", true, {0x1E}},
                    KeyCase{"KeyA", false, {0x9E}}, KeyCase{"KeyQ", true, {0x10}}, KeyCase{"KeyZ", true, {0x2C}},
                    KeyCase{"KeyM", true, {0x32}}, KeyCase{"Digit1", true, {0x02}}, KeyCase{"Digit0", true, {0x0B}},
                    KeyCase{"Space", true, {0x39}}, KeyCase{"Enter", true, {0x1C}}, KeyCase{"Backspace", true, {0x0E}},
                    KeyCase{"ShiftLeft", true, {0x2A}}, KeyCase{"ShiftRight", false, {0xB6}},
                    KeyCase{"F1", true, {0x3B}}, KeyCase{"F10", true, {0x44}}, KeyCase{"F11", true, {0x57}},
                    KeyCase{"F12", false, {0xD8}}, KeyCase{"Numpad7", true, {0x47}},
                    KeyCase{"NumpadDecimal", true, {0x53}},
                    // the enhanced keyboard's keys come behind 0xE0 and share their
                    // second byte with the older key in the same role
                    KeyCase{"ArrowUp", true, {0xE0, 0x48}}, KeyCase{"ArrowUp", false, {0xE0, 0xC8}},
                    KeyCase{"ControlLeft", true, {0x1D}}, KeyCase{"ControlRight", true, {0xE0, 0x1D}},
                    KeyCase{"AltRight", false, {0xE0, 0xB8}}, KeyCase{"NumpadEnter", true, {0xE0, 0x1C}},
                    KeyCase{"Delete", true, {0xE0, 0x53}}, KeyCase{"NumpadDivide", true, {0xE0, 0x35}},
                    // keys the PC keyboard lacks, and names the browser never sends
                    KeyCase{"Unidentified", true, {}}, KeyCase{"", true, {}}, KeyCase{"escape", true, {}},
                    KeyCase{"Escape ", true, {}}, KeyCase{"AudioVolumeUp", false, {}}),
    [](const testing::TestParamInfo<KeyCase>& info) {
        // Test names may hold only letters, digits and underscores, so the code is filtered; the
        // index prefix keeps names unique, since "Escape " would otherwise collide with "Escape",
        // and the empty code at index 29 becomes "29__down".
        std::string name = std::to_string(info.index) + "_";
        for (const char* p = info.param.code; *p; ++p)
            if (isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name + (info.param.pressed ? "_down" : "_up");
    });

}  // namespace
