// X in a whole run: LABEL.pdf and LABEL.svg beside the data file, drawn with the last fit of
// the sample (or its saved lines and planes, or no fit), an existing file replaced only by a
// complete new one, and a failure that leaves both files as they were, whichever file
// operation fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/sample_figure.h"
#include "datafile/catalogue.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "graphics/screen_fixture.h"
#include "support/program_run.h"
#include "support/test_support.h"
#include "ui/figure_request.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::namesIn;
using testing::readBytes;
using testing::ScratchFolder;
using testing::shell;
using testing::writeBytes;

// PB12-1A without a saved record, PB12-2B with a saved line.
std::string fixture() {
    return testing::crlf({"COL,\"PB\",1,\"teste\"", "BLO,\"012\",1,2,30,4,5.5,6.5,7",
                          "AMO,\"1A\",2.2,11,\"\",\"T\",0,0,\"\",0,0", "LAV,\"NRM\",10,40,5",
                          "LAV,\"10\",12,42,4", "LAV,\"20\",14,41,2.5", "LAV,\"30\",9,39,1", "FIM",
                          "AMO,\"2B\",2.2,11,\"\",\"T\",0,0,\"\",0,0", "DIR,200,-35,4,\"10,20\"",
                          "LAV,\"NRM\",200,-30,3", "LAV,\"10\",205,-32,2", "LAV,\"20\",210,-31,1",
                          "FIM"});
}

std::string pdfText(const std::string& name) {
    EXPECT_EQ(shell("pdftotext '" + name + "' page.txt"), 0);
    return readBytes("page.txt");
}

class FigureKeyRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directory("dados");
        writeBytes("dados/DADOS.DAT", fixture());
    }
    int run(const std::string& keys, std::string* error = nullptr) {
        return testing::runProgram({"--keys", keys, "dados/DADOS.DAT"}, error);
    }
    ScratchFolder folder;
};

TEST_F(FigureKeyRunTest, WritesBothFilesWithTheLastFitAndReplacesAnOldOne) {
    writeBytes("dados/PB12-1A.pdf", "old");
    std::string error;
    // Select 1A, fit its default marks, X, then a key for the message, and finish.
    ASSERT_EQ(run("ENTER C R X SPACE F", &error), 0) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(namesIn("dados"),
              (std::vector<std::string>{"DADOS.DAT", "PB12-1A.pdf", "PB12-1A.svg"}));
    EXPECT_EQ(readBytes("dados/PB12-1A.pdf").rfind("%PDF-", 0), 0u);
    EXPECT_EQ(shell("xmllint --noout dados/PB12-1A.svg"), 0);
    const std::string text = pdfText("dados/PB12-1A.pdf");
    EXPECT_NE(text.find("last fit of this run"), std::string::npos) << text;
    EXPECT_NE(text.find("3 steps fitted"), std::string::npos) << text;
}

struct WithoutFitCase {
    const char* what;
    const char* keys;
    const char* file;
    std::vector<std::string> texts;
};

class FigureKeyWithoutFitTest : public FigureKeyRunTest,
                                public ::testing::WithParamInterface<WithoutFitCase> {};

TEST_P(FigureKeyWithoutFitTest, DrawsTheSavedFitsOrNone) {
    std::string error;
    ASSERT_EQ(run(GetParam().keys, &error), 0) << error;
    const std::string text = pdfText(GetParam().file);
    for (const std::string& wanted : GetParam().texts)
        EXPECT_NE(text.find(wanted), std::string::npos) << wanted << "\n" << text;
}

INSTANTIATE_TEST_SUITE_P(
    Samples, FigureKeyWithoutFitTest,
    ::testing::Values(WithoutFitCase{"no saved record",
                                     "ENTER C X SPACE F",
                                     "dados/PB12-1A.pdf",
                                     {"no fit of this run and no saved line or plane", "No fit"}},
                      WithoutFitCase{
                          "a saved line",
                          "DOWN ENTER C X SPACE F",
                          "dados/PB12-2B.pdf",
                          {"saved lines and planes", "1. Line: Dec 200.0, Inc -35.0, MAD 4.0"}},
                      // A fit of 1A is not the fit of 2B.
                      WithoutFitCase{"the fit of another sample",
                                     "ENTER ENTER C R P X SPACE F",
                                     "dados/PB12-2B.pdf",
                                     {"saved lines and planes"}}),
    testing::caseName<WithoutFitCase>);

