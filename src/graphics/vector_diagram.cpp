// Extents, mapping, axes and paths of the orthogonal vector diagrams.
#include "graphics/vector_diagram.h"

#include <cmath>

#include "graphics/drawing.h"

namespace torvelim {

namespace {

// Scales and draws two projections of one path in a shared frame: north against east, and up
// against east. The caller seeds the extents with startExtents, feeds points to widenExtents and
// ends with completeExtents, which computes the mapping that both drawing functions rely on. widen
// can test the upper bound first and skip the lower because the seed makes low and high equal, so
// one value never passes both; a NaN passes neither and is ignored.
void widen(double& low, double& high, double value) {
    if (value > high)
        high = value;
    else if (value < low)
        low = value;
}

// Extents 3 .. 7 become 0 .. 7 and -5 .. -2 become -5 .. 0, so the axes through the origin lie
// within the frame.
void takeInOrigin(double& low, double& high) {
    if (high < 0)
        high = 0;
    else if (low > 0)
        low = 0;
}

bool usableExtents(const PlotFrame& frame) {
    // The spans are tested as well as the ends, since two finite ends such as -1e308 and 1e308
    // have an infinite difference.
    double spanX = frame.xMax - frame.xMin;
    double spanY = frame.yMax - frame.yMin;
    return std::isfinite(frame.xMin) && std::isfinite(frame.xMax) && std::isfinite(frame.yMin) &&
           std::isfinite(frame.yMax) && std::isfinite(spanX) && std::isfinite(spanY) && spanX > 0 &&
           spanY > 0;
}

void line(Screen& screen, double x1, double y1, double x2, double y2, int colour = 1,
          uint16_t pattern = solidPattern) {
    drawLine(screen, pixelCoordinate(x1), pixelCoordinate(y1), pixelCoordinate(x2),
             pixelCoordinate(y2), colour, pattern);
}

void box(Screen& screen, double x, double y, bool fill, int colour) {
    float x1 = pixelCoordinate(x - 2), y1 = pixelCoordinate(y - 1);
    float x2 = pixelCoordinate(x + 2), y2 = pixelCoordinate(y + 1);
    if (fill)
        fillBox(screen, x1, y1, x2, y2, colour);
    else
        drawBox(screen, x1, y1, x2, y2, colour);
}

void circle(Screen& screen, double x, double y) {
    drawEllipse(screen, pixelCoordinate(x), pixelCoordinate(y), 2);
}

}  // namespace

// Only east and north are seeded; the first point's up value counts only once it goes through
// widenExtents.
void startExtents(PlotFrame& frame, double east, double north) {
    frame.xMin = frame.xMax = east;
    frame.yMin = frame.yMax = north;
}

void widenExtents(PlotFrame& frame, double east, double north, double up) {
    widen(frame.xMin, frame.xMax, east);
    widen(frame.yMin, frame.yMax, north);
    widen(frame.yMin, frame.yMax, up);
}

void completeExtents(PlotFrame& frame) {
    takeInOrigin(frame.xMin, frame.xMax);
    takeInOrigin(frame.yMin, frame.yMax);
    // The shorter side grows equally at both ends until the spans match: x 0 .. 4 with y 0 .. 10
    // gives d = -6, and x becomes -3 .. 7.
    double d = (frame.xMax - frame.xMin) - (frame.yMax - frame.yMin);
    if (d < 0) {
        frame.xMax -= d / 2;
        frame.xMin += d / 2;
    } else if (d > 0) {
        frame.yMax += d / 2;
        frame.yMin -= d / 2;
    }
    // Tested after the origin and the equal spans are in place; points that all lie at the origin
    // still have zero span and get the unit square.
    if (!usableExtents(frame)) {
        frame.xMin = frame.yMin = -0.5;
        frame.xMax = frame.yMax = 0.5;
    }
    computeMapping(frame);
}

void drawDiagramAxes(Screen& screen, const PlotFrame& frame) {
    double ox = frame.offsetX, oy = frame.offsetY;
    line(screen, frame.left, oy - 3, frame.left, oy + 3);
    line(screen, frame.right, oy - 3, frame.right, oy + 3);
    line(screen, ox - 5, frame.bottom, ox + 5, frame.bottom);
    line(screen, ox - 5, frame.top, ox + 5, frame.top);
    line(screen, ox, frame.bottom, ox, frame.top);
    line(screen, frame.left, oy, frame.right, oy);
}

void drawDiagramPoints(Screen& screen, const PlotFrame& frame,
                       std::span<const DiagramPoint> points) {
    // Written as j + 1 < size() because size() - 1 would wrap for an empty span.
    for (size_t j = 0; j + 1 < points.size(); ++j) {
        const DiagramPoint& from = points[j];
        const DiagramPoint& to = points[j + 1];
        double x1 = frame.pixelX(from.east), n1 = frame.pixelY(from.north);
        double u1 = frame.pixelY(from.up);
        double x2 = frame.pixelX(to.east), n2 = frame.pixelY(to.north);
        double u2 = frame.pixelY(to.up);
        if (j == 0) {
            box(screen, x1, n1, true, 1);  // filled: the horizontal projection's start
            box(screen, x1, u1, true, 0);  // open: the vertical projection's start
            box(screen, x1, u1, false, 1);
        }
        line(screen, x1, n1, x2, n2);
        circle(screen, x2, n2);
        // The centre dashes come after the lines, which run through the centres of both markers:
        // colour 1 fills the horizontal projection's circles, colour 0 below clears the vertical
        // one's.
        line(screen, x1 - 1, n1, x1 + 1, n1, 1);
        line(screen, x2 - 1, n2, x2 + 1, n2, 1);
        line(screen, x1, u1, x2, u2, 1, dottedPattern);
        circle(screen, x2, u2);
        line(screen, x1 - 1, u1, x1 + 1, u1, 0);
        line(screen, x2 - 1, u2, x2 + 1, u2, 0);
    }
}

}  // namespace torvelim
