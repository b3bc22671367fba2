// Point transforms: the rounding of each shift, the sign pattern and order
// of the three turns, the masked angles, 32-bit wrap, projection with its
// truncating division, and the count that bounds every loop.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/engine_fixture.h"

// For the comparisons and messages below (Point3 lives in the global namespace).
inline bool operator==(const Point3& a, const Point3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// Lets gtest print a Point3 as (x, y, z) in failure messages; without an operator<< it would print
// the struct's raw bytes.
inline std::ostream& operator<<(std::ostream& out, const Point3& p) {
    return out << "(" << p.x << ", " << p.y << ", " << p.z << ")";
}

namespace {

using quavers_test::EngineTables;
// The ends of the 32-bit range, used by the cases below that check wrap-around in sums, products
// and shifts.
constexpr int32_t Min32 = std::numeric_limits<int32_t>::min();
constexpr int32_t Max32 = std::numeric_limits<int32_t>::max();

// One rotation case: a label printed on failure, the three angles, the point given and the point
// expected.
struct RotateCase {
    const char* what;
    uint16_t xAngle, yAngle, zAngle;
    Point3 in, out;
};

// Parameterised over RotateCase with EngineTables as the fixture, as every test in this file that
// rotates uses; the projection and translation tests need no fixture.
class Rotate : public EngineTables, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(Rotate, OnePoint) {
    const RotateCase& c = GetParam();
    // exactly one point: a read or write past it is caught by the sanitizer build
    auto source = std::make_unique<Point3[]>(1);
    auto destination = std::make_unique<Point3[]>(1);
    source[0] = c.in;
    // A value no case expects, so a call that wrote nothing fails even where the expected point
    // equals the input, as in "no turn".
    destination[0] = Point3{111, 222, 333};
    RotatePoints(source[0], destination[0], 1, c.xAngle, c.yAngle, c.zAngle);
    EXPECT_EQ(destination[0], c.out) << c.what;
    EXPECT_EQ(source[0], c.in) << "the source is only read";
}

// Worked trace of "x, then y, then z" on (1, 2, 3): the x quarter gives (1, 3, -2), the y quarter
// (-2, 3, -1), the z quarter (3, 2, -1). The same order gives "x then y". 0xFF01 is 65281, and
// 65281 - 63 * 1024 = 769, so it matches the direct 769 case. The wrap cases are consistent with a
// unit of 256, the 181/256 of their names: 0x01000000 * 256 is 2^32, which wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Rotate,
    ::testing::Values(RotateCase{"no turn", 0, 0, 0, {123, -456, 789}, {123, -456, 789}},
                      RotateCase{"whole turns", 1024, 2048, 64512, {-7, 1, 30000}, {-7, 1, 30000}},
                      RotateCase{"x 128: 181/256 rounds toward minus infinity", 128, 0, 0, {0, 1, 0}, {0, 0, -1}},
                      RotateCase{"x 128, negative", 128, 0, 0, {0, -1, 0}, {0, -1, 0}},
                      RotateCase{"one shift after the sum, not one per product", 128, 0, 0, {0, 1, 1}, {0, 1, 0}},
                      RotateCase{"0xFF01 is entry 769", 0xFF01, 0, 0, {7, 0, 178}, {7, -178, 1}},
                      RotateCase{"769 directly", 769, 0, 0, {7, 0, 178}, {7, -178, 1}},
                      RotateCase{"quarter about x: y' = z, z' = -y", 256, 0, 0, {1, 2, 3}, {1, 3, -2}},
                      RotateCase{"quarter about y: x' = z, z' = -x", 0, 256, 0, {1, 2, 3}, {3, 2, -1}},
                      RotateCase{"quarter about z: x' = y, y' = -x", 0, 0, 256, {1, 2, 3}, {2, -1, 3}},
                      RotateCase{"x, then y, then z", 256, 256, 256, {1, 2, 3}, {3, 2, -1}},
                      RotateCase{"x then y", 256, 256, 0, {1, 2, 3}, {-2, 3, -1}},
                      RotateCase{"y then z", 0, 256, 256, {1, 2, 3}, {2, -3, -1}},
                      RotateCase{"three-quarter about y", 0, 768, 0, {1, 2, 3}, {-3, 2, 1}},
                      RotateCase{"eighth about y", 0, 128, 0, {100, 0, 0}, {70, 0, -71}},
                      RotateCase{"the products wrap in 32 bits", 0, 0, 0, {0, Max32, 0}, {0, -1, 0}},
                      RotateCase{"the products wrap, x", 0, 0, 0, {0x01000000, 5, 7}, {0, 5, 7}},
                      RotateCase{
                          "the sum of two products wraps", 128, 0, 0, {0, 0x00B50000, 0x00B50000}, {0, -3584, 0}}));

// A fixed seed keeps the 200 rounds the same from run to run. Each round checks two rules: writing
// back onto the source must not change the result, and only the low ten bits of each angle may
// count.
TEST_F(EngineTables, RotateOntoItselfMatchesSeparateDestination) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> coordinate(-300000, 300000);
    std::uniform_int_distribution<int> angle(0, 65535);
    for (int round = 0; round < 200; ++round) {
        std::vector<Point3> source(38), separate(38), inPlace;
        for (Point3& p : source) p = Point3{coordinate(random), coordinate(random), coordinate(random)};
        inPlace = source;
        const auto ax = static_cast<uint16_t>(angle(random)), ay = static_cast<uint16_t>(angle(random)),
                   az = static_cast<uint16_t>(angle(random));
        RotatePoints(source[0], separate[0], 38, ax, ay, az);
        // Source and destination are the same records here. The result must equal the separate
        // run, so each point's three coordinates must be read before any is written.
        RotatePoints(inPlace[0], inPlace[0], 38, ax, ay, az);
        ASSERT_EQ(inPlace, separate) << "angles " << ax << " " << ay << " " << az;
        // each angle counts modulo 1024
        std::vector<Point3> masked(38);
        RotatePoints(source[0], masked[0], 38, ax & 1023, ay & 1023, az & 1023);
        ASSERT_EQ(masked, separate);
    }
}

