// The tangent stereonet of the analysis screen: on a stereographic (Wulff) net, the tangent
// direction of the demagnetisation path at every entry, joined by a dotted path that crosses
// the outline where it passes between the hemispheres; solid markers for the lower hemisphere,
// open ones for the upper. The pixel of every entry's point is kept for the command loop.
#pragma once

#include <array>

#include "datafile/step_series.h"
#include "graphics/plot_frame.h"
#include "graphics/screen.h"

namespace torvelim {

// The projected position of a direction in world units of the net (the unit circle is the
// horizontal): r = tan((90 - |inclination|) / 2), east = r sin D, north = r cos D.
struct NetPosition {
    double east = 0, north = 0;
};
NetPosition projectOnNet(double declination, float inclination);

// The pixel of an entry's tangent direction on the net.
struct NetPixel {
    double x = 0, y = 0;
};

// Sets up netFrame (world -1 .. 1 on both axes), draws the outline, ticks and the path of
// entries 1 .. pointCount, and keeps their pixels in pixels[1 .. pointCount].
void drawStereonet(Screen& screen, PlotFrame& netFrame, const StepSeries& steps,
                   std::array<NetPixel, maxStepEntries + 1>& pixels);

}  // namespace torvelim
