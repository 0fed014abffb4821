// The automatic step choice on hand-built demagnetisation paths whose components are known, with
// Eigen's eigen-solver as the independent reference for the line, MAD and DANG of a run.
#include "paleo/step_choice.h"

#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "paleo/directions.h"

namespace torvelim {
namespace {

constexpr double degreesPerRadian = 180 / std::numbers::pi;

Vector3 scaled(const Vector3& v, double f) {
    return Vector3{v.x * f, v.y * f, v.z * f};
}
Vector3 sum(const Vector3& a, const Vector3& b) {
    return Vector3{a.x + b.x, a.y + b.y, a.z + b.z};
}
double degreesBetween(const Vector3& a, const Vector3& b) {
    const Eigen::Vector3d u(a.x, a.y, a.z), w(b.x, b.y, b.z);
    return std::acos(std::clamp(u.normalized().dot(w.normalized()), -1.0, 1.0)) * degreesPerRadian;
}

// A path of two components: the low-stability one (lowDirection) gone after lowSteps steps,
// then the stable one (stableDirection) alone, decaying linearly towards the origin.
struct TwoComponentPath {
    double stableDeclination, stableInclination, lowDeclination, lowInclination;
    int lowSteps, stableSteps;
    std::vector<Vector3> steps() const {
        const Vector3 stable = directionToVector(stableDeclination, stableInclination, 1);
        const Vector3 low = directionToVector(lowDeclination, lowInclination, 0.8);
        std::vector<Vector3> path;
        for (int k = 0; k < lowSteps; ++k)
            path.push_back(sum(stable, scaled(low, 1 - static_cast<double>(k) / lowSteps)));
        for (int k = 0; k < stableSteps; ++k)
            path.push_back(scaled(stable, 1 - 0.9 * k / (stableSteps - 1.0)));
        return path;
    }
};

class ExactPath : public testing::TestWithParam<TwoComponentPath> {};

// Without noise the stable steps lie exactly on a line through the origin: the choice is exactly
// those steps, anchored, with MAD and DANG 0 and the line the stable direction.
TEST_P(ExactPath, ChoosesTheStableStepsAnchored) {
    const TwoComponentPath& path = GetParam();
    const std::vector<Vector3> steps = path.steps();
    const StepChoiceOutcome outcome = chooseComponentSteps(steps);
    ASSERT_TRUE(outcome.choice) << outcome.why;
    const StepChoice& choice = *outcome.choice;
    // The first stable step (the last of the low-stability removal lies on both lines).
    EXPECT_EQ(choice.first, path.lowSteps);
    EXPECT_EQ(choice.last, path.lowSteps + path.stableSteps - 1);
    EXPECT_TRUE(choice.anchored);
    EXPECT_NEAR(choice.mad, 0, 1e-5);
    EXPECT_NEAR(choice.dang, 0, 1e-5);
    const Vector3 stable = directionToVector(path.stableDeclination, path.stableInclination, 1);
    EXPECT_LT(degreesBetween(choice.freeLine, stable), 1e-5);
    EXPECT_LT(degreesBetween(choice.anchoredLine, stable), 1e-5);
}

INSTANTIATE_TEST_SUITE_P(KnownComponents, ExactPath,
                         testing::Values(TwoComponentPath{10, 45, 200, -30, 4, 5},
                                         TwoComponentPath{350, -60, 90, 10, 3, 4},
                                         TwoComponentPath{123, 5, 20, 70, 6, 8},
                                         TwoComponentPath{270, 80, 0, 0, 10, 12}));

// Reference figures of one run from Eigen: the free line's MAD and DANG.
struct ReferenceFigures {
    double mad, dang;
    Eigen::Vector3d line;
};
ReferenceFigures referenceFigures(const std::vector<Vector3>& run) {
    Eigen::Vector3d centre = Eigen::Vector3d::Zero();
    for (const Vector3& p : run) centre += Eigen::Vector3d(p.x, p.y, p.z);
    centre /= static_cast<double>(run.size());
    Eigen::Matrix3d scatter = Eigen::Matrix3d::Zero();
    for (const Vector3& p : run) {
        const Eigen::Vector3d d = Eigen::Vector3d(p.x, p.y, p.z) - centre;
        scatter += d * d.transpose();
    }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(scatter);
    const Eigen::Vector3d l = solver.eigenvalues();  // ascending
    Eigen::Vector3d line = solver.eigenvectors().col(2);
    const Eigen::Vector3d sense(run.front().x - run.back().x, run.front().y - run.back().y,
                                run.front().z - run.back().z);
    if (line.dot(sense) < 0) line = -line;
    ReferenceFigures r;
    r.mad = std::atan(std::sqrt((l(0) + l(1)) / l(2))) * degreesPerRadian;
    r.dang = std::acos(std::clamp(line.dot(centre.normalized()), -1.0, 1.0)) * degreesPerRadian;
    r.line = line;
    return r;
}

// A noisy straight run (a scatter Eigen solves independently) after a bend: the reported MAD,
// DANG and line are those of the chosen run.
TEST(StepChoice, FiguresAgreeWithEigenOnTheChosenRun) {
    const std::vector<Vector3> steps = {{3.0, 1.0, 2.0},    {2.0, 0.2, 1.6},     {1.6, 0.02, 1.15},
                                        {1.21, 0.03, 0.79}, {0.79, -0.02, 0.61}, {0.41, 0.01, 0.4},
                                        {0.2, 0.0, 0.2}};
    const StepChoiceOutcome outcome = chooseComponentSteps(steps);
    ASSERT_TRUE(outcome.choice) << outcome.why;
    const StepChoice& choice = *outcome.choice;
    const std::vector<Vector3> run(steps.begin() + choice.first, steps.begin() + choice.last + 1);
    const ReferenceFigures r = referenceFigures(run);
    EXPECT_NEAR(choice.mad, r.mad, 1e-6);
    EXPECT_NEAR(choice.dang, r.dang, 1e-6);
    EXPECT_LT(degreesBetween(choice.freeLine, Vector3{r.line.x(), r.line.y(), r.line.z()}), 1e-6);
    // The bend at the second step keeps the first one out.
    EXPECT_GE(choice.first, 1);
    EXPECT_EQ(choice.last, 6);
}

// A run that heads away from the origin (a component that is not the one left at the end)
// qualifies only if its DANG is within the limit: a straight path offset from the origin is
// refused with the DANG reason.
TEST(StepChoice, StraightPathMissingTheOriginIsRefused) {
    std::vector<Vector3> steps;
    for (int k = 0; k < 6; ++k) steps.push_back(Vector3{1.0 - 0.1 * k, 1.0, 0.5});
    const StepChoiceOutcome outcome = chooseComponentSteps(steps);
    EXPECT_FALSE(outcome.choice);
    EXPECT_EQ(outcome.why, "no run of 3 or more steps has MAD <= 10 and DANG <= 10");
}

// A run that stops before the last step is not anchored: a path whose last two steps turn away
// from the line through the origin.
TEST(StepChoice, RunBeforeTheEndIsFree) {
    const Vector3 stable = directionToVector(30, 40, 1);
    std::vector<Vector3> steps;
    for (int k = 0; k < 6; ++k) steps.push_back(scaled(stable, 1 - 0.12 * k));
    steps.push_back(Vector3{0.0, -0.6, 0.1});
    steps.push_back(Vector3{-0.4, 0.3, -0.5});
    const StepChoiceOutcome outcome = chooseComponentSteps(steps);
    ASSERT_TRUE(outcome.choice) << outcome.why;
    EXPECT_EQ(outcome.choice->first, 0);
    EXPECT_EQ(outcome.choice->last, 5);
    EXPECT_FALSE(outcome.choice->anchored);
}

struct BadInput {
    const char* name;
    std::vector<Vector3> steps;
    const char* why;
};

class BadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(BadInputs, AnswerNoneWithTheReason) {
    const StepChoiceOutcome outcome = chooseComponentSteps(GetParam().steps);
    EXPECT_FALSE(outcome.choice);
    EXPECT_EQ(outcome.why, GetParam().why);
}

const Vector3 same{0.3, -1.7, 2.9};
const double nan = std::numeric_limits<double>::quiet_NaN();
const double huge = std::numeric_limits<double>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, BadInputs,
    testing::Values(
        BadInput{"NoStep", {}, "fewer than 3 steps"},
        BadInput{"OneStep", {{1, 2, 3}}, "fewer than 3 steps"},
        BadInput{"TwoSteps", {{1, 2, 3}, {0.5, 1, 1.5}}, "fewer than 3 steps"},
        BadInput{"AllEqual",
                 {same, same, same, same, same},
                 "the steps do not spread along a line (every step the same vector)"},
        BadInput{"ZeroIntensities",
                 {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
                 "every step has zero intensity"},
        // The centre of mass of every run is the origin: no direction to compare the line with.
        BadInput{"SymmetricAboutTheOrigin",
                 {{1, 0, 0}, {0, 0, 0}, {-1, 0, 0}},
                 "no run of steps has a centre of mass away from the origin"},
        // Three steps on a line through the origin, one of them replaced by a huge spurious
        // vector: every run holds it.
        BadInput{"HugeSpuriousStep",
                 {{1, 1, 1}, {-300, 900, -500}, {0.2, 0.2, 0.2}},
                 "no run of 3 or more steps has MAD <= 10 and DANG <= 10"},
        BadInput{"NotANumber",
                 {{nan, 0, 0}, {nan, 1, 0}, {nan, 2, 0}},
                 "the steps do not spread along a line (every step the same vector)"},
        BadInput{"Overflow",
                 {{huge, huge, 0}, {-huge, huge, 0}, {huge, -huge, 0}},
                 "the steps do not spread along a line (every step the same vector)"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// A huge spurious step in a longer path is left out by the run: the choice is the straight part
// after it.
TEST(StepChoice, RunAvoidsASpuriousStep) {
    const Vector3 stable = directionToVector(200, -35, 2);
    std::vector<Vector3> steps;
    for (int k = 0; k < 9; ++k) steps.push_back(scaled(stable, 1 - 0.1 * k));
    steps[3] = Vector3{40, -70, 10};
    const StepChoiceOutcome outcome = chooseComponentSteps(steps);
    ASSERT_TRUE(outcome.choice) << outcome.why;
    EXPECT_EQ(outcome.choice->first, 4);
    EXPECT_EQ(outcome.choice->last, 8);
    EXPECT_TRUE(outcome.choice->anchored);
}

}  // namespace
}  // namespace torvelim
