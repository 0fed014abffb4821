// Speed of the closed-form principal component fit against Eigen's self-adjoint eigen-solver on
// the same scatter matrices (those of realistic demagnetisation paths), each producing the same
// results: line and pole directions and both MADs. Prints the ratio of the times at the end.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "paleo/directions.h"
#include "paleo/pca.h"

namespace {

using torvelim::ScatterMatrix;

// One fit problem in the form both solvers take it. The summing over points is done beforehand, so
// the timed loops cover only the eigenproblem and the conversion of its results.
struct FitInput {
    ScatterMatrix scatter;
    // First point minus last. An axis has two opposite directions, and the fitted line takes the
    // one whose dot product with this vector is not negative.
    double senseX, senseY, senseZ;
    int pointCount;
};

// Scatter matrices of runs of 3 to 12 steps of two-component paths with noise, about their
// centre or (every other one) about the origin.
const std::vector<FitInput>& inputs() {
    // Built once, on the first call, from a fixed seed, so the three benchmarks work through the
    // same 4096 matrices in the same order. Each benchmark calls inputs() before its timed loop,
    // which keeps this work out of the times.
    static const std::vector<FitInput> all = [] {
        std::mt19937_64 random(99);
        std::uniform_real_distribution<double> unit(0, 1);
        std::normal_distribution<double> gauss(0, 1);
        std::vector<FitInput> result;
        for (int i = 0; i < 4096; ++i) {
            const torvelim::Vector3 hard = torvelim::directionToVector(
                360 * unit(random), 180 * unit(random) - 90, 1 + 9 * unit(random));
            const torvelim::Vector3 soft = torvelim::directionToVector(
                360 * unit(random), 180 * unit(random) - 90, 0.2 + 3 * unit(random));
            const int n = 3 + static_cast<int>(unit(random) * 10);
            torvelim::MarkedSet marked;
            for (int k = 0; k < n; ++k) {
                // f runs from 0 to (n - 1) / n, so hard fades but never vanishes, while soft dies
                // away much faster. With n = 4 the last point has f = 0.75, h = 0.4375 and s =
                // 0.05.
                const double f = static_cast<double>(k) / n;
                const double h = 1 - f * f, s = std::exp(-4 * f);
                torvelim::MarkedPoint p;
                p.x = hard.x * h + soft.x * s + 0.03 * gauss(random);
                p.y = hard.y * h + soft.y * s + 0.03 * gauss(random);
                p.z = hard.z * h + soft.z * s + 0.03 * gauss(random);
                marked.points.push_back(p);
            }
            // Appended at the end, so for odd i this is also the point that back() gives for the
            // sense below.
            if (i % 2 == 1) marked.points.push_back(torvelim::MarkedPoint{});
            double mx = 0, my = 0, mz = 0;
            // For odd i the means stay zero, and the deviations below are then the coordinates
            // themselves.
            if (i % 2 == 0) {
                for (const auto& p : marked.points) {
                    mx += p.x / marked.markedCount();
                    my += p.y / marked.markedCount();
                    mz += p.z / marked.markedCount();
                }
            }
            FitInput input{};
            for (const auto& p : marked.points) {
                const double dx = p.x - mx, dy = p.y - my, dz = p.z - mz;
                // The sums are not divided by the number of points: a common factor leaves the
                // eigenvectors alone and cancels in the eigenvalue ratios of the MADs.
                input.scatter.A += dx * dx;
                input.scatter.B += dx * dy;
                input.scatter.C += dx * dz;
                input.scatter.D += dy * dy;
                input.scatter.E += dy * dz;
                input.scatter.F += dz * dz;
            }
            input.senseX = marked.points.front().x - marked.points.back().x;
            input.senseY = marked.points.front().y - marked.points.back().y;
            input.senseZ = marked.points.front().z - marked.points.back().z;
            input.pointCount = marked.markedCount();
            result.push_back(input);
        }
        return result;
    }();
    return all;
}

void closedForm(benchmark::State& state) {
    const auto& all = inputs();
    size_t i = 0;
    for (auto _ : state) {
        const FitInput& in = all[i++ % all.size()];
        auto fit =
            torvelim::fitScatterMatrix(in.scatter, in.senseX, in.senseY, in.senseZ, in.pointCount);
        benchmark::DoNotOptimize(fit);
    }
}

// The same results from Eigen's decomposition: oriented line, pole in the lower hemisphere,
// both MADs, the directions by the program's conversion.
template <bool direct>
void eigenSolver(benchmark::State& state) {
    const auto& all = inputs();
    size_t i = 0;
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
    for (auto _ : state) {
        const FitInput& in = all[i++ % all.size()];
        const ScatterMatrix& s = in.scatter;
        Eigen::Matrix3d m;
        m << s.A, s.B, s.C, s.B, s.D, s.E, s.C, s.E, s.F;
        // Decided at compile time, so the timed loop carries no test for the variant.
        if constexpr (direct) {
            solver.computeDirect(m);
        } else {
            solver.compute(m);
        }
        const Eigen::Vector3d lambda = solver.eigenvalues();
        // Eigen sorts the eigenvalues in increasing order: column 2 is the axis of greatest
        // scatter, column 0 that of least.
        Eigen::Vector3d line = solver.eigenvectors().col(2);
        if (line.dot(Eigen::Vector3d(in.senseX, in.senseY, in.senseZ)) < 0) line = -line;
        // The cross product of the two larger axes lies along column 0, the normal of the best
        // plane. Its sign is arbitrary, hence the flip that follows.
        Eigen::Vector3d pole = line.cross(solver.eigenvectors().col(1));
        if (pole.z() < 0) pole = -pole;
        torvelim::PrincipalComponents fit;
        const auto lineDirection = torvelim::vectorToDirection(line.x(), line.y(), line.z());
        const auto poleDirection = torvelim::vectorToDirection(pole.x(), pole.y(), pole.z());
        fit.line.declination = lineDirection.declination;
        fit.line.inclination = static_cast<float>(lineDirection.inclination);
        // With eigenvalues 1, 3 and 100 the line gives atan(sqrt(4 / 100)), about 11.3 degrees,
        // and the plane below atan(sqrt(1 / 3 + 1 / 100)), about 30.4 degrees.
        fit.line.mad = std::atan(std::sqrt((lambda(1) + lambda(0)) / lambda(2))) * torvelim::DEG;
        fit.plane.declination = static_cast<float>(poleDirection.declination);
        fit.plane.inclination = static_cast<float>(poleDirection.inclination);
        // For nearly coplanar points the smallest eigenvalue can round to just below zero; fabs
        // keeps such a value from turning the root into NaN.
        fit.plane.mad =
            std::atan(std::sqrt(std::fabs(lambda(0) / lambda(1) + lambda(0) / lambda(2)))) *
            torvelim::DEG;
        fit.plane.n = in.pointCount;
        benchmark::DoNotOptimize(fit);
    }
}

// main() looks the times up by these three names, so a name changed here must change there too.
BENCHMARK(closedForm)->Name("closed_form_fit");
BENCHMARK(eigenSolver<false>)->Name("eigen_selfadjoint_compute");
BENCHMARK(eigenSolver<true>)->Name("eigen_selfadjoint_computeDirect");

// Keeps the time per fit of every run, for the ratio printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Only measured runs are kept, not aggregates such as means over repetitions; a later run
        // of the same name replaces the earlier one. The base class still has to be called, as it
        // prints the usual table.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                nanoseconds[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto& ns = reporter.nanoseconds;
    // A benchmark filter on the command line can leave any of the three out, and at() would then
    // throw. A ratio above 1 means the closed form is faster: 450 ns against 100 ns prints 4.50.
    if (ns.count("closed_form_fit") && ns.count("eigen_selfadjoint_compute") &&
        ns.count("eigen_selfadjoint_computeDirect")) {
        const double closed = ns.at("closed_form_fit");
        std::printf("Eigen compute / closed form: %.2f\n",
                    ns.at("eigen_selfadjoint_compute") / closed);
        std::printf("Eigen computeDirect / closed form: %.2f\n",
                    ns.at("eigen_selfadjoint_computeDirect") / closed);
    }
    benchmark::Shutdown();
    return 0;
}
