// The clocks' 128-bit arithmetic where the compiler has no 128-bit integer:
// two 64-bit halves, checked against unsigned __int128 over the values at
// the edges of the halves and of their 32-bit pieces (where the compiler
// has one), and against products and quotients worked out by hand (on
// every processor, the 32-bit ones included).
#include "platform/parts/two_halves.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/parts/display_rate.h"
#include "platform/parts/pc_clocks.h"

namespace {

using pc::TwoHalves;

constexpr uint64_t Max = ~uint64_t{0};

struct Known {
    const char* name;
    TwoHalves value;
    TwoHalves expected;
};

TEST(TwoHalves, KnownResults) {
    const Known cases[] = {
        // (2^64 - 1)^2 = 2^128 - 2^65 + 1
        {"largest half squared", TwoHalves{Max} * TwoHalves{Max}, {Max - 1u, 1u}},
        {"32-bit pieces carry into the middle",
         TwoHalves{0xFFFFFFFFu} * TwoHalves{0x100000001u},
         {0u, 0xFFFFFFFFFFFFFFFFu}},
        {"2^64 as a product", TwoHalves{0x100000000u} * TwoHalves{0x100000000u}, {1u, 0u}},
        {"the product wraps at 2^128", TwoHalves{Max, Max} * TwoHalves{Max, Max}, {0u, 1u}},
        {"a high half times a low one", TwoHalves{3u, 0u} * TwoHalves{5u}, {15u, 0u}},
        {"the sum carries into the high half", TwoHalves{Max} + TwoHalves{1u}, {1u, 0u}},
        {"the sum wraps at 2^128", TwoHalves{Max, Max} + TwoHalves{1u}, {0u, 0u}},
        {"the difference borrows", TwoHalves{1u, 0u} - TwoHalves{1u}, {0u, Max}},
        {"the difference wraps below zero", TwoHalves{0u} - TwoHalves{1u}, {Max, Max}},
        {"2^64 / 3", TwoHalves{1u, 0u} / TwoHalves{3u}, {0u, 0x5555555555555555u}},
        {"2^128 - 1 by 2^64 - 1", TwoHalves{Max, Max} / TwoHalves{Max}, {1u, 1u}},
        {"a divisor above 2^127", TwoHalves{Max, Max} / TwoHalves{0x8000000000000000u, 1u}, {0u, 1u}},
        {"the quotient's top bit", TwoHalves{0x8000000000000000u, 0u} / TwoHalves{1u}, {0x8000000000000000u, 0u}},
        {"a high divisor rounds down", TwoHalves{6u, 0u} / TwoHalves{2u, 1u}, {0u, 2u}},
    };
    for (const Known& c : cases) {
        EXPECT_EQ(c.value.high, c.expected.high) << c.name;
        EXPECT_EQ(c.value.low, c.expected.low) << c.name;
    }
    EXPECT_TRUE(TwoHalves(1u, 0u) > TwoHalves(0u, Max));
    EXPECT_TRUE(TwoHalves(0u, Max) < TwoHalves(1u, 0u));
    EXPECT_TRUE(TwoHalves(2u, 3u) <= TwoHalves(2u, 3u));
    EXPECT_FALSE(TwoHalves(2u, 4u) <= TwoHalves(2u, 3u));
}

// The clocks at the far end of 64-bit time, whichever 128-bit type this
// processor's build uses: the values unsigned __int128 gives on x86-64
// (where a result passes 2^64, its low 64 bits).
TEST(TwoHalves, ClocksAtTheEndOfTime) {
    EXPECT_EQ(pc::BeatsBy(Max, 1000000000u), 1292864092582u);
    EXPECT_EQ(pc::TicksBy(Max, 1000000000u), 335850875661u);
    EXPECT_EQ(pc::BeatStart(Max / 359200u, 1000000000u), 13317560021422628982u);
    EXPECT_EQ(pc::BeatNearest(Max / 359200u, 1000000000u), 13317560021422628982u);
    EXPECT_EQ(pc::TicksByBeat(Max), 4791961649955803848u);
    EXPECT_EQ(pc::RefreshesBefore(Max, {2997, 100}), 7888116465706289338u);
    EXPECT_EQ(pc::RefreshNearest(Max, {2997, 100}, 1000000u), 12913336358572752516u);
}

#if defined(__SIZEOF_INT128__)
// Halves that carry, borrow or overflow in each step: around 0, 2^32,
// 2^63 and 2^64, and the clocks' own constants.
const uint64_t EdgeHalves[] = {0u,
                               1u,
                               2u,
                               3u,
                               0xFFFFFFFFu,
                               0x100000000u,
                               0x100000001u,
                               0x7FFFFFFFFFFFFFFFu,
                               0x8000000000000000u,
                               0x8000000000000001u,
                               0xFFFFFFFF00000000u,
                               Max - 1u,
                               Max,
                               359200u,
                               25175000u * 1000000000u,
                               0x123456789ABCDEF0u};

std::vector<TwoHalves> EdgeValues() {
    std::vector<TwoHalves> values;
    for (uint64_t high : {uint64_t{0}, uint64_t{1}, uint64_t{0xFFFFFFFFu}, uint64_t{0x8000000000000000u}, Max})
        for (uint64_t low : EdgeHalves) values.push_back({high, low});
    return values;
}

using Native = unsigned __int128;

Native AsNative(TwoHalves v) { return Native{v.high} << 64 | v.low; }

void ExpectSame(TwoHalves got, Native expected, const char* what, TwoHalves a, TwoHalves b) {
    EXPECT_EQ(got.high, static_cast<uint64_t>(expected >> 64))
        << what << " of " << a.high << ":" << a.low << " and " << b.high << ":" << b.low;
    EXPECT_EQ(got.low, static_cast<uint64_t>(expected))
        << what << " of " << a.high << ":" << a.low << " and " << b.high << ":" << b.low;
}

TEST(TwoHalves, SameAsTheCompilersOwn) {
    const std::vector<TwoHalves> values = EdgeValues();
    for (const TwoHalves a : values)
        for (const TwoHalves b : values) {
            const Native x = AsNative(a), y = AsNative(b);
            ExpectSame(a + b, x + y, "sum", a, b);
            ExpectSame(a - b, x - y, "difference", a, b);
            ExpectSame(a * b, x * y, "product", a, b);
            if (y != 0) ExpectSame(a / b, x / y, "quotient", a, b);
            EXPECT_EQ(a < b, x < y);
            EXPECT_EQ(a == b, x == y);
            EXPECT_EQ(static_cast<uint64_t>(a), static_cast<uint64_t>(x));
        }
}
#endif

}  // namespace
