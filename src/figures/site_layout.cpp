/*
 * Builds closed rings of unit vectors about a centre and maps points of the sphere to plane
 * coordinates. A ring is laid out in a local frame of centre, along and across. smallCircle sends
 * it on to the equal-area net, while nearSideRuns cuts such a ring, or another line of vectors, at
 * the limb of the globe. Both globe projections take their axes from axesOf, and the depth along
 * the centre axis decides between near and far. No state is kept between calls.
 */
#include "figures/site_layout.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace torvelim {

namespace {

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

double dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector3 scaled(const Vector3& v, double factor) {
    return {v.x * factor, v.y * factor, v.z * factor};
}

Vector3 plus(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

// The vector at unit length, or nothing when it has no finite, non-zero length. The components
// are first divided by the largest, so that neither huge nor tiny ones overflow or vanish.
std::optional<Vector3> unitOf(const Vector3& v) {
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return std::nullopt;
    const double largest = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
    if (largest == 0) return std::nullopt;
    const Vector3 w = scaled(v, 1 / largest);
    return scaled(w, 1 / std::sqrt(dot(w, w)));
}

double semiAxisRadians(double degrees) {
    // The finite test comes first because the clamp would let NaN through: NaN gives 0, 200 gives
    // 180 degrees.
    return std::clamp(finiteOr(degrees, 0), 0.0, 180.0) * RAD;
}

}  // namespace

Vector3 globeVector(double latitude, double longitude) {
    return directionToVector(finiteOr(longitude, 0),
                             std::clamp(finiteOr(latitude, 90), -90.0, 90.0), 1);
}

std::vector<Vector3> ovalAbout(const Vector3& centre, const Vector3& towards, double alongDegrees,
                               double acrossDegrees, int pointCount) {
    const Vector3 c = unitOf(centre).value_or(Vector3{0, 0, 1});
    // The unit vector square to the centre in the plane of the centre and `towards`.
    std::optional<Vector3> along;
    // Taking away the part along c leaves the part square to it: about (0, 0, 1), (0.6, 0, 0.8)
    // leaves (0.6, 0, 0), scaled to (1, 0, 0).
    if (const auto t = unitOf(towards)) along = unitOf(plus(*t, scaled(c, -dot(*t, c))));
    // Nearly parallel vectors leave only rounding residue, which unitOf stretches to full length
    // in a direction that may not be square to c.
    if (!along || std::fabs(dot(*along, c)) > 1e-6) {
        // The helper must stay well away from c, or the cross product would vanish.
        const Vector3 helper = std::fabs(c.z) < 0.9 ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
        along = unitOf(cross(c, helper));
    }
    const Vector3 across = cross(c, *along);
    const double a = semiAxisRadians(alongDegrees), b = semiAxisRadians(acrossDegrees);
    // At least 4 keeps the division by pointCount valid; the upper bound limits the memory
    // reserved.
    pointCount = std::clamp(pointCount, 4, 100000);
    std::vector<Vector3> points;
    points.reserve(static_cast<size_t>(pointCount) + 1);
    for (int i = 0; i <= pointCount; ++i) {
        // The last point is the first one exactly, so that the oval closes.
        const double angle = i == pointCount ? 0 : 2 * PI * i / pointCount;
        // With semi-axes of 10 and 5 degrees, the angle 45 gives a distance of sqrt(50 + 12.5),
        // about 7.9 degrees.
        const double offAlong = a * std::cos(angle), offAcross = b * std::sin(angle);
        const double distance = std::hypot(offAlong, offAcross);
        // There is no heading at zero distance, and the divisions below would give NaN.
        if (distance == 0) {
            points.push_back(c);
            continue;
        }
        const Vector3 heading =
            plus(scaled(*along, offAlong / distance), scaled(across, offAcross / distance));
        points.push_back(plus(scaled(c, std::cos(distance)), scaled(heading, std::sin(distance))));
    }
    return points;
}

std::vector<NetPoint> smallCircle(double declination, double inclination, double radiusDegrees,
                                  int pointCount) {
    const Vector3 centre = directionToVector(finiteOr(declination, 0),
                                             std::clamp(finiteOr(inclination, 90), -90.0, 90.0), 1);
    std::vector<NetPoint> points;
    // The centre also serves as `towards`: with equal semi-axes the starting heading does not
    // change the circle.
    for (const Vector3& v : ovalAbout(centre, centre, radiusDegrees, radiusDegrees, pointCount)) {
        const Direction d = vectorToDirection(v);
        points.push_back(equalAreaPoint(d.declination, d.inclination));
    }
    return points;
}

namespace {

struct ViewAxes {
    Vector3 centre, east, north;
};

// East depends on the longitude alone, so the axes stay defined at the poles: for latitude 90,
// longitude 0, north is (-1, 0, 0) and longitude 180 points up.
ViewAxes axesOf(const GlobeView& view) {
    const double latitude = std::clamp(finiteOr(view.latitude, 90), -90.0, 90.0) * RAD;
    const double longitude = finiteOr(view.longitude, 0) * RAD;
    const double sinLat = std::sin(latitude), cosLat = std::cos(latitude);
    const double sinLon = std::sin(longitude), cosLon = std::cos(longitude);
    return {{cosLat * cosLon, cosLat * sinLon, sinLat},
            {-sinLon, cosLon, 0},
            {-sinLat * cosLon, -sinLat * sinLon, cosLat}};
}

// Depth is dropped, so a near and a far point can land on the same spot; callers test the side
// themselves.
PlotPoint projected(const ViewAxes& axes, const Vector3& unit) {
    return {dot(unit, axes.east), dot(unit, axes.north)};
}

}  // namespace

GlobePoint orthographicPoint(const GlobeView& view, const Vector3& point) {
    const auto unit = unitOf(point);
    if (!unit) return {{0, 0}, false};
    const ViewAxes axes = axesOf(view);
    return {projected(axes, *unit), dot(*unit, axes.centre) >= 0};
}

std::vector<std::vector<PlotPoint>> nearSideRuns(const GlobeView& view,
                                                 const std::vector<Vector3>& points) {
    const ViewAxes axes = axesOf(view);
    std::vector<std::vector<PlotPoint>> runs;
    std::vector<PlotPoint> run;
    auto finishRun = [&] {
        // A single point makes no line and is dropped.
        if (run.size() >= 2) runs.push_back(run);
        run.clear();
    };
    std::optional<Vector3> previous;
    for (const Vector3& point : points) {
        const auto unit = unitOf(point);
        // Forgetting the previous point keeps the line from bridging the gap.
        if (!unit) {
            finishRun();
            previous.reset();
            continue;
        }
        const double depth = dot(*unit, axes.centre);
        if (previous) {
            const double previousDepth = dot(*previous, axes.centre);
            // Depths 0.3 and -0.1 give t = 0.75; the signs differ, so the divisor is never zero.
            if ((previousDepth >= 0) != (depth >= 0)) {
                // The segment goes round the limb: it ends or starts where its depth is zero.
                const double t = previousDepth / (previousDepth - depth);
                const Vector3 step = plus(*unit, scaled(*previous, -1));
                // The chord's point lies inside the globe, and unitOf moves it out to the limb.
                if (const auto limb = unitOf(plus(*previous, scaled(step, t))))
                    run.push_back(projected(axes, *limb));
                // On the way back to the near side the limb point opens the new run instead.
                if (depth < 0) finishRun();
            }
        }
        if (depth >= 0) run.push_back(projected(axes, *unit));
        previous = unit;
    }
    // A ring that starts on the near side and crosses the limb comes back as separate first and
    // last runs, not joined.
    finishRun();
    return runs;
}

}  // namespace torvelim
