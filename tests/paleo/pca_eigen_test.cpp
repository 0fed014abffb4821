// An independent check of the closed-form fit: Eigen's self-adjoint eigen-solver on the same
// scatter matrices, for thousands of random demagnetisation paths (two components, measurement
// noise), fitted over random runs of consecutive steps, with and without the origin entry.
//
// The reference follows the fit's own rules: the centre is the mean, or the origin when a point
// is the zero vector; the scatter is not divided by the number of points; the line points from
// the last point towards the first; the pole is the cross product of the two leading
// eigenvectors, turned into the lower hemisphere. Where the answer is nearly undefined (nearly
// equal eigenvalues, an eigenvector nearly perpendicular to north, which the cofactor solution
// divides by, or a nearly flat point set, whose plane MAD the single-precision cube-root
// exponent moves on purpose) the comparison of that value is left out.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "paleo/directions.h"
#include "paleo/pca.h"

namespace torvelim {
namespace {

constexpr double toleranceDegrees = 0.01;
constexpr double trueDegreesPerRadian = 180 / std::numbers::pi;

Eigen::Vector3d unitVector(double declination, double inclination) {
    const Vector3 v = directionToVector(declination, inclination, 1);
    return {v.x, v.y, v.z};
}

double degreesBetween(const Eigen::Vector3d& a, const Eigen::Vector3d& b) {
    const double cosine = std::clamp(a.normalized().dot(b.normalized()), -1.0, 1.0);
    return std::acos(cosine) * trueDegreesPerRadian;
}

struct Reference {
    double lambda1, lambda2, lambda3;  // largest first
    Eigen::Vector3d line, second, pole;
    double lineMad, planeMad;
};

Reference referenceFit(const MarkedSet& marked) {
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    bool anchored = false;
    for (const MarkedPoint& p : marked.points) {
        centre += Eigen::Vector3d(p.x, p.y, p.z);
        anchored = anchored || (p.x == 0 && p.y == 0 && p.z == 0);
    }
    centre = anchored ? Eigen::Vector3d::Zero() : Eigen::Vector3d(centre / marked.markedCount());
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const MarkedPoint& p : marked.points) {
        const Eigen::Vector3d d = Eigen::Vector3d(p.x, p.y, p.z) - centre;
        scatter += d * d.transpose();
    }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    Reference r;
    r.lambda1 = solver.eigenvalues()(2);
    r.lambda2 = solver.eigenvalues()(1);
    r.lambda3 = solver.eigenvalues()(0);
    r.line = solver.eigenvectors().col(2);
    r.second = solver.eigenvectors().col(1);
    const MarkedPoint& first = marked.points.front();
    const MarkedPoint& last = marked.points.back();
    if (r.line.dot(Eigen::Vector3d(first.x - last.x, first.y - last.y, first.z - last.z)) < 0)
        r.line = -r.line;
    r.pole = r.line.cross(r.second);
    if (r.pole.z() < 0) r.pole = -r.pole;
    r.lineMad = std::atan(std::sqrt((r.lambda2 + r.lambda3) / r.lambda1)) * trueDegreesPerRadian;
    r.planeMad = std::atan(std::sqrt(std::fabs(r.lambda3 / r.lambda2 + r.lambda3 / r.lambda1))) *
                 trueDegreesPerRadian;
    return r;
}

// A demagnetisation path: a soft component removed early and a hard one decaying to the
// origin, each step with isotropic measurement noise.
std::vector<Eigen::Vector3d> demagnetisationPath(std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    std::normal_distribution<double> gauss(0, 1);
    auto randomDirection = [&] {
        return unitVector(360 * unit(random),
                          std::asin(2 * unit(random) - 1) * trueDegreesPerRadian);
    };
    const Eigen::Vector3d hard = randomDirection() * (1 + 9 * unit(random));
    const Eigen::Vector3d soft = randomDirection() * (0.2 + 5 * unit(random));
    const int steps = 4 + static_cast<int>(unit(random) * 16);
    const double noise = (0.002 + 0.05 * unit(random)) * hard.norm();
    const double softDecay = 0.1 + 0.4 * unit(random);
    const double hardShape = 1.5 + unit(random);
    std::vector<Eigen::Vector3d> path;
    for (int k = 0; k < steps; ++k) {
        const double f = static_cast<double>(k) / (steps - 1);
        const double softPart = std::exp(-f / softDecay) * (1 - f);
        const double hardPart = 1 - std::pow(f, hardShape);
        path.push_back(hard * hardPart + soft * softPart +
                       Eigen::Vector3d(gauss(random), gauss(random), gauss(random)) * noise);
    }
    return path;
}

TEST(PrincipalComponentsAgainstEigen, AgreeWithinAHundredthOfADegree) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> unit(0, 1);
    const int trials = 6000;
    int lineCompared = 0, poleCompared = 0, planeMadCompared = 0;
    for (int trial = 0; trial < trials; ++trial) {
        const bool withOrigin = trial % 2 == 1;
        const std::vector<Eigen::Vector3d> path = demagnetisationPath(random);
        const int steps = static_cast<int>(path.size());
        const int first = static_cast<int>(unit(random) * (steps - 2));
        const int last = std::min(steps - 1, first + 2 + static_cast<int>(unit(random) * steps));
        MarkedSet marked;
        for (int k = first; k <= last; ++k) {
            MarkedPoint p;
            p.stepIndex = k + 1;
            p.x = path[k].x();
            p.y = path[k].y();
            p.z = path[k].z();
            marked.points.push_back(p);
        }
        if (withOrigin) marked.points.push_back(MarkedPoint{steps + 1});
        ASSERT_GE(marked.markedCount(), 3);

        const Reference reference = referenceFit(marked);
        const auto fit = fitPrincipalComponents(marked);
        ASSERT_TRUE(fit.has_value()) << "trial " << trial;
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", " << marked.markedCount()
                                          << " points" << (withOrigin ? " with the origin" : ""));

        // The line MAD is well conditioned everywhere on such paths.
        EXPECT_NEAR(fit->line.mad, reference.lineMad, toleranceDegrees);

        const double gap12 = (reference.lambda1 - reference.lambda2) / reference.lambda1;
        const double gap23 = (reference.lambda2 - reference.lambda3) / reference.lambda1;
        const bool lineDefined = gap12 * std::fabs(reference.line.x()) >= 1e-4;
        const bool secondDefined = gap23 * std::fabs(reference.second.x()) >= 1e-4;
        if (lineDefined) {
            ++lineCompared;
            EXPECT_LT(degreesBetween(unitVector(fit->line.declination, fit->line.inclination),
                                     reference.line),
                      toleranceDegrees);
        }
        if (lineDefined && secondDefined) {
            ++poleCompared;
            EXPECT_LT(degreesBetween(unitVector(fit->plane.declination, fit->plane.inclination),
                                     reference.pole),
                      toleranceDegrees);
        }
        if (reference.lambda2 * reference.lambda3 / (reference.lambda1 * reference.lambda1) >=
            1e-8) {
            ++planeMadCompared;
            EXPECT_NEAR(fit->plane.mad, reference.planeMad, toleranceDegrees);
        }
    }
    // The filters leave out the nearly undefined cases only, not the bulk of the paths.
    EXPECT_GT(lineCompared, trials * 9 / 10);
    EXPECT_GT(poleCompared, trials * 8 / 10);
    EXPECT_GT(planeMadCompared, trials * 7 / 10);
}

}  // namespace
}  // namespace torvelim
