// The geometry of the site and pole figures, apart from any drawing: circles and ovals of
// confidence about a direction or a pole, drawn on the equal-area net or on the globe, and the
// orthographic projection of the globe. Every value is finite whatever the input.
#pragma once

#include <vector>

#include "figures/figure_layout.h"
#include "paleo/directions.h"

namespace torvelim {

// The unit vector of a point of the globe, (cos lat cos lon, cos lat sin lon, sin lat): the same
// mapping as directionToVector with the longitude as declination and the latitude as inclination.
Vector3 globeVector(double latitude, double longitude);

// Points of the oval about `centre` whose semi-axes are `alongDegrees` in the direction of
// `towards` and `acrossDegrees` at right angles to it: each point lies at the angle
// sqrt((a cos t)^2 + (b sin t)^2) from the centre along the great circle that leaves the centre
// at the angle t from `towards` (the azimuthal equidistant picture of the ellipse). With equal
// semi-axes it is the small circle of that angular radius. pointCount + 1 unit vectors, the
// last one the first again; a zero or non-finite centre is taken as straight down, a `towards`
// along the centre as any direction square to it.
std::vector<Vector3> ovalAbout(const Vector3& centre, const Vector3& towards, double alongDegrees,
                               double acrossDegrees, int pointCount);

// The small circle of angular radius `radiusDegrees` about the direction (declination,
// inclination) on the equal-area net, each point with its hemisphere (drawn solid in the lower,
// dashed in the upper one), as the confidence circle of a mean direction is drawn.
std::vector<NetPoint> smallCircle(double declination, double inclination, double radiusDegrees,
                                  int pointCount);

// The orthographic projection of the globe of unit radius centred on (latitude, longitude):
// x = cos f sin(l - l0), y = cos f0 sin f - sin f0 cos f cos(l - l0), the point on the near side
// when cos c = sin f0 sin f + cos f0 cos f cos(l - l0) >= 0 (Snyder 1987, Map Projections: A
// Working Manual, p. 149). North of the centre is up, east to the right.
struct GlobeView {
    double latitude = 90, longitude = 0;
};
struct GlobePoint {
    PlotPoint at;
    bool nearSide = true;
};
GlobePoint orthographicPoint(const GlobeView& view, const Vector3& point);
inline GlobePoint orthographicPoint(const GlobeView& view, double latitude, double longitude) {
    return orthographicPoint(view, globeVector(latitude, longitude));
}

// A line through the points of the globe, given as unit vectors in order, cut to the near side:
// the runs of its segments on the near side, each ending on the limb where it goes round.
std::vector<std::vector<PlotPoint>> nearSideRuns(const GlobeView& view,
                                                 const std::vector<Vector3>& points);

}  // namespace torvelim
