// The drawing pieces the figures share: texts, the frame of the equal-area net and the writing of
// pages as SVG, PDF or PNG bytes.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <string>

#include "figures/figure.h"

namespace torvelim::drawing {

// The words (UTF-8) with their left end at x and their baseline at y, shifted by alignX of their
// width to the left and alignY of their height down, in the font of the sample figure.
void text(cairo_t* cr, double x, double y, const std::string& words, double size, double alignX = 0,
          double alignY = 0);

// Where drawEqualAreaNet puts the net in a box (its frame: the primitive circle with 10 degree
// ticks, N, E, S, W); toPage puts a point of the unit net on the page.
struct NetFrame {
    double centreX = 0, centreY = 0, radius = 1;
    PlotPoint toPage(PlotPoint p) const { return {centreX + p.x * radius, centreY - p.y * radius}; }
};
NetFrame netFrameOf(const Box& box);

// A text of the data file (bytes, not always UTF-8) as UTF-8 for `text`: each byte above 127 is
// taken as its Latin-1 character.
std::string dataText(const std::string& bytes);

// The bytes of a figure file of `pages` pages of width x height points, each drawn by
// drawPage(cr, page): every page for PDF, the first only for SVG and PNG (at twice the size).
// Empty when cairo fails or there is no page.
std::string renderPages(size_t pages, double width, double height, FigureFormat format,
                        const std::function<void(cairo_t*, size_t)>& drawPage);

}  // namespace torvelim::drawing
