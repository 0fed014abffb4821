// Principal component line and plane fits of the marked points, in closed form: the eigenvalues
// of the scaled 3 x 3 scatter matrix from the trigonometric solution of its characteristic
// cubic, the eigenvectors from the cofactors of its second and third rows, the pole from the
// cross product of the two leading eigenvectors. The command R of the marking loop and
// torvelim --fit call it.
//
// The order of every operation is fixed, and the cube root uses the single-precision third, so
// that the results agree with the program's earlier computations, in the near-degenerate cases
// too. Inputs for which the closed form has no defined result give "no fit".
#include "paleo/pca.h"

#include <cmath>

#include "paleo/directions.h"

namespace torvelim {

namespace {

// One third rounded to single precision, used as a double.
constexpr double cubeRootExponent = 0.3333333432674408;

struct Vector {
    double x, y, z;
};

// The centre: the mean of the points, or the origin as soon as a point is exactly the zero
// vector (the "CENTRO" entry anchors the fit at the origin).
Vector centreOf(const MarkedSet& marked) {
    const double count = marked.markedCount();
    Vector centre{0, 0, 0};
    for (const MarkedPoint& point : marked.points) {
        centre.x += point.x / count;
        centre.y += point.y / count;
        centre.z += point.z / count;
        if (point.x == 0 && point.y == 0 && point.z == 0) return Vector{0, 0, 0};
    }
    return centre;
}

// Every point enters the scatter, also those after a zero vector; there is no division by the
// number of points.
ScatterMatrix scatterAbout(const MarkedSet& marked, const Vector& centre) {
    ScatterMatrix s;
    for (const MarkedPoint& point : marked.points) {
        const double dx = point.x - centre.x;
        const double dy = point.y - centre.y;
        const double dz = point.z - centre.z;
        s.A += dx * dx;
        s.B += dx * dy;
        s.C += dx * dz;
        s.D += dy * dy;
        s.E += dy * dz;
        s.F += dz * dz;
    }
    return s;
}

bool finite(double v) {
    return std::isfinite(v);
}

// The eigenvector of eigenvalue lambda with its x component fixed at -A, solved from the second
// and third rows of (matrix - lambda I). Not normalised. No value when the rows leave it
// undefined.
std::optional<Vector> eigenvectorOf(const ScatterMatrix& s, double lambda) {
    const double denominator = (s.D - lambda) * (s.F - lambda) - s.E * s.E;
    if (denominator == 0) return std::nullopt;
    Vector v;
    v.x = -s.A;
    v.y = (s.A * s.B * (s.F - lambda) - s.A * s.C * s.E) / denominator;
    v.z = (s.A * s.C * (s.D - lambda) - s.A * s.B * s.E) / denominator;
    if (!finite(v.y) || !finite(v.z)) return std::nullopt;
    return v;
}

struct Eigenvalues {
    double first, second, third;
};

// A positive discriminant is impossible for a symmetric matrix; rounding makes one where two
// eigenvalues are (nearly) equal. Up to this fraction of the size of its two terms it is taken
// as zero; beyond it the matrix is not what the fit can solve.
constexpr double discriminantNoise = 1e-9;

// The eigenvalues, largest first, of the scaled scatter matrix. No value when the cubic's
// solution is undefined.
std::optional<Eigenvalues> eigenvaluesOf(const ScatterMatrix& s) {
    const double A = s.A, B = s.B, C = s.C, D = s.D, E = s.E, F = s.F;
    // Characteristic cubic lambda^3 + p lambda^2 + q lambda + r.
    const double p = -(A + D + F);
    const double q = -(B * B + C * C + E * E - A * D - A * F - D * F);
    const double r = -(A * D * F + 2 * B * C * E - A * (E * E) - D * (C * C) - F * (B * B));
    // Depressed cubic t^3 + a t + b, lambda = t - p / 3.
    const double a = q - p * p / 3;
    const double b = 2 * (p * p * p) / 27 - p * q / 3 + r;
    const double squareTerm = b * b / 4;
    const double cubeTerm = a * a * a / 27;
    double disc = squareTerm + cubeTerm;
    if (disc > 0) {
        if (disc > discriminantNoise * std::fmax(squareTerm, std::fabs(cubeTerm)))
            return std::nullopt;
        disc = 0;
    }
    // The cube roots of c + i s.
    const double c = -b / 2;
    if (c == 0) return std::nullopt;
    const double imaginary = std::sqrt(-disc);
    const double rho = std::sqrt(c * c + imaginary * imaginary);
    double phi;
    if (imaginary == 0) {
        // A real c: its angle is 0 or PI, the limits of the arctangent below as s goes to 0.
        phi = c > 0 ? 0 : PI;
    } else {
        phi = std::atan(imaginary / c);
        if (phi < 0) phi = phi + PI;
    }
    const double g = std::pow(rho, cubeRootExponent);
    double lambda1 = 2 * g * std::cos(phi / 3) - p / 3;
    double lambda2 = 2 * g * std::cos((2 * PI + phi) / 3) - p / 3;
    double lambda3 = 2 * g * std::cos((4 * PI + phi) / 3) - p / 3;
    // Compare and exchange, in this order.
    if (lambda3 > lambda1) std::swap(lambda1, lambda3);
    if (lambda2 > lambda1) std::swap(lambda1, lambda2);
    if (lambda3 > lambda2) std::swap(lambda2, lambda3);
    if (!finite(lambda1) || !finite(lambda2) || !finite(lambda3)) return std::nullopt;
    return Eigenvalues{lambda1, lambda2, lambda3};
}

}  // namespace

std::optional<PrincipalComponents> fitScatterMatrix(const ScatterMatrix& scatter, double senseX,
                                                    double senseY, double senseZ, int pointCount) {
    ScatterMatrix s = scatter;
    if (!finite(s.A) || !finite(s.B) || !finite(s.C) || !finite(s.D) || !finite(s.E) ||
        !finite(s.F))
        return std::nullopt;
    // Scaled so that the absolute values of the six distinct entries add up to 10.
    const double total = std::fabs(s.A) + std::fabs(s.B) + std::fabs(s.C) + std::fabs(s.D) +
                         std::fabs(s.E) + std::fabs(s.F);
    if (total == 0 || !finite(total)) return std::nullopt;
    s = ScatterMatrix{10 * s.A / total, 10 * s.B / total, 10 * s.C / total,
                      10 * s.D / total, 10 * s.E / total, 10 * s.F / total};
    if (s.A == 0) return std::nullopt;  // every point has the same x: both eigenvectors vanish

    const std::optional<Eigenvalues> lambda = eigenvaluesOf(s);
    if (!lambda || lambda->first == 0 || lambda->second == 0) return std::nullopt;

    const std::optional<Vector> first = eigenvectorOf(s, lambda->first);
    const std::optional<Vector> second = eigenvectorOf(s, lambda->second);
    if (!first || !second) return std::nullopt;

    // The line points from the later marked steps towards the earlier ones.
    Vector u = *first;
    if (u.x * senseX + u.y * senseY + u.z * senseZ < 0) u = Vector{-u.x, -u.y, -u.z};
    const Vector w = *second;
    const Vector pole{u.y * w.z - w.y * u.z, w.x * u.z - u.x * w.z, u.x * w.y - w.x * u.y};
    if (u.x == 0 || pole.x == 0 || !finite(pole.y) || !finite(pole.z)) return std::nullopt;

    PrincipalComponents fit;
    const double lineMad = std::atan(std::sqrt((lambda->second + lambda->third) / lambda->first));
    const Direction lineDirection = vectorToDirection(u.x, u.y, u.z);
    fit.line.declination = lineDirection.declination;
    fit.line.inclination = static_cast<float>(lineDirection.inclination);
    fit.line.mad = lineMad * DEG;

    const double planeMad = std::atan(
        std::sqrt(std::fabs(lambda->third / lambda->second + lambda->third / lambda->first)));
    const Direction poleDirection = vectorToDirection(pole.x, pole.y, pole.z);
    float poleDeclination = static_cast<float>(poleDirection.declination);
    float poleInclination = static_cast<float>(poleDirection.inclination);
    // The pole is given in the lower hemisphere, turned round in the single-precision fields:
    // a declination that is 180 in single precision becomes exactly 360 and stays so.
    if (poleInclination < 0) {
        poleInclination = -poleInclination;
        poleDeclination = poleDeclination + 180;
        if (poleDeclination > 360) poleDeclination = poleDeclination - 360;
    }
    fit.plane.declination = poleDeclination;
    fit.plane.inclination = poleInclination;
    fit.plane.mad = planeMad * DEG;
    fit.plane.n = pointCount;

    if (!finite(fit.line.declination) || !finite(fit.line.inclination) || !finite(fit.line.mad) ||
        !finite(fit.plane.declination) || !finite(fit.plane.inclination) || !finite(fit.plane.mad))
        return std::nullopt;
    return fit;
}

std::optional<PrincipalComponents> fitPrincipalComponents(const MarkedSet& marked) {
    if (marked.markedCount() < 3) return std::nullopt;
    for (const MarkedPoint& point : marked.points)
        if (!finite(point.x) || !finite(point.y) || !finite(point.z)) return std::nullopt;
    const Vector centre = centreOf(marked);
    const MarkedPoint& earliest = marked.points.front();
    const MarkedPoint& latest = marked.points.back();
    return fitScatterMatrix(scatterAbout(marked, centre), earliest.x - latest.x,
                            earliest.y - latest.y, earliest.z - latest.z, marked.markedCount());
}

}  // namespace torvelim
