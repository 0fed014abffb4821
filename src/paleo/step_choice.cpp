// The automatic choice of a component's steps.
//
// Every contiguous run of at least limits.minSteps steps is fitted with a free line by
// principal component analysis (Kirschvink 1980, Geophys. J. R. astr. Soc. 62, 699-718): the
// first eigenvector of the scatter of the run's points about their mean, with the maximum
// angular deviation MAD = atan(sqrt((l2 + l3) / l1)). A component that decays towards the origin
// has its free line pointing at the run's centre of mass; the angle between the two is DANG
// (Tauxe and Staudigel 2004, Geochem. Geophys. Geosyst. 5, Q02H06; Tauxe 2010, Essentials of
// Paleomagnetism, ch. 9). A run qualifies when MAD <= maxMad, DANG <= maxDang and its steps
// progress along the line (below). Among the qualifying runs the one with the highest score
// n - (MAD + dangWeight * DANG) / degreesPerStep is chosen (n the number of steps; ties go to
// the lower MAD, then to the later run): each further step must cost less than degreesPerStep
// of misfit, so that the steps of a low-stability component, which bend the path away from the
// line and turn the line away from the origin, stay out. DANG weighs three times MAD by
// default: a step of the low-stability component moves the free line off the origin more than
// it widens the scatter about it (the weights were set on the synthetic samples of
// bench/eval_step_choice.cpp). The run is anchored at the origin when it reaches the last
// step, as the end of the demagnetisation is the stable component's end point.
#include "paleo/step_choice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace torvelim {

namespace {

using Matrix3 = std::array<std::array<double, 3>, 3>;

struct Eigen3 {
    std::array<double, 3> values;  // largest first
    Vector3 first;                 // unit eigenvector of the largest value
};

// Cyclic Jacobi rotations of a symmetric 3 x 3 matrix (Golub and Van Loan, Matrix Computations,
// 8.5): converges for every finite matrix, with no division by a vanishing difference.
Eigen3 symmetricEigen(Matrix3 a) {
    Matrix3 v{};
    for (int i = 0; i < 3; ++i) v[i][i] = 1;
    for (int sweep = 0; sweep < 50; ++sweep) {
        const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
        const double diagonal = a[0][0] * a[0][0] + a[1][1] * a[1][1] + a[2][2] * a[2][2];
        if (off <= 1e-30 * diagonal || off == 0) break;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const double t =
                    (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const double vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
    }
    std::array<int, 3> order{0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int i, int j) { return a[i][i] > a[j][j]; });
    Eigen3 result;
    for (int i = 0; i < 3; ++i) result.values[i] = std::max(0.0, a[order[i]][order[i]]);
    const int k = order[0];
    result.first = Vector3{v[0][k], v[1][k], v[2][k]};
    return result;
}

double dot(const Vector3& a, const Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

double degreesBetween(const Vector3& a, const Vector3& b) {
    const double cosine = dot(a, b) / std::sqrt(dot(a, a) * dot(b, b));
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * DEG;
}

Matrix3 scatterAbout(std::span<const Vector3> run, const Vector3& centre) {
    Matrix3 s{};
    for (const Vector3& p : run) {
        const std::array<double, 3> d{p.x - centre.x, p.y - centre.y, p.z - centre.z};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) s[i][j] += d[i] * d[j];
    }
    return s;
}

// A spread this small against the size of the points is rounding, not a line.
constexpr double spreadNoise = 1e-20;

enum class RunVerdict { noLine, noCentre, outsideLimits, qualifies };

struct RunFit {
    RunVerdict verdict = RunVerdict::noLine;
    StepChoice choice;
};

RunFit fitRun(std::span<const Vector3> steps, int first, int last, const StepChoiceLimits& limits) {
    RunFit fit;
    const std::span<const Vector3> run = steps.subspan(first, last - first + 1);
    Vector3 centre{};
    double size = 0;
    for (const Vector3& p : run) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return fit;
        centre.x += p.x / run.size();
        centre.y += p.y / run.size();
        centre.z += p.z / run.size();
        size += dot(p, p);
    }
    if (!std::isfinite(size)) return fit;
    const Eigen3 free = symmetricEigen(scatterAbout(run, centre));
    if (!(free.values[0] > spreadNoise * size)) return fit;
    Vector3 line = free.first;
    const Vector3 sense{run.front().x - run.back().x, run.front().y - run.back().y,
                        run.front().z - run.back().z};
    if (dot(line, sense) < 0) line = Vector3{-line.x, -line.y, -line.z};

