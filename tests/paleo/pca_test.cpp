// Tests of the closed-form principal component fits: the worked point sets as the fit display
// shows them (one decimal), the effect of the point order and of a zero vector, and "no fit" for
// every degenerate input, never a NaN or an infinity.
#include "paleo/pca.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

namespace torvelim {
namespace {

struct Point {
    double x, y, z;
};

MarkedSet markedSetOf(const std::vector<Point>& points) {
    MarkedSet marked;
    int index = 1;
    for (const Point& p : points) {
        MarkedPoint m;
        m.stepIndex = index++;
        m.x = p.x;
        m.y = p.y;
        m.z = p.z;
        m.north = p.x;
        m.east = p.y;
        m.up = -p.z;
        marked.points.push_back(m);
    }
    marked.firstMarkedIndex = 1;
    return marked;
}

// A value as the fit display shows it: rounded half up to one decimal, the sign kept.
double shown(double value) {
    return std::copysign(std::floor(std::fabs(value) * 10 + 0.5) / 10, value);
}

const double notGiven = std::numeric_limits<double>::quiet_NaN();

struct FitCase {
    const char* name;
    std::vector<Point> points;
    double lineDeclination, lineInclination, lineMad;
    double poleInclination, planeMad;
    int n;
};

class WorkedFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(WorkedFitTest, ShowsTheKnownValues) {
    const FitCase& c = GetParam();
    const std::optional<PrincipalComponents> fit = fitPrincipalComponents(markedSetOf(c.points));
    ASSERT_TRUE(fit.has_value());
    auto expectShown = [](double value, double expected, const char* what) {
        if (!std::isnan(expected)) {
            EXPECT_EQ(shown(value), expected) << what << " " << value;
        }
    };
    expectShown(fit->line.declination, c.lineDeclination, "line declination");
    expectShown(fit->line.inclination, c.lineInclination, "line inclination");
    expectShown(fit->line.mad, c.lineMad, "line MAD");
    expectShown(fit->plane.inclination, c.poleInclination, "pole inclination");
    expectShown(fit->plane.mad, c.planeMad, "plane MAD");
    EXPECT_EQ(fit->plane.n, c.n);
    EXPECT_GE(fit->plane.inclination, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorkedFitTest,
    ::testing::Values(
        FitCase{"FourSteps",
                {{30, 1, 10}, {20, 0.5, 7}, {10, -0.5, 3.5}, {5, 0.2, 1}},
                2.5,
                19.5,
                2.5,
                44.2,
                17.9,
                4},
        FitCase{"FourStepsReversed",
                {{5, 0.2, 1}, {10, -0.5, 3.5}, {20, 0.5, 7}, {30, 1, 10}},
                182.5,
                -19.5,
                2.5,
                44.2,
                17.9,
                4},
        // Anchored at the origin: three points span a plane through the centre, and the
        // single-precision cube-root exponent leaves a plane MAD of 0.7 rather than 0.0.
        FitCase{"Centro", {{30, 1, 10}, {20, 0.5, 7}, {0, 0, 0}}, 1.8, 18.7, 0.4, notGiven, 0.7, 3},
        FitCase{"ZeroVectorInTheMiddle",
                {{30, 1, 10}, {0, 0, 0}, {10, -0.5, 3.5}, {5, 0.2, 1}},
                1.5,
                18.4,
                1.7,
                notGiven,
                33.9,
                4},
        FitCase{"NearlyHorizontalPlane",
                {{10, 0, 0}, {7, 7, 0.5}, {0, 10, -0.3}, {-7, 7, 0.2}},
                notGiven,
                0.4,
                21.1,
                89.6,
                6.5,
                4},
        FitCase{"UpwardPoleTurnedDown",
                {{10, 0, 1}, {7, 7, 0.5}, {0, 10, -1.3}, {-7, 7, -2.2}},
                notGiven,
                notGiven,
                notGiven,
                79.4,
                3.5,
                4}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

TEST(PrincipalComponents, ReversedOrderTurnsTheLineAndKeepsThePlane) {
    const std::vector<Point> points = {{30, 1, 10}, {20, 0.5, 7}, {10, -0.5, 3.5}, {5, 0.2, 1}};
    const std::vector<Point> reversed(points.rbegin(), points.rend());
    const auto forward = fitPrincipalComponents(markedSetOf(points));
    const auto backward = fitPrincipalComponents(markedSetOf(reversed));
    ASSERT_TRUE(forward && backward);
    EXPECT_NEAR(backward->line.declination, forward->line.declination + 180, 1e-9);
    EXPECT_EQ(backward->line.inclination, -forward->line.inclination);
    EXPECT_NEAR(backward->line.mad, forward->line.mad, 1e-12);
    EXPECT_NEAR(backward->plane.declination, forward->plane.declination, 1e-4);
    EXPECT_EQ(backward->plane.inclination, forward->plane.inclination);
    EXPECT_NEAR(backward->plane.mad, forward->plane.mad, 1e-12);
}

// The line points from the later steps towards the earlier ones: towards the first point when
// the path ends at the origin.
TEST(PrincipalComponents, LinePointsTowardsTheEarlierSteps) {
    const auto fit =
        fitPrincipalComponents(markedSetOf({{-30, -1, -10}, {-20, -0.5, -7}, {0, 0, 0}}));
    ASSERT_TRUE(fit);
    EXPECT_NEAR(shown(fit->line.declination), 181.8, 1e-9);
    EXPECT_EQ(shown(fit->line.inclination), -18.7);
}

// The fitted inclinations are held in single precision.
TEST(PrincipalComponents, InclinationsAreSinglePrecision) {
    const auto fit = fitPrincipalComponents(
        markedSetOf({{30, 1, 10}, {20, 0.5, 7}, {10, -0.5, 3.5}, {5, 0.2, 1}}));
    ASSERT_TRUE(fit);
    static_assert(std::is_same_v<decltype(fit->line.inclination), float>);
    static_assert(std::is_same_v<decltype(fit->plane.inclination), float>);
    EXPECT_NE(static_cast<double>(fit->line.inclination), 19.504347);  // not a double value
    EXPECT_NEAR(fit->line.inclination, 19.5043, 1e-4);
}

// The pole's declination is held in single precision before it is taken into the lower
// hemisphere: a cross product pointing up just past declination 180 (180.0000037) is 180 in
// single precision, and 180 + 180 is exactly 360, which stays 360. The same plane with the
// cross product pointing down (the points in the other order) keeps its tiny declination.
TEST(PrincipalComponents, PoleTurnedDownFromSingle180StaysAt360) {
    const std::vector<Point> points = {{10, 1, -9.999637}, {7, -2, -7}, {3, 2.5, -3}, {1, -1, -1}};
    const std::vector<Point> reversed(points.rbegin(), points.rend());
    const auto turned = fitPrincipalComponents(markedSetOf(points));
    const auto kept = fitPrincipalComponents(markedSetOf(reversed));
    ASSERT_TRUE(turned && kept);
    EXPECT_EQ(turned->plane.declination, 360.0f);
    EXPECT_GT(kept->plane.declination, 0);
    EXPECT_LT(kept->plane.declination, 1e-5);
}

struct DegenerateCase {
    const char* name;
    std::vector<Point> points;
};

class DegenerateFitTest : public ::testing::TestWithParam<DegenerateCase> {};

TEST_P(DegenerateFitTest, GivesNoFit) {
    EXPECT_FALSE(fitPrincipalComponents(markedSetOf(GetParam().points)).has_value());
}

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, DegenerateFitTest,
    ::testing::Values(
        DegenerateCase{"TooFewPoints", {{1, 2, 3}, {4, 5, 6}}}, DegenerateCase{"NoPoints", {}},
        DegenerateCase{"AllPointsEqual", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}}},
        DegenerateCase{"AllAtTheOrigin", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        DegenerateCase{"ExactlyCollinear", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}},
        DegenerateCase{"CollinearThroughTheOrigin", {{3, -1, 2}, {1.5, -0.5, 1}, {0, 0, 0}}},
        DegenerateCase{"SameNorthComponent", {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 2, 3}}},
        // Two equal leading eigenvalues whose eigenvector rows vanish.
        DegenerateCase{"RoundInAHorizontalPlane", {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}}},
        DegenerateCase{"OverflowingScatter", {{1e300, 0, 1}, {-1e300, 1, 0}, {0, 1e300, 2}}},
        DegenerateCase{"VanishingScatter",
                       {{1e-300, 0, 1e-300}, {0, 1e-300, 0}, {1e-300, 1e-300, 0}}},
        DegenerateCase{"InfiniteComponent", {{inf, 0, 1}, {1, 2, 3}, {3, 1, 2}}},
        DegenerateCase{"NanComponent", {{1, nan, 1}, {1, 2, 3}, {3, 1, 2}}}),
    [](const ::testing::TestParamInfo<DegenerateCase>& info) {
        return std::string(info.param.name);
    });

