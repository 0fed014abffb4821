// The second screen of a sample (E on the analysis screen): on the left an equal-area net of
// the step directions with the last fit's line and plane, on the right the decay of the
// intensity against the steps in order.
#pragma once

#include <array>
#include <vector>

#include "datafile/step_series.h"
#include "graphics/plot_frame.h"
#include "graphics/screen.h"
#include "graphics/stereonet.h"
#include "paleo/pca.h"

namespace torvelim {

// A direction on the equal-area (Schmidt) net in world units, the primitive circle of radius 1:
// r = sqrt(2) sin((90 - |inclination|) / 2), east = r sin D, north = r cos D.
NetPosition projectEqualArea(double declination, double inclination);

// The intensity of each step (entries 1 .. pointCount - 1, the origin entry left out) divided
// by the first step's. When the first step's intensity is zero or not finite the steps are
// divided by the largest finite intensity instead, and when none is above zero every value is
// 0: the curve never holds a NaN or an infinity.
std::vector<double> intensityDecay(const StepSeries& steps);

// The fit drawn on the net: the line as a marker, the plane as the great circle of its pole.
struct SampleViewFit {
    LineFit line;
    PlaneFit plane;
};

inline constexpr int maxViewSteps = maxStepEntries;

// Where the screen put everything: the two plot frames and, per step k (index 0 .. stepCount-1),
// its pixel on the net and on the decay curve.
struct SampleViewsLayout {
    PlotFrame netFrame, decayFrame;
    int stepCount = 0;
    std::array<NetPixel, maxViewSteps> netPixels{};
    std::array<NetPixel, maxViewSteps> decayPixels{};
    double decayTop = 1;  // the ratio at the top of the decay plot
};

// The primitive circle of the net in `net` (world extents -1 .. 1 both ways), its four ticks, the
// cross at the centre and the "N" above it.
void drawNetOutline(Screen& screen, const PlotFrame& net);
// A line on the net: a box with a cross through it, filled for the lower hemisphere.
void drawLineMarker(Screen& screen, const NetPixel& at, bool lower);
// The great circle of the plane whose pole is (declination, inclination): the lower half solid,
// the upper half (plotted at its mirror) dotted.
void drawGreatCircle(Screen& screen, const PlotFrame& net, double declination, double inclination);

// Clears the screen and draws both views of `steps`; `fit` is the last fit of this sample, if
// any. Leaves the cursor and the marks of the series as they are.
SampleViewsLayout drawSampleViews(Screen& screen, const StepSeries& steps,
                                  const SampleViewFit* fit);

}  // namespace torvelim