    // The steps must progress along the line, as the decay of one component does: each step's
    // position on the line lies between those of the run's first and last steps (within a
    // tenth of that extent). A single huge spurious step among small ones makes a line with
    // them, but not one along which the run progresses; nor does one step that covers more than
    // three quarters of the run's extent alone (a huge spurious step at the start of a run).
    const double start = dot(run.front(), line), end = dot(run.back(), line);
    const double extent = start - end, slack = 0.1 * extent;
    for (size_t k = 0; k < run.size(); ++k) {
        const double at = dot(run[k], line);
        const bool between = at <= start + slack && at >= end - slack;
        const bool oneStepTooLong = k > 0 && std::fabs(dot(run[k - 1], line) - at) > 0.75 * extent;
        if (!between || oneStepTooLong) {
            fit.verdict = RunVerdict::outsideLimits;
            return fit;
        }
    }

    StepChoice& choice = fit.choice;
    choice.first = first;
    choice.last = last;
    choice.anchored = last == static_cast<int>(steps.size()) - 1;
    choice.freeLine = line;
    choice.mad = std::atan(std::sqrt((free.values[1] + free.values[2]) / free.values[0])) * DEG;
    if (!(dot(centre, centre) > spreadNoise * size / run.size())) {
        fit.verdict = RunVerdict::noCentre;
        return fit;
    }
    choice.dang = degreesBetween(line, centre);

    if (!std::isfinite(choice.mad) || !std::isfinite(choice.dang)) {
        fit.verdict = RunVerdict::noLine;
        return fit;
    }
    fit.verdict = choice.mad <= limits.maxMad && choice.dang <= limits.maxDang
                      ? RunVerdict::qualifies
                      : RunVerdict::outsideLimits;
    return fit;
}

// The line through the origin, for the chosen run only: the first eigenvector of the scatter
// about the origin (Kirschvink 1980, anchored fit), turned towards the run's first step.
Vector3 anchoredLineOf(std::span<const Vector3> run) {
    Vector3 through = symmetricEigen(scatterAbout(run, Vector3{})).first;
    if (dot(through, run.front()) < 0) through = Vector3{-through.x, -through.y, -through.z};
    return through;
}

std::string numberText(double value) {
    std::string text = std::to_string(value);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

StepChoiceOutcome chooseComponentSteps(std::span<const Vector3> steps,
                                       const StepChoiceLimits& limits) {
    StepChoiceOutcome outcome;
    const int count = static_cast<int>(steps.size());
    const int minSteps = std::max(limits.minSteps, 3);
    if (count < minSteps) {
        outcome.why = "fewer than " + std::to_string(minSteps) + " steps";
        return outcome;
    }
    if (std::all_of(steps.begin(), steps.end(),
                    [](const Vector3& p) { return p.x == 0 && p.y == 0 && p.z == 0; })) {
        outcome.why = "every step has zero intensity";
        return outcome;
    }
    bool anyLine = false, anyCentre = false;
    double bestScore = 0;
    for (int first = 0; first + minSteps <= count; ++first) {
        for (int last = first + minSteps - 1; last < count; ++last) {
            const RunFit fit = fitRun(steps, first, last, limits);
            anyLine = anyLine || fit.verdict != RunVerdict::noLine;
            anyCentre = anyCentre || fit.verdict == RunVerdict::outsideLimits ||
                        fit.verdict == RunVerdict::qualifies;
            if (fit.verdict != RunVerdict::qualifies) continue;
            const double misfit = fit.choice.mad + limits.dangWeight * fit.choice.dang;
            const double score = fit.choice.stepCount() - misfit / limits.degreesPerStep;
            const bool better = !outcome.choice || score > bestScore ||
                                (score == bestScore && fit.choice.mad <= outcome.choice->mad);
            if (better) {
                outcome.choice = fit.choice;
                bestScore = score;
            }
        }
    }
    if (outcome.choice) {
        StepChoice& choice = *outcome.choice;
        choice.anchoredLine = anchoredLineOf(steps.subspan(choice.first, choice.stepCount()));
        return outcome;
    }
    if (!anyLine)
        outcome.why = "the steps do not spread along a line (every step the same vector)";
    else if (!anyCentre)
        outcome.why = "no run of steps has a centre of mass away from the origin";
    else
        outcome.why = "no run of " + std::to_string(minSteps) +
                      " or more steps has MAD <= " + numberText(limits.maxMad) +
                      " and DANG <= " + numberText(limits.maxDang);
    return outcome;
}

}  // namespace torvelim
