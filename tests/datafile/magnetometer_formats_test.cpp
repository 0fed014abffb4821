// The readers of the magnetometers' formats: the fixtures of tests/fixtures/import (written
// column by column from the formats' descriptions by the make_*.py scripts there) read to the
// expected specimens, labels, directions in each frame and intensities, and bad input refused
// with one line naming the file and the line.
//
// The expected directions were computed by those scripts, independently of the readers: they
// build each specimen's axes as vectors from the format's orientation conventions (cross
// products of the frontal plane's upslope line and normal) and restore the bedding with
// Rodrigues' rotation formula about the strike.
#include "datafile/magnetometer_formats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "support/test_support.h"

namespace torvelim {
namespace {

using testing::readBytes;
using testing::sourceDir;

std::string fixture(const std::string& name) {
    return readBytes(sourceDir() / "tests" / "fixtures" / "import" / name);
}

struct ExpectedStep {
    const char* label;
    double specimen[2], geographic[2], tilt[2];
    double intensity;  // A/m
};

void expectSteps(const ImportedSpecimen& specimen, const std::vector<ExpectedStep>& expected,
                 const std::vector<ImportedStep>& specimenFrame,
                 const std::vector<ImportedStep>& geographicFrame,
                 const std::vector<ImportedStep>& tiltFrame) {
    ASSERT_EQ(specimen.steps.size(), expected.size()) << specimen.sampleName;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(specimen.sampleName + " step " + std::to_string(i + 1));
        const ExpectedStep& e = expected[i];
        EXPECT_EQ(geographicFrame[i].label, e.label);
        EXPECT_NEAR(specimenFrame[i].declination, e.specimen[0], 1e-3);
        EXPECT_NEAR(specimenFrame[i].inclination, e.specimen[1], 1e-3);
        EXPECT_NEAR(geographicFrame[i].declination, e.geographic[0], 1e-3);
        EXPECT_NEAR(geographicFrame[i].inclination, e.geographic[1], 1e-3);
        EXPECT_NEAR(tiltFrame[i].declination, e.tilt[0], 1e-3);
        EXPECT_NEAR(tiltFrame[i].inclination, e.tilt[1], 1e-3);
        EXPECT_NEAR(geographicFrame[i].intensity, e.intensity, e.intensity * 1e-5);
    }
}

// Printed by make_jr6.py. BG01A takes the usual parameters (12 0 12 0): its x axis at the
// azimuth, plunging -35; BG02B takes 3 90 3 90. BG01A's 20 mT step is measured twice.
const std::vector<ExpectedStep> bg01a = {
    {"NRM", {26.5651, -10.1421}, {145.3666, -40.4851}, {191.4833, -69.9020}, 0.00113578},
    {"20MT", {26.5651, -8.4787}, {144.6457, -38.9169}, {186.9680, -69.3561}, 0.000678233},
    {"20MT", {25.4269, -9.2500}, {143.5937, -40.0124}, {187.9141, -70.6810}, 0.000684324},
};
const std::vector<ExpectedStep> bg02b = {
    {"NRM", {110.5560, 25.0873}, {321.3306, 52.2972}, {345.9192, 35.0272}, 9.43398e-05},
    {"300C", {116.5651, 24.0948}, {329.0647, 49.6233}, {349.0898, 30.1581}, 2.44949e-05},
    {"M50", {45.0000, 35.2644}, {220.1039, 52.0619}, {249.7152, 80.2819}, 1.73205e-05},
};

TEST(Jr6Reader, SpecimensStepsAndEachFrame) {
    const std::string bytes = fixture("SITE.jr6");
    const ImportedSite specimen = readJr6Site(bytes, "SITE.jr6", 4, ImportFrame::specimen);
    const ImportedSite geographic = readJr6Site(bytes, "SITE.jr6", 4, ImportFrame::geographic);
    const ImportedSite tilt = readJr6Site(bytes, "SITE.jr6", 4, ImportFrame::tilt);
    EXPECT_EQ(geographic.number, 4);
    ASSERT_EQ(geographic.specimens.size(), 2u);
    const ImportedSpecimen& first = geographic.specimens[0];
    EXPECT_EQ(first.sampleName, "BG01A");
    EXPECT_EQ(first.blockName, "4");
    EXPECT_EQ(first.source, "SITE.jr6, line 1");
    EXPECT_EQ(geographic.specimens[1].sampleName, "BG02B");
    EXPECT_EQ(geographic.specimens[1].source, "SITE.jr6, line 2");
    for (size_t i = 0; i < 2; ++i)
        expectSteps(geographic.specimens[i], i == 0 ? bg01a : bg02b, specimen.specimens[i].steps,
                    geographic.specimens[i].steps, tilt.specimens[i].steps);
}

// One line of the fixture's layout with one field changed.
std::string jr6Line(const std::string& replaced, size_t at) {
    std::string line =
        "BG01A     NRM      1.000 0.500-0.200  -3 110  35 120  40   0   0 12  0 12  0   1";
    line.replace(at, replaced.size(), replaced);
    return line;
}

struct BadCase {
    const char* what;
    std::string bytes;
    std::string message;
};

const BadCase badJr6[] = {
    {"truncated line", "\r\n" + jr6Line("", 0).substr(0, 70) + "\r\n",
     "Import refused: BAD.jr6, line 2: the line ends at column 70, before its orientation "
     "parameters (column 76)"},
    {"azimuth out of range", jr6Line(" 400", 40),
     "Import refused: BAD.jr6, line 1: azimuth 400 outside 0 .. 360"},
    {"negative dip", jr6Line("  -5", 44),
     "Import refused: BAD.jr6, line 1: dip -5 outside 0 .. 180"},
    {"orientation parameter", jr6Line("  5", 64),
     "Import refused: BAD.jr6, line 1: P1 5 is none of 3, 6, 9, 12"},
    {"component not a number", jr6Line(" 1.0x0", 18),
     "Import refused: BAD.jr6, line 1: x is not a number: \" 1.0x0\""},
    {"another format",
     "Site BG pmd file\r\nBG01A     a= 110.0   b=  35.0   s= 120.0   d=  40.0   "
     "v=1.0E-05m3\r\n",
     "Import refused: BAD.jr6, line 1: the line ends at column 16, before its orientation "
     "parameters (column 76)"},
    {"nothing", "\r\n\r\n", "Import refused: BAD.jr6, line 1: no measurement lines"},
};

class Jr6Refusal : public ::testing::TestWithParam<BadCase> {};

TEST_P(Jr6Refusal, NamesTheFileAndLine) {
    try {
        readJr6Site(GetParam().bytes, "BAD.jr6", 1, ImportFrame::geographic);
        FAIL() << "accepted";
    } catch (const FatalError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().message);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Jr6Refusal, ::testing::ValuesIn(badJr6),
                         testing::caseName<BadCase>);

}  // namespace
}  // namespace torvelim
