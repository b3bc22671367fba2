// Scene composition: DrawNotes against a model that composes the five
// notes step by step from the engine's public operations (each tested on
// its own), over many turn angles and wave phases; and the rows that the
// notes must never reach.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "driver/driver.h"
#include "scene/note_mesh.h"
#include "tests/support/engine_fixture.h"

namespace {

using quavers_test::PreparedMachine;

int16_t Low(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

void ModelNotes(int16_t angleY, uint8_t wavePhase, uint8_t* frame) {
    for (int k = 0; k < 5; ++k) {
        const int16_t w = WaveTable[16 * k + wavePhase];
        Point3 points[38];
        RotatePoints(NoteVertices[0], points[0], 38, 0xFF01, static_cast<uint16_t>(32 * k + angleY), 0);
        ProjectPoints(points[0], 38, 8, static_cast<int32_t>(w) + 550);
        TranslatePoints(points[0], 38, 64 * k + 32, 84, 0);
        DepthRecord records[72];
        for (int f = 0; f < 72; ++f) {
            const Face& face = NoteFaces[f];
            const uint32_t sum = static_cast<uint32_t>(points[face.vertex1 - 1].z) +
                static_cast<uint32_t>(points[face.vertex2 - 1].z) + static_cast<uint32_t>(points[face.vertex3 - 1].z);
            records[f] = DepthRecord{static_cast<uint16_t>(f + 1), static_cast<int32_t>(sum)};
        }
        SortDepthRecords(records[0], 72);
        for (int j = 0; j < 72; ++j) {
            const Face& face = NoteFaces[records[j].face - 1];
            const Point3* corner[3] = {&points[face.vertex1 - 1], &points[face.vertex2 - 1], &points[face.vertex3 - 1]};
            int16_t x[3], y[3], c[3];
            for (int i = 0; i < 3; ++i) {
                x[i] = Low(corner[i]->x);
                y[i] = Low(corner[i]->y);
                // 128 - ((w + z) / 2) in 16 bits, the division truncating toward zero
                const int16_t depth = Low(static_cast<int32_t>(w) + Low(corner[i]->z));
                c[i] = Low(128 - depth / 2);
            }
            if (FacingValue(x[0], y[0], x[1], y[1], x[2], y[2]) >= 0) continue;
            FillShadedTriangle(x[0], y[0], c[0], x[1], y[1], c[1], x[2], y[2], c[2], 0, 16, 319, 183, frame);
        }
    }
}

class Scene : public PreparedMachine {
protected:
    void SetUp() override {
        PreparedMachine::SetUp();
        StartUp();
    }
};

TEST_F(Scene, MatchesTheStepByStepComposition) {
    std::vector<uint8_t> expected(FrameBytes);
    int compared = 0;
    // twice: the second time the face orders are the remembered ones
    for (int pass = 0; pass < 2; ++pass)
        for (int angle = 0; angle < 1024; angle += 13)
            for (int phase : {0, 1, 16, 63, 64, 100, 127, 128, 200, 255}) {
                if ((angle / 13 + phase) % 3 != 0 && phase != 0) continue;
                driverState.angleY = static_cast<int16_t>(angle);
                driverState.wavePhase = static_cast<uint8_t>(phase);
                memset(FrameBuffer, 0, FrameBytes);
                memset(expected.data(), 0, FrameBytes);
                DrawNotes();
                ModelNotes(driverState.angleY, driverState.wavePhase, expected.data());
                ++compared;
                for (int i = 0; i < FrameBytes; ++i)
                    ASSERT_EQ(FrameBuffer[i], expected[i])
                        << "angleY " << angle << " wavePhase " << phase << ": column " << i % 320 << " row " << i / 320;
            }
    EXPECT_GT(compared, 200);
}

TEST_F(Scene, DrawsOnlyRows16To183AndOverDrawsWhatIsThere) {
    for (int angle : {0, 200, 512, 777, 1023})
        for (int phase : {0, 32, 96, 160, 224}) {
            driverState.angleY = static_cast<int16_t>(angle);
            driverState.wavePhase = static_cast<uint8_t>(phase);
            memset(FrameBuffer, 0x5A, FrameBytes);
            DrawNotes();
            int drawn = 0;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    const uint8_t v = FrameBuffer[y * 320 + x];
                    if (y < 16 || y > 183) {
                        ASSERT_EQ(v, 0x5A) << "row " << y << " column " << x;
                    } else if (v != 0x5A) {
                        ++drawn;
                        // corner shades stay within 7..250, so the pixels do too
                        ASSERT_TRUE(v >= 7 && v <= 250) << int(v) << " at " << x << ", " << y;
                    }
                }
            EXPECT_GT(drawn, 5000) << "angleY " << angle << " wavePhase " << phase;
        }
}

// The face order for a turn is remembered, but only ever given again for
// the very same depths: tie-heavy depths, the same depths again, then
// other depths under the same turn (one tie moved, all equal, all
// different), each against the sort itself.
TEST(SortNoteFaces, GivesTheSortsOrderForTheDepthsItIsGiven) {
    auto depthsOf = [](int pattern, int f) -> int32_t {
        switch (pattern) {
        case 0: return (f * 7) % 5;                // five depths, many ties
        case 1: return f == 40 ? 3 : (f * 7) % 5;  // one record's depth moved
        case 2: return 9;                          // all equal
        default: return (f * 37) % 72 - 36;        // all different
        }
    };
    for (uint16_t turn : {0, 5, 1023})
        for (int pattern : {0, 0, 1, 0, 2, 3, 3, 0}) {
            DepthRecord actual[72], expected[72];
            for (int f = 0; f < 72; ++f)
                actual[f] = expected[f] = DepthRecord{static_cast<uint16_t>(f + 1), depthsOf(pattern, f)};
            SortNoteFaces(actual, turn);
            SortDepthRecords(expected[0], 72);
            for (int j = 0; j < 72; ++j) {
                ASSERT_EQ(actual[j].face, expected[j].face)
                    << "turn " << turn << " pattern " << pattern << " place " << j;
                ASSERT_EQ(actual[j].depth, expected[j].depth)
                    << "turn " << turn << " pattern " << pattern << " place " << j;
            }
        }
}

}  // namespace
