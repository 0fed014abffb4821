// The geometry of the site and pole figures against values worked out apart from the code: the
// confidence circle taken back off the net by the inverse of the Lambert radius, the ovals by
// plain vector angles, the orthographic projection by Snyder's formulas evaluated in python3.
#include "figures/site_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace torvelim {
namespace {

const double pi = std::acos(-1.0);

Vector3 unitVector(double declination, double inclination) {
    const double d = declination * pi / 180, i = inclination * pi / 180;
    return {std::cos(i) * std::cos(d), std::cos(i) * std::sin(d), std::sin(i)};
}

double angleBetween(const Vector3& a, const Vector3& b) {
    const double cosine =
        (a.x * b.x + a.y * b.y + a.z * b.z) /
        std::sqrt((a.x * a.x + a.y * a.y + a.z * a.z) * (b.x * b.x + b.y * b.y + b.z * b.z));
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * 180 / pi;
}

// A point of the net taken back to its direction: |I| = 90 - 2 asin(r / sqrt 2), D = atan2(x, y),
// upward when the point is marked as of the upper hemisphere.
Vector3 offTheNet(const NetPoint& p) {
    const double r = std::min(std::hypot(p.at.x, p.at.y), std::sqrt(2.0));
    const double inclination = 90 - 2 * std::asin(r / std::sqrt(2.0)) * 180 / pi;
    const double declination = std::atan2(p.at.x, p.at.y) * 180 / pi;
    return unitVector(declination, p.lowerHemisphere ? inclination : -inclination);
}

struct CircleCase {
    double declination, inclination, radius;
    bool crossesHorizon;
};

class SmallCircleTest : public ::testing::TestWithParam<CircleCase> {};

TEST_P(SmallCircleTest, EveryPointTakenBackLiesAtTheRadiusFromTheMean) {
    const CircleCase& c = GetParam();
    const Vector3 mean = unitVector(c.declination, c.inclination);
    const std::vector<NetPoint> circle = smallCircle(c.declination, c.inclination, c.radius, 360);
    ASSERT_EQ(circle.size(), 361u);
    int lower = 0, upper = 0;
    for (const NetPoint& p : circle) {
        EXPECT_NEAR(angleBetween(offTheNet(p), mean), c.radius, 1e-7);
        (p.lowerHemisphere ? lower : upper) += 1;
    }
    EXPECT_EQ(lower > 0 && upper > 0, c.crossesHorizon);
    EXPECT_DOUBLE_EQ(circle.front().at.x, circle.back().at.x);
    EXPECT_DOUBLE_EQ(circle.front().at.y, circle.back().at.y);
}

INSTANTIATE_TEST_SUITE_P(
    Means, SmallCircleTest,
    ::testing::Values(CircleCase{20, 50, 10, false}, CircleCase{200, -30, 25, false},
                      CircleCase{90, 5, 15, true}, CircleCase{0, 90, 30, false},
                      CircleCase{315, -85, 12, false}, CircleCase{140, -20, 40, true}));

// The circle of 40 degrees about D 0, I 60 runs along the meridian from I 20 at D 0 over the
// vertical to I 80 at D 180: y from r(20) = sqrt(2) sin 35 = 0.8111595753 down to
// -r(80) = -sqrt(2) sin 5 = -0.1232568334.
TEST(SmallCircleTest, ReachesAlongTheMeridianAsFarAsTheLambertRadiusSays) {
    double top = -2, bottom = 2;
    for (const NetPoint& p : smallCircle(0, 60, 40, 7200)) {
        top = std::max(top, p.at.y);
        bottom = std::min(bottom, p.at.y);
        EXPECT_TRUE(p.lowerHemisphere);
    }
    EXPECT_NEAR(top, 0.8111595753, 1e-6);
    EXPECT_NEAR(bottom, -0.1232568334, 1e-6);
}

TEST(SmallCircleTest, DegenerateInputStaysFinite) {
    for (const NetPoint& p : smallCircle(NAN, INFINITY, NAN, 8)) {
        EXPECT_TRUE(std::isfinite(p.at.x) && std::isfinite(p.at.y));
        EXPECT_NEAR(std::hypot(p.at.x, p.at.y), 0, 1e-9)
            << "a circle of no radius about the vertical";
    }
}

// The oval of a VGP: semi-axis dp towards the site, dm square to it.
struct OvalCase {
    double poleLatitude, poleLongitude, siteLatitude, siteLongitude, dp, dm;
};

class OvalTest : public ::testing::TestWithParam<OvalCase> {};

TEST_P(OvalTest, SemiAxesLieTowardsAndAcrossTheSite) {
    const OvalCase& c = GetParam();
    // Geographic unit vectors as declination = longitude, inclination = latitude.
    const Vector3 pole = unitVector(c.poleLongitude, c.poleLatitude);
    const Vector3 site = unitVector(c.siteLongitude, c.siteLatitude);
    const std::vector<Vector3> oval = ovalAbout(pole, site, c.dp, c.dm, 360);
    ASSERT_EQ(oval.size(), 361u);
    // Point 0 on the great circle through pole and site, dp nearer the site.
    const Vector3 normal{pole.y * site.z - pole.z * site.y, pole.z * site.x - pole.x * site.z,
                         pole.x * site.y - pole.y * site.x};
    EXPECT_NEAR(angleBetween(oval[0], pole), c.dp, 1e-7);
    EXPECT_NEAR(angleBetween(oval[0], normal), 90, 1e-7);
    EXPECT_NEAR(angleBetween(oval[0], site), angleBetween(pole, site) - c.dp, 1e-7);
    // Points 90 and 270 at dm from the pole, on the great circle square to the site's one, on
    // either side of it: dm off the plane of pole and site.
    for (size_t quarter : {90u, 270u}) {
        EXPECT_NEAR(angleBetween(oval[quarter], pole), c.dm, 1e-7);
        EXPECT_NEAR(std::fabs(angleBetween(oval[quarter], normal) - 90), c.dm, 1e-7);
    }
    EXPECT_NEAR(angleBetween(oval[90], normal) + angleBetween(oval[270], normal), 180, 1e-7);
    // At 45 degrees round: sqrt((dp cos 45)^2 + (dm sin 45)^2) from the pole.
    EXPECT_NEAR(angleBetween(oval[45], pole), std::sqrt((c.dp * c.dp + c.dm * c.dm) / 2), 1e-7);
}

INSTANTIATE_TEST_SUITE_P(Poles, OvalTest,
                         ::testing::Values(OvalCase{80, 30, -23.5, -46.2, 5, 8},
                                           OvalCase{-62, 170, 10, 20, 3, 3},
                                           OvalCase{89.5, 0, 45, 90, 12, 20}));

struct GlobeCase {
    GlobeView view;
    double latitude, longitude;
    double x, y;  // Snyder's formulas in python3 (math module, radians)
    bool nearSide;
};

class OrthographicTest : public ::testing::TestWithParam<GlobeCase> {};

TEST_P(OrthographicTest, FallsWhereSnydersFormulasPutIt) {
    const GlobeCase& c = GetParam();
    const GlobePoint p = orthographicPoint(c.view, c.latitude, c.longitude);
    EXPECT_NEAR(p.at.x, c.x, 1e-9);
    EXPECT_NEAR(p.at.y, c.y, 1e-9);
    EXPECT_EQ(p.nearSide, c.nearSide);
}

INSTANTIATE_TEST_SUITE_P(
    KnownPoints, OrthographicTest,
    ::testing::Values(
        GlobeCase{{90, 0}, 60, 90, 0.5, 0, true}, GlobeCase{{90, 0}, 60, 0, 0, -0.5, true},
        GlobeCase{{45, 10}, 30, 40, 0.4330127018922193, -0.17677669529663687, true},
        GlobeCase{{-23.5, -46.2}, 80, 150, -0.04844629714899351, 0.8366351686356962, false},
        GlobeCase{{90, 0}, -10, 0, 0, -0.984807753012208, false},
        GlobeCase{{-60, 200}, 10, 170, -0.49240387650610384, 0.8254299035926213, true}));

// The equator seen from (0, 0), from 175 W to 175 E in steps of 7 degrees: one run on the near
// side, from the western limb (-1, 0) to the eastern one (1, 0).
TEST(NearSideRunsTest, CutTheLineWhereItGoesRoundTheLimb) {
    std::vector<Vector3> equator;
    for (int longitude = -175; longitude <= 175; longitude += 7)
        equator.push_back(unitVector(longitude, 0));
    const auto runs = nearSideRuns({0, 0}, equator);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NEAR(runs[0].front().x, -1, 1e-9);
    EXPECT_NEAR(runs[0].back().x, 1, 1e-9);
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_NEAR(runs[0][i].y, 0, 1e-12);
        if (i > 0) {
            EXPECT_GT(runs[0][i].x, runs[0][i - 1].x);
        }
    }
    // The 25 sample points from 84 W to 84 E lie on the near side, with a limb point at each end.
    EXPECT_EQ(runs[0].size(), 27u);
}

TEST(NearSideRunsTest, ALineWhollyOnTheFarSideGivesNoRun) {
    std::vector<Vector3> parallel;
    for (int longitude = 0; longitude <= 360; longitude += 10)
        parallel.push_back(unitVector(longitude, -30));
    EXPECT_TRUE(nearSideRuns({90, 0}, parallel).empty());
    // A line that leaves the near side and comes back is two runs.
    std::vector<Vector3> meridian;
    for (int latitude = 80; latitude >= -80; latitude -= 10)
        meridian.push_back(unitVector(0, latitude));
    for (int latitude = -80; latitude <= 80; latitude += 10)
        meridian.push_back(unitVector(180, latitude));
    EXPECT_EQ(nearSideRuns({90, 0}, meridian).size(), 2u);
}

}  // namespace
}  // namespace torvelim
