#include "figures/figure_layout.h"

#include <algorithm>
#include <cmath>

namespace torvelim {

namespace {

double finiteOr(double value, double fallback) {
    return std::isfinite(value) ? value : fallback;
}

}  // namespace

NetPoint equalAreaPoint(double declination, double inclination) {
    declination = finiteOr(declination, 0);
    inclination = std::clamp(finiteOr(inclination, 90), -90.0, 90.0);
    const double r = std::sqrt(2.0) * std::sin((90 - std::fabs(inclination)) * RAD / 2);
    return {{r * std::sin(declination * RAD), r * std::cos(declination * RAD)}, inclination >= 0};
}

PlotPoint horizontalProjection(const Vector3& v) {
    return {finiteOr(v.y, 0), finiteOr(v.x, 0)};
}

PlotPoint verticalProjection(const Vector3& v, VerticalPlane plane) {
    if (plane == VerticalPlane::northSouth) return {finiteOr(v.z, 0), finiteOr(v.x, 0)};
    return {finiteOr(v.y, 0), finiteOr(-v.z, 0)};
}

VerticalPlane verticalPlaneFor(std::span<const Vector3> steps) {
    double north = 0, east = 0;
    for (const Vector3& v : steps) {
        north += finiteOr(v.x, 0);
        east += finiteOr(v.y, 0);
    }
    return std::fabs(north) >= std::fabs(east) ? VerticalPlane::northSouth
                                               : VerticalPlane::eastWest;
}

std::vector<double> decayValues(std::span<const double> intensities) {
    std::vector<double> values(intensities.size(), 0);
    if (intensities.empty()) return values;
    double divisor = finiteOr(std::fabs(intensities[0]), 0);
    if (divisor == 0)
        for (double intensity : intensities)
            divisor = std::max(divisor, finiteOr(std::fabs(intensity), 0));
    if (divisor == 0) return values;
    for (size_t i = 0; i < intensities.size(); ++i)
        values[i] = finiteOr(std::fabs(intensities[i]), 0) / divisor;
    return values;
}

AxisScale axisScaleFor(double low, double high) {
    low = finiteOr(low, 0);
    high = finiteOr(high, 0);
    if (low > high) std::swap(low, high);
    double span = high - low;
    if (!(span > 0) || !std::isfinite(span)) {
        low -= 0.5;
        high += 0.5;
        span = 1;
    }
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
