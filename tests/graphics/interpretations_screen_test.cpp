// The I screen's drawing: the page of the list that holds the cursor, and the net beside it, on
// cells 55..79 x 6..16, whose centre is pixel (532, 84) (the middle of the corner cells: x from
// 54 * 8 + 4 = 436 to 78 * 8 + 4 = 628, y from 5 * 8 + 4 = 44 to 15 * 8 + 4 = 124).
#include "graphics/interpretations_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/screen.h"

namespace torvelim {
namespace {

struct PageCase {
    int cursor, first, expected;
};

TEST(InterpretationsScreenDrawing, PageHoldsTheCursor) {
    const std::vector<PageCase> cases = {
        {0, 0, 0}, {8, 0, 0}, {9, 0, 1}, {12, 0, 4}, {3, 5, 3}, {5, 4, 4}, {11, 3, 3},
    };
    for (const PageCase& c : cases)
        EXPECT_EQ(pageStartFor(c.cursor, c.first), c.expected) << c.cursor << " " << c.first;
}

constexpr int centreX = 532, centreY = 84;

InterpretationLine lineAt(double declination, double inclination) {
    InterpretationLine line;
    line.declination = declination;
    line.inclination = inclination;
    return line;
}

Screen drawn(const std::vector<InterpretationLine>& lines) {
    Screen screen;
    InterpretationsView view;
    view.sampleLabel = "PB12-3A";
    view.lines = lines;
    drawInterpretationsScreen(screen, view);
    return screen;
}

// A line straight down is a filled box at the centre, straight up an open one; an unreadable
// record is not drawn.
TEST(InterpretationsScreenDrawing, LinesArePointsFilledBelowOpenAbove) {
    // Inside the box (half-widths 4 and 2), off the cross through its middle.
    const int insideX = centreX - 2, insideY = centreY - 1;
    EXPECT_FALSE(drawn({}).raster.lit(insideX, insideY));
    EXPECT_TRUE(drawn({lineAt(0, 90)}).raster.lit(insideX, insideY));
    const Screen up = drawn({lineAt(0, -90)});
    EXPECT_FALSE(up.raster.lit(insideX, insideY));
    EXPECT_TRUE(up.raster.lit(centreX - 4, centreY - 2));  // its corner
    InterpretationLine unreadable = lineAt(0, 90);
    unreadable.readable = false;
    EXPECT_FALSE(drawn({unreadable}).raster.lit(insideX, insideY));
}

// The plane whose pole points east, horizontally, is the north-south vertical plane: its great
// circle runs along the north-south diameter of the net.
TEST(InterpretationsScreenDrawing, PlanesAreGreatCircles) {
    InterpretationLine plane = lineAt(90, 0);
    plane.plane = true;
    plane.points = 3;
    const int onDiameterY = centreY - 20;  // between the centre's cross and the north tick
    EXPECT_FALSE(drawn({}).raster.lit(centreX, onDiameterY));
    EXPECT_TRUE(drawn({plane}).raster.lit(centreX, onDiameterY));
    EXPECT_FALSE(drawn({plane}).raster.lit(centreX + 20, onDiameterY));
}

}  // namespace
}  // namespace torvelim
