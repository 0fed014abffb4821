// Synthetic demagnetisation paths for the evaluation of the automatic step choice: a stable
// component and a low-stability one of known random directions, each removed linearly over its
// own unblocking range of the treatment, measured with angular and relative intensity noise,
// optionally with one spurious step.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "paleo/directions.h"

namespace torvelim::bench {

struct SyntheticSample {
    std::vector<Vector3> steps;  // north, east, down, in treatment order
    Vector3 stable;              // unit vector of the true stable component
    int stableSteps = 0;         // steps at which only the stable component is left
    int spuriousStep = -1;       // index of the spurious step, -1 when there is none
};

struct SyntheticSettings {
    double angularNoiseDegrees = 2;  // per perpendicular axis, standard deviation
    double relativeNoise = 0.02;     // standard deviation of the intensity, as a fraction
    bool spurious = false;
    int minStableSteps = 4;
};

inline Vector3 randomUnitVector(std::mt19937_64& random) {
    std::normal_distribution<double> gauss(0, 1);
    for (;;) {
        const Vector3 v{gauss(random), gauss(random), gauss(random)};
        const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        if (length > 1e-6) return Vector3{v.x / length, v.y / length, v.z / length};
    }
}

// The vector moved by a small random rotation: two perpendicular normal offsets of the given
// standard deviation (radians), and a normal relative change of its length.
inline Vector3 withNoise(const Vector3& v, double angle, double relative, std::mt19937_64& random) {
    std::normal_distribution<double> gauss(0, 1);
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length == 0) return v;
    const Vector3 u{v.x / length, v.y / length, v.z / length};
    // Two unit vectors perpendicular to u.
    const Vector3 helper = std::fabs(u.x) < 0.9 ? Vector3{1, 0, 0} : Vector3{0, 1, 0};
    Vector3 a{u.y * helper.z - u.z * helper.y, u.z * helper.x - u.x * helper.z,
              u.x * helper.y - u.y * helper.x};
    const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    a = Vector3{a.x / la, a.y / la, a.z / la};
    const Vector3 b{u.y * a.z - u.z * a.y, u.z * a.x - u.x * a.z, u.x * a.y - u.y * a.x};
    const double da = angle * gauss(random), db = angle * gauss(random);
    Vector3 w{u.x + da * a.x + db * b.x, u.y + da * a.y + db * b.y, u.z + da * a.z + db * b.z};
    const double lw = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    const double newLength = length * std::max(0.0, 1 + relative * gauss(random));
    return Vector3{w.x / lw * newLength, w.y / lw * newLength, w.z / lw * newLength};
}

// stepCount steps at treatments 0 .. 1. The low-stability component (0.3 to 1.5 times the
// stable one, at least 30 degrees from it) is gone at treatment tLow; the stable one unblocks
// from tStart (before tLow or at it) to the last step, which keeps 2 to 10 % of it. At least
// minStableSteps steps hold only the stable component. The spurious step, anywhere after the
// first, is a vector of random direction of 1 to 3 times the first step's intensity.
inline SyntheticSample makeSyntheticSample(int stepCount, const SyntheticSettings& settings,
                                           std::mt19937_64& random) {
    std::uniform_real_distribution<double> unit(0, 1);
    SyntheticSample sample;
    sample.stable = randomUnitVector(random);
    Vector3 low;
    do {
        low = randomUnitVector(random);
    } while (low.x * sample.stable.x + low.y * sample.stable.y + low.z * sample.stable.z >
             std::cos(30 * RAD));
    const double lowSize = 0.3 + 1.2 * unit(random);
    const int last = stepCount - 1;
    // The first step with only the stable component left: between step 2 and the last step
    // that leaves minStableSteps.
    const int firstClean = 2 + static_cast<int>(unit(random) * (last - settings.minStableSteps));
    sample.stableSteps = stepCount - firstClean;
    const double tLow = static_cast<double>(firstClean) / last - 0.5 * unit(random) / last;
    const double tStart = tLow * unit(random);
    const double residual = 0.02 + 0.08 * unit(random);
    const double angle = settings.angularNoiseDegrees * RAD;
    for (int k = 0; k <= last; ++k) {
        const double t = static_cast<double>(k) / last;
        const double lowLeft = std::max(0.0, 1 - t / tLow);
        const double stableLeft =
            t <= tStart ? 1 : 1 - (1 - residual) * (t - tStart) / (1 - tStart);
        const Vector3 v{stableLeft * sample.stable.x + lowLeft * lowSize * low.x,
                        stableLeft * sample.stable.y + lowLeft * lowSize * low.y,
                        stableLeft * sample.stable.z + lowLeft * lowSize * low.z};
        sample.steps.push_back(withNoise(v, angle, settings.relativeNoise, random));
    }
    if (settings.spurious) {
        sample.spuriousStep = 1 + static_cast<int>(unit(random) * last);
        const Vector3& firstStep = sample.steps.front();
        const double size = std::sqrt(firstStep.x * firstStep.x + firstStep.y * firstStep.y +
                                      firstStep.z * firstStep.z) *
                            (1 + 2 * unit(random));
        const Vector3 u = randomUnitVector(random);
        sample.steps[sample.spuriousStep] = Vector3{u.x * size, u.y * size, u.z * size};
    }
    return sample;
}

}  // namespace torvelim::bench
