// The one set-1 table, tested here once for every host that reads it: every
// key reached once by its HID usage (SDL's scan codes are these) and once by
// its browser name (KeyboardEvent.code, the web page's), both giving the
// same bytes.
#include "platform/parts/set1_keys.h"

#include <gtest/gtest.h>

#include <ctype.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(Set1Keys, EachUsageAndEachNameFindsItsOwnKey) {
    std::set<uint16_t> usages;
    std::set<std::string> codes;
    for (const set1::Key& key : set1::Keys) {
        EXPECT_TRUE(usages.insert(key.usage).second) << key.usage;
        uint8_t byUsage[2] = {}, byCode[2] = {};
        const size_t n = set1::BytesForUsage(key.usage, false, byUsage);
        EXPECT_EQ(n, key.extended ? 2u : 1u) << key.usage;
        EXPECT_EQ(byUsage[n - 1], key.scan | 0x80) << key.usage;
        if (!key.code) continue;
        EXPECT_TRUE(codes.insert(key.code).second) << key.code;
        ASSERT_EQ(set1::BytesForCode(key.code, false, byCode), n) << key.code;
        EXPECT_EQ(std::vector<uint8_t>(byCode, byCode + n), std::vector<uint8_t>(byUsage, byUsage + n)) << key.code;
    }
}

struct CodeCase {
    const char* code;
    bool pressed;
    std::vector<uint8_t> bytes;
};

class KeyBytesByName : public testing::TestWithParam<CodeCase> {};

TEST_P(KeyBytesByName, GivesThePcKeyboardsSet1Bytes) {
    const CodeCase& c = GetParam();
    uint8_t out[2] = {0xAA, 0xAA};
    const size_t n = set1::BytesForCode(c.code, c.pressed, out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyBytesByName,
    testing::Values(CodeCase{"Escape", true, {0x01}}, CodeCase{"Escape", false, {0x81}}, CodeCase{"KeyA", true, {0x1E}},
                    CodeCase{"KeyA", false, {0x9E}}, CodeCase{"KeyQ", true, {0x10}}, CodeCase{"KeyZ", true, {0x2C}},
                    CodeCase{"KeyM", true, {0x32}}, CodeCase{"Digit1", true, {0x02}}, CodeCase{"Digit0", true, {0x0B}},
                    CodeCase{"Space", true, {0x39}}, CodeCase{"Enter", true, {0x1C}},
                    CodeCase{"Backspace", true, {0x0E}}, CodeCase{"ShiftLeft", true, {0x2A}},
                    CodeCase{"ShiftRight", false, {0xB6}}, CodeCase{"F1", true, {0x3B}}, CodeCase{"F10", true, {0x44}},
                    CodeCase{"F11", true, {0x57}}, CodeCase{"F12", false, {0xD8}}, CodeCase{"Numpad7", true, {0x47}},
                    CodeCase{"NumpadDecimal", true, {0x53}},
                    // the enhanced keyboard's keys come behind 0xE0 and share their
                    // second byte with the older key in the same role
                    CodeCase{"ArrowUp", true, {0xE0, 0x48}}, CodeCase{"ArrowUp", false, {0xE0, 0xC8}},
                    CodeCase{"ControlLeft", true, {0x1D}}, CodeCase{"ControlRight", true, {0xE0, 0x1D}},
                    CodeCase{"AltRight", false, {0xE0, 0xB8}}, CodeCase{"NumpadEnter", true, {0xE0, 0x1C}},
                    CodeCase{"Delete", true, {0xE0, 0x53}}, CodeCase{"NumpadDivide", true, {0xE0, 0x35}},
                    // keys the PC keyboard lacks, and names the browser never sends
                    CodeCase{"Unidentified", true, {}}, CodeCase{"", true, {}}, CodeCase{"escape", true, {}},
                    CodeCase{"Escape ", true, {}}, CodeCase{"AudioVolumeUp", false, {}}),
    [](const testing::TestParamInfo<CodeCase>& info) {
        std::string name = std::to_string(info.index) + "_";
        for (const char* p = info.param.code; *p; ++p)
            if (isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name + (info.param.pressed ? "_down" : "_up");
    });

TEST(KeyBytesByUsage, KeysBecomeThePcsSet1Codes) {
    struct Case {
        const char* name;
        uint16_t usage;
        bool pressed;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"Escape", 0x29, true, {0x01}},
        {"Escape", 0x29, false, {0x81}},
        {"A", 0x04, true, {0x1E}},
        {"Q", 0x14, true, {0x10}},
        {"M", 0x10, false, {0xB2}},
        {"0", 0x27, true, {0x0B}},
        {"Space", 0x2C, true, {0x39}},
        {"Return", 0x28, true, {0x1C}},
        {"Left Shift", 0xE1, true, {0x2A}},
        {"F10", 0x43, true, {0x44}},
        {"F12", 0x45, true, {0x58}},
        {"Keypad 5", 0x5D, true, {0x4C}},
        // extended keys come with their 0xE0 prefix
        {"Up", 0x52, true, {0xE0, 0x48}},
        {"Up", 0x52, false, {0xE0, 0xC8}},
        {"Right Ctrl", 0xE4, true, {0xE0, 0x1D}},
        {"Keypad Enter", 0x58, false, {0xE0, 0x9C}},
        // keys the PC keyboard does not have
        {"F13", 0x68, true, {}},
        {"Mute", 0x7F, true, {}},
    };
    for (const Case& c : cases) {
        uint8_t out[2] = {0, 0};
        const size_t n = set1::BytesForUsage(c.usage, c.pressed, out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.name << " " << c.pressed;
    }
}

TEST(KeyBytesByUsage, EveryMainBlockCodeBelongsToOneKey) {
    // the codes 0x01..0x58 of the main block and keypad, each reached once
    // (0x2B by two keys that are one key on different layouts)
    std::vector<int> seen(0x80, 0);
    for (int usage = 0; usage < 512; ++usage) {
        uint8_t out[2];
        const size_t n = set1::BytesForUsage(static_cast<uint16_t>(usage), true, out);
        if (n == 1) ++seen[out[0]];
    }
    for (int code = 0x01; code <= 0x53; ++code) EXPECT_GE(seen[code], 1) << code;
    for (int code = 0x01; code <= 0x58; ++code) EXPECT_LE(seen[code], code == 0x2B ? 2 : 1) << code;
}

}  // namespace
