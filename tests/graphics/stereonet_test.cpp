// The tangent stereonet: projection and kept pixels, the fixed outline and ticks, the east
// tick cut at the screen edge, markers by hemisphere and the path through the outline between
// hemispheres.
#include "graphics/stereonet.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "graphics/drawing.h"
#include "graphics/screen_fixture.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::litCount;
using testing::sameRegion;
using testing::TestDisplay;

class StereonetTest : public ::testing::Test {
  protected:
    void SetUp() override { screen.display = &display; }

    StepEntry& add(double declination, float inclination) {
        int index = ++steps.pointCount;
        StepEntry& entry = steps.entry(index);
        entry.tangentDeclination = declination;
        entry.tangentInclination = inclination;
        return entry;
    }
    void draw() { drawStereonet(screen, net, steps, pixels); }
    const Raster& raster() const { return screen.raster; }

    TestDisplay display;
    Screen screen;
    PlotFrame net;
    StepSeries steps;
    std::array<NetPixel, maxStepEntries + 1> pixels{};
};

TEST_F(StereonetTest, FrameAndMapping) {
    add(0, 0);
    draw();
    EXPECT_EQ(net.leftCol, 56);
    EXPECT_EQ(net.topRow, 13);
    EXPECT_EQ(net.rightCol, 80);
    EXPECT_EQ(net.bottomRow, 23);
    EXPECT_EQ(net.left, 444);
    EXPECT_EQ(net.right, 636);
    EXPECT_EQ(net.top, 100);
    EXPECT_EQ(net.bottom, 180);
    EXPECT_DOUBLE_EQ(net.scaleX, 96);
    EXPECT_DOUBLE_EQ(net.offsetX, 540);
    EXPECT_DOUBLE_EQ(net.scaleY, -40);
    EXPECT_DOUBLE_EQ(net.offsetY, 140);
}

struct ProjectionCase {
    double declination;
    float inclination;
    double pixelX, pixelY;
};

void PrintTo(const ProjectionCase& c, std::ostream* out) {
    *out << "D " << c.declination << " I " << c.inclination;
}

class ProjectionTest : public StereonetTest,
                       public ::testing::WithParamInterface<ProjectionCase> {};

