// Helpers for the tests of the analysis screen and its plots: a sample with a hand-made step
// series, and readers of pixels, text cells and tiny-font glyphs.
#pragma once

#include <string>

#include "datafile/catalogue.h"
#include "datafile/step_series.h"
#include "graphics/analysis_screen.h"
#include "graphics/raster.h"
#include "graphics/screen.h"
#include "graphics/text_layer.h"
#include "support/test_display.h"

namespace torvelim::testing {

// The sample of the fixtures: site 7, label "abc-12", found at record 3, selected.
inline SampleEntry fixtureSample() {
    SampleEntry sample;
    sample.label = "abc-12";
    sample.siteNumber = 7;
    sample.recordNumber = 3;
    sample.selected = true;
    return sample;
}

// Appends a step with its vector (north, east, down), mark and tangent direction.
inline StepEntry& appendStep(StepSeries& steps, const std::string& label, double north, double east,
                             double down, bool marked = false, double tangentDeclination = 0,
                             float tangentInclination = 45) {
    StepEntry& entry = steps.entry(++steps.pointCount);
    entry.label = label;
    entry.x = north;
    entry.y = east;
    entry.z = down;
    entry.marked = marked;
    entry.tangentDeclination = tangentDeclination;
    entry.tangentInclination = tangentInclination;
    return entry;
}

// The fixture sample with a step series filled by hand, one entry after the other; finish()
// appends the "CENTRO" entry at the origin. draw() draws its analysis screen.
class SampleFixture {
  public:
    SampleFixture() {
        screen.display = &display;
        steps.sampleTag = "T1";
        steps.sampleTagValue1 = 1.5;
        steps.sampleTagValue2 = 20;
    }

    StepEntry& addStep(const std::string& label, double north, double east, double down,
                       bool marked = false, double tangentDeclination = 0,
                       float tangentInclination = 45) {
        return appendStep(steps, label, north, east, down, marked, tangentDeclination,
                          tangentInclination);
    }
    StepEntry& finish(bool marked = false, double tangentDeclination = 0,
                      float tangentInclination = 45) {
        return addStep("CENTRO", 0, 0, 0, marked, tangentDeclination, tangentInclination);
    }

    const Raster& raster() const { return screen.raster; }

    // The analysis screen of the sample drawn again, from the layout of the drawing before.
    const AnalysisLayout& draw() {
        layout = drawAnalysisScreen(screen, &sample, steps, layout);
        return layout;
    }

    TestDisplay display;
    Screen screen;
    SampleEntry sample = fixtureSample();
    StepSeries steps;
    AnalysisLayout layout;
};

// Lit pixels in the rectangle x0..x1 x y0..y1, edges included.
inline int litCount(const Raster& raster, int x0, int y0, int x1, int y1) {
    int count = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) count += raster.lit(x, y) ? 1 : 0;
    return count;
}

// Whether two rasters agree on every pixel of the rectangle.
inline bool sameRegion(const Raster& a, const Raster& b, int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (a.lit(x, y) != b.lit(x, y)) return false;
    return true;
}

// A picture holding only `text` from (row, column) of the text layer.
inline Raster textPicture(int row, int column, const std::string& text) {
    Screen screen;
    placeCursor(screen, row, column);
    showText(screen, text);
    return screen.raster;
}

// Whether two rasters agree on the text cells of one row, columns first..last.
inline bool sameTextCells(const Raster& a, const Raster& b, int row, int first, int last) {
    return sameRegion(a, b, 8 * (first - 1), 8 * (row - 1), 8 * last - 1, 8 * row - 1);
}

// The 3 x 5 glyph whose top-left pixel is (x, y), read back as the font table's 15-bit number,
// and whether the fourth column and sixth row of its 4 x 6 cell are dark.
inline int tinyGlyphAt(const Raster& raster, int x, int y) {
    int bits = 0;
    for (int j = 0; j < 5; ++j)
        for (int i = 0; i < 3; ++i)
            if (raster.lit(x + i, y + j)) bits |= 1 << (14 - (3 * j + i));
    return bits;
}
inline bool cellMarginDark(const Raster& raster, int x, int y) {
    return litCount(raster, x + 3, y, x + 3, y + 5) == 0 &&
           litCount(raster, x, y + 5, x + 3, y + 5) == 0;
}

// Tiny-font glyphs of the table (octal), for the labels used in the tests.
inline constexpr int glyphA = 025755;
inline constexpr int glyphB = 065656;
inline constexpr int glyphBlank = 0;

}  // namespace torvelim::testing
