// Principal component line and plane fits of the marked points, in closed form.
#pragma once

#include <optional>

#include "paleo/marked_set.h"

namespace torvelim {

struct LineFit {
    double declination = 0;
    float inclination = 0;
    double mad = 0;
};

struct PlaneFit {
    float declination = 0;  // pole, always in the lower hemisphere
    float inclination = 0;
    double mad = 0;
    int n = 0;
};

struct PrincipalComponents {
    LineFit line;
    PlaneFit plane;
};

// The six distinct entries of a symmetric 3 x 3 scatter matrix [[A, B, C], [B, D, E], [C, E, F]].
struct ScatterMatrix {
    double A = 0, B = 0, C = 0, D = 0, E = 0, F = 0;
};

// The fit of a scatter matrix as it stands (not yet scaled): lineSense is the direction the line
// is turned towards (the first marked point minus the last), pointCount goes into PlaneFit.n.
// fitPrincipalComponents is the centre, the scatter and then this.
std::optional<PrincipalComponents> fitScatterMatrix(const ScatterMatrix& scatter, double senseX,
                                                    double senseY, double senseZ, int pointCount);

// Fits the marked points (at least 3). Returns no value ("no fit") for a degenerate point set
// whose closed-form solution has no defined result; never NaN or infinity.
std::optional<PrincipalComponents> fitPrincipalComponents(const MarkedSet& marked);

}  // namespace torvelim
