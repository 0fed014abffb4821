// Angle constants and the conversions between directions and vectors.
//
// Vectors are (x, y, z) = (north, east, down); declination runs from north towards east,
// inclination is positive downwards. Every angle conversion of the program uses PI, RAD and DEG
// below: PI is the ten-decimal value 3.1415926536, not the full-precision pi, so that results
// agree with those of the program's earlier computations to the last digit.
#pragma once

namespace torvelim {

inline constexpr double PI = 3.1415926536;
inline constexpr double RAD = PI / 180;
inline constexpr double DEG = 180 / PI;

struct Vector3 {
    double x = 0, y = 0, z = 0;
};

struct Direction {
    double declination = 0;
    double inclination = 0;
    double length = 0;
};

Vector3 directionToVector(double declination, double inclination, double length);
Direction vectorToDirection(double x, double y, double z);
inline Direction vectorToDirection(const Vector3& v) {
    return vectorToDirection(v.x, v.y, v.z);
}

// A direction on the Schmidt net of unit radius, north up and east right: the Lambert azimuthal
// equal-area projection, r = sqrt(2) sin((90 - |inc|) / 2) (e.g. Butler 1992, ch. 5), which puts
// a horizontal direction on the primitive and equal solid angles on equal areas.
struct EqualAreaPosition {
    double east = 0, north = 0;
};
EqualAreaPosition equalAreaProjection(double declination, double inclination);

}  // namespace torvelim
