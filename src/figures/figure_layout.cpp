/*
 * Turns directions, vectors and intensities into plot coordinates and axis ranges, without drawing
 * and without shared state. Incoming numbers pass through finiteOr or plotted before the
 * arithmetic, so a NaN in one step yields a fallback value and does not spread to sums or ranges.
 * greatCircle works in vectors and sends its points back through equalAreaPoint, so curves and
 * single markers follow the same projection.
 */
#include "figures/figure_layout.h"

#include <algorithm>
#include <cmath>

namespace torvelim {

namespace {

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

// A plotted coordinate: finite, and small enough that differences of two stay finite.
double plotted(double value) {
    return std::clamp(finiteOr(value, 0), -1e300, 1e300);
}

}  // namespace

NetPoint equalAreaPoint(double declination, double inclination) {
    declination = finiteOr(declination, 0);
    // A non-finite inclination becomes 90, vertical down.
    inclination = std::clamp(finiteOr(inclination, 90), -90.0, 90.0);
    const EqualAreaPosition position = equalAreaProjection(declination, inclination);
    return {{position.east, position.north}, inclination >= 0};
}

PlotPoint horizontalProjection(const Vector3& v) {
    return {plotted(v.y), plotted(v.x)};
}

PlotPoint verticalProjection(const Vector3& v, VerticalPlane plane) {
    if (plane == VerticalPlane::northSouth) return {plotted(v.z), plotted(v.x)};
    return {plotted(v.y), plotted(-v.z)};
}

VerticalPlane verticalPlaneFor(std::span<const Vector3> steps) {
    double north = 0, east = 0;
    for (const Vector3& v : steps) {
        north += finiteOr(v.x, 0);
        east += finiteOr(v.y, 0);
    }
    // The larger component of the sum decides; the signs do not matter. A tie or an empty list
    // gives northSouth, since 0 >= 0 holds.
    return std::fabs(north) >= std::fabs(east) ? VerticalPlane::northSouth
                                               : VerticalPlane::eastWest;
}

std::vector<double> decayValues(std::span<const double> intensities) {
    std::vector<double> values(intensities.size(), 0);
    if (intensities.empty()) return values;
    // A non-finite first intensity counts as zero here and also falls back to the largest: 0, 2, 4
    // gives divisor 4 and the values 0, 0.5, 1.
    double divisor = finiteOr(std::fabs(intensities[0]), 0);
    if (divisor == 0)
        for (double intensity : intensities)
            divisor = std::max(divisor, finiteOr(std::fabs(intensity), 0));
    if (divisor == 0) return values;
    for (size_t i = 0; i < intensities.size(); ++i)
        values[i] = std::min(finiteOr(std::fabs(intensities[i]), 0) / divisor, 1e300);
    return values;
}

int tickCountOf(const AxisScale& scale) {
    // A zero tick makes this quotient infinite or NaN, which is caught below before the cast to
    // int.
    const double count = std::round((scale.high - scale.low) / scale.tick);
    return std::isfinite(count) ? static_cast<int>(std::clamp(count, 0.0, 100.0)) : 0;
}

AxisScale axisScaleFor(double low, double high) {
    low = plotted(low);
    high = plotted(high);
    if (low > high) std::swap(low, high);
    double span = high - low;
    if (!(span > 1e-290)) {
        // A span too small for ticks to be told apart becomes a unit span, or for a value too large
        // for that to show, a span of its own size.
        const double half = std::max(0.5, std::fabs(low) * 1e-3);
        low -= half;
        high += half;
        span = high - low;
    }
    // Aims at about four intervals and rounds the spacing up. For 0 to 7, raw is 1.75 and power 1,
    // so the tick is 2 and the range becomes 0 to 8.
    const double raw = span / 4;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double tick = power;
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (raw <= factor * power) {
            tick = factor * power;
            break;
        }
    // A bound a rounding error away from a tick stays on that tick.
    const double slack = 1e-9;
    return {std::floor(low / tick + slack) * tick, std::ceil(high / tick - slack) * tick, tick};
}

std::vector<NetPoint> greatCircle(double poleDeclination, double poleInclination, int pointCount) {
    const Vector3 pole = directionToVector(
        finiteOr(poleDeclination, 0), std::clamp(finiteOr(poleInclination, 90), -90.0, 90.0), 1);
    // Two unit vectors perpendicular to the pole and to each other span the plane.
    Vector3 helper = std::fabs(pole.z) < 0.9 ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
    Vector3 u{pole.y * helper.z - pole.z * helper.y, pole.z * helper.x - pole.x * helper.z,
              pole.x * helper.y - pole.y * helper.x};
    const double length = std::sqrt(u.x * u.x + u.y * u.y + u.z * u.z);
    u = {u.x / length, u.y / length, u.z / length};
    const Vector3 w{pole.y * u.z - pole.z * u.y, pole.z * u.x - pole.x * u.z,
                    pole.x * u.y - pole.y * u.x};
    std::vector<NetPoint> points;
    pointCount = std::max(pointCount, 2);
    // The end index is included, so the last point repeats the first and the curve closes:
    // pointCount + 1 points.
    for (int i = 0; i <= pointCount; ++i) {
        const double angle = 2 * PI * i / pointCount;
        const Vector3 v{u.x * std::cos(angle) + w.x * std::sin(angle),
                        u.y * std::cos(angle) + w.y * std::sin(angle),
                        u.z * std::cos(angle) + w.z * std::sin(angle)};
        const Direction d = vectorToDirection(v);
        points.push_back(equalAreaPoint(d.declination, d.inclination));
    }
    return points;
}

}  // namespace torvelim
