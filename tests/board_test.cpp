// A board's own name and number: the glyphs of the two banner texts, their
// pen starts (each text centred where the default one is) and the farewell
// line, worked out by hand for each case.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"

namespace {

struct BoardCase {
    const char* name;               // null: the default's
    const char* number;             // null: the default's
    std::vector<int> text1, text2;  // up to the last glyph; glyph 0 after
    int start1, start2;
    const char* farewell;
};

void PrintTo(const BoardCase& c, std::ostream* os) {
    *os << '[' << (c.name ? c.name : "(default)") << "] [" << (c.number ? c.number : "(default)") << ']';
}

class Boards : public ::testing::TestWithParam<BoardCase> {};

TEST_P(Boards, TextsStartsAndFarewell) {
    const BoardCase& c = GetParam();
    ASSERT_TRUE(c.name == nullptr || BoardNameInRule(c.name));
    ASSERT_TRUE(c.number == nullptr || BoardNumberInRule(c.number));
    const BoardTexts b = MakeBoard(c.name, c.number);
    const std::vector<int>* texts[2] = {&c.text1, &c.text2};
    for (int n = 0; n < 2; ++n)
        for (size_t k = 0; k < 12; ++k)
            EXPECT_EQ(b.bannerTexts.glyphs[n][k], k < texts[n]->size() ? (*texts[n])[k] : 0)
                << "text " << n + 1 << " glyph " << k + 1;
    EXPECT_EQ(b.textStarts[0], c.start1);
    EXPECT_EQ(b.textStarts[1], c.start2);
    EXPECT_EQ(std::string(b.farewellLine.text), std::string(" Now you've seen the notes, get them at: ") + c.farewell);
}

// Advances: 18 a glyph, 10 after I (9) and 1 (28), to the last glyph that
// draws; start = default start + floor((default advance - advance) / 2)
// with 35 and 208 for text 1, 50 and 182 for text 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, Boards,
    ::testing::Values(
        // the defaults: 11 x 18 + 10 = 208 and 9 x 18 + 2 x 10 = 182
        BoardCase{nullptr,
                  nullptr,
                  {38, 17, 21, 5, 14, 20, 15, 2, 18, 9, 24, 38},
                  {27, 32, 30, 28, 38, 34, 31, 35, 29, 33, 28},
                  35,
                  50,
                  "QUENTOBRIX - 0531-748261"},
        BoardCase{"QUENTOBRIX",
                  "0531-748261",
                  {38, 17, 21, 5, 14, 20, 15, 2, 18, 9, 24, 38},
                  {27, 32, 30, 28, 38, 34, 31, 35, 29, 33, 28},
                  35,
                  50,
                  "QUENTOBRIX - 0531-748261"},
        // 8 x 18 = 144: 35 + 32; 7 x 18 + 10 = 136: 50 + 23
        BoardCase{"my bbs",
                  "555-1234",
                  {38, 13, 25, 0, 2, 2, 19, 38},
                  {32, 32, 32, 38, 28, 29, 30, 31},
                  67,
                  73,
                  "MY BBS - 555-1234"},
        // 18 + 10 + 18 = 46: 35 + 81; 10: 50 + 86
        BoardCase{"I", "1", {38, 9, 38}, {28}, 116, 136, "I - 1"},
        // twelve wide glyphs, 216: 35 - 4; 10 x 18 + 10 = 190: 50 - 4
        BoardCase{"(WW) W MMM",
                  "+49 30 1234",
                  {38, 39, 23, 23, 40, 0, 23, 0, 13, 13, 13, 38},
                  {37, 31, 36, 0, 30, 27, 0, 28, 29, 30, 31},
                  31,
                  46,
                  "(WW) W MMM - +49 30 1234"},
        // trailing spaces do not count: 5 x 18 = 90: 35 + 59; 10 + 18: 50 + 77
        BoardCase{"AB ", "12 ", {38, 1, 2, 0, 38}, {28, 29}, 94, 127, "AB  - 12 "},
        // nothing of text 2 draws: advance 0
        BoardCase{nullptr, "   ", {38, 17, 21, 5, 14, 20, 15, 2, 18, 9, 24, 38}, {}, 35, 141, "QUENTOBRIX -    "},
        BoardCase{
            "Z", nullptr, {38, 26, 38}, {27, 32, 30, 28, 38, 34, 31, 35, 29, 33, 28}, 35 + 77, 50, "Z - 0531-748261"}));

TEST(BoardRule, OutOfTheRule) {
    const char* names[] = {"", "ABCDEFGHIJK", "\xC3\x84", "A\x01", "\x1B[31m", "A_B", "A.B", "A\tB", "A/B"};
    for (const char* name : names) EXPECT_FALSE(BoardNameInRule(name)) << name;
    const char* numbers[] = {"", "123456789012", "555-CALL", "5\n5", "\x7F", "1.2", "#1"};
    for (const char* number : numbers) EXPECT_FALSE(BoardNumberInRule(number)) << number;
    EXPECT_FALSE(BoardNameInRule(nullptr));
    EXPECT_TRUE(BoardNameInRule("ABCDEFGHIJ"));
    EXPECT_TRUE(BoardNameInRule("a-z+(0 9)"));
    EXPECT_TRUE(BoardNumberInRule("12345678901"));
    EXPECT_TRUE(BoardNumberInRule("(+1) 2-3"));
}

}  // namespace
