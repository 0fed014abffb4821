// The analysis screen as a whole: header and title cells, the step list and marks in place,
// the marked set, the three frames and their mappings, the marked-entry diagram keeping its
// extents when nothing is marked, the unit span, and the point marker.
#include "graphics/analysis_screen.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/drawing.h"
#include "graphics/screen_fixture.h"
#include "graphics/text_layer.h"
#include "graphics/vector_diagram.h"

namespace torvelim {
namespace {

using testing::glyphA;
using testing::litCount;
using testing::sameRegion;
using testing::sameTextCells;
using testing::SampleFixture;
using testing::TestDisplay;
using testing::tinyGlyphAt;

constexpr int glyphMark = 05250;
constexpr int glyphC = 034443;
constexpr int glyphE = 074647;

// Text as the text layer shows it from a cell, on an otherwise dark screen.
Raster textAt(int row, int column, const std::string& text) {
    TestDisplay display;
    Screen screen;
    screen.display = &display;
    placeCursor(screen, row, column);
    showText(screen, text);
    return screen.raster;
}

// A short path: entry 1 (north 4, east 2, down 2), entry 2 (2, 1, 1) and "CENTRO".
void addShortPath(SampleFixture& sample, int mark1 = 0, int mark2 = 0, int markCentro = 0) {
    sample.addStep("  100", 4, 2, 2, mark1);
    sample.addStep("200", 2, 1, 1, mark2);
    sample.finish(markCentro);
}

TEST(AnalysisScreen, HeaderAndTitleOfTheMarkedDiagram) {
    SampleFixture sample;
    addShortPath(sample);
    sample.draw();
    Raster expected = textAt(1, 1, "     7         ABC-12    \"T1\"     1.5  20 ");
    TestDisplay display;
    Screen title;
    title.display = &display;
    title.raster = expected;
    placeCursor(title, 1, 59);
    showText(title, "Etapas marcadas (x)");
    EXPECT_GT(litCount(title.raster, 0, 0, 639, 7), 100);
    EXPECT_TRUE(sameTextCells(sample.raster(), title.raster, 1, 1, 80));
}

TEST(AnalysisScreen, TitleRepaintsTheEndOfALongHeader) {
    SampleFixture sample;
    sample.sample.label = "Collection-Long-Name-1";
    sample.steps.sampleTag = "TAGTAGTAGTAG";
    addShortPath(sample);
    sample.draw();
    // 68 characters: its columns 59 to 68 are under the title.
    std::string header = "     7         COLLECTION-LONG-NAME-1    \"TAGTAGTAGTAG\"     1.5  20 ";
    ASSERT_EQ(header.size(), 68u);
    Raster expected = textAt(1, 1, header);
    TestDisplay display;
    Screen title;
    title.display = &display;
    title.raster = expected;
    placeCursor(title, 1, 59);
    showText(title, "Etapas marcadas (x)");
    EXPECT_TRUE(sameTextCells(sample.raster(), title.raster, 1, 1, 80));
    EXPECT_FALSE(sameTextCells(sample.raster(), expected, 1, 59, 68));
}

TEST(AnalysisScreen, StereonetTitleAndPromptLines) {
    SampleFixture sample;
    addShortPath(sample);
    sample.draw();
    const Raster& r = sample.raster();
    Raster title = textAt(13, 56, "Tangente         ao ponto");
    // "Tangente" in columns 56 to 63 and "ao ponto" in 73 to 80, but for the few pixels of the
    // outline's top that reach into their bottom pixel row; the outline and the north tick are
    // drawn over the title's blanks.
    EXPECT_TRUE(sameRegion(r, title, 440, 96, 500, 103));
    EXPECT_TRUE(sameRegion(r, title, 580, 96, 639, 103));
    EXPECT_TRUE(sameTextCells(r, title, 13, 56, 56));
    EXPECT_TRUE(r.lit(540, 100));
    EXPECT_TRUE(r.lit(540, 97));

    std::string prompt = "Mude as marcas (x) usando <ENTER> e as teclas de flechas";
    std::string menu = "(A)tualiza  (R)egressao  (G)rava ultima reta  (P)roxima  (V)olta  (F)im";
    EXPECT_TRUE(sameTextCells(r, textAt(23, 6, prompt), 23, 6, 5 + prompt.size()));
    EXPECT_TRUE(sameTextCells(r, textAt(24, 6, menu), 24, 6, 5 + menu.size()));
    EXPECT_GT(litCount(r, 40, 176, 607, 191), 500);
    // The text cursor stays after the menu line, which ends without a line break.
    EXPECT_EQ(sample.screen.cursorRow, 24);
    EXPECT_EQ(sample.screen.cursorColumn, 6 + static_cast<int>(menu.size()));
}

// A full series: 39 steps labelled " A" and "CENTRO" as entry 40.
void addFullSeries(SampleFixture& sample) {
    for (int i = 1; i <= 39; ++i) {
        double size = 40 - i;
        sample.addStep(" A", size * std::cos(0.3 * i), size * std::sin(0.3 * i),
                       0.2 * size * (i % 2 ? 1 : -1));
    }
    sample.finish();
}

TEST(AnalysisScreen, StepListCellsOfEntries1_31_32_40) {
    SampleFixture sample;
    addFullSeries(sample);
    for (int i : {1, 31, 32, 40}) sample.steps.entry(i).marked = 1;
    sample.draw();
    const Raster& r = sample.raster();
    struct Cell {
        int entry, markX, y;
    };
    for (Cell c : {Cell{1, 0, 12}, Cell{31, 0, 192}, Cell{32, 40, 192}, Cell{40, 360, 192}}) {
        EXPECT_EQ(tinyGlyphAt(r, c.markX, c.y), glyphMark) << c.entry;
    }
    EXPECT_EQ(tinyGlyphAt(r, 4, 12), glyphA);
    EXPECT_EQ(tinyGlyphAt(r, 4, 192), glyphA);
    EXPECT_EQ(tinyGlyphAt(r, 44, 192), glyphA);
    EXPECT_EQ(tinyGlyphAt(r, 364, 192), glyphC);
    EXPECT_EQ(tinyGlyphAt(r, 368, 192), glyphE);
    // Unmarked entries have an empty mark cell and their label.
    EXPECT_EQ(tinyGlyphAt(r, 0, 18), 0);
    EXPECT_EQ(tinyGlyphAt(r, 4, 18), glyphA);
    EXPECT_EQ(tinyGlyphAt(r, 80, 192), 0);
    EXPECT_EQ(tinyGlyphAt(r, 84, 192), glyphA);
    // Entry 31's row holds only its mark and label left of entry 32.
    EXPECT_EQ(litCount(r, 0, 192, 39, 197), 15);
}

TEST(AnalysisScreen, MarkedSetInStepOrderWithCentroLast) {
    SampleFixture sample;
    sample.addStep("1", 4, 2, 2, 0);
    sample.addStep("2", 3, -1, 5, 1);
    sample.addStep("3", -2, 6, -7, 1);
    sample.finish(1);
    sample.steps.cursorIndex = 2;
    sample.draw();
    const MarkedSet& marked = sample.layout.marked;
    ASSERT_EQ(marked.markedCount(), 3);
    EXPECT_EQ(marked.firstMarkedIndex, 2);
    EXPECT_EQ(marked.points[0].stepIndex, 2);
    EXPECT_EQ(marked.points[1].stepIndex, 3);
    EXPECT_EQ(marked.points[2].stepIndex, 4);
    const MarkedPoint& p = marked.points[1];
    EXPECT_EQ(p.x, -2);
    EXPECT_EQ(p.y, 6);
    EXPECT_EQ(p.z, -7);
    EXPECT_EQ(p.north, -2);
    EXPECT_EQ(p.east, 6);
    EXPECT_EQ(p.up, 7);
    EXPECT_EQ(marked.points[2].x, 0);
    EXPECT_EQ(marked.points[2].up, 0);
    // Plotting components of every entry.
    const DiagramPoint& e1 = sample.layout.components[1];
    EXPECT_EQ(e1.east, 2);
    EXPECT_EQ(e1.north, 4);
    EXPECT_EQ(e1.up, -2);
    // Cursor and marks are left alone.
    EXPECT_EQ(sample.steps.cursorIndex, 2);
    EXPECT_EQ(sample.steps.entry(1).marked, 0);
    EXPECT_EQ(sample.steps.entry(4).marked, 1);
}

TEST(AnalysisScreen, FramesAndTheirMappings) {
    SampleFixture sample;
    addShortPath(sample, 1, 1, 0);
    sample.draw();
    const AnalysisLayout& s = sample.layout;
    EXPECT_EQ(s.mainFrame.left, 44);
    EXPECT_EQ(s.mainFrame.right, 436);
    EXPECT_EQ(s.mainFrame.top, 12);
    EXPECT_EQ(s.mainFrame.bottom, 172);
    EXPECT_EQ(s.markedFrame.left, 444);
    EXPECT_EQ(s.markedFrame.right, 636);
    EXPECT_EQ(s.markedFrame.top, 12);
    EXPECT_EQ(s.markedFrame.bottom, 92);
    EXPECT_DOUBLE_EQ(s.netFrame.scaleX, 96);
    EXPECT_DOUBLE_EQ(s.netFrame.offsetX, 540);
    EXPECT_DOUBLE_EQ(s.netFrame.scaleY, -40);
    EXPECT_DOUBLE_EQ(s.netFrame.offsetY, 140);
    // All entries: east 0 .. 2, vertical -2 .. 4, widened to -2 .. 4 horizontally.
    EXPECT_DOUBLE_EQ(s.mainFrame.scaleX, 392.0 / 6);
    EXPECT_DOUBLE_EQ(s.mainFrame.offsetX, 1048.0 / 6);
    EXPECT_DOUBLE_EQ(s.mainFrame.scaleY, -160.0 / 6);
    EXPECT_DOUBLE_EQ(s.mainFrame.offsetY, 712.0 / 6);
    // Marked entries 1 and 2: east 1 .. 2, vertical -2 .. 4, origin taken in: east 0 .. 2,
    // then -2 .. 4.
    EXPECT_DOUBLE_EQ(s.markedFrame.xMin, -2);
    EXPECT_DOUBLE_EQ(s.markedFrame.xMax, 4);
    EXPECT_DOUBLE_EQ(s.markedFrame.scaleX, 32);
    EXPECT_DOUBLE_EQ(s.markedFrame.offsetX, 508);
    EXPECT_DOUBLE_EQ(s.markedFrame.scaleY, -80.0 / 6);
    EXPECT_DOUBLE_EQ(s.markedFrame.offsetY, (92 * 4 + 12 * 2) / 6.0);
    // The first marked point's filled box in the marked diagram: east 2, north 4 at (572, 12).
    EXPECT_EQ(litCount(sample.raster(), 570, 11, 574, 13), 15);
}

TEST(AnalysisScreen, OriginOnTheLeftEdgeOfTheMarkedDiagram) {
    SampleFixture sample;
    // East of the origin, north and up negative; the horizontal span is the larger.
    sample.addStep("1", -1, 4, 2, 1);
    sample.addStep("2", -0.5, 2, 1, 1);
    sample.finish(0);
    sample.draw();
    EXPECT_DOUBLE_EQ(sample.layout.markedFrame.offsetX, 444);
    EXPECT_DOUBLE_EQ(sample.layout.markedFrame.offsetY, 32);
    EXPECT_DOUBLE_EQ(sample.layout.markedFrame.yMax, 1);
    EXPECT_DOUBLE_EQ(sample.layout.markedFrame.yMin, -3);
    // The vertical axis runs along the left edge, the left-end tick on it.
    EXPECT_EQ(litCount(sample.raster(), 444, 12, 444, 92), 81);
}

TEST(AnalysisScreen, MarkedDiagramKeepsItsExtentsWhenNothingIsMarked) {
    SampleFixture sample;
    addShortPath(sample, 1, 1, 0);
    sample.draw();
    PlotFrame before = sample.layout.markedFrame;
    for (int i = 1; i <= 3; ++i) sample.steps.entry(i).marked = 0;
    sample.draw();
    const PlotFrame& after = sample.layout.markedFrame;
    EXPECT_EQ(sample.layout.marked.markedCount(), 0);
    EXPECT_EQ(sample.layout.marked.firstMarkedIndex, 1);
    EXPECT_EQ(after.xMin, before.xMin);
    EXPECT_EQ(after.xMax, before.xMax);
    EXPECT_EQ(after.yMin, before.yMin);
    EXPECT_EQ(after.yMax, before.yMax);
    EXPECT_EQ(after.scaleX, before.scaleX);
    EXPECT_EQ(after.offsetX, before.offsetX);
    EXPECT_EQ(after.scaleY, before.scaleY);
    EXPECT_EQ(after.offsetY, before.offsetY);
    // Only the axes, where the previous drawing put them.
    Screen axes;
    drawDiagramAxes(axes, before);
    EXPECT_TRUE(sameRegion(sample.raster(), axes.raster, 440, 8, 639, 95));
    EXPECT_GT(litCount(axes.raster, 440, 8, 639, 95), 200);
}

TEST(AnalysisScreen, NothingMarkedAtTheFirstDrawingUsesTheUnitSpan) {
    SampleFixture sample;
    addShortPath(sample);
    sample.draw();
    const PlotFrame& f = sample.layout.markedFrame;
    EXPECT_DOUBLE_EQ(f.xMin, -0.5);
    EXPECT_DOUBLE_EQ(f.xMax, 0.5);
    EXPECT_DOUBLE_EQ(f.scaleX, 192);
    EXPECT_DOUBLE_EQ(f.offsetX, 540);
    EXPECT_DOUBLE_EQ(f.scaleY, -80);
    EXPECT_DOUBLE_EQ(f.offsetY, 52);
}

TEST(AnalysisScreen, OnlyCentroMarkedGivesAUnitSpanAroundTheOrigin) {
    SampleFixture sample;
    addShortPath(sample, 0, 0, 1);
    sample.draw();
    const PlotFrame& f = sample.layout.markedFrame;
    EXPECT_EQ(sample.layout.marked.markedCount(), 1);
    EXPECT_EQ(sample.layout.marked.firstMarkedIndex, 3);
    EXPECT_DOUBLE_EQ(f.offsetX, 540);
    EXPECT_DOUBLE_EQ(f.offsetY, 52);
    EXPECT_DOUBLE_EQ(f.scaleX, 192);
}

TEST(AnalysisScreen, AllEntriesAtTheOriginGiveAUnitSpan) {
    SampleFixture sample;
    sample.addStep("1", 0, 0, 0, 1);
    sample.finish(1);
    sample.draw();
    for (const PlotFrame* f : {&sample.layout.mainFrame, &sample.layout.markedFrame}) {
        EXPECT_DOUBLE_EQ(f->xMax - f->xMin, 1);
        EXPECT_DOUBLE_EQ(f->yMax - f->yMin, 1);
        EXPECT_DOUBLE_EQ(f->offsetX, (f->left + f->right) / 2);
        EXPECT_DOUBLE_EQ(f->offsetY, (f->top + f->bottom) / 2);
    }
}

TEST(AnalysisScreen, HugeValuesKeepEveryMappingFinite) {
    SampleFixture sample;
    sample.addStep("1", 1e308, -1e308, 1e308, 1);
    sample.addStep("2", -1e308, 1e308, -1e308, 1);
    sample.finish(0);
    sample.draw();
    for (const PlotFrame* f : {&sample.layout.mainFrame, &sample.layout.markedFrame}) {
        EXPECT_TRUE(std::isfinite(f->scaleX) && std::isfinite(f->offsetX));
        EXPECT_TRUE(std::isfinite(f->scaleY) && std::isfinite(f->offsetY));
        EXPECT_NE(f->scaleX, 0);
    }
}

TEST(AnalysisScreen, RedrawStartsFromNothing) {
    SampleFixture sample;
    addFullSeries(sample);
    for (int i = 20; i <= 39; ++i) sample.steps.entry(i).marked = 1;
    sample.draw();
    Raster first = sample.raster();
    fillBox(sample.screen, 0, 0, 639, 199, 1);
    sample.draw();
    EXPECT_EQ(sample.raster(), first);
    EXPECT_EQ(sample.layout.marked.markedCount(), 20);
}

TEST(PointMarker, SolidAndOpen) {
    TestDisplay display;
    Screen screen;
    screen.display = &display;
    drawPointMarker(screen, 100, 50, true);
    EXPECT_EQ(litCount(screen.raster, 97, 48, 103, 52), 11);
    EXPECT_EQ(litCount(screen.raster, 98, 49, 102, 51), 11);
    EXPECT_FALSE(screen.raster.lit(98, 49));
    // An open marker over lit pixels erases its bar.
    fillBox(screen, 200, 40, 210, 60, 1);
    drawPointMarker(screen, 205, 50, false);
    EXPECT_EQ(litCount(screen.raster, 204, 50, 206, 50), 0);
    EXPECT_TRUE(screen.raster.lit(203, 50));
    EXPECT_TRUE(screen.raster.lit(207, 50));
    Screen alone;
    drawPointMarker(alone, 100, 50, false);
    EXPECT_EQ(litCount(alone.raster, 97, 48, 103, 52), 8);
}

}  // namespace
}  // namespace torvelim
