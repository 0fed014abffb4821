// The screen of a sample's interpretations (I on the analysis screen): on the left the list of
// the lines and planes the data file holds behind the sample record and of those saved in this
// run, two text rows each, with the cursor; on the right an equal-area net of them all, the
// lines as points and the planes as great circles.
#pragma once

#include <string>
#include <vector>

#include "graphics/plot_frame.h"
#include "graphics/screen.h"

namespace torvelim {

struct InterpretationLine {
    bool plane = false;
    bool readable = true;   // false: the record's fields cannot be read; `steps` holds its bytes
    bool fresh = false;     // saved in this run, not in the data file yet
    bool removing = false;  // marked for removal from the data file
    double declination = 0, inclination = 0, mad = 0;
    double points = 0;  // planes only
    std::string steps;
};

struct InterpretationsView {
    std::string sampleLabel;
    std::vector<InterpretationLine> lines;
    int cursor = 0;  // index into lines
    int first = 0;   // the first line on the page
};

// Lines on one page of the list, and where the list and the net stand.
inline constexpr int interpretationsPerPage = 9;
inline constexpr int firstInterpretationRow = 4;
inline constexpr FrameCells interpretationsNetCells{55, 6, 79, 16};  // 192 x 80 pixels

// The first line to show so that the cursor is on the page, starting from `first`.
int pageStartFor(int cursor, int first);

// Clears the screen and draws the list (the page from view.first) and the net. Returns the
// frame of the net.
PlotFrame drawInterpretationsScreen(Screen& screen, const InterpretationsView& view);

}  // namespace torvelim
