// The command loop of one sample on a hand-made series of four steps and the CENTRO entry:
// cursor moves and wraps, ENTER and the pending advance, the dispatch of the commands in either
// letter case, R on the marked set of the last drawing, the key that removes the results, V's
// search, G saving only the fit of this sample, S marking the suggested steps, and the two phases
// of the blinking cursor.
#include "ui/command_loop.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/keys.h"
#include "datafile/file_system.h"
#include "graphics/analysis_screen.h"
#include "graphics/plot_frame.h"
#include "graphics/sample_views.h"
#include "graphics/screen_fixture.h"
#include "graphics/step_list.h"
#include "graphics/text_layer.h"
#include "support/test_display.h"
#include "support/test_support.h"
#include "ui/fit_display.h"
#include "ui/store.h"

namespace torvelim {
namespace {

using testing::caseName;
using testing::readBytes;
using testing::ScratchFolder;
using testing::TestDisplay;
using testing::writeBytes;

// Four steps S1 .. S4 and CENTRO of the fixture sample; `marks` are the marks of entries 1 .. 5
// at the drawing.
struct Loop {
    explicit Loop(std::vector<int> marks = {0, 1, 1, 1, 0}, int cursor = 2) {
        store.catalogue.entries.push_back(testing::fixtureSample());
        store.currentSample = 1;
        testing::appendStep(store.steps, "S1", 4, 1, 2, marks[0], 10, 45);
        testing::appendStep(store.steps, "S2", 3, 0.5, 1.5, marks[1], 20, -10);
        testing::appendStep(store.steps, "S3", 2, 0.2, 1, marks[2], 30, 45);
        testing::appendStep(store.steps, "S4", -1, 2, -0.5, marks[3], 40, 45);
        testing::appendStep(store.steps, "CENTRO", 0, 0, 0, marks[4]);
        store.steps.cursorIndex = cursor;
        store.screen.display = &keys;
        draw();
    }
    // The analysis screen drawn again, from the layout of the drawing before.
    void draw() {
        layout = drawAnalysisScreen(store.screen, &store.catalogue.entry(1), store.steps, layout);
    }
    SampleExit run(const std::vector<std::string>& script) {
        for (const std::string& key : script) keys.add(key);
        return runCommandLoop(store, layout);
    }
    std::vector<int> marks() const {
        std::vector<int> result;
        for (int i = 1; i <= store.steps.pointCount; ++i)
            result.push_back(store.steps.entry(i).marked);
        return result;
    }
    TestDisplay keys;
    Store store;
    AnalysisLayout layout;
};

struct CursorCase {
    const char* what;
    int start;
    std::vector<std::string> keys;  // then F
    int cursor;
    std::vector<int> marks;
};

void PrintTo(const CursorCase& test, std::ostream* out) {
    *out << test.what;
}

class CursorAndMarks : public ::testing::TestWithParam<CursorCase> {};

TEST_P(CursorAndMarks, AfterTheKeys) {
    const CursorCase& test = GetParam();
    Loop loop({0, 1, 1, 1, 0}, test.start);
    std::vector<std::string> keys = test.keys;
    keys.push_back("F");
    EXPECT_EQ(loop.run(keys), SampleExit::Finish) << test.what;
    EXPECT_EQ(loop.store.steps.cursorIndex, test.cursor) << test.what;
    EXPECT_EQ(loop.marks(), test.marks) << test.what;
    EXPECT_EQ(loop.keys.keysLeft(), 0u);
}

const std::vector<int> defaultMarks = {0, 1, 1, 1, 0};

INSTANTIATE_TEST_SUITE_P(
    Keys, CursorAndMarks,
    ::testing::Values(
        CursorCase{"Down wraps from CENTRO to 1", 5, {keyDown}, 1, defaultMarks},
        CursorCase{"Right wraps from CENTRO to 1", 5, {keyRight}, 1, defaultMarks},
        CursorCase{"+ is Right", 5, {"+"}, 1, defaultMarks},
        CursorCase{"Up wraps from 1 to CENTRO", 1, {keyUp}, 5, defaultMarks},
        CursorCase{"Left wraps from 1 to CENTRO", 1, {keyLeft}, 5, defaultMarks},
        CursorCase{"- is Left", 1, {"-"}, 5, defaultMarks},
        CursorCase{"Down twice", 2, {keyDown, keyDown}, 4, defaultMarks},
        CursorCase{"ENTER toggles, the next dispatch moves on", 3, {keyEnter}, 4, {0, 1, 0, 1, 0}},
        CursorCase{"ENTER on CENTRO marks it, then 1", 5, {keyEnter}, 1, {0, 1, 1, 1, 1}},
        CursorCase{"ENTER then Up cancel out", 3, {keyEnter, keyUp}, 3, {0, 1, 0, 1, 0}},
        CursorCase{"ENTER then Down moves once", 3, {keyEnter, keyDown}, 4, {0, 1, 0, 1, 0}},
        CursorCase{"ENTER then Right moves twice", 3, {keyEnter, keyRight}, 5, {0, 1, 0, 1, 0}},
        CursorCase{"ENTER twice toggles two entries", 1, {keyEnter, keyEnter}, 3, {1, 0, 1, 1, 0}},
        CursorCase{"scan-code letters and other keys do nothing",
                   2,
                   {"H", "K", "M", "z", " ", "", std::string(1, '\0')},
                   2,
                   defaultMarks}),
    caseName<CursorCase>);

TEST(CommandLoop, CommandsInEitherLetterCase) {
    struct Case {
        std::string key;
        SampleExit exit;
        int currentSample;
    };
    const std::vector<Case> cases = {
        {"A", SampleExit::Redraw, 2}, {"a", SampleExit::Redraw, 2}, {"P", SampleExit::Next, 3},
        {"p", SampleExit::Next, 3},   {"F", SampleExit::Finish, 2}, {"f", SampleExit::Finish, 2},
        {"V", SampleExit::Back, 1},   {"v", SampleExit::Back, 1},
    };
    for (const Case& test : cases) {
        Loop loop;
        loop.store.catalogue.entries.resize(3);
        loop.store.currentSample = 2;
        EXPECT_EQ(loop.run({test.key}), test.exit) << test.key;
        EXPECT_EQ(loop.store.currentSample, test.currentSample) << test.key;
        EXPECT_EQ(loop.store.steps.cursorIndex, 2) << test.key;
        EXPECT_EQ(loop.marks(), defaultMarks) << test.key;
    }
}

TEST(CommandLoop, VGoesToTheNearestSelectedSampleBefore) {
    struct Case {
        std::vector<int> selected;
        int current;
        int searchFrom;  // where the sample loop searches on
    };
    const std::vector<Case> cases = {
        {{1, 0, 1, 1}, 4, 3}, {{1, 0, 0, 1}, 4, 1}, {{0, 1, 0, 1}, 4, 2},
        {{0, 0, 0, 1}, 4, 1},  // none before: the search from 1 finds sample 4 again
        {{1, 1}, 2, 1},       {{0, 1}, 2, 1},
    };
    for (const Case& test : cases) {
        Loop loop;
        loop.store.catalogue.entries.resize(test.selected.size());
        for (size_t i = 0; i < test.selected.size(); ++i)
            loop.store.catalogue.entries[i].selected = test.selected[i];
        loop.store.currentSample = test.current;
        EXPECT_EQ(loop.run({"V"}), SampleExit::Back);
        EXPECT_EQ(loop.store.currentSample, test.searchFrom);
    }
}

TEST(CommandLoop, VOnTheFirstSampleDoesNothing) {
    Loop loop;
    loop.store.currentSample = 1;
    EXPECT_EQ(loop.run({"V", keyDown, "F"}), SampleExit::Finish);
    EXPECT_EQ(loop.store.currentSample, 1);
    EXPECT_EQ(loop.store.steps.cursorIndex, 3);
}

TEST(CommandLoop, ABreakOffEndsTheLoop) {
    Loop loop;
    EXPECT_THROW(loop.run({keyDown, ""}), BreakOff);
}

TEST(CommandLoop, RFitsTheMarkedSetOfTheLastDrawing) {
    Loop loop;  // S2, S3, S4 marked at the drawing
    std::optional<PrincipalComponents> drawn = fitPrincipalComponents(loop.layout.marked);
    ASSERT_TRUE(drawn);
    // S1 marked with ENTER: the fit is still that of the three drawn points.
    loop.store.steps.cursorIndex = 1;
    EXPECT_EQ(loop.run({keyEnter, "R", "", "", "F"}), SampleExit::Finish);
    EXPECT_EQ(loop.store.currentFit.line.declination, drawn->line.declination);
    EXPECT_EQ(loop.store.currentFit.line.inclination, drawn->line.inclination);
    EXPECT_EQ(loop.store.currentFit.line.mad, drawn->line.mad);
    EXPECT_EQ(loop.store.currentFit.stepLabels, (std::vector<std::string>{"S2", "S3", "S4"}));
    EXPECT_EQ(loop.store.currentFit.sampleIndex, 1);
    // Two passes, then the results waited through two empty polls before F, which was carried
    // out without another pass.
    EXPECT_EQ(loop.keys.atPoll.size(), 5u);
    EXPECT_EQ(loop.keys.atIdle.size(), 4u);

    // A redraws and rebuilds the marked set: now four points.
    EXPECT_EQ(loop.run({"A"}), SampleExit::Redraw);
    loop.draw();
    EXPECT_EQ(loop.run({"R", "F"}), SampleExit::Finish);
    EXPECT_EQ(loop.store.currentFit.stepLabels, (std::vector<std::string>{"S1", "S2", "S3", "S4"}));
    std::optional<PrincipalComponents> four = fitPrincipalComponents(loop.layout.marked);
    ASSERT_TRUE(four);
    EXPECT_EQ(loop.store.currentFit.line.declination, four->line.declination);
    EXPECT_NE(four->line.declination, drawn->line.declination);
}

TEST(CommandLoop, RIgnoredWithTwoMarksAtTheLastDrawing) {
    Loop loop({0, 0, 1, 1, 0});
    loop.store.currentFit.line = LineFit{1, 2, 3};
    EXPECT_EQ(loop.run({"R", "F"}), SampleExit::Finish);
    EXPECT_EQ(loop.keys.atPoll.size(), 2u);  // no wait for a key
    EXPECT_EQ(loop.store.currentFit.line.declination, 1);
    EXPECT_EQ(loop.store.currentFit.sampleIndex, 0);
}

TEST(CommandLoop, TheKeyThatRemovesTheResultsIsCarriedOut) {
    ScratchFolder folder;
    writeBytes(savedFitsFileName, "");
    Loop loop;
    loop.store.files = &systemFileSystem();
    EXPECT_EQ(loop.run({"R", "g", keyDown, "R", keyUp, "F"}), SampleExit::Finish);
    EXPECT_EQ(loop.store.steps.cursorIndex, 2);  // Down after the first pass, Up after R
    // The line fit of S2, S3 and S4 about their mean, worked out apart from the program in
    // python3 (eigenvectors of the scatter by Jacobi rotations, the line pointing from S4
    // towards S2): declination 336.406229, inclination 24.617399, MAD 7.969314.
    EXPECT_EQ(readBytes(savedFitsFileName), "\"ABC-12\" 336.4  24.6   8.0  \"S2,S3,S4\"\r\n");
    EXPECT_EQ(loop.store.currentFit.sampleLabel, "abc-12");
}

TEST(CommandLoop, EShowsTheSampleViewsUntilAKeyThenTheAnalysisScreenAsItWas) {
    Loop loop;
    EXPECT_EQ(loop.run({"E", "z", "e", keyDown, "F"}), SampleExit::Finish);
    // Pass, E screen, pass (z did nothing), E screen again, Down carried out, pass, F.
    ASSERT_EQ(loop.keys.atPoll.size(), 5u);
    EXPECT_EQ(loop.store.steps.cursorIndex, 3);
    EXPECT_EQ(loop.keys.atPoll[2], loop.keys.atPoll[0]);
    EXPECT_EQ(loop.keys.atPoll[3], loop.keys.atPoll[1]);
    EXPECT_NE(loop.keys.atPoll[1], loop.keys.atPoll[0]);
    // The title of the net on text row 1 from column 3.
    Screen title;
    placeCursor(title, 1, 3);
    showText(title, "Etapas em rede de igual area (Schmidt)");
    for (int y = 0; y < 8; ++y)
        for (int x = 16; x < 320; ++x)
            ASSERT_EQ(loop.keys.atPoll[1].lit(x, y), title.raster.lit(x, y)) << x << "," << y;
}

TEST(CommandLoop, EDrawsTheFitOfROnThisSampleOnly) {
    Loop loop;
    loop.store.currentFit.sampleIndex = 2;  // a fit of another sample
    loop.store.currentFit.line = LineFit{90, 0, 1};
    EXPECT_EQ(loop.run({"E", "F"}), SampleExit::Finish);
    Screen withoutFit;
    drawSampleViews(withoutFit, loop.store.steps, nullptr);
    EXPECT_EQ(loop.keys.atPoll.at(1), withoutFit.raster);

    EXPECT_EQ(loop.run({"R", "E", "F"}), SampleExit::Finish);
    SampleViewFit fit{loop.store.currentFit.line, loop.store.currentFit.plane};
    Screen withFit;
    drawSampleViews(withFit, loop.store.steps, &fit);
    EXPECT_EQ(loop.keys.atPoll.at(4), withFit.raster);
    EXPECT_NE(withFit.raster, withoutFit.raster);
}

TEST(CommandLoop, GSavesOnlyAFitOfTheCurrentSample) {
    ScratchFolder folder;
    writeBytes(savedFitsFileName, "");
    Loop loop;
    loop.store.files = &systemFileSystem();
    EXPECT_EQ(loop.run({"G", "F"}), SampleExit::Finish);
    EXPECT_EQ(readBytes(savedFitsFileName), "");
    // The fit lists the steps it was fitted to, not the marks as they stand at G.
    // ENTER, the key that removes the results, unmarks S2.
    EXPECT_EQ(loop.run({"R", keyEnter, "G", "F"}), SampleExit::Finish);
    EXPECT_EQ(loop.marks(), (std::vector<int>{0, 0, 1, 1, 0}));
    std::string record = readBytes(savedFitsFileName);
    EXPECT_NE(record.find("\"S2,S3,S4\"\r\n"), std::string::npos) << record;
}

TEST(CommandLoop, NoFitPossibleShowsAMessageAndKeepsTheLastFit) {
    Store store;
    store.catalogue.entries.push_back(testing::fixtureSample());
    store.currentSample = 1;
    for (int i = 0; i < 3; ++i) testing::appendStep(store.steps, "T", 1, 1, 1, true);
    testing::appendStep(store.steps, "CENTRO", 0, 0, 0);
    TestDisplay keys({"R", "", "f"});
    store.screen.display = &keys;
    store.steps.cursorIndex = 1;
    const AnalysisLayout layout =
        drawAnalysisScreen(store.screen, &store.catalogue.entry(1), store.steps, {});
    store.currentFit.line = LineFit{1, 2, 3};
    EXPECT_EQ(runCommandLoop(store, layout), SampleExit::Finish);
    EXPECT_EQ(store.currentFit.line.declination, 1);
    EXPECT_EQ(store.currentFit.sampleIndex, 0);
    Screen expected;
    placeCursor(expected, 23, 6);
    showText(expected, noFitMessage + std::string(56 - std::string(noFitMessage).size(), ' '));
    ASSERT_EQ(keys.atPoll.size(), 3u);
    EXPECT_TRUE(testing::sameTextCells(keys.atPoll[1], expected.raster, 23, 6, 61));
    EXPECT_TRUE(testing::sameTextCells(keys.atPoll[2], expected.raster, 23, 6, 61));
}

// Whether the pixel at a computed position is lit, rounded as the drawing rounds it.
bool litAt(const Raster& raster, double x, double y) {
    return raster.lit(static_cast<int>(std::nearbyint(pixelCoordinate(x))),
                      static_cast<int>(std::nearbyint(pixelCoordinate(y))));
}

int arrowPixelsLit(const Raster& raster, int entry) {
    CellPixel cell = markCellPixel(entry);
    const int offsets[5][2] = {{0, 0}, {1, 1}, {2, 2}, {1, 3}, {0, 4}};
    int lit = 0;
    for (const auto& offset : offsets) lit += raster.lit(cell.x + offset[0], cell.y + offset[1]);
    return lit;
}

TEST(CommandLoop, CursorOnThenMarkersOn) {
    Loop loop({0, 1, 1, 1, 0}, 2);  // S2: tangent inclination below the horizontal
    EXPECT_EQ(loop.run({"F"}), SampleExit::Finish);
    ASSERT_EQ(loop.keys.atIdle.size(), 1u);
    const Raster& phase1 = loop.keys.atIdle[0];
    const Raster& phase2 = loop.keys.atPoll[0];
    const DiagramPoint& entry = loop.layout.components[2];
    const NetPixel& net = loop.layout.netPixels[2];
    const PlotFrame& main = loop.layout.mainFrame;
    const PlotFrame& marked = loop.layout.markedFrame;

    EXPECT_EQ(arrowPixelsLit(phase1, 2), 5);
    EXPECT_EQ(arrowPixelsLit(phase2, 2), 0);
    // Horizontal projection: erased, then a solid marker; vertical: erased, then open.
    for (const PlotFrame* frame : {&main, &marked}) {
        double x = frame->pixelX(entry.east), yh = frame->pixelY(entry.north);
        double yv = frame->pixelY(entry.up);
        for (double dx : {-2.0, -1.0, 0.0, 1.0, 2.0}) {
            EXPECT_FALSE(litAt(phase1, x + dx, yh));
            EXPECT_TRUE(litAt(phase2, x + dx, yh));
            EXPECT_FALSE(litAt(phase1, x + dx, yv));
        }
        EXPECT_TRUE(litAt(phase2, x - 2, yv));
        EXPECT_TRUE(litAt(phase2, x + 2, yv));
        EXPECT_FALSE(litAt(phase2, x, yv));
    }
    // Stereonet, upper hemisphere: bar dark in phase 1, open marker in phase 2.
    EXPECT_FALSE(litAt(phase1, net.x, net.y));
    EXPECT_FALSE(litAt(phase1, net.x + 2, net.y));
    EXPECT_TRUE(litAt(phase2, net.x + 2, net.y));
    EXPECT_FALSE(litAt(phase2, net.x, net.y));
}

TEST(CommandLoop, LowerHemisphereBarStaysLitOnTheStereonet) {
    Loop loop({0, 1, 1, 1, 0}, 3);  // S3: tangent inclination 45
    loop.run({"F"});
    const NetPixel& net = loop.layout.netPixels[3];
    EXPECT_TRUE(litAt(loop.keys.atIdle[0], net.x, net.y));
    EXPECT_FALSE(litAt(loop.keys.atIdle[0], net.x + 2, net.y));
    EXPECT_TRUE(litAt(loop.keys.atPoll[0], net.x, net.y));
    EXPECT_TRUE(litAt(loop.keys.atPoll[0], net.x + 2, net.y));
}

TEST(CommandLoop, AnEntryMarkedWithEnterBlinksInTheMarkedDiagram) {
    Loop loop({1, 1, 1, 0, 0}, 4);  // S4 after the first marked entry, not marked
    const DiagramPoint& entry = loop.layout.components[4];
    const PlotFrame& marked = loop.layout.markedFrame;
    double x = marked.pixelX(entry.east), y = marked.pixelY(entry.north);
    // Passes 1 and 2 with S4 unmarked, ENTER marks it; the pending advance and Up keep the
    // cursor on it for passes 3 and 4; ENTER unmarks it, and passes 5 and 6 show it unmarked.
    EXPECT_EQ(loop.run({"", keyEnter, keyUp, keyEnter, keyUp, "F"}), SampleExit::Finish);
    const auto& idles = loop.keys.atIdle;
    const auto& polls = loop.keys.atPoll;
    ASSERT_EQ(polls.size(), 6u);
    CellPixel cell = markCellPixel(4);
    for (int pass : {0, 1}) {
        EXPECT_FALSE(litAt(polls[pass], x + 2, y));
        EXPECT_FALSE(litAt(polls[pass], x, y));
        EXPECT_FALSE(polls[pass].lit(cell.x, cell.y + 1));
    }
    // Marked: erased in phase 1, drawn solid in phase 2, its x mark shown.
    for (int pass : {2, 3}) {
        EXPECT_FALSE(litAt(idles[pass], x + 2, y));
        EXPECT_TRUE(litAt(polls[pass], x + 2, y));
        EXPECT_TRUE(litAt(polls[pass], x, y));
        EXPECT_TRUE(polls[pass].lit(cell.x, cell.y + 1));
    }
    // Unmarked again: no longer erased, its markers stay as drawn last; the x mark goes.
    for (int pass : {4, 5}) {
        EXPECT_TRUE(litAt(idles[pass], x + 2, y));
        EXPECT_TRUE(litAt(polls[pass], x, y));
        EXPECT_FALSE(polls[pass].lit(cell.x, cell.y + 1));
    }
    EXPECT_EQ(loop.store.steps.entry(4).marked, 0);
}

TEST(CommandLoop, GWithAQuoteInTheLabelSaysSoAndCarriesTheKey) {
    ScratchFolder folder;
    writeBytes(savedFitsFileName, "");
    Loop loop;
    loop.store.files = &systemFileSystem();
    loop.store.catalogue.entry(1).label = "a\"b";
    EXPECT_EQ(loop.run({"R", "G", "", keyDown, "F"}), SampleExit::Finish);
    EXPECT_EQ(readBytes(savedFitsFileName), "");
    EXPECT_EQ(loop.store.steps.cursorIndex, 3);
    Screen expected;
    placeCursor(expected, 23, 6);
    showText(expected,
             unsavableMessage + std::string(56 - std::string(unsavableMessage).size(), ' '));
    EXPECT_TRUE(testing::sameTextCells(loop.keys.atPoll[3], expected.raster, 23, 6, 61));
}

// A series for S: the low-stability step L1 off the line, then L2 .. L5 exactly on the line
// through the origin along (2, 1, 1), and CENTRO. The suggestion is L2 .. L5, anchored, with
// MAD and DANG 0.
struct SuggestionLoop {
    explicit SuggestionLoop(std::vector<std::string> script) : keys(std::move(script)) {
        store.catalogue.entries.push_back(testing::fixtureSample());
        store.currentSample = 1;
        testing::appendStep(store.steps, "L1", 3, 3, -1, true);
        for (int k = 0; k < 4; ++k) {
            const double f = 1 - 0.2 * k;
            testing::appendStep(store.steps, "L" + std::to_string(k + 2), 2 * f, f, f, k == 0);
        }
        testing::appendStep(store.steps, "CENTRO", 0, 0, 0);
        store.steps.cursorIndex = 1;
        store.screen.display = &keys;
    }
    SampleExit drawAndRun() {
        layout = drawAnalysisScreen(store.screen, &store.catalogue.entry(1), store.steps, layout);
        return runCommandLoop(store, layout);
    }
    std::vector<int> marks() const {
        std::vector<int> result;
        for (int i = 1; i <= store.steps.pointCount; ++i)
            result.push_back(store.steps.entry(i).marked);
        return result;
    }
    TestDisplay keys;
    Store store;
    AnalysisLayout layout;
};

TEST(CommandLoop, SMarksTheSuggestionRedrawsAndShowsItsFiguresUntilAKey) {
    SuggestionLoop loop({"s", "", "F"});
    EXPECT_EQ(loop.drawAndRun(), SampleExit::Redraw);
    EXPECT_EQ(loop.marks(), (std::vector<int>{0, 1, 1, 1, 1, 1}));
    // The redrawn screen shows the figures on row 23 until a key, and F is then carried out.
    EXPECT_EQ(loop.drawAndRun(), SampleExit::Finish);
    const std::string message = "Sugestao: L2-L5 ancorada MAD 0.0 DANG 0.0";
    Screen expected;
    placeCursor(expected, 23, 6);
    showText(expected, message);
    ASSERT_EQ(loop.keys.atPoll.size(), 3u);
    for (size_t poll : {1u, 2u})
        EXPECT_TRUE(testing::sameTextCells(loop.keys.atPoll[poll], expected.raster, 23, 6,
                                           5 + static_cast<int>(message.size())));
    // The marked-entry diagram of the redrawing holds the suggested entries.
    std::vector<int> drawn;
    for (const MarkedPoint& point : loop.layout.marked.points) drawn.push_back(point.stepIndex);
    EXPECT_EQ(drawn, (std::vector<int>{2, 3, 4, 5, 6}));
}

TEST(CommandLoop, SWithoutASuggestionSaysSoAndKeepsTheMarks) {
    SuggestionLoop loop({"S", "F"});
    // Two steps only: L1 and L2 (CENTRO moved up to entry 3).
    loop.store.steps.pointCount = 2;
    testing::appendStep(loop.store.steps, "CENTRO", 0, 0, 0);
    EXPECT_EQ(loop.drawAndRun(), SampleExit::Finish);  // F, the key after the message
    EXPECT_EQ(loop.marks(), (std::vector<int>{1, 1, 0}));
    const std::string message = "Sem sugestao: menos de 3 etapas";
    Screen expected;
    placeCursor(expected, 23, 6);
    showText(expected, message);
    ASSERT_EQ(loop.keys.atPoll.size(), 2u);
    EXPECT_TRUE(testing::sameTextCells(loop.keys.atPoll[1], expected.raster, 23, 6,
                                       5 + static_cast<int>(message.size())));
}

}  // namespace
}  // namespace torvelim
