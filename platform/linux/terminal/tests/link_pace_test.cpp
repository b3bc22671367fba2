// The choice of a caller's picture form from the figures of its link.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/terminal/link_pace.h"

namespace {

struct Frame {
    size_t bytes;
    int milliseconds;  // from sent to gone
};

struct PaceCase {
    const char* name;
    std::vector<Frame> frames;
    std::vector<int> changes;  // the frames (from 0) at which the form changed
    bool cheapAtEnd;
};

class Pace : public testing::TestWithParam<PaceCase> {};

TEST_P(Pace, ChangesFormOnlyWhereTheFiguresSay) {
    const PaceCase& c = GetParam();
    terminal::LinkPace pace;
    std::vector<int> changes;
    for (size_t i = 0; i < c.frames.size(); ++i)
        if (pace.Drained(c.frames[i].bytes, int64_t{c.frames[i].milliseconds} * 1000000))
            changes.push_back(static_cast<int>(i));
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(pace.cheap(), c.cheapAtEnd);
}

// 10,000-byte rich frames and 3,000-byte cheap ones; a 56k line takes the
// rich one in 1.43 s and the cheap one in 0.43 s.
INSTANTIATE_TEST_SUITE_P(
    Figures, Pace,
    testing::Values(
        PaceCase{"a_fast_link_stays_rich", {{10000, 2}, {10000, 3}, {10000, 1}, {10000, 0}}, {}, false},
        PaceCase{"one_slow_frame_is_not_enough", {{10000, 1430}, {10000, 20}, {10000, 1430}}, {}, false},
        PaceCase{"exactly_half_a_second_is_not_slow", {{10000, 500}, {10000, 500}, {10000, 500}}, {}, false},
        PaceCase{"a_56k_line_falls_back_and_stays",
                 {{10000, 1430}, {10000, 1430}, {3000, 430}, {3000, 430}, {3000, 430}, {3000, 430}, {3000, 430}},
                 {1},
                 true},
        PaceCase{"back_up_once_the_link_carries_four_rich_pictures_a_second",
                 {{10000, 1430}, {10000, 1430}, {3000, 75}, {3000, 75}, {3000, 75}, {3000, 75}, {10000, 5}},
                 {1, 5},
                 false},
        // 3,000 bytes in 76 ms: 10,000 would take 253 ms, not within 250
        PaceCase{"just_short_of_room_stays_cheap",
                 {{10000, 1430}, {10000, 1430}, {3000, 76}, {3000, 76}, {3000, 76}, {3000, 76}},
                 {1},
                 true},
        PaceCase{"a_slow_cheap_frame_starts_the_count_again",
                 {{10000, 1430},
                  {10000, 1430},
                  {3000, 10},
                  {3000, 10},
                  {3000, 10},
                  {3000, 900},
                  {3000, 10},
                  {3000, 10},
                  {3000, 10},
                  {3000, 10}},
                 {1, 9},
                 false},
        PaceCase{"a_link_that_slows_again_falls_back_again",
                 {{10000, 1430}, {10000, 1430}, {3000, 0}, {3000, 0}, {3000, 0}, {3000, 0}, {10000, 900}, {10000, 900}},
                 {1, 5, 7},
                 true}),
    [](const testing::TestParamInfo<PaceCase>& info) { return info.param.name; });

}  // namespace
