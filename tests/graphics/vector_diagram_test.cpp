// The orthogonal vector diagrams: gathering and completion of the extents, the mapping, the
// axes with their end ticks, and both projections with their markers and first-point boxes.
#include "graphics/vector_diagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/screen_fixture.h"

namespace torvelim {
namespace {

using testing::litCount;
using testing::TestDisplay;

struct Extents {
    double xMin, xMax, yMin, yMax;
};

struct CompletionCase {
    const char* name;
    Extents gathered;
    Extents completed;
};

class CompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(CompletionTest, TakesInOriginAndEqualisesSpans) {
    const CompletionCase& c = GetParam();
    PlotFrame frame;
    setFrameCells(frame, mainFrameCells);
    frame.xMin = c.gathered.xMin;
    frame.xMax = c.gathered.xMax;
    frame.yMin = c.gathered.yMin;
    frame.yMax = c.gathered.yMax;
    completeExtents(frame);
    EXPECT_DOUBLE_EQ(frame.xMin, c.completed.xMin);
    EXPECT_DOUBLE_EQ(frame.xMax, c.completed.xMax);
    EXPECT_DOUBLE_EQ(frame.yMin, c.completed.yMin);
    EXPECT_DOUBLE_EQ(frame.yMax, c.completed.yMax);
    // Whatever the extents, the mapping puts them on the frame's edges.
    EXPECT_NEAR(frame.pixelX(frame.xMin), 44, 1e-9);
    EXPECT_NEAR(frame.pixelX(frame.xMax), 436, 1e-9);
    EXPECT_NEAR(frame.pixelY(frame.yMax), 12, 1e-9);
    EXPECT_NEAR(frame.pixelY(frame.yMin), 172, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CompletionTest,
    ::testing::Values(
        CompletionCase{"OriginInBothWaysWiderVertically", {1, 3, -4, -2}, {-0.5, 3.5, -4, 0}},
        CompletionCase{"WiderHorizontally", {-2, 6, 1, 3}, {-2, 6, -2.5, 5.5}},
        CompletionCase{"EqualSpansStay", {-1, 1, 0, 2}, {-1, 1, 0, 2}},
        CompletionCase{"AllWestOfOrigin", {-3, -1, -1, 2}, {-3, 0, -1, 2}},
        CompletionCase{"ZeroSpanBecomesUnitSpan", {0, 0, 0, 0}, {-0.5, 0.5, -0.5, 0.5}},
        CompletionCase{
            "OverflowingSpanBecomesUnitSpan", {-1e308, 1e308, 0, 1}, {-0.5, 0.5, -0.5, 0.5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gathering, FirstEntryStartsThenEveryEntryWidens) {
    PlotFrame frame;
    startExtents(frame, 5, 7);
    widenExtents(frame, 5, 7, -3);  // the first entry widens with its up value too
    EXPECT_EQ(frame.xMin, 5);
    EXPECT_EQ(frame.xMax, 5);
    EXPECT_EQ(frame.yMin, -3);
    EXPECT_EQ(frame.yMax, 7);
    widenExtents(frame, 2, 9, 8);
    widenExtents(frame, 6, 1, 0);
    EXPECT_EQ(frame.xMin, 2);
    EXPECT_EQ(frame.xMax, 6);
    EXPECT_EQ(frame.yMin, -3);
    EXPECT_EQ(frame.yMax, 9);
}

// Points east of the origin with negative north and up values: the origin lands on the left
// edge, the top edge or the upper-left corner, as the larger span decides.
struct OriginCase {
    const char* name;
    DiagramPoint point;
    double originX, originY;
};

class OriginPlacementTest : public ::testing::TestWithParam<OriginCase> {};

TEST_P(OriginPlacementTest, OriginOnEdge) {
    const OriginCase& c = GetParam();
    PlotFrame frame;
    setFrameCells(frame, mainFrameCells);
    startExtents(frame, c.point.east, c.point.north);
    widenExtents(frame, c.point.east, c.point.north, c.point.up);
    completeExtents(frame);
    EXPECT_DOUBLE_EQ(frame.offsetX, c.originX);
    EXPECT_DOUBLE_EQ(frame.offsetY, c.originY);
}

INSTANTIATE_TEST_SUITE_P(Cases, OriginPlacementTest,
                         ::testing::Values(OriginCase{"HorizontalLarger", {4, -1, -2}, 44, 52},
                                           OriginCase{"VerticalLarger", {1, -4, -3}, 191, 12},
                                           OriginCase{"Equal", {2, -2, -1}, 44, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Mapping, FormulaOfTheFrame) {
    PlotFrame frame;
    setFrameCells(frame, markedFrameCells);
    EXPECT_EQ(frame.left, 444);
    EXPECT_EQ(frame.right, 636);
    EXPECT_EQ(frame.top, 12);
    EXPECT_EQ(frame.bottom, 92);
    setFrameExtents(frame, -1, 3, -2, 2);
    EXPECT_DOUBLE_EQ(frame.scaleX, 48);
    EXPECT_DOUBLE_EQ(frame.offsetX, 492);
    EXPECT_DOUBLE_EQ(frame.scaleY, -20);
    EXPECT_DOUBLE_EQ(frame.offsetY, 52);
}

TEST(Axes, CrossAtOriginWithEndTicks) {
    TestDisplay display;
    Screen screen;
    screen.display = &display;
    PlotFrame frame;
    setFrameCells(frame, markedFrameCells);
    setFrameExtents(frame, -1, 1, -1, 1);  // origin at (540, 52)
    drawDiagramAxes(screen, frame);
    const Raster& r = screen.raster;
    for (int y = 49; y <= 55; ++y) {
        EXPECT_TRUE(r.lit(444, y));
        EXPECT_TRUE(r.lit(636, y));
    }
    for (int x = 535; x <= 545; ++x) {
        EXPECT_TRUE(r.lit(x, 12));
        EXPECT_TRUE(r.lit(x, 92));
    }
    EXPECT_EQ(litCount(r, 540, 12, 540, 92), 81);
    EXPECT_EQ(litCount(r, 444, 52, 636, 52), 193);
    // Nothing else: the ticks (7 + 7 + 11 + 11) and the axes (81 + 193), less the five pixels
    // where they meet.
    EXPECT_EQ(litCount(r, 0, 0, 639, 199), 305);
    EXPECT_FALSE(r.lit(443, 52));
    EXPECT_FALSE(r.lit(540, 93));
}

class PathTest : public ::testing::Test {
  protected:
    // Entries 1 (east 2, north 4, up -2), 2 (1, 2, -1) and the origin: extents x -2 .. 4,
    // y -2 .. 4, so entry 1 is at x 305.33, north y 12, up y 172; entry 2 at x 240, north
    // y 65.33, up y 145.33; the origin at (174.67, 118.67).
    void SetUp() override {
        screen.display = &display;
        setFrameCells(frame, mainFrameCells);
        startExtents(frame, points[0].east, points[0].north);
        for (const DiagramPoint& p : points) widenExtents(frame, p.east, p.north, p.up);
        completeExtents(frame);
        drawDiagramPoints(screen, frame, points);
    }
    TestDisplay display;
    Screen screen;
    PlotFrame frame;
    std::vector<DiagramPoint> points{{2, 4, -2}, {1, 2, -1}, {0, 0, 0}};
};

TEST_F(PathTest, MappingOfTheExample) {
    EXPECT_DOUBLE_EQ(frame.xMin, -2);
    EXPECT_DOUBLE_EQ(frame.xMax, 4);
    EXPECT_DOUBLE_EQ(frame.yMin, -2);
    EXPECT_DOUBLE_EQ(frame.yMax, 4);
    EXPECT_DOUBLE_EQ(frame.scaleX, 392.0 / 6);
    EXPECT_DOUBLE_EQ(frame.offsetX, 1048.0 / 6);
    EXPECT_DOUBLE_EQ(frame.scaleY, -160.0 / 6);
    EXPECT_DOUBLE_EQ(frame.offsetY, 712.0 / 6);
}

TEST_F(PathTest, FirstPointBoxes) {
    const Raster& r = screen.raster;
    // Filled box of the horizontal projection.
    EXPECT_EQ(litCount(r, 303, 11, 307, 13), 15);
    // Open box of the vertical projection: the outline lit, the inside dark.
    EXPECT_EQ(litCount(r, 303, 171, 307, 171), 5);
    EXPECT_EQ(litCount(r, 303, 173, 307, 173), 5);
    EXPECT_TRUE(r.lit(303, 172));
    EXPECT_TRUE(r.lit(307, 172));
    EXPECT_EQ(litCount(r, 304, 172, 306, 172), 0);
}

TEST_F(PathTest, SolidMarkersAboveOpenMarkersBelow) {
    const Raster& r = screen.raster;
    auto circleLit = [&](int x, int y) {
        return r.lit(x - 2, y) && r.lit(x + 2, y) && litCount(r, x - 1, y - 1, x + 1, y - 1) == 3 &&
               litCount(r, x - 1, y + 1, x + 1, y + 1) == 3;
    };
    EXPECT_TRUE(circleLit(240, 65));
    EXPECT_EQ(litCount(r, 239, 65, 241, 65), 3);
    EXPECT_TRUE(circleLit(240, 145));
    EXPECT_EQ(litCount(r, 239, 145, 241, 145), 0);
    // The origin: the open marker of the vertical projection is drawn last.
    EXPECT_TRUE(circleLit(175, 119));
    EXPECT_EQ(litCount(r, 174, 119, 176, 119), 0);
}

TEST_F(PathTest, SolidHorizontalPathDottedVerticalPath) {
    const Raster& r = screen.raster;
    // Between the markers of entries 1 and 2, 56 pixel columns of each path.
    int solid = litCount(r, 245, 14, 300, 63);
    int dotted = litCount(r, 245, 146, 300, 170);
    EXPECT_GE(solid, 56);
    EXPECT_GE(dotted, 26);
    EXPECT_LE(dotted, 30);
}

TEST(Path, OneEntryDrawsNothing) {
    TestDisplay display;
    Screen screen;
    screen.display = &display;
    PlotFrame frame;
    setFrameCells(frame, mainFrameCells);
    setFrameExtents(frame, -1, 1, -1, 1);
    std::vector<DiagramPoint> one{{0.5, 0.5, -0.5}};
    drawDiagramPoints(screen, frame, one);
    EXPECT_EQ(litCount(screen.raster, 0, 0, 639, 199), 0);
}

}  // namespace
}  // namespace torvelim
