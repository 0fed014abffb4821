#include "paleo/orientation.h"

#include <cmath>
#include <numbers>

namespace torvelim {

namespace {

constexpr double radians = std::numbers::pi / 180;

// The unit vector of a direction, at full precision.
Vector3 unit(double azimuth, double plunge) {
    const double a = azimuth * radians, p = plunge * radians;
    return {std::cos(a) * std::cos(p), std::sin(a) * std::cos(p), std::sin(p)};
}

}  // namespace

Vector3 specimenToGeographic(const Vector3& v, double xAzimuth, double xPlunge) {
    const Vector3 a1 = unit(xAzimuth, xPlunge);
    const Vector3 a2 = unit(xAzimuth + 90, 0);
    const Vector3 a3 = unit(xAzimuth + 180, 90 - xPlunge);
    return {v.x * a1.x + v.y * a2.x + v.z * a3.x, v.x * a1.y + v.y * a2.y + v.z * a3.y,
            v.x * a1.z + v.y * a2.z + v.z * a3.z};
}

Vector3 tiltCorrected(const Vector3& v, double dipDirection, double dip) {
    // In axes along the dip direction (u), along dip direction + 90 (w) and down, the bedding
    // is restored by a rotation about w through the dip.
    const double d = dipDirection * radians, t = dip * radians;
    const double u = v.x * std::cos(d) + v.y * std::sin(d);
    const double w = -v.x * std::sin(d) + v.y * std::cos(d);
    const double restoredU = u * std::cos(t) + v.z * std::sin(t);
    const double restoredDown = -u * std::sin(t) + v.z * std::cos(t);
    return {restoredU * std::cos(d) - w * std::sin(d), restoredU * std::sin(d) + w * std::cos(d),
            restoredDown};
}

}  // namespace torvelim
