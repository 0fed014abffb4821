// The rectangle of one plot and its mapping from world coordinates (u right, v up) to pixels.
// The analysis screen has three: the tangent stereonet, the diagram of all entries and the
// diagram of the marked entries. Their mappings outlive the drawing, so that the command loop
// can place its cursor on the plotted points.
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

// The text cells of a frame's corners.
struct FrameCells {
    int leftCol, topRow, rightCol, bottomRow;
};

inline constexpr FrameCells netFrameCells{56, 13, 80, 23};    // pixels 444-636 x 100-180
inline constexpr FrameCells mainFrameCells{6, 2, 55, 22};     // pixels 44-436 x 12-172
inline constexpr FrameCells markedFrameCells{56, 2, 80, 12};  // pixels 444-636 x 12-92

// Sets the corner cells and the pixel edges (the middle of the edge cells). The extents and
// the mapping are left as they are: the marked-entry diagram keeps the extents of the previous
// drawing when nothing is marked.
void setFrameCells(PlotFrame& frame, const FrameCells& cells);

// Sets the world extents and computes the mapping from them.
void setFrameExtents(PlotFrame& frame, double xMin, double xMax, double yMin, double yMax);

// The mapping from the extents: xMin lands on left, xMax on right, yMax on top, yMin on
// bottom. Extents so far apart that their span is no longer a finite number are mapped
// through halved values, and an axis without a usable span (zero, or not a number) gets a
// span of 1 around the origin, so that the mapping itself is always finite.
void computeMapping(PlotFrame& frame);

// Where a computed pixel coordinate can be absurd (a stereonet point of an inclination far
// beyond 90 degrees, a vector diagram of values near the largest double), it is held within
// +-pixelLimit, far off the raster, and NaN becomes -pixelLimit: every coordinate handed to
// the drawing operations is finite.
inline constexpr double pixelLimit = 1.0e6;
double finitePixel(double value);
float pixelCoordinate(double value);

}  // namespace torvelim
