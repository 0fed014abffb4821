// Tests of the angle constants and of the conversions between directions and vectors: the worked
// cases, the quadrant rule, the axis cases and inputs at the ends of the double range.
#include "paleo/directions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "support/test_support.h"

namespace torvelim {
namespace {

// Pins down both directions of the conversion, first each alone against tables of worked values
// and then chained, so that a direction turned into a vector has to come back as itself. Angles
// are in degrees, x is north, y is east, and a positive inclination gives a positive z. PI is
// about 1.02e-11 larger than the platform's pi, and this gap explains several expected values and
// tolerances below. Exact comparisons are used where the last bit matters, near comparisons
// elsewhere. The tests share no state and can run in any order.
TEST(AngleConstants, AreBuiltOnTheTenDecimalPi) {
    EXPECT_EQ(PI, 3.1415926536);
    EXPECT_NE(PI, std::numbers::pi);
    EXPECT_EQ(RAD, 3.1415926536 / 180);
    EXPECT_EQ(DEG, 180 / 3.1415926536);
}

struct ToVectorCase {
    double declination, inclination, length;
    double x, y, z;
    // Allowed difference for each component. Zero demands equality, which works where only cos 0 =
    // 1 and sin 0 = 0 enter.
    double tolerance;
};

// GoogleTest finds this overload through the argument's type, so it has to stay in the same
// namespace as the struct.
void PrintTo(const ToVectorCase& c, std::ostream* out) {
    *out << "D " << c.declination << " I " << c.inclination << " length " << c.length;
}

class DirectionToVectorTest : public ::testing::TestWithParam<ToVectorCase> {};

TEST_P(DirectionToVectorTest, GivesTheComponents) {
    const ToVectorCase& c = GetParam();
    const Vector3 v = directionToVector(c.declination, c.inclination, c.length);
    EXPECT_NEAR(v.x, c.x, c.tolerance);
    EXPECT_NEAR(v.y, c.y, c.tolerance);
    EXPECT_NEAR(v.z, c.z, c.tolerance);
}

// First case traced: x = 2 cos 30 cos 45 = sqrt(1.5), y = 2 sin 30 cos 45 = sqrt(0.5), z = 2 sin
// 45 = sqrt(2). The east case needs its tight 1e-15, because 1e-9 would accept 0 or a positive x
// as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, DirectionToVectorTest,
    ::testing::Values(ToVectorCase{30, 45, 2, std::sqrt(1.5), std::sqrt(0.5), std::sqrt(2.0), 1e-9},
                      ToVectorCase{0, 0, 1, 1, 0, 0, 0},
                      // PI exceeds pi, so east gets a tiny negative north component.
                      ToVectorCase{90, 0, 1, -5.1034e-12, 1, 0, 1e-15},
                      ToVectorCase{180, 0, 3, -3, 0, 0, 1e-9},
                      ToVectorCase{0, 90, 4, 0, 0, 4, 1e-9},
                      ToVectorCase{0, -90, 4, 0, 0, -4, 1e-9},
                      // Declinations outside 0 to 360 and negative lengths are used as given.
                      ToVectorCase{-90, 0, 1, 0, -1, 0, 1e-9},
                      ToVectorCase{450, 0, 1, 0, 1, 0, 1e-9}, ToVectorCase{0, 0, -2, -2, 0, 0, 0}),
    testing::printedName<ToVectorCase>);

// Floating-point products depend on their grouping, so multiplying the two cosines first could
// change the last bit. EXPECT_EQ holds the conversion to length times the declination term, then
// times the inclination term.
TEST(DirectionToVector, FormsTheProductsInTheWrittenOrder) {
    const double declination = 123.456, inclination = -37.25, length = 7.125;
    const Vector3 v = directionToVector(declination, inclination, length);
    EXPECT_EQ(v.x, length * std::cos(declination * RAD) * std::cos(inclination * RAD));
    EXPECT_EQ(v.y, length * std::sin(declination * RAD) * std::cos(inclination * RAD));
    EXPECT_EQ(v.z, length * std::sin(inclination * RAD));
}

TEST(DirectionToVector, WidensASinglePrecisionInclination) {
    // The nearest float is about 33.29999924, which moves the sine by about 1.1e-8. With length 1,
    // z is that sine itself.
    const float inclination = 33.3f;  // not 33.3 as a double
    const Vector3 v = directionToVector(10, inclination, 1);
    EXPECT_EQ(v.z, std::sin(static_cast<double>(inclination) * RAD));
    EXPECT_NE(v.z, std::sin(33.3 * RAD));
}

struct ToDirectionCase {
    double x, y, z;
    double declination, inclination, length;
};

void PrintTo(const ToDirectionCase& c, std::ostream* out) {
    *out << "x " << c.x << " y " << c.y << " z " << c.z;
}

class VectorToDirectionTest : public ::testing::TestWithParam<ToDirectionCase> {};

TEST_P(VectorToDirectionTest, GivesDeclinationInclinationAndLength) {
    const ToDirectionCase& c = GetParam();
    const Direction d = vectorToDirection(c.x, c.y, c.z);
    EXPECT_NEAR(d.declination, c.declination, 1e-9);
    EXPECT_NEAR(d.inclination, c.inclination, 1e-9);
    EXPECT_NEAR(d.length, c.length, 1e-9);
}

// The quotient y / x alone cannot tell opposite quadrants apart: (1, 1) and (-1, -1) both give 45,
// and the second becomes 225 by adding 180. For (1, -1) the angle is -45, and adding 360 gives
// 315. In the last case the horizontal part is sqrt(8), equal in size to z, hence -45 and length
// 4.
INSTANTIATE_TEST_SUITE_P(
    Quadrants, VectorToDirectionTest,
    ::testing::Values(ToDirectionCase{1, 1, 0, 45, 0, std::sqrt(2.0)},
                      ToDirectionCase{-1, 1, 0, 135, 0, std::sqrt(2.0)},
                      ToDirectionCase{-1, -1, 0, 225, 0, std::sqrt(2.0)},
                      ToDirectionCase{1, -1, 0, 315, 0, std::sqrt(2.0)},
                      // The tests are strict: due south keeps the declination 0.
                      ToDirectionCase{-1, 0, 0, 0, 0, 1},
                      ToDirectionCase{1, 0, 1, 0, 45, std::sqrt(2.0)},
                      ToDirectionCase{3, 4, 0, 53.13010235415598, 0, 5},
                      ToDirectionCase{2, -2, -std::sqrt(8.0), 315, -45, 4}),
    testing::printedName<ToDirectionCase>);

// The vectors without a quotient y / x or without a horizontal part.
INSTANTIATE_TEST_SUITE_P(Axes, VectorToDirectionTest,
                         ::testing::Values(ToDirectionCase{0, 2, 0, 90, 0, 2},
                                           ToDirectionCase{0, -2, 0, 270, 0, 2},
                                           ToDirectionCase{0, 1, 1, 90, 45, std::sqrt(2.0)},
                                           ToDirectionCase{-0.0, -1, -1, 270, -45, std::sqrt(2.0)},
                                           ToDirectionCase{0, 0, 3, 0, 90, 3},
                                           ToDirectionCase{0, 0, -3, 0, -90, 3},
                                           ToDirectionCase{0, 0, 0, 0, 0, 0},
                                           ToDirectionCase{-0.0, -0.0, -0.0, 0, 0, 0}),
                         testing::printedName<ToDirectionCase>);

// Exact where the table above allows 1e-9. A result of -0.0 would pass too, since it compares
// equal to 0.
TEST(VectorToDirection, ExactDeclinationZeroOnTheNorthAxis) {
    EXPECT_EQ(vectorToDirection(1, 0, 1).declination, 0);
    EXPECT_EQ(vectorToDirection(-5, 0, 0).declination, 0);
}

TEST(VectorToDirection, EastComesBackAsNinety) {
    const Vector3 east = directionToVector(90, 0, 1);
    // Makes sure the input really lies just west of the x = 0 axis case: the quotient is then
    // hugely negative, its angle is close to -90, and adding 180 has to bring it back to 90.
    EXPECT_LT(east.x, 0);  // the tiny negative north component
    const Direction d = vectorToDirection(east);
    EXPECT_NEAR(d.declination, 90, 1e-9);
    EXPECT_NEAR(d.inclination, 0, 1e-9);
}

// The quadrant rule adds to 180 or 360 while the angles come from the platform's pi, so the
// round trip drifts by up to 360 (PI - pi) / PI, about 1.2E-9 degrees.
TEST(VectorToDirection, RoundTripsDirectionsOfEveryQuadrant) {
    for (double declination = 0.5; declination < 360; declination += 7.25) {
        // Runs from -88.5 to 84, so it stays clear of the vertical, where the declination is
        // undefined. The declination steps likewise miss 0, 90, 180 and 270.
        for (double inclination = -88.5; inclination < 89; inclination += 11.5) {
            const Direction d = vectorToDirection(directionToVector(declination, inclination, 2.5));
            EXPECT_NEAR(d.declination, declination, 1.3e-9) << declination << " " << inclination;
            // No multiple of 180 is added to the inclination, so the drift described above does
            // not reach it and the tighter limit holds.
            EXPECT_NEAR(d.inclination, inclination, 1e-9) << declination << " " << inclination;
            EXPECT_NEAR(d.length, 2.5, 1e-12);
        }
    }
}

// Components at the ends of the double range still give finite angles in their ranges.
TEST(VectorToDirection, ExtremeComponentsGiveFiniteAngles) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double big = std::numeric_limits<double>::max();
    const double tiny = std::numeric_limits<double>::denorm_min();
    struct Case {
        double x, y, z;
    };
    // Squaring 1e200 overflows and squaring 1e-200 underflows to 0, so a plain sum of squares
    // fails at both ends. The other rows bring in quotients near the limits, infinities and NaN.
    const Case cases[] = {{big, big, big},     {-big, big, 0},        {tiny, tiny, tiny},
                          {tiny, 0, 0},        {tiny, -tiny, 0},      {1e-300, 1, 0},
                          {1, 1e-300, 1e300},  {inf, 0, 0},           {-inf, inf, 1},
                          {0, 0, -inf},        {nan, 1, 1},           {1, nan, nan},
                          {1e-200, 1e-200, 0}, {1e200, -1e200, 1e200}};
    for (const Case& c : cases) {
        const Direction d = vectorToDirection(c.x, c.y, c.z);
        EXPECT_TRUE(std::isfinite(d.declination)) << c.x << " " << c.y << " " << c.z;
        EXPECT_TRUE(std::isfinite(d.inclination)) << c.x << " " << c.y << " " << c.z;
        // Weaker than the angle checks because the length may be infinite: three components of the
        // largest double have a length beyond the range.
        EXPECT_FALSE(std::isnan(d.length)) << c.x << " " << c.y << " " << c.z;
        EXPECT_GE(d.declination, 0);
        // 360 itself is allowed, since adding 360 to a tiny negative angle rounds to exactly 360.
        EXPECT_LE(d.declination, 360);
        EXPECT_GE(d.inclination, -90);
        EXPECT_LE(d.inclination, 90);
    }
    // Scaled components keep their direction and length.
    const Direction huge = vectorToDirection(-1e200, 1e200, 0);
    EXPECT_NEAR(huge.declination, 135, 1e-9);
    // Dividing by the scale first turns the absolute tolerance into a relative one.
    EXPECT_NEAR(huge.length / 1e200, std::sqrt(2.0), 1e-12);
    const Direction small = vectorToDirection(1e-200, 0, -1e-200);
    EXPECT_NEAR(small.inclination, -45, 1e-9);
    EXPECT_NEAR(small.length / 1e-200, std::sqrt(2.0), 1e-12);
    // Infinity over minus infinity is NaN, yet 135 is expected: two infinite components count as
    // equally large and keep their signs.
    EXPECT_NEAR(vectorToDirection(-inf, inf, 1).declination, 135, 1e-9);
}

}  // namespace
}  // namespace torvelim
