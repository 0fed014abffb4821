// End-to-end tests of torvelim --plot-site and --plot-poles on a small data file: site 5 of PB
// has two lines (D 10 and D 350, both I 40) and a sample left out, site 6 two planes only, and
// collection SR a site 5 of one line and a direction record that cannot be read. The captions are
// read back with pdftotext and compared with the statistics worked out in python3 (Fisher 1953: D
// 0, I 40.4325, k 56.262, alpha95 33.939; Butler 1992 for the VGP from 23.504167 S, 46.168056
// W: 43.421 N, 313.832 E, dp 24.790, dm 41.020); the net is read back from the PNG.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/commands.h"
#include "base/failure.h"
#include "datafile/faulty_file_system.h"
#include "datafile/file_system.h"
#include "figures/site_figure.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::fileExists;
using testing::readBytes;
using testing::ScratchFolder;
using testing::writeBytes;

std::string sample(const std::string& name, const std::string& tag, const std::string& fit) {
    return "AMO, " + name + ", 2.2, 10.8, N, " + tag + ", 0, 0, C, 0, 0\r\n" + fit +
           " \"NRM,10,20\"\r\nLAV, NRM, 10, 40, 5\r\nFIM, 0\r\n";
}

std::string fixture() {
    const std::string location = "-23, 30, 15, -46, 10, 5, 6.56, -2.25\r\n";
    return "COL, PB, 1, \"teste\"\r\nSIT, 5, 15, 3, 87, " + location +
           "BLO, 12, 1, 14, 5, 30, 2.44, 4.66, 1\r\n" + sample("1A", "B", "\"DIR\" 10,40 2.5") +
           sample("2A", "B", "\"DIR\" 350,40 2.5") + sample("3A", "XXX", "\"DIR\" 100,-10 2.5") +
           "SIT, 6, 15, 3, 87, " + location + "BLO, 13, 1, 14, 5, 30, 2.44, 4.66, 1\r\n" +
           sample("1A", "B", "\"PLA\" 90,0 1 3") + sample("2A", "B", "\"PLA\" 0,0 1 3") +
           "COL, SR, 2, \"outra\"\r\nSIT, 5, 2, 8, 91, -29, 5, 10, -51, 20, 0, 284.61, 4.97\r\n"
           "BLO, 1, 3, 308, 45, 313, 12.41, 24.84, 1\r\n" +
           sample("1A", "B", "\"DIR\" 200,-30 2.5") + sample("2A", "B", "\"DIR\" x,-30 2.5");
}

int shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class SiteFigureCommandTest : public ::testing::Test {
  protected:
    void SetUp() override { writeBytes("DADOS.DAT", fixture()); }
    // The text of the PDF figure drawn by the arguments, as pdftotext reads it.
    std::string captionOf(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--out", "f.pdf"});
        std::string error;
        EXPECT_EQ(testing::runProgram(arguments, &error), 0) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(shell("pdftotext f.pdf f.txt"), 0);
        return readBytes("f.txt");
    }
    ScratchFolder folder;
};

struct CaptionCase {
    std::vector<std::string> arguments;
    std::vector<std::string> shown;
};

class SiteCaptionTest : public SiteFigureCommandTest,
                        public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(SiteCaptionTest, ShowsTheStatisticsWorkedOutApart) {
    const std::string caption = captionOf(GetParam().arguments);
    for (const std::string& words : GetParam().shown)
        EXPECT_NE(caption.find(words), std::string::npos) << words << " in\n" << caption;
}

