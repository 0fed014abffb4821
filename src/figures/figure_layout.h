// The geometry of the publication figures, apart from any drawing: where a direction falls on
// the equal-area net, where a vector falls on the two projections of the vector diagram, the
// decay values and the axis scales. Every value is finite whatever the input.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "paleo/directions.h"

namespace torvelim {

struct PlotPoint {
    double x = 0, y = 0;
};

// A direction on the Schmidt (Lambert azimuthal equal-area) net of unit radius, north up and
// east right: r = sqrt(2) sin((90 - |inc|) / 2) (Lambert 1772; e.g. Butler 1992, ch. 5).
struct NetPoint {
    PlotPoint at;
    bool lowerHemisphere = true;  // inclination >= 0: drawn filled
};
NetPoint equalAreaPoint(double declination, double inclination);

// The plane the vertical projection of the vector diagram lies in.
enum class VerticalPlane { northSouth, eastWest };

// Coordinates are kept finite and within +-1e300.
// Horizontal projection: x = east, y = north. The vertical projection shares one axis with it
// and one scale: onto the north-south plane x = down, y = north (the north axis shared); onto
// the east-west plane x = east, y = up (the east axis shared).
PlotPoint horizontalProjection(const Vector3& v);
PlotPoint verticalProjection(const Vector3& v, VerticalPlane plane);
// The plane closer to the mean declination of the steps (the declination of their vector sum):
// north-south when that declination lies within 45 degrees of north or south.
VerticalPlane verticalPlaneFor(std::span<const Vector3> steps);

// Intensity of each step divided by the first step's; when the first is zero, by the largest;
// all zero when every intensity is zero or not finite.
std::vector<double> decayValues(std::span<const double> intensities);

// An axis range covering [low, high] with a tick spacing of 1, 2 or 5 times a power of ten; a
// zero or non-finite span becomes a unit span.
struct AxisScale {
    double low = 0, high = 1, tick = 0.5;
};
AxisScale axisScaleFor(double low, double high);
// The number of tick intervals from low to high (at most 100), for drawing loops that must end.
int tickCountOf(const AxisScale& scale);

// Points of the great circle whose pole is (declination, inclination), on the net; each point
// tells its hemisphere (the circle is drawn solid in the lower, dashed in the upper one).
std::vector<NetPoint> greatCircle(double poleDeclination, double poleInclination, int pointCount);

}  // namespace torvelim