// Only count records are read or written. The -1 sentinels past count must survive. The y quarter
// maps (x, y, z) to (z, y, -x), so (7, 8, 9) becomes (9, 8, -7).
TEST_F(EngineTables, RotateCountBoundsTheWork) {
    std::vector<Point3> source = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    std::vector<Point3> destination(3, Point3{-1, -1, -1});
    RotatePoints(source[0], destination[0], 1, 0, 256, 0);
    EXPECT_EQ(destination[0], (Point3{3, 2, -1}));
    EXPECT_EQ(destination[1], (Point3{-1, -1, -1}));
    EXPECT_EQ(destination[2], (Point3{-1, -1, -1}));
    RotatePoints(source[0], destination[0], 3, 0, 256, 0);
    EXPECT_EQ(destination[2], (Point3{9, 8, -7}));
}

struct ProjectCase {
    const char* what;
    uint8_t shift;
    int32_t distance;
    Point3 in, out;
};

class Project : public ::testing::TestWithParam<ProjectCase> {};

TEST_P(Project, OnePoint) {
    const ProjectCase& c = GetParam();
    auto points = std::make_unique<Point3[]>(1);
    points[0] = c.in;
    // Projection works in place; there is no separate destination.
    ProjectPoints(points[0], 1, c.shift, c.distance);
    EXPECT_EQ(points[0], c.out) << c.what;
}

// The cases pin the rule down. x and y are shifted left by the shift taken modulo 32, then divided
// with truncation by distance + z, while z is kept. Trace of the first case: -5 << 8 = -1280, and
// -1280 / 300 is -4. 7 << 8 = 1792, and 1792 / 300 is 5. In the last case the divisor is -2 + 1 =
// -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Project,
    ::testing::Values(ProjectCase{"quotients truncate toward zero", 8, 300, {-5, 7, 0}, {-4, 5, 0}},
                      ProjectCase{"divisor 0 leaves the point", 8, 300, {3, 4, -300}, {3, 4, -300}},
                      ProjectCase{"shift 40 is shift 8", 40, 300, {-5, 7, 0}, {-4, 5, 0}},
                      ProjectCase{"shift 32 is shift 0", 32, 3, {-7, 7, 0}, {-2, 2, 0}},
                      ProjectCase{"z takes part in the divisor", 8, 550, {100, -100, 90}, {40, -40, 90}},
                      ProjectCase{"negative divisor", 0, -3, {10, -10, 0}, {-3, 3, 0}},
                      ProjectCase{"bits shifted out of the top are lost", 31, 1, {1, 3, 0}, {Min32, Min32, 0}},
                      ProjectCase{
                          "shifted value read as signed", 24, 0x100, {0x80, 0x7F, 0x100}, {-0x400000, 0x3F8000, 0x100}},
                      ProjectCase{"the divisor sum wraps", 0, 2, {-Max32, 5, Max32}, {1, 0, Max32}},
                      ProjectCase{"-2^31 / -1 wraps to -2^31", 0, -2, {Min32, 6, 1}, {Min32, -6, 1}}));

// A divisor of 2 + 0 with shift 0 halves the first point. The second point, past count, keeps its
// values.
TEST(ProjectPoints, CountBoundsTheWork) {
    std::vector<Point3> points = {{256, 512, 0}, {256, 512, 0}};
    ProjectPoints(points[0], 1, 0, 2);
    EXPECT_EQ(points[0], (Point3{128, 256, 0}));
    EXPECT_EQ(points[1], (Point3{256, 512, 0}));
}

