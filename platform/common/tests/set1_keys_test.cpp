// The one set-1 table: every key reached once by its HID usage and once by
// its browser name, both giving the same bytes.
#include "platform/common/set1_keys.h"

#include <gtest/gtest.h>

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

}  // namespace