bool inRanges(const PrincipalComponents& fit) {
    return std::isfinite(fit.line.declination) && std::isfinite(fit.line.inclination) &&
           std::isfinite(fit.line.mad) && std::isfinite(fit.plane.declination) &&
           std::isfinite(fit.plane.inclination) && std::isfinite(fit.plane.mad) &&
           fit.line.declination >= 0 && fit.line.declination <= 360 &&
           fit.line.inclination >= -90 && fit.line.inclination <= 90 && fit.line.mad >= 0 &&
           fit.line.mad <= 90 && fit.plane.declination >= 0 && fit.plane.declination <= 360 &&
           fit.plane.inclination >= 0 && fit.plane.inclination <= 90 && fit.plane.mad >= 0 &&
           fit.plane.mad <= 90;
}

// Small whole-number coordinates make coincident, collinear, coplanar and axis-parallel sets
// common: every one either fits with finite values in their ranges or gives no fit.
TEST(PrincipalComponents, CoarsePointSetsNeverGiveNonFiniteValues) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> coordinate(-2, 2);
    std::uniform_int_distribution<int> count(3, 6);
    int fits = 0, noFits = 0;
    for (int trial = 0; trial < 20000; ++trial) {
        std::vector<Point> points;
        const int n = count(random);
        for (int k = 0; k < n; ++k)
            points.push_back({static_cast<double>(coordinate(random)),
                              static_cast<double>(coordinate(random)),
                              static_cast<double>(coordinate(random))});
        const auto fit = fitPrincipalComponents(markedSetOf(points));
        if (!fit) {
            ++noFits;
            continue;
        }
        ++fits;
        EXPECT_TRUE(inRanges(*fit)) << "trial " << trial;
        EXPECT_EQ(fit->plane.n, n);
    }
    EXPECT_GT(fits, 0);
    EXPECT_GT(noFits, 0);
}

// The same with points that differ by rounding noise only, where a discriminant that must be
// negative comes out slightly positive.
TEST(PrincipalComponents, NearlyDegenerateSetsNeverGiveNonFiniteValues) {
    std::mt19937 random(77);
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> shape(0, 3);
    for (int trial = 0; trial < 20000; ++trial) {
        const Point base{unit(random), unit(random), unit(random)};
        const Point along{unit(random), unit(random), unit(random)};
        const Point across{unit(random), unit(random), unit(random)};
        const double noise = std::ldexp(1.0, -40 - shape(random) * 4);
        std::vector<Point> points;
        for (int k = 0; k < 5; ++k) {
            const double s = k, t = (shape(random) == 0) ? 0 : (k % 2);
            points.push_back({base.x + s * along.x + t * across.x + noise * unit(random),
                              base.y + s * along.y + t * across.y + noise * unit(random),
                              base.z + s * along.z + t * across.z + noise * unit(random)});
        }
        const auto fit = fitPrincipalComponents(markedSetOf(points));
        if (fit) {
            EXPECT_TRUE(inRanges(*fit)) << "trial " << trial;
        }
    }
}

}  // namespace
}  // namespace torvelim