struct TranslateCase {
    Point3 in;
    int32_t dx, dy, dz;
    Point3 out;
};

class Translate : public ::testing::TestWithParam<TranslateCase> {};

TEST_P(Translate, OnePoint) {
    const TranslateCase& c = GetParam();
    auto points = std::make_unique<Point3[]>(1);
    points[0] = c.in;
    TranslatePoints(points[0], 1, c.dx, c.dy, c.dz);
    EXPECT_EQ(points[0], c.out);
}

// Translation adds with 32-bit wrap: Max32 + 1 gives Min32, and Min32 + (-1) gives Max32 in both y
// and z.
INSTANTIATE_TEST_SUITE_P(Cases, Translate,
                         ::testing::Values(TranslateCase{{1, 2, 3}, 32, 84, 0, {33, 86, 3}},
                                           TranslateCase{{Max32, 0, 0}, 1, 0, 0, {Min32, 0, 0}},
                                           TranslateCase{{0, Min32, -1}, 0, -1, Min32, {0, Max32, Max32}},
                                           TranslateCase{{-5, -6, -7}, 5, 6, 7, {0, 0, 0}}));

// Count 2 touches records 0 and 1 only; record 2 must stay zero.
TEST(TranslatePoints, CountBoundsTheWork) {
    std::vector<Point3> points = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    TranslatePoints(points[0], 2, 1, 2, 3);
    EXPECT_EQ(points[1], (Point3{1, 2, 3}));
    EXPECT_EQ(points[2], (Point3{0, 0, 0}));
}

// The two passes the scene runs against their definition, the three
// operations in sequence: over every case, on points at the ends of the
// 32-bit range and in between, into a separate array (with one record past
// count that must stay as it was) and onto the source itself.
struct TransformCase {
    // One case for the two-pass path: the angles, the projection's shift and distance, and the
    // offsets added last.
    const char* what;
    uint16_t xAngle, yAngle, zAngle;
    uint8_t shift;
    int32_t distance, dx, dy, dz;
};

class Transform : public EngineTables, public ::testing::WithParamInterface<TransformCase> {};

TEST_P(Transform, TurnThenPlaceEqualsRotateProjectTranslate) {
    const TransformCase& c = GetParam();
    std::vector<Point3> source = {{0, 0, 0},
                                  {1, -1, 1},
                                  {-40, 25, 178},
                                  {7, 0, 178},
                                  {1, 3, 0},
                                  {Max32, Min32, Max32},
                                  {Min32, Max32, -1},
                                  {0x00B50000, -0x00B50000, 0x01000000},
                                  {123456, -654321, 1000},
                                  {-300, 300, -550},
                                  {5, -5, -422}};
    // The seed comes from the case, so each case draws different points. The unsigned arithmetic
    // wraps on purpose for large distances.
    std::mt19937 random(c.xAngle * 31u + c.yAngle * 7u + c.zAngle + static_cast<uint32_t>(c.distance));  // wraps
    for (int n = 0; n < 40; ++n) {
        const auto any = [&random] { return static_cast<int32_t>(random()); };
        // Odd steps take any 32-bit value; even steps take values in [-1000, 1000], where
        // projection gives small, readable results.
        const auto near = [&random] { return static_cast<int32_t>(random() % 2001) - 1000; };
        source.push_back(n % 2 ? Point3{any(), any(), any()} : Point3{near(), near(), near()});
    }
    // 11 fixed points plus 40 drawn ones gives 51, well within uint16_t.
    const auto count = static_cast<uint16_t>(source.size());

    std::vector<Point3> expected(source.size());
    // The reference result: rotate, then project, then translate, each over all count points.
    RotatePoints(source[0], expected[0], count, c.xAngle, c.yAngle, c.zAngle);
    ProjectPoints(expected[0], count, c.shift, c.distance);
    TranslatePoints(expected[0], count, c.dx, c.dy, c.dz);

    const Point3 untouched{-7, -7, -7};
    // Each array has one record past count that holds a sentinel, so a write beyond count shows
    // up.
    std::vector<Point3> turned(source.size() + 1, untouched), placed(source.size() + 1, untouched);
    TurnPointsAboutX(source[0], turned[0], count, c.xAngle);
    // PlacePoints takes the remaining y and z turns, the projection and the offsets. Together with
    // the x turn, it must equal the three separate calls.
    PlacePoints(turned[0], placed[0], count, c.yAngle, c.zAngle, c.shift, c.distance, c.dx, c.dy, c.dz);
    EXPECT_EQ(turned.back(), untouched) << c.what << ": a record past count was turned";
    EXPECT_EQ(placed.back(), untouched) << c.what << ": a record past count was placed";
    // The sentinel is removed so the whole vector can be compared with the reference.
    placed.pop_back();
    EXPECT_EQ(placed, expected) << c.what;

    std::vector<Point3> inPlace = source;
    // Both passes are run again on one array serving as both source and destination.
    TurnPointsAboutX(inPlace[0], inPlace[0], count, c.xAngle);
    PlacePoints(inPlace[0], inPlace[0], count, c.yAngle, c.zAngle, c.shift, c.distance, c.dx, c.dy, c.dz);
    EXPECT_EQ(inPlace, expected) << c.what << ", onto the source";
}

