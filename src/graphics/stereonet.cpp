// Projection, outline, ticks and path of the tangent stereonet.
#include "graphics/stereonet.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "graphics/analysis_screen.h"
#include "graphics/drawing.h"
#include "paleo/directions.h"

namespace torvelim {

namespace {

// Plots the tangent directions of a step series as a path on a net of unit radius. drawStereonet
// first projects the entries to world positions, then sets up the caller's frame, draws the
// outline and turns the positions into pixels. The path is drawn from those stored pixels, so the
// picture and the caller's array agree. Pieces that change hemisphere are led over the outline by
// crossingPixel. Entries count from 1 and slot 0 of the arrays stays unused.
void line(Screen& screen, double x1, double y1, double x2, double y2,
          uint16_t pattern = solidPattern) {
    drawLine(screen, pixelCoordinate(x1), pixelCoordinate(y1), pixelCoordinate(x2),
             pixelCoordinate(y2), 1, pattern);
}

void drawOutlineAndTicks(Screen& screen, const PlotFrame& net) {
    double ox = net.offsetX, oy = net.offsetY;
    drawEllipse(screen, pixelCoordinate(ox), pixelCoordinate(oy),
                pixelCoordinate((net.right - net.left) / 2));
    // Ticks on the diameters at the projected radii of the inclinations 60 and 30 degrees, and
    // a cross at the centre; the diameters themselves are not drawn.
    constexpr std::array<double, 5> tickAngles{-30, -15, 0, 15, 30};
    for (double h : tickAngles) {
        // The angle is half the distance from the vertical: inclination 60 gives (90 - 60) / 2 =
        // 15 and a radius of tan 15 = 0.268. Angle 0 draws the centre cross.
        double x = ox + net.scaleX * std::tan(h * RAD);
        line(screen, x, oy - 3, x, oy + 3);
    }
    for (double h : tickAngles) {
        double y = oy + net.scaleY * std::tan(h * RAD);
        line(screen, ox - 5, y, ox + 5, y);
    }
    // West, east, south and north, across the outline.
    line(screen, net.left - 5, oy, net.left + 5, oy);
    line(screen, net.right - 5, oy, net.right + 5, oy);
    line(screen, ox, net.bottom - 3, ox, net.bottom + 3);
    line(screen, ox, net.top - 3, ox, net.top + 3);
}

// Where the path between two entries in opposite hemispheres meets the outline: at their mean
// declination, taken the short way round.
void crossingPixel(const PlotFrame& net, double d1, double d2, double& x, double& y) {
    // For 350 and 20 degrees the plain mean is 185, on the far side; they differ by 330, so 180 is
    // taken off and the crossing lies at 5. A negative result needs no correction, since sine and
    // cosine are periodic.
    double mean = (d1 + d2) / 2;
    if (std::fabs(d1 - d2) > 180) mean -= 180;
    x = net.offsetX + net.scaleX * std::sin(mean * RAD);
    y = net.offsetY + net.scaleY * std::cos(mean * RAD);
}

}  // namespace

NetPosition projectOnNet(double declination, float inclination) {
    // The absolute value folds both hemispheres into the circle: inclinations 30 and -30 both give
    // r = tan 30 = 0.577, horizontal gives 1 and vertical 0. The marker's fill has to tell them
    // apart.
    double r = std::tan((90 - std::fabs(static_cast<double>(inclination))) / 2 * RAD);
    return {r * std::sin(declination * RAD), r * std::cos(declination * RAD)};
}

void drawStereonet(Screen& screen, PlotFrame& net, const StepSeries& steps,
                   std::array<NetPixel, maxStepEntries + 1>& pixels) {
    // The clamp keeps the indices 1 .. count inside both arrays; pixels beyond count keep what
    // they held before.
    int count = std::clamp(steps.pointCount, 0, maxStepEntries);
    std::array<NetPosition, maxStepEntries + 1> position{};
    for (int i = 1; i <= count; ++i) {
        const StepEntry& entry = steps.entry(i);
        position[i] = projectOnNet(entry.tangentDeclination, entry.tangentInclination);
    }
    setFrameCells(net, netFrameCells);
    setFrameExtents(net, -1, 1, -1, 1);
    drawOutlineAndTicks(screen, net);

    for (int i = 1; i <= count; ++i) {
        pixels[i].x = finitePixel(net.pixelX(position[i].east));
        pixels[i].y = finitePixel(net.pixelY(position[i].north));
    }
    for (int i = 1; i < count; ++i) {
        const StepEntry& from = steps.entry(i);
        const StepEntry& to = steps.entry(i + 1);
        double x1 = pixels[i].x, y1 = pixels[i].y;
        double x2 = pixels[i + 1].x, y2 = pixels[i + 1].y;
        double i1 = from.tangentInclination, i2 = to.tangentInclination;
        // An inclination of 0 belongs to either hemisphere here, so such a piece runs straight; 20
        // and -10 give -200 and go by way of the outline.
        if (i1 * i2 >= 0) {
            line(screen, x1, y1, x2, y2, dottedPattern);
        } else {
            double ex, ey;
            crossingPixel(net, from.tangentDeclination, to.tangentDeclination, ex, ey);
            line(screen, x1, y1, ex, ey, dottedPattern);
            line(screen, ex, ey, x2, y2, dottedPattern);
        }
        if (i == 1)
            drawBox(screen, pixelCoordinate(x1 - 2), pixelCoordinate(y1 - 1),
                    pixelCoordinate(x1 + 2), pixelCoordinate(y1 + 1));
        // An inner entry was already marked as the end of the previous piece; it is marked again
        // because this piece has since been drawn over it.
        drawPointMarker(screen, x1, y1, from.tangentInclination >= 0);
        drawPointMarker(screen, x2, y2, to.tangentInclination >= 0);
    }
}

}  // namespace torvelim
