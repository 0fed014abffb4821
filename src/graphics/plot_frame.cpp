// The frame setup and world-to-pixel mapping shared by the three plots of the analysis screen.
#include "graphics/plot_frame.h"

#include <cmath>

namespace torvelim {

void setFrameCells(PlotFrame& frame, const FrameCells& cells) {
    frame.leftCol = cells.leftCol;
    frame.topRow = cells.topRow;
    frame.rightCol = cells.rightCol;
    frame.bottomRow = cells.bottomRow;
    frame.left = 8.0 * cells.leftCol - 4;
    frame.right = 8.0 * cells.rightCol - 4;
    frame.top = 8.0 * cells.topRow - 4;
    frame.bottom = 8.0 * cells.bottomRow - 4;
}

void setFrameExtents(PlotFrame& frame, double xMin, double xMax, double yMin, double yMax) {
    frame.xMin = xMin;
    frame.xMax = xMax;
    frame.yMin = yMin;
    frame.yMax = yMax;
    computeMapping(frame);
}

namespace {

// One axis: low lands on pixel lowPixel, high on highPixel.
void mapAxis(double low, double high, double lowPixel, double highPixel, double& scale,
             double& offset) {
    double span = high - low;
    scale = (highPixel - lowPixel) / span;
    offset = (lowPixel * high - highPixel * low) / span;
    if (std::isfinite(scale) && std::isfinite(offset)) return;
    // The span or the products overflowed: the same mapping through halved extents.
    double halfSpan = high / 2 - low / 2;
    scale = (highPixel - lowPixel) / halfSpan / 2;
    offset = lowPixel - low * scale;
    if (std::isfinite(scale) && std::isfinite(offset) && scale != 0) return;
    // No usable extents at all (a zero span, or no numbers): a span of 1 around the origin.
    scale = highPixel - lowPixel;
    offset = (lowPixel + highPixel) / 2;
}

}  // namespace

void computeMapping(PlotFrame& frame) {
    mapAxis(frame.xMin, frame.xMax, frame.left, frame.right, frame.scaleX, frame.offsetX);
    mapAxis(frame.yMin, frame.yMax, frame.bottom, frame.top, frame.scaleY, frame.offsetY);
}

double finitePixel(double value) {
    if (std::isnan(value)) return -pixelLimit;
    if (value > pixelLimit) return pixelLimit;
    if (value < -pixelLimit) return -pixelLimit;
    return value;
}

float pixelCoordinate(double value) {
    return static_cast<float>(finitePixel(value));
}

}  // namespace torvelim
