// The publication figure of one sample on cairo: the orthogonal vector diagram, the equal-area
// net of the step directions, the intensity decay and a caption with the fit. One drawing code
// for SVG, PDF and PNG; each plot takes plain values and only draws on the cairo_t it is given.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <functional>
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

// A line or plane kept in the data file, drawn beside the steps: a line as a marker on the net
// and through its steps on the vector diagram, a plane as a great circle.
struct SavedFigureFit {
    bool plane = false;
    double declination = 0, inclination = 0;  // of the line, or of the plane's pole
    double mad = 0;
    double points = 0;               // planes only
    std::vector<std::string> steps;  // the labels of the steps it was fitted to
};

// A saved record whose fields cannot be read: the caption says so.
struct UnreadableSavedFit {
    std::uint64_t record = 0;  // its line in the data file
    bool plane = false;
    std::string reason;
};

// Where the fit of the figure comes from, as the caption says it.
enum class FitOrigin {
    listedSteps,   // fitted to the steps the command line listed
    defaultMarks,  // the sample has no saved line or plane: fitted to the default marks
    lastFit,       // the last fit of the interactive run on this sample
    saved,         // the saved lines and planes of the sample
    none,          // no fit of the run and no saved line or plane
};

enum class FigureLanguage { english, portuguese };

struct FigureSample {
    std::string label;
    std::vector<FigureStep> steps;  // in treatment order, the origin not included
    std::optional<PrincipalComponents> fit;
    std::optional<VerticalPlane> vertical;  // by default the one closer to the mean declination
    FitOrigin origin = FitOrigin::listedSteps;
    std::vector<SavedFigureFit> saved;
    std::vector<UnreadableSavedFit> unreadable;
    FigureLanguage language = FigureLanguage::english;
};

// Each plot fills the box (x, y, width, height) in the context's units.
struct Box {
    double x = 0, y = 0, width = 0, height = 0;
};
void drawVectorDiagram(cairo_t* cr, const Box& box, const FigureSample& sample);
void drawEqualAreaNet(cairo_t* cr, const Box& box, const FigureSample& sample);
void drawDecayPlot(cairo_t* cr, const Box& box, const FigureSample& sample);
void drawCaption(cairo_t* cr, const Box& box, const FigureSample& sample);
// The caption's texts: its title, where the fit comes from, then one entry per fit (the fit of
// the steps, each saved line and plane in order, each unreadable saved record).
struct CaptionTexts {
    std::string title;
    std::string origin;
    std::vector<std::string> entries;
};
CaptionTexts captionTextsOf(const FigureSample& sample);
// The whole figure of one sample on a page of figureWidth x figureHeight points.
inline constexpr double figureWidth = 842, figureHeight = 595;
void drawFigure(cairo_t* cr, const FigureSample& sample);

enum class FigureFormat { svg, pdf, png };
// The format by the extension of the file name (.svg, .pdf, .png, any case), if known.
std::optional<FigureFormat> figureFormatOf(const std::string& fileName);
// The bytes of the file: one page per sample for PDF; SVG and PNG take the first sample only.
// Empty when cairo fails. `pageDrawn`, when given, hears the number of pages drawn after each.
std::string renderFigures(const std::vector<FigureSample>& samples, FigureFormat format,
                          const std::function<void(std::size_t)>& pageDrawn = nullptr);

}  // namespace torvelim