INSTANTIATE_TEST_SUITE_P(
    Sites, SiteCaptionTest,
    ::testing::Values(
        CaptionCase{{"--plot-site", "DADOS.DAT", "PB:5"},
                    {"Site 5 of collection PB", "Lat -23.5042", "lon -46.1681", "2 samples",
                     "N 2 (2 lines, 0 planes)", "Inc 40.4", "k 56.3",
                     "\xce\xb1"
                     "95 33.9",
                     "VGP: lat 43.4", "lon 313.8", "dp 24.8", "dm 41.0"}},
        // The collection is named in any case.
        CaptionCase{{"--plot-site", "DADOS.DAT", "pb:5"}, {"Site 5 of collection PB", "k 56.3"}},
        // One direction: no k or alpha95, a VGP without dp and dm; from 29.086111 S, 51.333333 W
        // with D 200, I -30, Butler's formulas in python3 give 40.86 S, 154.37 E.
        CaptionCase{{"--plot-site", "DADOS.DAT", "SR:5"},
                    {"Site 5 of collection SR", "2 samples",
                     "1 direction record that cannot be read", "Dec 200.0", "Inc -30.0",
                     "k undefined", "VGP: lat -40.9", "lon 154.4", "dp undefined"}},
        // Planes only: the figure still, with the reason.
        CaptionCase{{"--plot-site", "DADOS.DAT", "6"},
                    {"Site 6 of collection PB", "N 2 (0 lines, 2 planes)", "no mean (planes only)",
                     "No VGP (planes only)"}},
        // The pole of PB is its one VGP of N >= 2; SR's site has one direction only.
        CaptionCase{{"--plot-poles", "DADOS.DAT"},
                    {"PB: 1 VGP; pole lat 43.4", "lon 313.8", "N 1", "0 reversed", "SR: 1 VGP",
                     "no pole", "centred on lat 43.4"}}));

// The PNG of site PB:5 holds its lines and its mean where the Lambert radius puts them:
// r(40) = sqrt(2) sin 25 = 0.5976724775 at D 10 gives (0.1037857, 0.5885925); the mean at I
// 40.4324611 has r = 0.5928311322 on the meridian.
TEST_F(SiteFigureCommandTest, PngShowsTheDirectionsAndTheMeanWhereTheyBelong) {
    ASSERT_EQ(testing::runProgram({"--plot-site", "DADOS.DAT", "PB:5", "--out", "f.png"}), 0);
    cairo_surface_t* image = cairo_image_surface_create_from_png("f.png");
    ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_image_surface_get_format(image), CAIRO_FORMAT_RGB24);
    const drawing::NetFrame net = drawing::netFrameOf(siteNetBox);
    auto pixel = [&](PlotPoint onNet) {
        const PlotPoint p = net.toPage(onNet);
        const unsigned char* row =
            cairo_image_surface_get_data(image) +
            static_cast<int>(p.y * 2) * cairo_image_surface_get_stride(image);
        const unsigned char* bgr = row + static_cast<int>(p.x * 2) * 4;
        return std::vector<int>{bgr[2], bgr[1], bgr[0]};
    };
    for (const PlotPoint line : {PlotPoint{0.1037857, 0.5885925}, PlotPoint{-0.1037857, 0.5885925}})
        EXPECT_EQ(pixel(line), (std::vector<int>{0, 0, 0}));
    const std::vector<int> mean = pixel({0, 0.5928311322});
    EXPECT_GT(mean[0], 150);
    EXPECT_LT(mean[1], 60);
    // The sample left out (D 100, I -10) is not drawn: r(10) = sqrt(2) sin 40 = 0.9090389553.
    EXPECT_EQ(pixel({0.9090389553 * 0.9848077530, -0.9090389553 * 0.1736481777}),
              (std::vector<int>{255, 255, 255}));
    cairo_surface_destroy(image);
}

