// The rectangle of one plot and its mapping from world coordinates (u right, v up) to pixels.
#pragma once

namespace torvelim {

struct PlotFrame {
    int leftCol = 0, topRow = 0, rightCol = 0, bottomRow = 0;  // corners as text cells
    double left = 0, right = 0, top = 0, bottom = 0;           // pixel edges
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;             // world extents
    double scaleX = 0, offsetX = 0, scaleY = 0, offsetY = 0;   // pixel = world * scale + offset

    double pixelX(double u) const { return u * scaleX + offsetX; }
    double pixelY(double v) const { return v * scaleY + offsetY; }
};

}  // namespace torvelim
