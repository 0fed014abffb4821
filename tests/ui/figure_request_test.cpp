// X on the analysis screen: the label made a safe file name, the request handed to the run's
// figure writer (the files beside the data file, the last fit of this sample only), and row 23
// saying what came of it until a key, which is then carried out.
#include "ui/figure_request.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/keys.h"
#include "graphics/analysis_screen.h"
#include "graphics/screen_fixture.h"
#include "support/test_display.h"
#include "support/test_support.h"
#include "ui/command_loop.h"
#include "ui/store.h"

namespace torvelim {
namespace {

using testing::caseName;

struct NameCase {
    const char* what;
    const char* label;
    const char* base;
};

class FigureFileBaseTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FigureFileBaseTest, UnsafeBytesBecomeUnderscores) {
    EXPECT_EQ(figureFileBaseOf(GetParam().label), GetParam().base);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, FigureFileBaseTest,
    ::testing::Values(
        NameCase{"safe", "PB12-1A", "PB12-1A"},
        NameCase{"blank and backslash are printable", "A 1\\2", "A 1\\2"},
        NameCase{"slash", "PB/12", "PB_12"}, NameCase{"up a folder", "../etc", "___etc"},
        NameCase{"two dots inside", "a..b", "a__b"}, NameCase{"three dots", "...", "__."},
        NameCase{"one dot", ".", "."}, NameCase{"leading dash", "-rf", "_rf"},
        NameCase{"two leading dashes", "--x", "_-x"}, NameCase{"dash inside", "x-", "x-"},
        NameCase{"tab", "a\tb", "a_b"}, NameCase{"DEL", "a\x7f", "a_"},
        NameCase{"UTF-8 bytes", "caf\xc3\xa9", "caf__"}, NameCase{"empty", "", "_"}),
    caseName<NameCase>);

// The command loop on the fixture sample "abc-12" of four steps, S2 .. S4 marked, with a writer
// that records each request and answers as told.
struct FigureLoop {
    FigureLoop() {
        store.catalogue.entries.push_back(testing::fixtureSample());
        store.currentSample = 1;
        store.dataFileName = "dados/DADOS.DAT";
        store.notices = &notices;
        testing::appendStep(store.steps, "S1", 4, 1, 2, false);
        testing::appendStep(store.steps, "S2", 3, 0.5, 1.5, true);
        testing::appendStep(store.steps, "S3", 2, 0.2, 1, true);
        testing::appendStep(store.steps, "S4", -1, 2, -0.5, true);
        testing::appendStep(store.steps, "CENTRO", 0, 0, 0, false);
        store.steps.cursorIndex = 2;
        store.screen.display = &keys;
        store.writeFigure = [this](const FigureRequest& request) {
            requests.push_back(request);
            return answer;
        };
        layout = drawAnalysisScreen(store.screen, &store.catalogue.entry(1), store.steps, layout);
    }
    SampleExit run(const std::vector<std::string>& script) {
        for (const std::string& key : script) keys.add(key);
        return runCommandLoop(store, layout);
    }
    // Whether row 23 of the picture at that poll shows the text from column 6.
    bool rowShows(size_t poll, const std::string& text) const {
        return testing::sameTextCells(keys.atPoll.at(poll), testing::textPicture(23, 6, text), 23,
                                      6, 5 + static_cast<int>(text.size()));
    }
    testing::TestDisplay keys;
    Store store;
    AnalysisLayout layout;
    std::ostringstream notices;
    std::vector<FigureRequest> requests;
    std::optional<std::string> answer;
};

TEST(FigureKey, AsksForBothFilesBesideTheDataFileAndSaysSoUntilAKey) {
    FigureLoop loop;
    EXPECT_EQ(loop.run({"X", keyDown, "F"}), SampleExit::Finish);
    ASSERT_EQ(loop.requests.size(), 1u);
    const FigureRequest& request = loop.requests[0];
    EXPECT_EQ(request.fileNames,
              (std::vector<std::string>{"dados/abc-12.pdf", "dados/abc-12.svg"}));
    EXPECT_EQ(request.dataFileName, "dados/DADOS.DAT");
    EXPECT_EQ(request.sample, &loop.store.catalogue.entry(1));
    EXPECT_EQ(request.steps, &loop.store.steps);
    EXPECT_EQ(request.lastFit, nullptr);
    // Pass (X), the message until Down, which is carried out, then the pass that reads F.
    ASSERT_EQ(loop.keys.atPoll.size(), 3u);
    EXPECT_TRUE(loop.rowShows(1, "Figura gravada: abc-12.pdf, abc-12.svg"));
    EXPECT_EQ(loop.store.steps.cursorIndex, 3);
    EXPECT_EQ(loop.notices.str(), "");
}

TEST(FigureKey, CarriesTheLastFitOfThisSampleOnly) {
    FigureLoop loop;
    loop.store.currentFit.sampleIndex = 2;  // a fit of another sample
    loop.run({"X", "", "F"});
    ASSERT_EQ(loop.requests.size(), 1u);
    EXPECT_EQ(loop.requests[0].lastFit, nullptr);
    loop.run({"R", "X", "", "F"});
    ASSERT_EQ(loop.requests.size(), 2u);
    EXPECT_EQ(loop.requests[1].lastFit, &loop.store.currentFit);
    EXPECT_EQ(loop.store.currentFit.stepLabels, (std::vector<std::string>{"S2", "S3", "S4"}));
}

TEST(FigureKey, AFailureIsShownOnRow23AndItsReasonNoted) {
    FigureLoop loop;
    loop.store.catalogue.entry(1).label = "../a";
    loop.answer = "Cannot write the figure: dados/___a.pdf (Permission denied)";
    EXPECT_EQ(loop.run({"X", "", "F"}), SampleExit::Finish);
    EXPECT_TRUE(loop.rowShows(1, "Figura nao gravada: ___a.pdf, ___a.svg"));
    EXPECT_EQ(loop.notices.str(), "Cannot write the figure: dados/___a.pdf (Permission denied)\n");
}

TEST(FigureKey, WithoutAWriterNothingIsWrittenAndRow23SaysSo) {
    FigureLoop loop;
    loop.store.writeFigure = nullptr;
    loop.store.dataFileName = "DADOS.DAT";
    EXPECT_EQ(loop.run({"x", "", "F"}), SampleExit::Finish);
    EXPECT_TRUE(loop.rowShows(1, "Figura nao gravada: abc-12.pdf, abc-12.svg"));
}

}  // namespace
}  // namespace torvelim
