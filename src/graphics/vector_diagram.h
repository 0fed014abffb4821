// The orthogonal vector diagrams of the analysis screen: on one pair of axes, the horizontal
// projection of each vector (north against east, a solid path with solid markers) and its
// vertical projection (up against east, a dotted path with open markers). The same procedure
// draws the diagram of all entries and that of the marked entries, in three phases: gathering
// the extents while the entries are listed, completing them into a mapping, and drawing.
#pragma once

#include <span>

#include "graphics/plot_frame.h"
#include "graphics/screen.h"

namespace torvelim {

// The plotting components of one entry: east = y, north = x, up = -z.
struct DiagramPoint {
    double east = 0, north = 0, up = 0;
};

// Gathering: the first entry of a diagram starts its extents, then every entry (the first
// included) widens them; the vertical interval covers north and up together.
void startExtents(PlotFrame& frame, double east, double north);
void widenExtents(PlotFrame& frame, double east, double north, double up);

// Completion: takes in the origin, gives both axes the same world span (each interval keeps
// its centre) and computes the mapping. A diagram whose span is zero, all its points at the
// origin, gets a span of 1 around the origin instead; so does one whose extents are not
// finite numbers.
void completeExtents(PlotFrame& frame);

// The two axes through the origin's pixel, across the whole frame, with their end ticks.
void drawDiagramAxes(Screen& screen, const PlotFrame& frame);

// Both projections of the entries in order, with the boxes at the first point.
void drawDiagramPoints(Screen& screen, const PlotFrame& frame,
                       std::span<const DiagramPoint> points);

}  // namespace torvelim
