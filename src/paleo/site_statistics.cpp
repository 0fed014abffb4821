// Site means (Fisher 1953; McFadden and McElhinny 1988), virtual geomagnetic poles (Butler 1992)
// and the Fisher mean of a collection's poles. Every value either is finite or is left empty
// with the reason in `why`.
#include "paleo/site_statistics.h"

#include <algorithm>
#include <cmath>

namespace torvelim {

namespace {

Vector3 plus(const Vector3& a, const Vector3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vector3 minus(const Vector3& a, const Vector3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector3 scaled(const Vector3& a, double factor) {
    return {a.x * factor, a.y * factor, a.z * factor};
}
double dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(const Vector3& a) {
    return std::sqrt(dot(a, a));
}
Vector3 unitOf(double declination, double inclination) {
    return directionToVector(declination, inclination, 1);
}
// The angle between two unit vectors in degrees, accurate for small angles too.
double angleBetween(const Vector3& a, const Vector3& b) {
    return std::atan2(norm(cross(a, b)), dot(a, b)) * DEG;
}

// A resultant this much shorter than the count of its unit vectors (relative) is taken as none:
// the vectors cancel out.
constexpr double vanishing = 1e-9;
// N - R below this share of N: the directions coincide (k is not defined, alpha95 is 0).
constexpr double coinciding = 1e-12;

// The 95 % confidence angle from cos alpha95 = 1 - (nEffective - 1) / (k R) (20^(1 / (nEffective
// - 1)) - 1), with (nEffective - 1) / (k R) given as `spreadOverR`; empty beyond 180 degrees.
std::optional<double> alpha95Of(double nEffective, double spreadOverR) {
    const double cosine = 1 - spreadOverR * (std::pow(20.0, 1 / (nEffective - 1)) - 1);
    if (!(cosine >= -1)) return std::nullopt;
    return std::acos(std::min(1.0, cosine)) * DEG;
}

// The point of the great circle with unit pole `pole` nearest to the unit vector `towards`;
// empty when `towards` is the pole itself (every point of the circle is as near).
std::optional<Vector3> nearestOnCircle(const Vector3& pole, const Vector3& towards) {
    const Vector3 inPlane = minus(towards, scaled(pole, dot(towards, pole)));
    const double length = norm(inPlane);
    if (!(length > 1e-12)) return std::nullopt;
    return scaled(inPlane, 1 / length);
}

Direction unitDirection(const Vector3& v) {
    Direction d = vectorToDirection(v);
    d.length = 1;
    return d;
}

}  // namespace

FisherStatistics fisherStatistics(const std::vector<Vector3>& unitVectors) {
    FisherStatistics statistics;
    statistics.n = static_cast<int>(unitVectors.size());
    if (unitVectors.empty()) {
        statistics.why = "no directions";
        return statistics;
    }
    Vector3 sum;
    for (const Vector3& v : unitVectors) sum = plus(sum, v);
    const double n = statistics.n;
    const double r = norm(sum);
    if (!(r > vanishing * n)) {
        statistics.why = "the directions cancel out";
        return statistics;
    }
    statistics.resultant = std::min(r, n);
    statistics.mean = unitDirection(sum);
    if (statistics.n == 1) {
        statistics.resultant = 1;
        statistics.why = "one direction";
        return statistics;
    }
    const double spread = n - statistics.resultant;
    if (spread <= coinciding * n) {
        statistics.alpha95 = 0;
        statistics.why = "identical directions";
        return statistics;
    }
    statistics.precision = (n - 1) / spread;
    statistics.alpha95 = alpha95Of(n, spread / statistics.resultant);
    if (!statistics.alpha95) statistics.why = "too scattered for alpha95";
    return statistics;
}

SiteMean siteMean(const std::vector<SiteDirection>& directions) {
    SiteMean mean;
    std::vector<Vector3> lines, poles;
    for (const SiteDirection& d : directions)
        (d.plane ? poles : lines).push_back(unitOf(d.declination, d.inclination));
    mean.lines = static_cast<int>(lines.size());
    mean.planes = static_cast<int>(poles.size());
    mean.n = mean.lines + mean.planes;
    if (lines.empty()) {
        mean.why = poles.empty() ? "no directions" : "planes only";
        return mean;
    }
    if (poles.empty()) {
        const FisherStatistics fisher = fisherStatistics(lines);
        mean.why = fisher.why;
        if (!fisher.mean) return mean;
        mean.declination = fisher.mean->declination;
        mean.inclination = fisher.mean->inclination;
        mean.resultant = fisher.resultant;
        mean.precision = fisher.precision;
        mean.alpha95 = fisher.alpha95;
        return mean;
    }

    // McFadden and McElhinny (1988): on each plane the point nearest the mean of everything else,
    // plane after plane, until a whole round moves no point by more than 1e-6 degrees.
    Vector3 lineSum;
    for (const Vector3& v : lines) lineSum = plus(lineSum, v);
    const double lineLength = norm(lineSum);
    if (!(lineLength > vanishing * mean.lines)) {
        mean.why = "the lines cancel out";
        return mean;
    }
    std::vector<Vector3> points;
    for (const Vector3& pole : poles) {
        const auto point = nearestOnCircle(pole, scaled(lineSum, 1 / lineLength));
        if (!point) {
            mean.why = "the mean stands at the pole of a plane";
            return mean;
        }
        points.push_back(*point);
    }
    Vector3 total = lineSum;
    for (const Vector3& p : points) total = plus(total, p);
    bool settled = false;
    for (int round = 0; round < 10000 && !settled; ++round) {
        double largestMove = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            const Vector3 others = minus(total, points[i]);
            const double length = norm(others);
            if (!(length > vanishing * mean.n)) {
                mean.why = "the directions cancel out";
                return mean;
            }
            const auto point = nearestOnCircle(poles[i], scaled(others, 1 / length));
            if (!point) {
                mean.why = "the mean stands at the pole of a plane";
                return mean;
            }
            largestMove = std::max(largestMove, angleBetween(*point, points[i]));
            total = plus(others, *point);
            points[i] = *point;
        }
        settled = largestMove <= 1e-6;
    }
    // Sums drift by rounding over many rounds; the resultant is made again from the points.
    total = lineSum;
    for (const Vector3& p : points) total = plus(total, p);
    const double m = mean.lines, n = mean.planes;
    const double r = std::min(norm(total), m + n);
    if (!(r > vanishing * (m + n))) {
        mean.why = "the directions cancel out";
        return mean;
    }
    const Direction direction = unitDirection(total);
    mean.declination = direction.declination;
    mean.inclination = direction.inclination;
    mean.resultant = r;
    for (const Vector3& p : points) mean.planePoints.push_back(unitDirection(p));
    if (!settled) mean.why = "the points on the planes did not settle";
    const double spread = m + n - r;
    if (spread <= coinciding * (m + n)) {
        mean.alpha95 = 0;
        if (mean.why.empty()) mean.why = "identical directions";
        return mean;
    }
    // k = (2M + N - 2) / (2 (M + N - R)), N' = M + N / 2 in alpha95.
    const double k = (2 * m + n - 2) / (2 * spread);
    const double nEffective = m + n / 2;
    mean.precision = k;
    mean.alpha95 = alpha95Of(nEffective, (nEffective - 1) / (k * r));
    if (!mean.alpha95 && mean.why.empty()) mean.why = "too scattered for alpha95";
    return mean;
}

std::optional<VirtualPole> virtualPole(double siteLatitude, double siteLongitude,
                                       const SiteMean& mean) {
    if (!mean.declination || !mean.inclination) return std::nullopt;
    if (!std::isfinite(siteLatitude) || !std::isfinite(siteLongitude) ||
        std::fabs(siteLatitude) > 90)
        return std::nullopt;
    // Butler (1992), 7.1-7.4: the magnetic colatitude p from tan I = 2 cot p, then the pole by
    // spherical trigonometry from the site along the declination.
    const double inclination = *mean.inclination * RAD;
    const double declination = *mean.declination * RAD;
    const double latitude = siteLatitude * RAD;
    const double p = std::atan2(2 * std::cos(inclination), std::sin(inclination));
    const double sinPoleLatitude = std::clamp(
        std::sin(latitude) * std::cos(p) + std::cos(latitude) * std::sin(p) * std::cos(declination),
        -1.0, 1.0);
    const double poleLatitude = std::asin(sinPoleLatitude);
    const double cosPoleLatitude = std::cos(poleLatitude);
    // At a geographic pole every longitude is the pole's: the site's is taken.
    const double beta = cosPoleLatitude > 1e-12
                            ? std::asin(std::clamp(
                                  std::sin(p) * std::sin(declination) / cosPoleLatitude, -1.0, 1.0))
                            : 0.0;
    double longitude = std::cos(p) >= std::sin(latitude) * sinPoleLatitude
                           ? siteLongitude + beta * DEG
                           : siteLongitude + 180 - beta * DEG;
    longitude = std::fmod(longitude, 360.0);
    if (longitude < 0) longitude += 360;
    VirtualPole pole;
    pole.latitude = poleLatitude * DEG;
    pole.longitude = longitude;
    if (mean.alpha95) {
        const double cosP = std::cos(p);
        pole.dp = *mean.alpha95 * (1 + 3 * cosP * cosP) / 2;
        // sin p / cos I = 2 / sqrt(1 + 3 cos^2 I), which stays finite at a vertical mean.
        const double cosI = std::cos(inclination);
        pole.dm = *mean.alpha95 * 2 / std::sqrt(1 + 3 * cosI * cosI);
    }
    return pole;
}

CollectionPole collectionPole(const std::vector<VirtualPole>& poles) {
    CollectionPole collection;
    std::vector<Vector3> vectors;
    for (const VirtualPole& pole : poles) {
        // A pole as a direction: latitude as inclination (z towards the north pole), longitude
        // as declination; a southern pole's antipode is its vector turned round.
        const Vector3 v = unitOf(pole.longitude, pole.latitude);
        if (pole.latitude < 0) {
            ++collection.reversed;
            vectors.push_back(scaled(v, -1));
        } else {
            vectors.push_back(v);
        }
    }
    const FisherStatistics fisher = fisherStatistics(vectors);
    collection.n = fisher.n;
    if (fisher.why == "one direction")
        collection.why = "one pole";
    else if (fisher.why == "identical directions")
        collection.why = "identical poles";
    else if (fisher.why == "the directions cancel out")
        collection.why = "the poles cancel out";
    else if (fisher.why == "no directions")
        collection.why = "no poles";
    else
        collection.why = fisher.why;
    if (!fisher.mean) return collection;
    collection.latitude = fisher.mean->inclination;
    collection.longitude = fisher.mean->declination;
    collection.precision = fisher.precision;
    collection.alpha95 = fisher.alpha95;
    return collection;
}

std::vector<Direction> circleAround(double declination, double inclination, double radius,
                                    int count) {
    const Vector3 centre = unitOf(declination, inclination);
    // Two unit vectors square to the centre and to each other span the circle's plane.
    const Vector3 helper = std::fabs(centre.z) < 0.9 ? Vector3{0, 0, 1} : Vector3{1, 0, 0};
    Vector3 u = cross(centre, helper);
    u = scaled(u, 1 / norm(u));
    const Vector3 w = cross(centre, u);
    std::vector<Direction> points;
    count = std::max(count, 3);
    const double c = std::cos(radius * RAD), s = std::sin(radius * RAD);
    for (int i = 0; i < count; ++i) {
        const double t = 2 * PI * i / count;
        const Vector3 around = plus(scaled(u, std::cos(t)), scaled(w, std::sin(t)));
        points.push_back(unitDirection(plus(scaled(centre, c), scaled(around, s))));
    }
    return points;
}

}  // namespace torvelim
