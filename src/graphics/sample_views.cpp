// The equal-area net and the intensity decay of one sample on the 640 x 200 raster.
//
// The net is the Lambert azimuthal equal-area projection of the lower hemisphere (the Schmidt
// net of structural geology and paleomagnetism; Lambert 1772, as given in Butler, R. F. 1992,
// Paleomagnetism: Magnetic Domains to Geologic Terranes, Blackwell, ch. 1): a direction of
// inclination I lands at r = sqrt(2) sin((90 - |I|) / 2) from the centre, so that equal solid
// angles cover equal areas. Upper-hemisphere directions are plotted at their mirror position
// with open markers.
#include "graphics/sample_views.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "datafile/number_text.h"
#include "graphics/analysis_screen.h"
#include "graphics/drawing.h"
#include "graphics/text_layer.h"
#include "graphics/tiny_font.h"
#include "paleo/directions.h"

namespace torvelim {

namespace {

// 288 x 120 pixels: a circle on pixels 2.4 times taller than wide.
constexpr FrameCells viewNetCells{3, 4, 39, 19};
constexpr FrameCells decayCells{46, 4, 79, 19};
constexpr int labelFontRow = 27;  // pixels 156 .. 160, under the decay plot's axis at 148

void line(Screen& screen, double x1, double y1, double x2, double y2,
          uint16_t pattern = solidPattern) {
    drawLine(screen, pixelCoordinate(x1), pixelCoordinate(y1), pixelCoordinate(x2),
             pixelCoordinate(y2), 1, pattern);
}

NetPixel pixelOf(const PlotFrame& frame, const NetPosition& position) {
    return {finitePixel(frame.pixelX(position.east)), finitePixel(frame.pixelY(position.north))};
}

}  // namespace

void drawNetOutline(Screen& screen, const PlotFrame& net) {
    drawEllipse(screen, pixelCoordinate(net.offsetX), pixelCoordinate(net.offsetY),
                pixelCoordinate((net.right - net.left) / 2));
    // North, east, south and west across the primitive, and a cross at the centre.
    line(screen, net.offsetX, net.top - 3, net.offsetX, net.top + 3);
    line(screen, net.offsetX, net.bottom - 3, net.offsetX, net.bottom + 3);
    line(screen, net.left - 5, net.offsetY, net.left + 5, net.offsetY);
    line(screen, net.right - 5, net.offsetY, net.right + 5, net.offsetY);
    line(screen, net.offsetX - 5, net.offsetY, net.offsetX + 5, net.offsetY);
    line(screen, net.offsetX, net.offsetY - 2, net.offsetX, net.offsetY + 2);
    drawTinyText(screen, "N", static_cast<int>(net.offsetX) / 4, static_cast<int>(net.top) / 6 - 1);
}

void drawLineMarker(Screen& screen, const NetPixel& at, bool lower) {
    double x = at.x, y = at.y;
    if (lower)
        fillBox(screen, pixelCoordinate(x - 4), pixelCoordinate(y - 2), pixelCoordinate(x + 4),
                pixelCoordinate(y + 2));
    else
        drawBox(screen, pixelCoordinate(x - 4), pixelCoordinate(y - 2), pixelCoordinate(x + 4),
                pixelCoordinate(y + 2));
    line(screen, x - 6, y, x + 6, y);
    line(screen, x, y - 3, x, y + 3);
}

void drawGreatCircle(Screen& screen, const PlotFrame& net, double declination, double inclination) {
    const Vector3 pole = directionToVector(declination, inclination, 1);
    if (!std::isfinite(pole.x) || !std::isfinite(pole.y) || !std::isfinite(pole.z)) return;
    // Two unit vectors in the plane: the horizontal strike and the dip direction.
    Vector3 u{-pole.y, pole.x, 0};
    double uLength = std::hypot(u.x, u.y);
    if (uLength < 1e-12) u = {1, 0, 0}, uLength = 1;  // a vertical pole: the horizontal plane
    u = {u.x / uLength, u.y / uLength, 0};
    const Vector3 v{pole.y * u.z - pole.z * u.y, pole.z * u.x - pole.x * u.z,
                    pole.x * u.y - pole.y * u.x};
    constexpr int segments = 72;
    NetPixel previous{};
    for (int k = 0; k <= segments; ++k) {
        const double angle = 2 * PI * k / segments;
        const double x = u.x * std::cos(angle) + v.x * std::sin(angle);
        const double y = u.y * std::cos(angle) + v.y * std::sin(angle);
        const double z = u.z * std::cos(angle) + v.z * std::sin(angle);
        const Direction d = vectorToDirection(x, y, z);
        const NetPixel here = pixelOf(net, projectEqualArea(d.declination, d.inclination));
        const bool lower = z >= 0;
        // Where the circle passes between the hemispheres both ends lie by the primitive.
        if (k > 0)
            line(screen, previous.x, previous.y, here.x, here.y,
                 lower ? solidPattern : dottedPattern);
        previous = here;
    }
}

namespace {

void drawNet(Screen& screen, const StepSeries& steps, const SampleViewFit* fit,
             SampleViewsLayout& layout) {
    PlotFrame& net = layout.netFrame;
    setFrameCells(net, viewNetCells);
    setFrameExtents(net, -1, 1, -1, 1);
    drawNetOutline(screen, net);
    const int count = layout.stepCount;
    for (int k = 0; k < count; ++k) {
        const StepEntry& entry = steps.entry(k + 1);
        layout.netPixels[k] = pixelOf(net, projectEqualArea(entry.declination, entry.inclination));
    }
    for (int k = 0; k + 1 < count; ++k)
        line(screen, layout.netPixels[k].x, layout.netPixels[k].y, layout.netPixels[k + 1].x,
             layout.netPixels[k + 1].y, dottedPattern);
    for (int k = 0; k < count; ++k) {
        const NetPixel& at = layout.netPixels[k];
        const bool lower = steps.entry(k + 1).inclination >= 0;
        // Lower hemisphere: the ring with its inside filled; upper: the open ring.
        drawPointMarker(screen, at.x, at.y, lower);
        if (lower)
            fillBox(screen, pixelCoordinate(at.x - 1), pixelCoordinate(at.y - 1),
                    pixelCoordinate(at.x + 1), pixelCoordinate(at.y + 1));
    }
    if (count > 0) {
        const NetPixel& first = layout.netPixels[0];
        drawTinyText(screen, trimBlanks(steps.entry(1).label),
                     static_cast<int>(std::clamp(first.x, 0.0, 600.0)) / 4 + 3,
                     static_cast<int>(std::clamp(first.y, 0.0, 190.0)) / 6);
    }
    if (fit) {
        drawGreatCircle(screen, net, fit->plane.declination, fit->plane.inclination);
        const NetPixel at =
            pixelOf(net, projectEqualArea(fit->line.declination, fit->line.inclination));
        drawLineMarker(screen, at, fit->line.inclination >= 0);
    }
}

void drawDecay(Screen& screen, const StepSeries& steps, SampleViewsLayout& layout) {
    PlotFrame& frame = layout.decayFrame;
    setFrameCells(frame, decayCells);
    const std::vector<double> decay = intensityDecay(steps);
    const int count = layout.stepCount;
    double top = 1;
    for (double value : decay) top = std::max(top, value);
    layout.decayTop = top;
    // Step k (from 0) at u = k; one step stands in the middle.
    const double uMax = count > 1 ? count - 1 : 1;
    setFrameExtents(frame, count > 1 ? 0 : -1, uMax, 0, top);
    line(screen, frame.left, frame.top, frame.left, frame.bottom);
    line(screen, frame.left, frame.bottom, frame.right, frame.bottom);
    for (int tenth = 0; tenth <= 10; ++tenth) {
        const double y = frame.pixelY(top * tenth / 10);
        line(screen, frame.left - (tenth % 5 == 0 ? 4 : 2), y, frame.left, y);
    }
    drawTinyText(screen, "1", static_cast<int>(frame.left) / 4 - 2,
                 static_cast<int>(frame.pixelY(1)) / 6 + 1);
    drawTinyText(screen, "0", static_cast<int>(frame.left) / 4 - 2,
                 static_cast<int>(frame.bottom) / 6 + 1);
    for (int k = 0; k < count; ++k)
        layout.decayPixels[k] = {finitePixel(frame.pixelX(count > 1 ? k : 0)),
                                 finitePixel(frame.pixelY(decay[k]))};
    for (int k = 0; k < count; ++k) {
        const NetPixel& at = layout.decayPixels[k];
        if (k + 1 < count)
            line(screen, at.x, at.y, layout.decayPixels[k + 1].x, layout.decayPixels[k + 1].y);
        drawPointMarker(screen, at.x, at.y, true);
        line(screen, at.x, frame.bottom, at.x, frame.bottom + 2);
    }
    // The labels under their steps, left to right, each where it does not run into the last
    // one drawn or off the raster.
    int freeColumn = 1;
    for (int k = 0; k < count; ++k) {
        const std::string label = trimBlanks(steps.entry(k + 1).label);
        const int width = static_cast<int>(label.size());
        const int column = static_cast<int>(layout.decayPixels[k].x) / 4 + 1 - width / 2;
        if (column < freeColumn || column + width - 1 > 160) continue;
        drawTinyText(screen, label, column, labelFontRow);
        freeColumn = column + width + 1;
    }
}

}  // namespace

NetPosition projectEqualArea(double declination, double inclination) {
    const EqualAreaPosition position = equalAreaProjection(declination, inclination);
    return {position.east, position.north};
}

std::vector<double> intensityDecay(const StepSeries& steps) {
    const int count = std::clamp(steps.pointCount - 1, 0, maxStepEntries);
    std::vector<double> decay(static_cast<size_t>(count), 0.0);
    if (count == 0) return decay;
    double reference = steps.entry(1).intensity;
    if (!(std::isfinite(reference) && reference > 0)) {
        reference = 0;
        for (int i = 1; i <= count; ++i) {
            const double value = steps.entry(i).intensity;
            if (std::isfinite(value)) reference = std::max(reference, value);
        }
    }
    if (!(reference > 0)) return decay;
    for (int i = 1; i <= count; ++i) {
        const double ratio = steps.entry(i).intensity / reference;
        decay[static_cast<size_t>(i - 1)] = std::isfinite(ratio) ? ratio : 0;
    }
    return decay;
}

SampleViewsLayout drawSampleViews(Screen& screen, const StepSeries& steps,
                                  const SampleViewFit* fit) {
    SampleViewsLayout layout;
    layout.stepCount = std::clamp(steps.pointCount - 1, 0, maxViewSteps);
    clearScreen(screen);
    placeCursor(screen, 1, 3);
    showText(screen, "Etapas em rede de igual area (Schmidt)");
    placeCursor(screen, 1, 46);
    showText(screen, "Intensidade / intensidade inicial");
    drawNet(screen, steps, fit, layout);
    drawDecay(screen, steps, layout);
    placeCursor(screen, 24, 6);
    showText(screen, "cheio: inferior  aberto: superior  quadrado: ultima reta  (tecla: volta)");
    return layout;
}

}  // namespace torvelim
