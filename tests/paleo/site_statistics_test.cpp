// Tests of the site statistics against values computed independently: by hand, and by a short
// python3 computation (plain math module, full-precision pi) written apart from this code:
//   Fisher: vectors summed, R = |sum|, k = (N-1)/(N-R), a95 = acos(1-(N-R)/R*(20**(1/(N-1))-1));
//   McFadden and McElhinny (1988): all plane points moved at once (not one after the other as
//     here) to the point of their circle nearest the sum of the others, until 1e-10 degrees;
//   VGP: the destination point at angular distance p along the azimuth D, with the longitude
//     from atan2 (great-circle navigation), not the branch on cos p of Butler's formula;
//   collection: antipodes of southern poles, Fisher mean of the poles as points of the sphere.
// The program's angles use PI = 3.1415926536, so agreement is to 1e-7 degrees, not the last bit.
#include "paleo/site_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "support/test_support.h"

namespace torvelim {
namespace {

constexpr double close = 1e-7;

std::vector<SiteDirection> linesOf(const std::vector<std::pair<double, double>>& directions) {
    std::vector<SiteDirection> result;
    for (auto [declination, inclination] : directions)
        result.push_back({false, declination, inclination});
    return result;
}

struct MeanCase {
    const char* what;
    std::vector<SiteDirection> directions;
    double declination, inclination, resultant, precision, alpha95;
};

void PrintTo(const MeanCase& c, std::ostream* out) {
    *out << c.what;
}

class SiteMeanTest : public ::testing::TestWithParam<MeanCase> {};

TEST_P(SiteMeanTest, AgreesWithTheIndependentComputation) {
    const MeanCase& c = GetParam();
    const SiteMean mean = siteMean(c.directions);
    ASSERT_TRUE(mean.declination && mean.inclination && mean.resultant && mean.precision &&
                mean.alpha95)
        << mean.why;
    EXPECT_EQ(mean.n, static_cast<int>(c.directions.size()));
    EXPECT_NEAR(*mean.declination, c.declination, close);
    EXPECT_NEAR(*mean.inclination, c.inclination, close);
    EXPECT_NEAR(*mean.resultant, c.resultant, 1e-9);
    EXPECT_NEAR(*mean.precision, c.precision, 1e-6 * c.precision);
    EXPECT_NEAR(*mean.alpha95, c.alpha95, close);
    EXPECT_EQ(mean.why, "");
}

std::vector<SiteDirection> withPlanes(std::vector<SiteDirection> lines,
                                      const std::vector<std::pair<double, double>>& poles) {
    for (auto [declination, inclination] : poles) lines.push_back({true, declination, inclination});
    return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteMeanTest,
    ::testing::Values(
        // python3: fisher([(12,45),(18,52),(5,41),(20,39),(9,49)])
        MeanCase{"Fisher five lines", linesOf({{12, 45}, {18, 52}, {5, 41}, {20, 39}, {9, 49}}),
                 12.757736082322323, 45.33974526167128, 4.970153192612954, 134.0176839729949,
                 6.633329035208713},
        // python3: fisher([(350,60),(10,62),(355,55),(8,58)]): the mean crosses north
        MeanCase{"Fisher lines on both sides of north",
                 linesOf({{350, 60}, {10, 62}, {355, 55}, {8, 58}}), 0.5156684314234367,
                 59.02048260438715, 3.984566038283362, 194.37653501277882, 6.60670268347008},
        // python3: fisher([(185,-40),(178,-47),(192,-44)]): a reversed site
        MeanCase{"Fisher reversed lines", linesOf({{185, -40}, {178, -47}, {192, -44}}),
                 185.12088433206716, -43.805072964645824, 2.9887005698233207, 177.00007599743915,
                 9.29392781168692},
        // python3: mm88([(12,45),(18,52),(5,41)], [(100,10),(290,-20)])
        MeanCase{"McFadden McElhinny three lines two planes",
                 withPlanes(linesOf({{12, 45}, {18, 52}, {5, 41}}), {{100, 10}, {290, -20}}),
                 6.663729447878575, 45.2616671629498, 4.971937968468261, 106.90601628776886,
                 7.977071125989556},
        // python3: mm88([(200,-30)], [(120,5),(300,15)])
        MeanCase{"McFadden McElhinny one line two planes",
                 withPlanes(linesOf({{200, -30}}), {{120, 5}, {300, 15}}), 208.3946390349219,
                 -28.33925856516361, 2.98045660304859, 51.1681772870018, 28.906044398928504}),
    testing::caseName<MeanCase>);

TEST(SiteMean, TakesOnEachPlaneThePointNearestTheMean) {
    // python3: mm88(...) above, the points on the two planes.
    const SiteMean mean = siteMean(withPlanes(linesOf({{200, -30}}), {{120, 5}, {300, 15}}));
    ASSERT_EQ(mean.planePoints.size(), 2u);
    EXPECT_NEAR(mean.planePoints[0].declination, 207.3057628016951, 1e-5);
    EXPECT_NEAR(mean.planePoints[0].inclination, -28.24828621393416, 1e-5);
    EXPECT_NEAR(mean.planePoints[1].declination, 217.57631209192718, 1e-5);
    EXPECT_NEAR(mean.planePoints[1].inclination, -26.199867536884554, 1e-5);
}

TEST(SiteMean, TwoLinesAtRightAnglesHaveKButAreTooScatteredForAlpha95) {
    // Two lines at 90 degrees
    // by hand: R = sqrt 2, k = 1 / (2 - sqrt 2); 20^(1/1) makes cos a95 = 1 - 19 (sqrt 2 - 1) < -1.
    const SiteMean mean = siteMean(linesOf({{0, 0}, {90, 0}}));
    ASSERT_TRUE(mean.declination && mean.precision);
    EXPECT_NEAR(*mean.declination, 45, close);
    EXPECT_NEAR(*mean.inclination, 0, close);
    EXPECT_NEAR(*mean.resultant, std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(*mean.precision, 1 / (2 - std::sqrt(2.0)), 1e-9);
    EXPECT_FALSE(mean.alpha95);
    EXPECT_EQ(mean.why, "too scattered for alpha95");
}

// The edges: a defined answer or the reason, never a NaN or an infinity.
struct EdgeCase {
    const char* what;
    std::vector<SiteDirection> directions;
    bool hasMean;
    std::optional<double> resultant, precision, alpha95;
    const char* why;
};

void PrintTo(const EdgeCase& c, std::ostream* out) {
    *out << c.what;
}

class SiteMeanEdgeTest : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(SiteMeanEdgeTest, GivesTheDefinedAnswerAndItsReason) {
    const EdgeCase& c = GetParam();
    const SiteMean mean = siteMean(c.directions);
    EXPECT_EQ(mean.why, c.why);
    EXPECT_EQ(mean.declination.has_value(), c.hasMean);
    EXPECT_EQ(mean.inclination.has_value(), c.hasMean);
    auto expectValue = [](const std::optional<double>& got, const std::optional<double>& want,
                          const char* name) {
        ASSERT_EQ(got.has_value(), want.has_value()) << name;
        if (got) {
            EXPECT_TRUE(std::isfinite(*got)) << name;
            EXPECT_NEAR(*got, *want, 1e-9) << name;
        }
    };
    expectValue(mean.resultant, c.resultant, "R");
    expectValue(mean.precision, c.precision, "k");
    expectValue(mean.alpha95, c.alpha95, "alpha95");
    if (mean.declination) {
        EXPECT_TRUE(std::isfinite(*mean.declination) && std::isfinite(*mean.inclination));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteMeanEdgeTest,
    ::testing::Values(
        EdgeCase{"one direction", linesOf({{33, 44}}), true, 1.0, {}, {}, "one direction"},
        EdgeCase{"identical directions",
                 linesOf({{33, 44}, {33, 44}, {33, 44}}),
                 true,
                 3.0,
                 {},
                 0.0,
                 "identical directions"},
        EdgeCase{"antipodal lines",
                 linesOf({{10, 30}, {190, -30}}),
                 false,
                 {},
                 {},
                 {},
                 "the directions cancel out"},
        EdgeCase{
            "planes only", withPlanes({}, {{10, 0}, {100, 0}}), false, {}, {}, {}, "planes only"},
        EdgeCase{"planes with coinciding poles only",
                 withPlanes({}, {{10, 20}, {10, 20}}),
                 false,
                 {},
                 {},
                 {},
                 "planes only"},
        EdgeCase{"no direction", {}, false, {}, {}, {}, "no directions"},
        // The line lies in the plane: the point is the line itself, R = 2 = M + N.
        EdgeCase{"a line in a plane",
                 withPlanes(linesOf({{0, 0}}), {{90, 0}}),
                 true,
                 2.0,
                 {},
                 0.0,
                 "identical directions"},
        // Two planes of one pole through the line: each point is the line itself, R = 3.
        EdgeCase{"coinciding plane poles with a line",
                 withPlanes(linesOf({{0, 0}}), {{90, 0}, {90, 0}}),
                 true,
                 3.0,
                 {},
                 0.0,
                 "identical directions"},
        // The mean of the lines is the pole of the plane: no point of the circle is nearest.
        EdgeCase{"the mean at a plane's pole",
                 withPlanes(linesOf({{0, 90}}), {{0, 90}}),
                 false,
                 {},
                 {},
                 {},
                 "the mean stands at the pole of a plane"},
        EdgeCase{"antipodal lines with a plane",
                 withPlanes(linesOf({{0, 0}, {180, 0}}), {{0, 90}}),
                 false,
                 {},
                 {},
                 {},
                 "the lines cancel out"}),
    testing::caseName<EdgeCase>);

struct PoleCase {
    const char* what;
    double siteLatitude, siteLongitude, declination, inclination, alpha95;
    double latitude, longitude, dp, dm;
};

void PrintTo(const PoleCase& c, std::ostream* out) {
    *out << c.what;
}

class VirtualPoleTest : public ::testing::TestWithParam<PoleCase> {};

SiteMean meanOf(double declination, double inclination, std::optional<double> alpha95) {
    SiteMean mean;
    mean.n = 2;
    mean.declination = declination;
    mean.inclination = inclination;
    mean.alpha95 = alpha95;
    return mean;
}

TEST_P(VirtualPoleTest, AgreesWithTheIndependentComputation) {
    const PoleCase& c = GetParam();
    const auto pole = virtualPole(c.siteLatitude, c.siteLongitude,
                                  meanOf(c.declination, c.inclination, c.alpha95));
    ASSERT_TRUE(pole);
    EXPECT_NEAR(pole->latitude, c.latitude, close);
    EXPECT_NEAR(pole->longitude, c.longitude, close);
    ASSERT_TRUE(pole->dp && pole->dm);
    EXPECT_NEAR(*pole->dp, c.dp, close);
    EXPECT_NEAR(*pole->dm, c.dm, close);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VirtualPoleTest,
    ::testing::Values(
        // python3: vgp(45, 250, 25, 45, 5); to one decimal 62.8 N, 14.2 E, dp 4.0, dm 6.3, the
        // figures of the worked example in Butler (1992), ch. 7.
        PoleCase{"Butler worked example", 45, 250, 25, 45, 5, 62.80134956036136, 14.208523612059423,
                 4, 6.324555320336758},
        // python3: vgp(-23.5, -46.2, 10, -40, 5)
        PoleCase{"southern site normal", -23.5, -46.2, 10, -40, 5, 80.77606815956854,
                 41.182393330344894, 3.622568544286647, 6.018777736622817},
        // python3: vgp(-29.1, -51.3, 185, 50, 8): a reversed site's pole stays southern
        PoleCase{"southern site reversed", -29.1, -51.3, 185, 50, 8, -85.35023284275476,
                 241.24194505580462, 7.144363412279584, 10.691576805900679},
        // python3: vgp(60, 20, 160, 20, 3)
        PoleCase{"northern site shallow southward", 60, 20, 160, 20, 3, -17.890392357528448,
                 40.70711477890139, 1.6442560663738057, 3.140945144099596},
        // By hand: on the equator a horizontal east direction puts the pole on the equator 90
        // degrees east; p = 90 makes dp = a95 / 2 and dm = a95.
        PoleCase{"equator east horizontal", 0, 30, 90, 0, 4, 0, 120, 2, 4},
        // By hand: a vertical mean (p = 0) puts the pole at the site; dp = dm = 2 a95.
        PoleCase{"vertical mean", 10, 300, 0, 90, 3, 10, 300, 6, 6}),
    testing::caseName<PoleCase>);

TEST(VirtualPole, IsNoneWithoutAMeanOrAPlaceAndHasNoAxesWithoutAlpha95) {
    SiteMean none;
    EXPECT_FALSE(virtualPole(10, 10, none));
    EXPECT_FALSE(virtualPole(91, 10, meanOf(0, 45, 3.0)));
    EXPECT_FALSE(virtualPole(std::nan(""), 10, meanOf(0, 45, 3.0)));
    const auto single = virtualPole(0, 0, meanOf(0, 0, std::nullopt));
    ASSERT_TRUE(single);
    // By hand: D = 0, I = 0 at (0, 0): p = 90 straight north, the geographic pole.
    EXPECT_NEAR(single->latitude, 90, close);
    EXPECT_TRUE(std::isfinite(single->longitude));
    EXPECT_FALSE(single->dp);
    EXPECT_FALSE(single->dm);
}

TEST(CollectionPole, TakesSouthernPolesAsAntipodes) {
    // python3: coll([(80,300),(-75,130),(85,10),(78,330)])
    const CollectionPole pole = collectionPole(
        {{80, 300, {}, {}}, {-75, 130, {}, {}}, {85, 10, {}, {}}, {78, 330, {}, {}}});
    EXPECT_EQ(pole.n, 4);
    EXPECT_EQ(pole.reversed, 1);
    ASSERT_TRUE(pole.latitude && pole.longitude && pole.precision && pole.alpha95) << pole.why;
    EXPECT_NEAR(*pole.latitude, 80.18778425989281, close);
    EXPECT_NEAR(*pole.longitude, 319.8762683053683, close);
    EXPECT_NEAR(*pole.precision, 180.13591796524648, 1e-5);
    EXPECT_NEAR(*pole.alpha95, 6.864235163405417, close);
}

TEST(CollectionPole, EdgesGiveReasons) {
    const CollectionPole none = collectionPole({});
    EXPECT_EQ(none.n, 0);
    EXPECT_FALSE(none.latitude);
    EXPECT_EQ(none.why, "no poles");
    // A reversed pole and its normal antipode are one pole: identical, K undefined, A95 0.
    const CollectionPole same = collectionPole({{70, 20, {}, {}}, {-70, 200, {}, {}}});
    EXPECT_EQ(same.reversed, 1);
    ASSERT_TRUE(same.latitude);
    EXPECT_NEAR(*same.latitude, 70, close);
    EXPECT_NEAR(*same.longitude, 20, close);
    EXPECT_FALSE(same.precision);
    EXPECT_EQ(same.alpha95, 0.0);
    const CollectionPole one = collectionPole({{-60, 10, {}, {}}});
    ASSERT_TRUE(one.latitude);
    EXPECT_NEAR(*one.latitude, 60, close);
    EXPECT_NEAR(*one.longitude, 190, close);
    EXPECT_FALSE(one.precision);
    EXPECT_FALSE(one.alpha95);
}

TEST(CircleAround, PutsEveryPointAtTheRadiusInOrder) {
    struct Case {
        double declination, inclination, radius;
    };
    for (const Case c : {Case{30, 40, 7}, Case{0, 90, 12}, Case{200, -85, 90}, Case{0, 0, 1}}) {
        const std::vector<Direction> points =
            circleAround(c.declination, c.inclination, c.radius, 36);
        ASSERT_EQ(points.size(), 36u);
        const Vector3 centre = directionToVector(c.declination, c.inclination, 1);
        for (size_t i = 0; i < points.size(); ++i) {
            const Vector3 p = directionToVector(points[i].declination, points[i].inclination, 1);
            const double cosine = centre.x * p.x + centre.y * p.y + centre.z * p.z;
            EXPECT_NEAR(std::acos(std::clamp(cosine, -1.0, 1.0)) * DEG, c.radius, 1e-6);
            // Neighbours stand one 36th of the circle apart: by hand, the chord of a small circle
            // of angular radius r between points 10 degrees apart around it is 2 sin r sin 5.
            const Direction& next = points[(i + 1) % points.size()];
            const Vector3 q = directionToVector(next.declination, next.inclination, 1);
            const double chord = std::hypot(p.x - q.x, p.y - q.y, p.z - q.z);
            EXPECT_NEAR(chord, 2 * std::sin(c.radius * RAD) * std::sin(5 * RAD), 1e-9);
        }
    }
}

}  // namespace
}  // namespace torvelim
