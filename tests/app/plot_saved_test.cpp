// torvelim --plot without a step list draws the saved lines and planes of the sample (its DIR
// and PLA records), or the fit of its default marks when it has none, and the caption says
// which. The geometry is read back from the SVG and compared with positions worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_run.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::crlf;
using testing::readBytes;
using testing::ScratchFolder;
using testing::shell;
using testing::writeBytes;

// Sample 1A: three steps along declination 30, inclination 50 (intensities 3, 2, 1), a saved
// line of that direction and a saved plane whose pole points east. 2B: no saved record. 3C: a
// DIR record whose declination is no number (line 17), then a readable one.
std::string fixture() {
    return crlf({"COL,\"PB\",1,\"teste\"",
                 "BLO,\"012\",1,2,30,4,5.5,6.5,7",
                 "AMO,\"1A\",2.2,11,\"\",\"T\",0,0,\"\",0,0",
                 "DIR,30,50,2.5,\"NRM,10,20\"",
                 "PLA,90,0,1.5,3,\"NRM,10,20\"",
                 "LAV,\"NRM\",30,50,3",
                 "LAV,\"10\",30,50,2",
                 "LAV,\"20\",30,50,1",
                 "FIM",
                 "AMO,\"2B\",2.2,11,\"\",\"T\",0,0,\"\",0,0",
                 "LAV,\"NRM\",10,40,5",
                 "LAV,\"10\",12,42,4",
                 "LAV,\"20\",14,41,2.5",
                 "LAV,\"30\",9,39,1",
                 "FIM",
                 "AMO,\"3C\",2.2,11,\"\",\"T\",0,0,\"\",0,0",
                 "DIR,abc,50,2,\"NRM\"",
                 "DIR,200,-35,4,\"10,20\"",
                 "LAV,\"NRM\",200,-30,3",
                 "LAV,\"10\",205,-32,2",
                 "LAV,\"20\",210,-31,1",
                 "FIM"});
}

// One subpath of a drawn path: its colour and the points of its commands.
struct SubPath {
    std::string stroke;  // "rgb(0%,30%,80%)"
    std::vector<std::pair<double, double>> points;
    bool closed = false;
    bool curved = false;
};

// The text of an attribute that starts at `from` ("name=\"...\""), and where it ends.
std::string attribute(const std::string& svg, const std::string& name, size_t& from) {
    const size_t start = svg.find(name + "=\"", from);
    if (start == std::string::npos) return "";
    const size_t value = start + name.size() + 2;
    from = svg.find('"', value);
    return svg.substr(value, from - value);
}

// The subpaths drawn on the page, the glyph definitions left out.
std::vector<SubPath> subPathsOf(const std::string& svg) {
    std::vector<SubPath> paths;
    const std::string body = svg.substr(svg.find("</defs>"));
    for (size_t at = body.find("<path style="); at != std::string::npos;
         at = body.find("<path style=", at)) {
        const std::string style = attribute(body, "style", at);
        const std::string d = attribute(body, "d", at);
        const size_t colour = style.find("stroke:rgb(");
        const std::string stroke =
            colour == std::string::npos
                ? ""
                : style.substr(colour + 7, style.find(')', colour) - colour - 6);
        std::istringstream commands(d);
        std::string word;
        while (commands >> word) {
            if (word == "M") paths.push_back({stroke, {}, false, false});
            if (word == "Z") paths.back().closed = true;
            if (word == "C") paths.back().curved = true;
            if (word == "M" || word == "L" || word == "C") {
                const int pairs = word == "C" ? 3 : 1;
                for (int k = 0; k < pairs; ++k) {
                    double x = 0, y = 0;
                    commands >> x >> y;
                    paths.back().points.push_back({x, y});
                }
            }
        }
    }
    return paths;
}

// The centre of a circle marker: the middle of the box of its points.
std::pair<double, double> centreOf(const SubPath& path) {
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (const auto& [x, y] : path.points) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    return {(left + right) / 2, (top + bottom) / 2};
}

const char* const savedColour = "rgb(0%,30%,80%)";
const char* const fitColour = "rgb(80%,0%,0%)";

class PlotSavedTest : public ::testing::Test {
  protected:
    void SetUp() override { writeBytes("DADOS.DAT", fixture()); }
    std::vector<SubPath> drawn(const std::string& label) {
        std::string error;
        EXPECT_EQ(testing::runProgram({"--plot", "DADOS.DAT", label, "--out", "f.svg"}, &error), 0)
            << error;
        return subPathsOf(readBytes("f.svg"));
    }
    ScratchFolder folder;
};

