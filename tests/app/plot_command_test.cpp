// End-to-end tests of torvelim --plot: the built program draws figures of a small data file whose
// samples include the awkward cases (one step, every intensity zero, inclinations of +-90); the
// SVG must parse as XML and hold no NaN or infinity, the PDF must render with pdftoppm and hold
// one page per sample, and a file that cannot be written leaves nothing behind.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "datafile/file_system.h"
#include "support/figure_runs.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::shell;
using testing::writeBytes;

std::string sample(const std::string& name, const std::vector<std::string>& steps) {
    std::string bytes = "AMO,\"" + name + "\",2.2,11,\"\",\"T\",0,0,\"\",0,0\r\n";
    for (const std::string& step : steps) bytes += "LAV," + step + "\r\n";
    return bytes + "FIM\r\n";
}

// Catalogue order: PB12-1A (four steps), -2B (one step), -3C (every intensity zero), -4D (straight
// down and straight up, declinations outside 0-360), -5E (equal steps).
std::string fixture() {
    return "COL,\"PB\",1,\"teste\"\r\nBLO,\"012\",1,2,30,4,5.5,6.5,7\r\n" +
           sample("1A",
                  {"\"NRM\",10,40,5", "\"10\",12,42,4", "\"20\",14,41,2.5", "\"30\",9,39,1"}) +
           sample("2B", {"\"NRM\",200,-30,3"}) +
           sample("3C", {"\"NRM\",0,0,0", "\"10\",0,0,0", "\"20\",0,0,0"}) +
           sample("4D", {"\"NRM\",-400,90,2", "\"10\",725,-90,1", "\"20\",30,90,0.5"}) +
           sample("5E", {"\"NRM\",50,20,2", "\"10\",50,20,2", "\"20\",50,20,2"});
}

class PlotCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { writeBytes("DADOS.DAT", fixture()); }
    ScratchFolder folder;
};

struct SampleCase {
    const char* label;
    const char* steps;  // "" for the default marks
};

