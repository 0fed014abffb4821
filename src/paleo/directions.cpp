// Conversions between directions (declination, inclination, length) and vectors (north, east,
// down), with the program's own PI. The loader turns every step into a vector and every
// difference vector back into a direction with these; the fits turn their axes into directions.
#include "paleo/directions.h"

#include <algorithm>
#include <cmath>

namespace torvelim {

Vector3 directionToVector(double declination, double inclination, double length) {
    const double declinationRadians = declination * RAD;
    const double inclinationRadians = inclination * RAD;
    Vector3 v;
    v.x = length * std::cos(declinationRadians) * std::cos(inclinationRadians);
    v.y = length * std::sin(declinationRadians) * std::cos(inclinationRadians);
    v.z = length * std::sin(inclinationRadians);
    return v;
}

namespace {

// The declination of a vector with a horizontal part, 0 <= D < 360: the angle of |y / x| and
// the quadrant tests in their fixed order. A vector along the y axis has no quotient; it points
// east (90) or west (270).
double declinationOf(double x, double y) {
    if (x == 0) return y > 0 ? 90 : 270;
    const double base = std::atan(std::fabs(y / x)) * DEG;
    if (y > 0 && x < 0) return 180 - base;
    if (y < 0 && x < 0) return 180 + base;
    if (y < 0 && x > 0) return 360 - base;
    return base;
}

// The direction of a vector of finite components whose squares neither overflow nor vanish.
Direction directionOfOrdinary(double x, double y, double z) {
    Direction d;
    const double horizontalSquared = x * x + y * y;
    if (horizontalSquared == 0) {
        // Straight down, straight up, or no vector at all.
        d.declination = (x == 0 && y == 0) ? 0 : declinationOf(x, y);
        d.inclination = z > 0 ? 90 : (z < 0 ? -90 : 0);
        d.length = std::fabs(z);
        return d;
    }
    d.declination = declinationOf(x, y);
    d.inclination = std::atan(z / std::sqrt(horizontalSquared)) * DEG;
    d.length = std::sqrt(horizontalSquared + z * z);
    return d;
}

}  // namespace

Direction vectorToDirection(double x, double y, double z) {
    if (std::isnan(x) || std::isnan(y) || std::isnan(z)) return Direction{};
    if (std::isinf(x) || std::isinf(y) || std::isinf(z)) {
        // The direction is that of the infinite components; the length stays infinite.
        auto limit = [](double v) { return std::isinf(v) ? std::copysign(1.0, v) : 0.0; };
        Direction d = directionOfOrdinary(limit(x), limit(y), limit(z));
        d.length = HUGE_VAL;
        return d;
    }
    const double largest = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
    if (largest == 0) return Direction{};
    if (largest < 1e-150 || largest > 1e150) {
        // Squares of such components underflow or overflow: the angles come from the vector
        // scaled by its largest component, and the length is scaled back.
        Direction d = directionOfOrdinary(x / largest, y / largest, z / largest);
        d.length *= largest;
        return d;
    }
    return directionOfOrdinary(x, y, z);
}

EqualAreaPosition equalAreaProjection(double declination, double inclination) {
    const double r = std::sqrt(2.0) * std::sin((90 - std::fabs(inclination)) / 2 * RAD);
    return {r * std::sin(declination * RAD), r * std::cos(declination * RAD)};
}

}  // namespace torvelim
