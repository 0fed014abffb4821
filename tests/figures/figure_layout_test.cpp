// The geometry of the figures against values worked out by hand: the Lambert equal-area radius
// r = sqrt(2) sin((90 - |I|) / 2), the components of known vectors on the two projections, and
// decays of known intensities.
#include "figures/figure_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace torvelim {
namespace {

struct NetCase {
    double declination, inclination;
    double x, y;  // by hand
    bool lower;
};

class EqualAreaTest : public ::testing::TestWithParam<NetCase> {};

TEST_P(EqualAreaTest, FallsWhereTheLambertRadiusPutsIt) {
    const NetCase& c = GetParam();
    const NetPoint p = equalAreaPoint(c.declination, c.inclination);
    EXPECT_NEAR(p.at.x, c.x, 1e-9);
    EXPECT_NEAR(p.at.y, c.y, 1e-9);
    EXPECT_EQ(p.lowerHemisphere, c.lower);
}

// r(0) = 1 on the primitive; r(30) = sqrt(2) sin 30 = 0.7071067812; r(60) = sqrt(2) sin 15 =
// 0.3660254038; r(90) = 0 at the centre.
INSTANTIATE_TEST_SUITE_P(KnownDirections, EqualAreaTest,
                         ::testing::Values(NetCase{0, 0, 0, 1, true}, NetCase{90, 0, 1, 0, true},
                                           NetCase{180, 30, 0, -0.7071067812, true},
                                           NetCase{270, -30, -0.7071067812, 0, false},
                                           NetCase{45, 60, 0.3660254038 * 0.7071067812,
                                                   0.3660254038 * 0.7071067812, true},
                                           NetCase{10, 90, 0, 0, true},
                                           NetCase{10, -90, 0, 0, false},
                                           NetCase{450, 0, 1, 0, true},
                                           NetCase{-90, 0, -1, 0, true}));

struct ProjectionCase {
    Vector3 v;
    PlotPoint horizontal, northSouth, eastWest;
};

class ProjectionTest : public ::testing::TestWithParam<ProjectionCase> {};

TEST_P(ProjectionTest, ComponentsGoOnTheirAxes) {
    const ProjectionCase& c = GetParam();
    const PlotPoint h = horizontalProjection(c.v);
    const PlotPoint ns = verticalProjection(c.v, VerticalPlane::northSouth);
    const PlotPoint ew = verticalProjection(c.v, VerticalPlane::eastWest);
    EXPECT_DOUBLE_EQ(h.x, c.horizontal.x);
    EXPECT_DOUBLE_EQ(h.y, c.horizontal.y);
    EXPECT_DOUBLE_EQ(ns.x, c.northSouth.x);
    EXPECT_DOUBLE_EQ(ns.y, c.northSouth.y);
    EXPECT_DOUBLE_EQ(ew.x, c.eastWest.x);
    EXPECT_DOUBLE_EQ(ew.y, c.eastWest.y);
}

// (north, east, down) = (3, -4, 5): east right, north up; on the N-S plane down right and north
// up, on the E-W plane east right and up (minus down) up.
INSTANTIATE_TEST_SUITE_P(KnownVectors, ProjectionTest,
                         ::testing::Values(ProjectionCase{{3, -4, 5}, {-4, 3}, {5, 3}, {-4, -5}},
                                           ProjectionCase{{0, 0, -2}, {0, 0}, {-2, 0}, {0, 2}},
                                           ProjectionCase{
                                               {NAN, INFINITY, 1}, {0, 0}, {1, 0}, {0, -1}}));

TEST(VerticalPlaneTest, IsTheOneCloserToTheMeanDeclination) {
    const std::vector<Vector3> northerly{{5, 1, 2}, {4, 2, 1}};
    const std::vector<Vector3> westerly{{1, -5, 2}, {-1, -3, 1}};
    EXPECT_EQ(verticalPlaneFor(northerly), VerticalPlane::northSouth);
    EXPECT_EQ(verticalPlaneFor(westerly), VerticalPlane::eastWest);
}

struct DecayCase {
    std::vector<double> intensities;
    std::vector<double> decay;
};

class DecayTest : public ::testing::TestWithParam<DecayCase> {};

TEST_P(DecayTest, IsEachIntensityOverTheFirst) {
    const std::vector<double> decay = decayValues(GetParam().intensities);
    ASSERT_EQ(decay.size(), GetParam().decay.size());
    for (size_t i = 0; i < decay.size(); ++i) EXPECT_DOUBLE_EQ(decay[i], GetParam().decay[i]);
}

INSTANTIATE_TEST_SUITE_P(KnownIntensities, DecayTest,
                         ::testing::Values(DecayCase{{4, 2, 1, 6}, {1, 0.5, 0.25, 1.5}},
                                           // A zero first step: divided by the largest instead.
                                           DecayCase{{0, 8, 2}, {0, 1, 0.25}},
                                           DecayCase{{0, 0, 0}, {0, 0, 0}}, DecayCase{{5}, {1}},
                                           DecayCase{{}, {}},
                                           DecayCase{{2, NAN, INFINITY}, {1, 0, 0}}));

struct ScaleCase {
    double low, high;
    AxisScale expected;
};

class AxisScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(AxisScaleTest, CoversTheRangeWithRoundTicks) {
    const ScaleCase& c = GetParam();
    const AxisScale scale = axisScaleFor(c.low, c.high);
    EXPECT_DOUBLE_EQ(scale.low, c.expected.low);
    EXPECT_DOUBLE_EQ(scale.high, c.expected.high);
    EXPECT_DOUBLE_EQ(scale.tick, c.expected.tick);
}

// Span 8.7: a quarter is 2.175, rounded up to 5; span 1: a quarter 0.25, up to 0.5; span 0
// becomes a unit span round the value.
INSTANTIATE_TEST_SUITE_P(
    KnownRanges, AxisScaleTest,
    ::testing::Values(ScaleCase{-4.3, 4.4, {-5, 5, 5}}, ScaleCase{0, 1, {0, 1, 0.5}},
                      ScaleCase{0, 0, {-0.5, 0.5, 0.5}}, ScaleCase{2, 2, {1.5, 2.5, 0.5}},
                      ScaleCase{NAN, INFINITY, {-0.5, 0.5, 0.5}},
                      ScaleCase{0, 0.03, {0, 0.03, 0.01}}, ScaleCase{-0.3, 0.7, {-0.5, 1, 0.5}}));

// Values too large for a unit span to show, or whose span overflows: the scale stays finite and
// covers them, with a handful of ticks that a drawing loop can step through.
class ExtremeScaleTest : public ::testing::TestWithParam<std::pair<double, double>> {};

TEST_P(ExtremeScaleTest, StaysFiniteWithFewTicks) {
    const auto [low, high] = GetParam();
    const AxisScale scale = axisScaleFor(low, high);
    EXPECT_TRUE(std::isfinite(scale.low) && std::isfinite(scale.high) && std::isfinite(scale.tick));
    EXPECT_LT(scale.low, scale.high);
    EXPECT_TRUE(std::isfinite(scale.high - scale.low));
    EXPECT_LE(scale.low, std::max(low, -1e300));
    EXPECT_GE(scale.high, std::min(high, 1e300));
    EXPECT_GE(tickCountOf(scale), 2);
    EXPECT_LE(tickCountOf(scale), 10);
}

INSTANTIATE_TEST_SUITE_P(ExtremeRanges, ExtremeScaleTest,
                         ::testing::Values(std::pair{1e20, 1e20}, std::pair{-1e308, 1e308},
                                           std::pair{1.7e308, 1.7e308}, std::pair{-3e-310, 0.0},
                                           std::pair{0.0, 1e-300}));

TEST(ProjectionLimitTest, HugeComponentsStayWithinTheirLimit) {
    const PlotPoint p = horizontalProjection({-1.7e308, 1.7e308, 0});
    EXPECT_EQ(p.x, 1e300);
    EXPECT_EQ(p.y, -1e300);
    EXPECT_EQ(decayValues(std::vector<double>{1e-300, 1e300})[1], 1e300);
}

TEST(GreatCircleTest, LiesNinetyDegreesFromItsPole) {
    // Pole straight down: the circle is the primitive itself.
    for (const NetPoint& p : greatCircle(0, 90, 36))
        EXPECT_NEAR(std::hypot(p.at.x, p.at.y), 1, 1e-9);
    // Pole horizontal to the east: the circle is the north-south diameter, x = 0.
    for (const NetPoint& p : greatCircle(90, 0, 36)) EXPECT_NEAR(p.at.x, 0, 1e-9);
}

}  // namespace
}  // namespace torvelim