TEST_F(SiteFigureCommandTest, SvgParsesAndPdfRenders) {
    for (const std::vector<std::string>& form :
         {std::vector<std::string>{"--plot-site", "DADOS.DAT", "PB:5"},
          std::vector<std::string>{"--plot-site", "DADOS.DAT", "6"},
          std::vector<std::string>{"--plot-poles", "DADOS.DAT"}}) {
        SCOPED_TRACE(form.back());
        for (const char* name : {"f.svg", "f.pdf"}) {
            std::vector<std::string> arguments = form;
            arguments.insert(arguments.end(), {"--out", name});
            ASSERT_EQ(testing::runProgram(arguments), 0);
        }
        EXPECT_EQ(shell("xmllint --noout f.svg"), 0);
        const std::string svg = readBytes("f.svg");
        for (const char* bad : {"nan", "NaN", "inf", "Inf"})
            EXPECT_EQ(svg.find(bad), std::string::npos) << bad;
        EXPECT_EQ(shell("pdftoppm -r 20 -png -singlefile f.pdf page"), 0);
        EXPECT_TRUE(fileExists("page.png"));
    }
}

// The README shows the program's own figure of site 5 of the demo data after the session of its
// example (four lines and a plane saved): drawn again, it is the same file.
TEST_F(SiteFigureCommandTest, ReadmeSiteFigureIsTheProgramsOwnOutput) {
    const std::string source = TORVELIM_SOURCE_DIR;
    writeBytes("DEMO.DAT", readBytes(source + "/examples/DEMO.DAT"));
    ASSERT_EQ(testing::runProgram({"--keys",
                                   "ENTER ENTER ENTER ENTER ENTER C R G P R G P R G P R G P R C F",
                                   "DEMO.DAT"}),
              0);
    ASSERT_EQ(testing::runProgram({"--plot-site", "DEMO.DAT", "PB:5", "--out", "site.png"}), 0);
    EXPECT_EQ(readBytes("site.png"), readBytes(source + "/docs/figures/demo-site-PB5.png"))
        << "draw docs/figures/demo-site-PB5.png again as the README's site figure example does";
}

// Whichever file operation fails, the old figure stays or the new one is whole, and no partly
// written file is left beside it.
TEST_F(SiteFigureCommandTest, AFailingFileOperationLeavesTheOldFigureOrTheNewOne) {
    const std::vector<std::string> site = {"DADOS.DAT", "PB:5", "--out", "f.pdf"};
    const std::vector<std::string> poles = {"DADOS.DAT", "--out", "f.pdf"};
    auto whole = [](const std::string& pdf) {
        return pdf.rfind("%PDF-", 0) == 0 && pdf.size() > 1000 &&
               pdf.find("%%EOF", pdf.size() - 8) != std::string::npos;
    };
    std::ostringstream err;
    for (int form = 0; form < 2; ++form) {
        auto run = [&](FileSystem& files) {
            return form == 0 ? plotSiteCommand(site, err, files) : plotPolesCommand(poles, files);
        };
        FaultyFileSystem counting(systemFileSystem());
        ASSERT_EQ(run(counting), 0);
        const int operations = counting.totalCount();
        ASSERT_GT(operations, 3);
        for (int ordinal = 1; ordinal <= operations; ++ordinal) {
            SCOPED_TRACE("form " + std::to_string(form) + ", operation " + std::to_string(ordinal));
            writeBytes("f.pdf", "old");
            FaultyFileSystem faulty(systemFileSystem());
            faulty.setPartialWrites(true);
            faulty.failAnyOperation(ordinal);
            bool failedWithOneLine = false;
            try {
                run(faulty);
            } catch (const FatalError& failure) {
                failedWithOneLine = std::string(failure.what()).find('\n') == std::string::npos;
            }
            const std::string left = readBytes("f.pdf");
            if (left == "old")
                EXPECT_TRUE(failedWithOneLine);
            else
                EXPECT_TRUE(whole(left)) << left.size();
            EXPECT_EQ(testing::entryCountIn(), 2u) << "the data file and f.pdf only";
        }
    }
}

struct RefusedCase {
    std::vector<std::string> arguments;
    int status;
    const char* errorStart;
};

class SiteFigureRefusedTest : public SiteFigureCommandTest,
                              public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(SiteFigureRefusedTest, EndsWithOneLineAndLeavesNoFile) {
    std::string error;
    EXPECT_EQ(testing::runProgram(GetParam().arguments, &error), GetParam().status);
    EXPECT_EQ(error.rfind(GetParam().errorStart, 0), 0u) << error;
    ASSERT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
    EXPECT_EQ(testing::entryCountIn(), 1u) << "only the data file";
}