TEST_P(ProjectionTest, KeptPixelOfTheTangent) {
    const ProjectionCase& c = GetParam();
    add(c.declination, c.inclination);
    draw();
    EXPECT_NEAR(pixels[1].x, c.pixelX, 1e-6);
    EXPECT_NEAR(pixels[1].y, c.pixelY, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, ProjectionTest,
    ::testing::Values(ProjectionCase{0, 0, 540, 100},   // horizontal north: on the outline
                      ProjectionCase{90, 0, 636, 140},  // horizontal east
                      ProjectionCase{180, -0.0f, 540, 180}, ProjectionCase{270, 0, 444, 140},
                      ProjectionCase{123, 90, 540, 140},  // vertical: the centre
                      ProjectionCase{123, -90, 540, 140},
                      // inclination 30 and -30: radius tan 30 degrees, same position
                      ProjectionCase{90, 30, 540 + 96 * 0.57735026918962573, 140},
                      ProjectionCase{90, -30, 540 + 96 * 0.57735026918962573, 140}),
    testing::printedName<ProjectionCase>);

TEST_F(StereonetTest, OutlineAndTicksAreFixed) {
    add(0, 90);  // a single entry: no path, no marker
    draw();
    const Raster& r = raster();
    // The outline: the radius-96 circle squeezed to 40 pixels vertically.
    EXPECT_TRUE(r.lit(444, 140));
    EXPECT_TRUE(r.lit(636, 140));
    EXPECT_TRUE(r.lit(540, 100));
    EXPECT_TRUE(r.lit(540, 180));
    // East-west ticks at 540 + 96 tan h, rows 137 to 143.
    for (int x : {485, 514, 540, 566, 595}) EXPECT_EQ(litCount(r, x, 137, x, 143), 7) << x;
    // North-south ticks at 140 - 40 tan h, columns 535 to 545.
    for (int y : {117, 129, 140, 151, 163}) EXPECT_EQ(litCount(r, 535, y, 545, y), 11) << y;
    // Cardinal ticks across the outline.
    EXPECT_EQ(litCount(r, 439, 140, 449, 140), 11);
    EXPECT_EQ(litCount(r, 540, 177, 540, 183), 7);
    EXPECT_EQ(litCount(r, 540, 97, 540, 103), 7);
    // Nothing else inside the net and nothing beyond the ticks.
    EXPECT_EQ(litCount(r, 500, 110, 530, 135), 0);
    EXPECT_EQ(litCount(r, 550, 145, 580, 170), 0);
    EXPECT_FALSE(r.lit(438, 140));
    EXPECT_FALSE(r.lit(540, 96));
    EXPECT_FALSE(r.lit(540, 184));

    // The whole picture is the outline, the ticks and the cardinal ticks.
    Screen expected;
    drawEllipse(expected, 540, 140, 96);
    for (double h : {-30.0, -15.0, 0.0, 15.0, 30.0}) {
        float t = static_cast<float>(std::tan(h * 3.1415926536 / 180));
        drawLine(expected, 540 + 96 * t, 137, 540 + 96 * t, 143);
        drawLine(expected, 535, 140 - 40 * t, 545, 140 - 40 * t);
    }
    drawLine(expected, 439, 140, 449, 140);
    drawLine(expected, 631, 140, 641, 140);
    drawLine(expected, 540, 177, 540, 183);
    drawLine(expected, 540, 97, 540, 103);
    EXPECT_TRUE(sameRegion(r, expected.raster, 0, 0, 639, 199));
}

TEST_F(StereonetTest, EastTickIsCutAtTheScreenEdge) {
    add(0, 90);
    draw();
    EXPECT_EQ(litCount(raster(), 631, 140, 639, 140), 9);
    // Nothing of the two pixels beyond x = 639 lands anywhere else.
    EXPECT_EQ(litCount(raster(), 0, 139, 10, 142), 0);
}

TEST_F(StereonetTest, MarkersSolidBelowOpenAbove) {
    add(90, 60);    // lower hemisphere
    add(270, -60);  // upper hemisphere
    add(0, 0);      // inclination 0 counts as lower
    draw();
    const Raster& r = raster();
    double t15 = 96 * std::tan(15 * 3.1415926536 / 180);  // radius of inclination 60
    int x1 = static_cast<int>(std::lround(540 + t15)),
        x2 = static_cast<int>(std::lround(540 - t15));
    EXPECT_EQ(litCount(r, x1 - 1, 140, x1 + 1, 140), 3);
    EXPECT_EQ(litCount(r, x2 - 1, 140, x2 + 1, 140), 0);
    EXPECT_TRUE(r.lit(x2 - 2, 140));
    EXPECT_TRUE(r.lit(x2 + 2, 140));
    EXPECT_EQ(litCount(r, 539, 100, 541, 100), 3);
    // The first point's box outlines its marker.
    EXPECT_EQ(litCount(r, x1 - 2, 139, x1 + 2, 139), 5);
    EXPECT_EQ(litCount(r, x1 - 2, 141, x1 + 2, 141), 5);
}

struct CrossingCase {
    double from, to;
    double crossingDeclination;
};

void PrintTo(const CrossingCase& c, std::ostream* out) {
    *out << "from " << c.from << " to " << c.to;
}

class CrossingTest : public StereonetTest, public ::testing::WithParamInterface<CrossingCase> {};

// Two entries at inclination +-45 in opposite hemispheres: the path runs out to the outline
// at the mean declination and back, not straight across.
TEST_P(CrossingTest, PathPassesThroughTheOutline) {
    const CrossingCase& c = GetParam();
    add(c.from, 45);
    add(c.to, -45);
    draw();
    const Raster& r = raster();
    double m = c.crossingDeclination * 3.1415926536 / 180;
    double ex = 540 + 96 * std::sin(m), ey = 140 - 40 * std::cos(m);
    double x1 = pixels[1].x, y1 = pixels[1].y;
    double x2 = pixels[2].x, y2 = pixels[2].y;
    // Dotted pixels on both legs, near their middles.
    auto litNear = [&](double x, double y) {
        int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
        return litCount(r, px - 2, py - 2, px + 2, py + 2) > 0;
    };
    EXPECT_TRUE(litNear((x1 + ex) / 2, (y1 + ey) / 2));
    EXPECT_TRUE(litNear((x2 + ex) / 2, (y2 + ey) / 2));
    // Nothing on the straight line between the two points, away from their markers.
    int mx = static_cast<int>(std::lround((x1 + x2) / 2));
    int my = static_cast<int>(std::lround((y1 + y2) / 2));
    EXPECT_EQ(litCount(r, mx - 1, my - 1, mx + 1, my + 1), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, CrossingTest,
                         ::testing::Values(CrossingCase{350, 10, 0}, CrossingCase{10, 350, 0},
                                           CrossingCase{10, 50, 30}, CrossingCase{200, 100, 150}),
                         testing::printedName<CrossingCase>);

TEST_F(StereonetTest, CrossingAtNorthForDeclinations350And10) {
    add(350, 45);
    add(10, -45);
    draw();
    const Raster& r = raster();
    // The two legs meet at (540, 100): lit pixels just below the top of the outline, left and
    // right of the north tick, and nothing on the way to the south.
    EXPECT_GT(litCount(r, 530, 104, 539, 115), 0);
    EXPECT_GT(litCount(r, 541, 104, 550, 115), 0);
    EXPECT_EQ(litCount(r, 530, 164, 550, 176), 0);
}

TEST_F(StereonetTest, SameHemisphereIsStraight) {
    add(350, 45);
    add(10, 0);  // zero counts as the same hemisphere as anything
    draw();
    // The dotted line from (533, 124) straight to (557, 101); a path through the outline at
    // north would leave this stretch dark.
    EXPECT_GT(litCount(raster(), 544, 106, 550, 116), 0);
}

TEST_F(StereonetTest, AbsurdInclinationsGiveFinitePixels) {
    add(0, 270);  // tangent of -90 degrees, about -2e11
    add(std::numeric_limits<double>::quiet_NaN(), 10);
    add(1e300, std::numeric_limits<float>::infinity());
    draw();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(std::isfinite(pixels[i].x)) << i;
        EXPECT_TRUE(std::isfinite(pixels[i].y)) << i;
    }
}

}  // namespace
}  // namespace torvelim