// The SVG's name is taken by a folder: the rename of the new SVG fails after the PDF has been
// renamed into place, and the PDF gets its old bytes back.
TEST_F(FigureKeyRunTest, AFailureLeavesBothFilesAsTheyWere) {
    writeBytes("dados/PB12-1A.pdf", "old");
    std::filesystem::create_directory("dados/PB12-1A.svg");
    writeBytes("dados/PB12-1A.svg/inside", "x");
    std::string error;
    ASSERT_EQ(run("ENTER C R X SPACE F", &error), 0) << error;
    EXPECT_EQ(error.rfind("Cannot write the figure: dados/PB12-1A.svg (", 0), 0u) << error;
    EXPECT_EQ(readBytes("dados/PB12-1A.pdf"), "old");
    EXPECT_EQ(namesIn("dados"),
              (std::vector<std::string>{"DADOS.DAT", "PB12-1A.pdf", "PB12-1A.svg"}));
    EXPECT_EQ(namesIn("dados/PB12-1A.svg"), (std::vector<std::string>{"inside"}));
}

// Each file operation of X failing in turn: both files are the old ones and the failure is
// told, or both are the new ones and nothing is told; no other file is left.
TEST(FigureKeyFaults, EveryFailingOperationLeavesBothOldOrBothNew) {
    for (const bool oldFiles : {true, false}) {
        SCOPED_TRACE(oldFiles ? "old files there" : "no old files");
        ScratchFolder folder;
        writeBytes("DADOS.DAT", fixture());
        const SampleCatalogue catalogue = buildCatalogue(systemFileSystem(), "DADOS.DAT");
        StepSeries steps;
        testing::appendStep(steps, "NRM", 3, 1, 2);
        testing::appendStep(steps, "10", 2, 1, 1);
        testing::appendStep(steps, "CENTRO", 0, 0, 0);
        FigureRequest request;
        request.sample = &catalogue.entry(2);
        request.steps = &steps;
        request.dataFileName = "DADOS.DAT";
        request.fileNames = {"F.pdf", "F.svg"};
        auto reset = [&] {
            for (const char* name : {"F.pdf", "F.svg"}) std::filesystem::remove(name);
            if (oldFiles) {
                writeBytes("F.pdf", "old pdf");
                writeBytes("F.svg", "old svg");
            }
        };
        reset();
        FaultyFileSystem counting(systemFileSystem());
        ASSERT_EQ(writeRequestedFigure(counting, request), std::nullopt);
        const int operations = counting.totalCount();
        ASSERT_GT(operations, 6);
        for (int ordinal = 1; ordinal <= operations; ++ordinal) {
            SCOPED_TRACE("operation " + std::to_string(ordinal));
            reset();
            FaultyFileSystem faulty(systemFileSystem());
            faulty.setPartialWrites(true);
            faulty.failAnyOperation(ordinal);
            const std::optional<std::string> failure = writeRequestedFigure(faulty, request);
            const bool pdfNew = fileExists("F.pdf") && readBytes("F.pdf").rfind("%PDF-", 0) == 0;
            const bool svgNew = fileExists("F.svg") && readBytes("F.svg").rfind("<?xml", 0) == 0;
            if (failure) {
                EXPECT_EQ(failure->find('\n'), std::string::npos);
                EXPECT_EQ(fileExists("F.pdf"), oldFiles);
                EXPECT_EQ(fileExists("F.svg"), oldFiles);
                if (oldFiles) {
                    EXPECT_EQ(readBytes("F.pdf"), "old pdf");
                    EXPECT_EQ(readBytes("F.svg"), "old svg");
                }
            } else {
                EXPECT_TRUE(pdfNew && svgNew);
            }
            const std::vector<std::string> expected =
                failure && !oldFiles ? std::vector<std::string>{"DADOS.DAT"}
                                     : std::vector<std::string>{"DADOS.DAT", "F.pdf", "F.svg"};
            EXPECT_EQ(namesIn("."), expected);
        }
    }
}

}  // namespace
}  // namespace torvelim