INSTANTIATE_TEST_SUITE_P(
    BadRequests, SiteFigureRefusedTest,
    ::testing::Values(
        RefusedCase{{"--plot-site", "DADOS.DAT", "PB:5", "--out", "missing/f.svg"},
                    1,
                    "Cannot write the figure: missing/f.svg (No such file or directory)"},
        RefusedCase{{"--plot-poles", "DADOS.DAT", "--out", "missing/f.png"},
                    1,
                    "Cannot write the figure: missing/f.png (No such file or directory)"},
        RefusedCase{{"--plot-site", "DADOS.DAT", "PB:5", "--out", "f.txt"},
                    2,
                    "torvelim: --out names a .svg, .pdf or .png file: f.txt"},
        RefusedCase{{"--plot-poles", "DADOS.DAT", "--out", "f"}, 2, "torvelim: --out names"},
        RefusedCase{{"--plot-site", "DADOS.DAT", "PB:5"}, 2, "torvelim: --plot-site takes"},
        RefusedCase{
            {"--plot-site", "DADOS.DAT", "--out", "f.svg"}, 2, "torvelim: --plot-site takes"},
        RefusedCase{{"--plot-poles", "DADOS.DAT", "5", "--out", "f.svg"},
                    2,
                    "torvelim: --plot-poles takes"},
        RefusedCase{{"--plot-site", "DADOS.DAT", "5", "--out", "f.svg"},
                    2,
                    "torvelim: site 5 stands in collections PB and SR of DADOS.DAT: name one, as "
                    "PB:5"},
        RefusedCase{{"--plot-site", "DADOS.DAT", "9", "--out", "f.svg"},
                    2,
                    "torvelim: no site 9 in DADOS.DAT"},
        RefusedCase{{"--plot-site", "DADOS.DAT", "SR:6", "--out", "f.svg"},
                    2,
                    "torvelim: no site SR:6 in DADOS.DAT"},
        RefusedCase{{"--plot-site", "DADOS.DAT", "PB:five", "--out", "f.svg"},
                    2,
                    "torvelim: a site is a site number, or COLLECTION:NUMBER as PB:5: PB:five"},
        RefusedCase{
            {"--plot-site", "NONE.DAT", "5", "--out", "f.svg"}, 1, "File not found: NONE.DAT"},
        RefusedCase{
            {"--plot-poles", "NONE.DAT", "--out", "f.svg"}, 1, "File not found: NONE.DAT"}));

// A data file cut inside a record, one without samples, and one whose lines end in LF alone:
// one line naming the file, status 1, and no figure.
struct BrokenFileCase {
    std::string bytes;
    const char* errorPart;
};

class BrokenDataFileTest : public SiteFigureCommandTest,
                           public ::testing::WithParamInterface<BrokenFileCase> {};

TEST_P(BrokenDataFileTest, EndsWithOneLineAndNoFigure) {
    writeBytes("DADOS.DAT", GetParam().bytes);
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--plot-site", "DADOS.DAT", "PB:5", "--out", "f.svg"},
          std::vector<std::string>{"--plot-poles", "DADOS.DAT", "--out", "f.svg"}}) {
        std::string error;
        EXPECT_EQ(testing::runProgram(arguments, &error), 1);
        EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
        EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
        EXPECT_EQ(testing::entryCountIn(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BrokenDataFileTest,
    ::testing::Values(
        BrokenFileCase{fixture().substr(0, fixture().find("SIT, 6") + 12), "DADOS.DAT"},
        BrokenFileCase{"COL, PB, 1, \"teste\"\r\n", "no sample records in DADOS.DAT"},
        BrokenFileCase{"COL, PB, 1, \"teste\"\nAMO, 1A\n", "its lines end in LF alone"}));

}  // namespace
}  // namespace torvelim