// The net of the figure has its centre at (635, 210) and a radius of 125 points. Declination 30,
// inclination 50: r = sqrt(2) sin 20 = 0.4836895, x = r sin 30 = 0.2418448, y = r cos 30 =
// 0.4188874, so the page point (635 + 125 x, 210 - 125 y) = (665.2306, 157.6391) (python3).
TEST_F(PlotSavedTest, SavedLineIsASquareWhereTheNetPutsItsDirection) {
    int squares = 0;
    for (const SubPath& path : drawn("PB12-1A")) {
        if (path.stroke != savedColour || !path.closed || path.points.size() != 4) continue;
        const auto [x, y] = centreOf(path);
        EXPECT_NEAR(x, 665.2306, 0.01);
        EXPECT_NEAR(y, 157.6391, 0.01);
        ++squares;
    }
    EXPECT_EQ(squares, 1);
}

// The pole of the saved plane points east: its great circle is the north-south diameter of the
// net, x = 635 from y = 85 to y = 335.
TEST_F(PlotSavedTest, SavedPlaneIsTheGreatCircleOfItsPole) {
    int pieces = 0;
    for (const SubPath& path : drawn("PB12-1A")) {
        if (path.stroke != savedColour || path.closed || path.points.size() != 2) continue;
        if (path.points[0].first < 430) continue;  // the vector diagram's
        for (const auto& [x, y] : path.points) {
            EXPECT_NEAR(x, 635, 0.01);
            EXPECT_GE(y, 85 - 0.01);
            EXPECT_LE(y, 335 + 0.01);
        }
        ++pieces;
    }
    EXPECT_GE(pieces, 60);
}

// Every step lies on the saved line, so on both projections the drawn line runs from the point
// of step 20 to that of NRM, the extremes of its steps along it.
TEST_F(PlotSavedTest, SavedLineRunsThroughItsStepsOnTheVectorDiagram) {
    const std::vector<SubPath> paths = drawn("PB12-1A");
    std::vector<std::pair<double, double>> markers;
    for (const SubPath& path : paths)
        if (path.curved && path.points[0].first < 430) markers.push_back(centreOf(path));
    ASSERT_EQ(markers.size(), 6u) << "three steps on each projection";
    int segments = 0;
    for (const SubPath& path : paths) {
        if (path.stroke != savedColour || path.points.size() != 2 || path.points[0].first > 430)
            continue;
        ++segments;
        for (const auto& [x, y] : path.points) {
            int near = 0;
            for (const auto& [mx, my] : markers)
                if (std::hypot(mx - x, my - y) < 0.02) ++near;
            EXPECT_EQ(near, 1) << x << " " << y;
        }
    }
    EXPECT_EQ(segments, 2);
}

// A sample with saved fits shows them alone; one without shows the fit of its default marks, as
// before.
TEST_F(PlotSavedTest, FitOfTheDefaultMarksOnlyWithoutSavedRecords) {
    auto coloured = [](const std::vector<SubPath>& paths, const char* colour) {
        int count = 0;
        for (const SubPath& path : paths) count += path.stroke == colour ? 1 : 0;
        return count;
    };
    const std::vector<SubPath> saved = drawn("PB12-1A");
    EXPECT_EQ(coloured(saved, fitColour), 0);
    EXPECT_GT(coloured(saved, savedColour), 0);
    const std::vector<SubPath> unsaved = drawn("PB12-2B");
    EXPECT_GT(coloured(unsaved, fitColour), 0);
    EXPECT_EQ(coloured(unsaved, savedColour), 0);
}

std::string pageText(int page) {
    const std::string command = "pdftotext -layout -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " all.pdf page.txt";
    EXPECT_EQ(shell(command), 0);
    return readBytes("page.txt");
}

// The whole file: one page a sample, each caption saying where its fits come from and listing
// them; the unreadable record is named with its line and reason, the readable one beside it drawn.
TEST_F(PlotSavedTest, WholeFileCaptionsListTheSavedFitsOfEachSample) {
    std::string error;
    ASSERT_EQ(testing::runProgram({"--plot", "DADOS.DAT", "--out", "all.pdf"}, &error), 0) << error;
    EXPECT_EQ(error, "");
    struct Expected {
        int page;
        std::vector<std::string> texts;
    };
    const std::vector<Expected> pages = {
        {1,
         {"Sample PB12-1A", "saved lines and planes",
          "1. Line: Dec 30.0, Inc 50.0, MAD 2.5; steps NRM-20 (3)",
          "2. Plane pole: Dec 90.0, Inc 0.0, MAD 1.5, n 3; steps NRM-20 (3)"}},
        {2, {"Sample PB12-2B", "no saved line or plane: fit of the default marks", "Line: Dec "}},
        {3,
         {"Sample PB12-3C", "saved lines and planes",
          "1. Line: Dec 200.0, Inc -35.0, MAD 4.0; steps 10-20 (2)",
          "Record 17 (DIR) cannot be read: declination is not a number: abc"}},
    };
    for (const Expected& expected : pages) {
        const std::string text = pageText(expected.page);
        for (const std::string& wanted : expected.texts)
            EXPECT_NE(text.find(wanted), std::string::npos)
                << "page " << expected.page << " lacks " << wanted << "\n"
                << text;
    }
    EXPECT_EQ(pageText(1).find("default marks"), std::string::npos);
}

}  // namespace
}  // namespace torvelim