class PlotSampleTest : public PlotCommandTest, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(PlotSampleTest, SvgParsesAndHoldsNoNonFiniteNumber) {
    std::vector<std::string> arguments = {"--plot", "DADOS.DAT", GetParam().label};
    if (*GetParam().steps) arguments.push_back(GetParam().steps);
    arguments.insert(arguments.end(), {"--out", "f.svg"});
    std::string error;
    ASSERT_EQ(testing::runProgram(arguments, &error), 0) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(shell("xmllint --noout f.svg"), 0);
    const std::string svg = readBytes("f.svg");
    for (const char* bad : {"nan", "NaN", "inf", "Inf"})
        EXPECT_EQ(svg.find(bad), std::string::npos) << bad;
    EXPECT_NE(svg.find("<path"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, PlotSampleTest,
    ::testing::Values(SampleCase{"PB12-1A", ""}, SampleCase{"PB12-1A", "NRM,10,20"},
                      SampleCase{"pb12-1a", "10,20,30,CENTRO"}, SampleCase{"PB12-2B", ""},
                      SampleCase{"PB12-3C", ""}, SampleCase{"PB12-3C", "NRM,10,20"},
                      SampleCase{"PB12-4D", ""}, SampleCase{"PB12-4D", "NRM,10,20"},
                      SampleCase{"PB12-5E", ""}));

TEST_F(PlotCommandTest, WholeFileGivesOnePdfPagePerSampleThatRenders) {
    std::string error;
    ASSERT_EQ(testing::runProgram({"--plot", "DADOS.DAT", "--out", "all.pdf"}, &error), 0) << error;
    EXPECT_EQ(shell("pdfinfo all.pdf | grep -q '^Pages: *5$'"), 0);
    EXPECT_EQ(shell("pdftoppm -r 20 -png all.pdf page"), 0);
    for (int page = 1; page <= 5; ++page)
        EXPECT_TRUE(fileExists("page-" + std::to_string(page) + ".png")) << page;
    EXPECT_FALSE(fileExists("page-6.png"));
}

TEST_F(PlotCommandTest, PngIsAPngImage) {
    ASSERT_EQ(testing::runProgram({"--plot", "DADOS.DAT", "PB12-1A", "--out", "f.PNG"}), 0);
    EXPECT_EQ(readBytes("f.PNG").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

TEST_F(PlotCommandTest, ReplacesAnExistingFileWithTheWholeFigure) {
    writeBytes("f.pdf", "old");
    ASSERT_EQ(testing::runProgram({"--plot", "DADOS.DAT", "PB12-1A", "--out", "f.pdf"}), 0);
    EXPECT_EQ(readBytes("f.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(shell("pdftoppm -r 20 -png f.pdf one"), 0);
    for (const std::string& name : testing::namesIn("."))
        EXPECT_EQ(name.find(".part"), std::string::npos) << name;
}

// Sample 1A points north (declinations 9-14): by default its vertical projection is the N-S one.
TEST_F(PlotCommandTest, VerticalPicksThePlaneAndDefaultsToTheOneNearerTheDeclination) {
    for (const char* plane : {"ns", "ew"})
        ASSERT_EQ(testing::runProgram({"--plot", "DADOS.DAT", "PB12-1A", "--vertical", plane,
                                       "--out", std::string(plane) + ".svg"}),
                  0);
    ASSERT_EQ(testing::runProgram({"--plot", "DADOS.DAT", "PB12-1A", "--out", "default.svg"}), 0);
    EXPECT_EQ(readBytes("default.svg"), readBytes("ns.svg"));
    EXPECT_NE(readBytes("default.svg"), readBytes("ew.svg"));
}

// The README shows the program's own figure of the demo data: drawn again, it is the same file.
TEST_F(PlotCommandTest, ReadmeFigureIsTheProgramsOwnOutput) {
    const std::string source = TORVELIM_SOURCE_DIR;
    ASSERT_EQ(testing::runProgram(
                  {"--plot", source + "/examples/DEMO.DAT", "PB12-1A", "--out", "demo.png"}),
              0);
    EXPECT_EQ(readBytes("demo.png"), readBytes(source + "/docs/figures/demo-PB12-1A.png"))
        << "draw docs/figures/demo-PB12-1A.png again with torvelim --plot";
}

// Whichever file operation fails, the old figure stays whole or the new one is complete, and no
// partly written file is left beside it.
TEST_F(PlotCommandTest, AFailingFileOperationLeavesTheOldFigureOrTheNewOne) {
    const std::vector<std::string> arguments = {"DADOS.DAT", "PB12-1A", "--out", "f.pdf"};
    std::ostringstream err;
    testing::expectOldFigureOrNewOne(
        [&](FileSystem& files) { return plotCommand(arguments, err, files); });
}

using testing::RefusedCase;

class PlotRefusedTest : public PlotCommandTest,
                        public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PlotRefusedTest, EndsWithOneLineAndLeavesNoFile) {
    testing::expectRefusedWithOneLine(GetParam());
}

std::vector<RefusedCase> plotRefusals() {
    std::vector<RefusedCase> cases =
        testing::outRefusals({"--plot", "DADOS.DAT", "PB12-1A"}, "f.svg");
    cases.insert(cases.end(),
                 {{{"--plot", "DADOS.DAT", "--out", "f.svg"}, 2, "torvelim: the figures of"},
                  {{"--plot", "DADOS.DAT", "PB12-1A"}, 2, "torvelim: --plot takes"},
                  {{"--plot", "DADOS.DAT", "PB12-1A", "--vertical", "up", "--out", "f.svg"},
                   2,
                   "torvelim: --vertical takes ns or ew"},
                  {{"--plot", "DADOS.DAT", "9Z", "--out", "f.svg"}, 2, "torvelim: no sample 9Z"},
                  {{"--plot", "DADOS.DAT", "PB12-1A", "NRM,99", "--out", "f.svg"},
                   2,
                   "torvelim: sample PB12-1A has no step 99"}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BadRequests, PlotRefusedTest, ::testing::ValuesIn(plotRefusals()));

}  // namespace
}  // namespace torvelim
