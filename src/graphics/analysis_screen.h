// The analysis screen of the current sample: header, step list, the two vector diagrams and
// the tangent stereonet, and the data derived while drawing them.
#pragma once

namespace torvelim {

struct Store;

// Draws the screen from nothing and derives the plotting components, the marked set and the
// mappings of the plots. Does not change the cursor or the marks.
void drawAnalysisScreen(Store& store);

// The marker of a point in every plot: a radius-2 circle with a bar through it, solid or open.
struct Screen;
void drawPointMarker(Screen& screen, double x, double y, bool solid);

}  // namespace torvelim
