// The analysis screen of the current sample: header, step list, the two vector diagrams and
// the tangent stereonet, and the layout they were drawn in.
#pragma once

#include <array>

#include "datafile/step_series.h"
#include "graphics/plot_frame.h"
#include "graphics/stereonet.h"
#include "graphics/vector_diagram.h"
#include "paleo/marked_set.h"

namespace torvelim {

struct Screen;
struct SampleEntry;

// Where the screen put everything, for the command loop to place its cursor and for R to fit:
// the mappings of the three plots, the marked set and, per entry (index 1 .. pointCount), its
// plotting components and the pixel of its tangent direction on the stereonet.
struct AnalysisLayout {
    PlotFrame netFrame, mainFrame, markedFrame;
    MarkedSet marked;
    std::array<DiagramPoint, maxStepEntries + 1> components{};
    std::array<NetPixel, maxStepEntries + 1> netPixels{};
};

// Draws the screen of `steps` from nothing; `sample` gives the site number and the label of the
// header (none: 0 and no label). Starts from the layout of the previous drawing, of which the
// marked-entry diagram keeps its extents and the marked set its first index when nothing is
// marked. Does not change the cursor or the marks.
AnalysisLayout drawAnalysisScreen(Screen& screen, const SampleEntry* sample,
                                  const StepSeries& steps, const AnalysisLayout& previous);

// The marker of a point in every plot: a radius-2 circle with a bar through it, solid or open.
void drawPointMarker(Screen& screen, double x, double y, bool solid);

}  // namespace torvelim
