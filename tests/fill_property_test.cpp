// The fill on random triangles (fixed seeds):
//  - against itself: a fill clipped to any rectangle equals the fill of the
//    whole frame cut to that rectangle, and writes nothing outside it
//    (corners anywhere in the 16-bit range, so the 16.16 values wrap,
//    shades anywhere in the 16-bit range, clip rectangles of every shape,
//    some empty);
//  - against the literal model of tests/support/fill_model.h, on triangles
//    whose corners stay within -2000..2000 (and some tall ones that reach
//    row -32768, where the short edge falls furthest behind).
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tests/support/fill_model.h"
#include "tests/support/guarded_frame.h"

// 100,000 random triangles a case; a build run under an emulator chooses
// fewer (the golden frames cover the fill there too).
#ifndef QUAVERS_FILL_PROPERTY_TRIANGLES
#define QUAVERS_FILL_PROPERTY_TRIANGLES 100000
#endif

namespace {

using quavers_test::GuardedFrame;

struct Case {
    int16_t x[3], y[3], c[3];
    int16_t left, top, right, bottom;

    std::string Describe() const {
        std::ostringstream out;
        out << "FillShadedTriangle(" << x[0] << ", " << y[0] << ", " << c[0] << ", " << x[1] << ", " << y[1] << ", "
            << c[1] << ", " << x[2] << ", " << y[2] << ", " << c[2] << ", " << left << ", " << top << ", " << right
            << ", " << bottom << ", frame)";
        return out.str();
    }
};

void Engine(const Case& t, int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t* frame) {
    FillShadedTriangle(t.x[0], t.y[0], t.c[0], t.x[1], t.y[1], t.c[1], t.x[2], t.y[2], t.c[2], left, top, right, bottom,
                       frame);
}

int16_t Between(std::mt19937& random, int low, int high) {
    return static_cast<int16_t>(low + static_cast<int>(random() % static_cast<uint32_t>(high - low + 1)));
}

// A coordinate from one of three ranges: about the screen, far outside it,
// or anywhere in 16 bits (where the corner differences wrap).
int16_t Coordinate(std::mt19937& random, int screenLow, int screenHigh) {
    switch (random() % 3) {
    case 0: return Between(random, screenLow - 300, screenHigh + 300);
    case 1: return Between(random, -5000, 5000);
    default: return Between(random, -32768, 32767);
    }
}

int16_t Shade(std::mt19937& random) { return random() % 2 ? Between(random, 0, 255) : Between(random, -32768, 32767); }

void RandomClip(std::mt19937& random, Case& t) {
    switch (random() % 10) {
    case 0:  // empty across
        t.left = Between(random, 1, 319);
        t.right = Between(random, 0, t.left - 1);
        t.top = Between(random, 0, 199);
        t.bottom = Between(random, t.top, 199);
        return;
    case 1:  // empty down
        t.top = Between(random, 1, 199);
        t.bottom = Between(random, 0, t.top - 1);
        t.left = Between(random, 0, 319);
        t.right = Between(random, t.left, 319);
        return;
    case 2:  // the scene's
        t.left = 0, t.top = 16, t.right = 319, t.bottom = 183;
        return;
    default:
        t.left = Between(random, 0, 319);
        t.right = Between(random, t.left, 319);
        t.top = Between(random, 0, 199);
        t.bottom = Between(random, t.top, 199);
    }
}

// Corners between the clip columns, the top corner tens of thousands of
// rows above the clip: the short edge's truncated steps can then leave a
// span end more than half a column past the corners.
void TallInsideColumns(std::mt19937& random, Case& t) {
    for (int i = 0; i < 3; ++i) t.x[i] = Between(random, t.left, t.right);
    t.y[0] = Between(random, -32768, -32000);
    t.y[1] = Between(random, t.top, t.bottom);
    t.y[2] = static_cast<int16_t>(std::min<int>(t.y[1] + Between(random, 0, 3), 32767));
    if (random() % 2) std::swap(t.y[0], t.y[2]);
}

// First pixel where actual differs from expected, as text; empty if none.
std::string FirstDifference(const uint8_t* actual, const uint8_t* expected) {
    if (memcmp(actual, expected, 64000) == 0) return {};
    for (int i = 0; i < 64000; ++i)
        if (actual[i] != expected[i])
            return "column " + std::to_string(i % 320) + " row " + std::to_string(i / 320) + ": " +
                std::to_string(actual[i]) + " instead of " + std::to_string(expected[i]);
    return {};
}

TEST(FillProperty, ClippedEqualsWholeFrameCutToTheRectangle) {
    std::mt19937 random(20261212);
    GuardedFrame clipped, whole;
    std::vector<uint8_t> expected(64000);
    constexpr int Triangles = QUAVERS_FILL_PROPERTY_TRIANGLES;
    for (int n = 0; n < Triangles; ++n) {
        Case t;
        for (int i = 0; i < 3; ++i) {
            t.x[i] = Coordinate(random, 0, 319);
            t.y[i] = Coordinate(random, 0, 199);
            t.c[i] = Shade(random);
        }
        RandomClip(random, t);
        if (n % 10 == 0 && t.left <= t.right && t.top <= t.bottom) TallInsideColumns(random, t);
        const uint8_t background = static_cast<uint8_t>(random());

        whole.Fill(background);
        Engine(t, 0, 0, 319, 199, whole.frame());
        clipped.Fill(background);
        Engine(t, t.left, t.top, t.right, t.bottom, clipped.frame());

        memset(expected.data(), background, expected.size());
        if (t.left <= t.right)
            for (int y = t.top; y <= t.bottom; ++y)
                memcpy(&expected[y * 320 + t.left], whole.frame() + y * 320 + t.left,
                       static_cast<size_t>(t.right - t.left + 1));
        const std::string difference = FirstDifference(clipped.frame(), expected.data());
        ASSERT_EQ(difference, "") << "triangle " << n << ": " << t.Describe();
        if (n % 1000 == 999 || n == Triangles - 1) {
            ASSERT_EQ(clipped.GuardDamage(), "") << "within triangles up to " << n;
            ASSERT_EQ(whole.GuardDamage(), "") << "whole-frame fills, within triangles up to " << n;
        }
    }
}

TEST(FillProperty, MatchesTheLiteralModel) {
    std::mt19937 random(1987);
    GuardedFrame actual;
    std::vector<uint8_t> expected(64000);
    constexpr int Triangles = QUAVERS_FILL_PROPERTY_TRIANGLES;
    for (int n = 0; n < Triangles; ++n) {
        Case t;
        // mostly small and medium triangles near the screen, some anywhere
        // in -2000..2000; the model walks every row and pixel, so size costs
        const int kind = static_cast<int>(random() % 20);
        const int extent = kind < 12 ? 40 : kind < 18 ? 400 : 2000;
        const int centreX = kind < 18 ? Between(random, -150, 470) : 0;
        const int centreY = kind < 18 ? Between(random, -100, 300) : 0;
        for (int i = 0; i < 3; ++i) {
            t.x[i] = static_cast<int16_t>(std::clamp(centreX + Between(random, -extent, extent), -2000, 2000));
            t.y[i] = static_cast<int16_t>(std::clamp(centreY + Between(random, -extent, extent), -2000, 2000));
            t.c[i] = random() % 4 ? Between(random, -20, 280) : Between(random, -32768, 32767);
        }
        // corners sharing rows and columns, where the rounding and the
        // corner order decide most
        if (random() % 4 == 0) t.y[random() % 3] = t.y[random() % 3];
        if (random() % 8 == 0) t.x[random() % 3] = t.x[random() % 3];
        if (random() % 3) {
            t.left = 0, t.top = 16, t.right = 319, t.bottom = 183;
        } else {
            RandomClip(random, t);
        }
        if (n % 50 == 0 && t.left <= t.right && t.top <= t.bottom) TallInsideColumns(random, t);
        const uint8_t background = static_cast<uint8_t>(random());
        actual.Fill(background);
        memset(expected.data(), background, expected.size());
        Engine(t, t.left, t.top, t.right, t.bottom, actual.frame());
        quavers_test::ModelFill(t.x[0], t.y[0], t.c[0], t.x[1], t.y[1], t.c[1], t.x[2], t.y[2], t.c[2], t.left, t.top,
                                t.right, t.bottom, expected.data());
        const std::string difference = FirstDifference(actual.frame(), expected.data());
        ASSERT_EQ(difference, "") << "triangle " << n << ": " << t.Describe();
        if (n % 1000 == 999 || n == Triangles - 1) {
            ASSERT_EQ(actual.GuardDamage(), "") << "within triangles up to " << n;
        }
    }
}

}  // namespace
