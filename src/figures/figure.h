// The publication figure of one sample on cairo: the orthogonal vector diagram, the equal-area
// net of the step directions, the intensity decay and a caption with the fit. One drawing code
// for SVG, PDF and PNG; each plot takes plain values and only draws on the cairo_t it is given.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "figures/figure_layout.h"
#include "paleo/pca.h"

namespace torvelim {

struct FigureStep {
    std::string label;
    Vector3 vector;  // north, east, down, in the file's intensity units
    bool fitted = false;
};

struct FigureSample {
    std::string label;
    std::vector<FigureStep> steps;  // in treatment order, the origin not included
    std::optional<PrincipalComponents> fit;
    std::optional<VerticalPlane> vertical;  // by default the one closer to the mean declination
};

// Each plot fills the box (x, y, width, height) in the context's units.
struct Box {
    double x = 0, y = 0, width = 0, height = 0;
};
void drawVectorDiagram(cairo_t* cr, const Box& box, const FigureSample& sample);
void drawEqualAreaNet(cairo_t* cr, const Box& box, const FigureSample& sample);
void drawDecayPlot(cairo_t* cr, const Box& box, const FigureSample& sample);
void drawCaption(cairo_t* cr, const Box& box, const FigureSample& sample);
// The whole figure of one sample on a page of figureWidth x figureHeight points.
inline constexpr double figureWidth = 842, figureHeight = 595;
void drawFigure(cairo_t* cr, const FigureSample& sample);

enum class FigureFormat { svg, pdf, png };
// The format by the extension of the file name (.svg, .pdf, .png, any case), if known.
std::optional<FigureFormat> figureFormatOf(const std::string& fileName);
// The bytes of the file: one page per sample for PDF; SVG and PNG take the first sample only.
// Empty when cairo fails.
std::string renderFigures(const std::vector<FigureSample>& samples, FigureFormat format);

}  // namespace torvelim
