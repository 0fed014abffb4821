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

// Fits the marked points (at least 3). Returns no value ("no fit") for a degenerate point set
// whose closed-form solution has no defined result; never NaN or infinity.
std::optional<PrincipalComponents> fitPrincipalComponents(const MarkedSet& marked);

}  // namespace torvelim