// Several cases aim at divisor 0. For the fixed point (5, -5, -422), distance 422 gives 422 +
// (-422) = 0. For (-300, 300, -550), distance 550 does the same.
INSTANTIATE_TEST_SUITE_P(
    Cases, Transform,
    ::testing::Values(TransformCase{"the show's first note", 0xFF01, 0, 0, 8, 550, 32, 84, 0},
                      TransformCase{"the show's, turned and nearer", 0xFF01, 37, 0, 8, 422, 288, 84, 0},
                      TransformCase{"the show's, farthest", 0xFF01, 1000, 0, 8, 678, 160, 84, 0},
                      TransformCase{"all three turns", 128, 300, 777, 8, 500, -20, 30, 40},
                      TransformCase{"angles past the mask", 65535, 1024 + 5, 2048 + 256, 8, 550, 0, 0, 0},
                      TransformCase{"shift 40 is shift 8", 3, 5, 7, 40, 600, 1, 2, 3},
                      TransformCase{"shift 31: -2^31 / -1 wraps", 0, 0, 0, 31, -1, 0, 0, 0},
                      TransformCase{"distance 0: points with z 0 stay", 0, 0, 0, 8, 0, 5, 5, 5},
                      TransformCase{"divisors 422 and 5 - 422 = 0 in the one table", 0, 0, 0, 8, 422, 0, 0, 0},
                      TransformCase{"the divisor sum wraps", 200, 400, 600, 0, Max32, -1, -1, -1},
                      TransformCase{"the most negative distance", 10, 20, 30, 4, Min32, 0, 0, 0},
                      TransformCase{"the offsets wrap", 256, 512, 768, 8, 550, Max32, Min32, -1},
                      TransformCase{"large divisors past the reciprocals", 0, 0, 0, 16, 100000, 0, 0, 0}));

}  // namespace

// The projection's division, both ways (by the reciprocals and by the
// divide instruction, which 32-bit and 16-bit builds take), against the
// language's own on every divisor the reciprocals cover and past them, with
// dividends at the ends of the 32-bit range, at multiples of the divisor and
// one either side of them.
TEST(DivideTruncating, MatchesTruncatingDivision) {
    // -1 is left out here: Min32 / -1 overflows in the language's own division, so it is checked
    // separately below.
    std::vector<int32_t> divisors;
    for (int32_t d = -1030; d <= 1100; ++d)
        if (d != 0 && d != -1) divisors.push_back(d);
    for (int32_t d : {2047, 65535, 65536, Max32, Min32 + 1, Min32}) divisors.push_back(d);
    for (int32_t d : divisors) {
        std::vector<int64_t> dividends = {0, 1, -1, Max32, Min32, Max32 - 1, Min32 + 1, 123456789, -987654321};
        // The multiples of d are built in 64 bits. Max32 / d and Min32 / d give the multiples
        // nearest the range ends; products outside int32 are skipped below.
        for (int64_t k : {int64_t{1}, int64_t{2}, int64_t{7}, int64_t{1000}, int64_t{Max32} / d, int64_t{Min32} / d})
            for (int64_t e : {-1, 0, 1}) dividends.push_back(k * d + e);
        for (int64_t n : dividends) {
            if (n < Min32 || n > Max32) continue;
            const int32_t dividend = static_cast<int32_t>(n);
            ASSERT_EQ(DivideTruncating(dividend, d), dividend / d) << dividend << " / " << d;
            // Checks the divide-instruction path against the same truncating quotient on every
            // dividend.
            ASSERT_EQ(DivideByInstruction(dividend, d), dividend / d) << dividend << " / " << d;
        }
    }
    for (int32_t n : {Min32, Min32 + 1, -5, 0, 7, Max32}) {
        // Negation is done in unsigned arithmetic, so Min32 maps to itself without signed
        // overflow. That is the wrapped result both divisions must give for divisor -1.
        const int32_t negated = static_cast<int32_t>(0u - static_cast<uint32_t>(n));
        EXPECT_EQ(DivideTruncating(n, -1), negated) << n;
        EXPECT_EQ(DivideByInstruction(n, -1), negated) << n;
    }
    EXPECT_EQ(DivideTruncating(Min32, -1), Min32);
    EXPECT_EQ(DivideTruncating(Min32, 1), Min32);
    EXPECT_EQ(DivideTruncating(Max32, 1), Max32);
}
